#include "core/JsString.h"

#include <gtest/gtest.h>

TEST(JsStringLiteral, EscapesEverythingThatWouldBreakTheScript)
{
    const struct {
        QString In;
        QString Out;
    } Cases[] = {
        {u"zażółć"_qs, u"'zażółć'"_qs},
        {u"C:\\dir"_qs, u"'C:\\\\dir'"_qs},
        {u"it's \"q\" `t`"_qs, u"'it\\'s \\\"q\\\" \\`t\\`'"_qs},
        {u"a\r\nb\tc"_qs, u"'a\\r\\nb\\tc'"_qs},
        {u"</script><!--"_qs, u"'\\x3C/script>\\x3C!--'"_qs},
        {u"x"_qs + QChar(0x2028) + QChar(0x2029) + QChar(0x01), u"'x\\u2028\\u2029\\x01'"_qs},
        {QString(), u"''"_qs},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(JsStringLiteral(Case.In), Case.Out) << Case.In.toStdString();
    EXPECT_EQ(JsStringLiteral(u"a\"b"_qs, u'"'), u"\"a\\\"b\""_qs);
}
