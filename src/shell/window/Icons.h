#pragma once

#include <QColor>
#include <QIcon>

// The top bar's icons, drawn by the program in one colour: menu, reload,
// close, OCR reader and information.
enum class TIcon { Menu, Reload, Close, Ocr, Info };
QIcon MakeIcon(TIcon Icon, const QColor& Color = Qt::white);
