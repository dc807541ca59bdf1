/*
 * Checks that JsStringLiteral wraps text in double quotes and escapes quotes, backslashes, control
 * characters, U+2028, U+2029 and the slash in a closing script tag, so the literal stays valid
 * inside a script block.
 */
#include "core/JsString.h"

#include <gtest/gtest.h>

TEST(JsStringLiteral, EscapesWhatWouldBreakTheScript)
{
    struct Case { QString text; QString literal; };
    const Case cases[] = {
        {u"Błąd wydruku"_qs, u"\"Błąd wydruku\""_qs},
        {u"a\"b'c\\d"_qs, u"\"a\\\"b\\'c\\\\d\""_qs},
        {u"line1\r\nline2\tx"_qs, u"\"line1\\r\\nline2\\tx\""_qs},
        {u"</script><script>alert(1)</SCRIPT>"_qs, u"\"<\\/script><script>alert(1)<\\/SCRIPT>\""_qs},
        {u"a/b"_qs, u"\"a/b\""_qs},
        {u"x\u2028y\u2029z"_qs + QChar(0) + QChar(0x1b), u"\"x\\u2028y\\u2029z\\u0000\\u001b\""_qs},
        {QString(), u"\"\""_qs},
    };
    // A lone slash is left alone and only the one after '<' is escaped, whatever the case of the
    // tag; a null QString gives an empty literal.
    for (const Case& c : cases)
        EXPECT_EQ(JsStringLiteral(c.text), c.literal) << c.text.toStdString();
}
