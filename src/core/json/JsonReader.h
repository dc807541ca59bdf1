#pragma once

#include <QByteArray>
#include <cstdint>
#include <nlohmann/json.hpp>

// What a JSON text from outside (a file, a page) may hold before it is
// refused. Depth counts nested objects and arrays, the outermost one being
// 1; values count every value, containers and members included.
struct TJsonLimits {
    int MaxDepth = 64;
    std::int64_t MaxBytes = 16 * 1024 * 1024;
    std::int64_t MaxValues = 1000000;
};

// Reads Text as one JSON value (comments and a UTF-8 byte-order mark
// accepted) into a tree that keeps the members in their order. Time and
// memory grow linearly with the text: a member name that comes twice keeps
// its first place and takes its last value, found through an index rather
// than a search of the object. Raises Exception with the reader's message
// when Text is not JSON, or when it goes beyond Limits, before the whole
// text has been read.
nlohmann::ordered_json ReadJson(const QByteArray& Text, const TJsonLimits& Limits = {});

// The depth and the number of values of Tree, counted without recursion;
// true when both are within Limits. Trees built by ReadJson are.
bool WithinJsonLimits(const nlohmann::ordered_json& Tree, const TJsonLimits& Limits);
