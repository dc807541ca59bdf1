#pragma once

#include <QByteArray>
#include <QString>

// One field of a Posnet command: TAB, the two-letter mnemonic and the value
// written directly behind it, in Windows-1250. A TAB in the value would start a field of its
// own and STX or ETX a frame, so every control character in it becomes a
// space; CR and LF, the protocol's line breaks inside a field, stay only in
// the fields of several lines (buyer, address, header, comment). Every
// field of every command is built here.
QByteArray PosnetField(const char* Key, const QString& Value, bool KeepLineBreaks = false);
