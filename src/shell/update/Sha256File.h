#pragma once

#include <QByteArray>
#include <optional>

// Reads a SHA-256 file as sha256sum writes it ("<64 hex digits>  <name>", or
// the digits alone): the digits of its first line, in lower case; none when
// that line does not start with 64 hex digits. The name is not read: a
// server may publish the file under another name than it was made for.
std::optional<QByteArray> ParseSha256File(const QByteArray& Text);
