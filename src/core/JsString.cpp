/*
 * Builds a double-quoted JavaScript literal one UTF-16 unit at a time. Both quote kinds,
 * backslash, newline, carriage return and tab get short escapes, a slash gets one only right after
 * "<", and everything else passes through.
 */
#include "core/JsString.h"

QString JsStringLiteral(const QString& Text)
{
    QString Result;
    Result.reserve(Text.size() + 2);
    Result += u'"';
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar Ch = Text[I];
        switch (Ch.unicode()) {
        case u'"': Result += u"\\\""; break;
        case u'\'': Result += u"\\'"; break;
        case u'\\': Result += u"\\\\"; break;
        case u'\n': Result += u"\\n"; break;
        case u'\r': Result += u"\\r"; break;
        case u'\t': Result += u"\\t"; break;
        case u'/':
            // "</script" would end the script element around the literal.
            Result += I > 0 && Text[I - 1] == u'<' ? u"\\/"_qs : u"/"_qs;
            break;
        default:
            if (Ch.unicode() < 0x20 || Ch.unicode() == 0x2028 || Ch.unicode() == 0x2029 || Ch.unicode() == 0x7f)
                Result += u"\\u%1"_qs.arg(uint(Ch.unicode()), 4, 16, QChar(u'0'));
            else
                Result += Ch;
        }
    }
    Result += u'"';
    return Result;
}
