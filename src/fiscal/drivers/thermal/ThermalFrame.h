#pragma once

#include <QByteArray>
#include <QString>

// The Thermal link: every message and every answer is ESC 'P', a body and
// ESC '\'. A body is the numeric parameters, the two-character command,
// its texts and, for checked commands, the check code.

QByteArray ThermalFrame(const QByteArray& Body);

// 255 XOR every body byte, as two upper-case hexadecimal digits.
QByteArray ThermalCheckCode(const QByteArray& Body);

// True once the bytes read so far hold a whole answer: they begin with
// ESC 'P' and an ESC '\' follows.
bool IsCompleteThermalAnswer(const QByteArray& Answer);

// The payload of a whole answer: the frame, the answer code, the '#' and
// the character after it removed. Code receives the text before the first
// '#' (empty when there is none).
QByteArray CutThermalAnswer(const QByteArray& Answer, QByteArray& Code);

// A text as it goes into a body: UTF-8, every control character a space (an
// ESC would end the frame, a CR the text), an LF kept only in the texts of
// several lines (the buyer's address). Every text of every command passes
// through it.
QByteArray ThermalText(const QString& Text, bool KeepLineFeeds = false);
