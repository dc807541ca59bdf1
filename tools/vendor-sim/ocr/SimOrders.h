#pragma once

#include <map>
#include <string>
#include <vector>

// How the stand-in reader is driven, read from the environment at each call
// on the caller's thread:
//   COMBOOCR_SIM_FAIL    "call:code,..." makes create, initdevice,
//                        isdeviceconnected or read fail with that code;
//   COMBOOCR_SIM_FIELDS  the fields file; by default comboOcr-fields.txt
//                        beside the library.
struct TSimOrders {
    std::map<std::string, int> Failures;
    std::string FieldsPath;

    static TSimOrders FromEnvironment();
    // The code the call fails with, or 0 when it succeeds.
    int FailureOf(const std::string& Call) const;
};

// The fields file: one name=value item a line, UTF-8; "\r", "\n" and "\\"
// stand for CR, LF and a backslash. False when the file cannot be read.
bool ReadFieldsFile(const std::string& Path, std::vector<std::u16string>& Items);

std::u16string Utf16(const std::string& Utf8);
