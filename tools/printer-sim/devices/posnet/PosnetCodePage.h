#pragma once

#include <QByteArray>
#include <QString>

// The code pages a Posnet printer takes its texts in (the cp of its PC
// interface):
// 0 Windows-1250 (the default), 1 Latin 2, 2 Mazovia. On the printer eleven
// codes of each page print as table-drawing elements (└ ┘ ┌ ┐ ┴ ┬ ├ ┤ │ ─ ┼),
// whatever the page has there otherwise.
enum class TPosnetCodePage { Windows1250 = 0, Latin2 = 1, Mazovia = 2 };

QString DecodePosnetText(const QByteArray &Bytes, TPosnetCodePage Page);
// Characters the page cannot write become "?".
QByteArray EncodePosnetText(const QString &Text, TPosnetCodePage Page);
