#pragma once

#include <QString>
#include <QStringList>

// The JSON object text of a read result: one string member per
// "name=value" item, in the reader's order, written as {"a": "1","b": "2"}.
// The name is the text before the first "=" and the value the text after
// it, cut to 999 characters; an item without "=" gives an empty name and
// value. A CR LF pair in a value becomes one line break; quotes, other line
// breaks and control characters are escaped, so the text always parses.
QString ComboOcrJson(const QStringList& Items);

// The statement that hands Json to the page: onComboOcr("<Json>");
QString OnComboOcrScript(const QString& Json);
