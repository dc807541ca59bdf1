#include "core/JsString.h"

QString JsStringLiteral(const QString& Text, QChar Quote)
{
    QString Out;
    Out.reserve(Text.size() + 2);
    Out += Quote;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar Ch = Text[i];
        switch (Ch.unicode()) {
        case '\\': Out += u"\\\\"; break;
        case '\'': Out += u"\\'"; break;
        case '"': Out += u"\\\""; break;
        case '`': Out += u"\\`"; break;
        case '\n': Out += u"\\n"; break;
        case '\r': Out += u"\\r"; break;
        case '\t': Out += u"\\t"; break;
        case '<':
            // "</script" or "<!--" would end or open a block in inline HTML.
            Out += u"\\x3C";
            break;
        case 0x2028: Out += u"\\u2028"; break;
        case 0x2029: Out += u"\\u2029"; break;
        default:
            if (Ch.unicode() < 0x20 || Ch.unicode() == 0x7f)
                Out += QStringLiteral("\\x%1").arg(Ch.unicode(), 2, 16, QChar(u'0'));
            else
                Out += Ch;
        }
    }
    Out += Quote;
    return Out;
}
