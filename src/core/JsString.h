#pragma once

#include <QString>

// Text as a JavaScript string literal, quotes included, safe anywhere in a
// script: quotes, backslashes, line breaks, other control characters,
// U+2028/U+2029 and "</script" are escaped, so the page gets the same value
// whatever the text holds.
QString JsStringLiteral(const QString& Text, QChar Quote = u'\'');
