#pragma once

#include <QString>

// Text as a JavaScript string literal in double quotes, safe to place in any
// script the shell runs in a page, also inside an HTML script element: the
// page receives exactly Text. Quotes, backslashes, control characters,
// U+2028/U+2029 and the "</" of a closing tag are escaped.
QString JsStringLiteral(const QString& Text);
