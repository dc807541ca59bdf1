/*
 * Turns the reader's "name=value" items into JSON object text and wraps that text in an onComboOcr
 * call for the page. JsonString does the escaping by hand, and CutValue bounds each value.
 */
#include "capture/ocr/ComboOcrResult.h"

#include "core/JsString.h"

namespace {
constexpr qsizetype MaxValueLength = 999;

QString JsonString(const QString& Text)
{
    QString Result;
    Result.reserve(Text.size() + 2);
    Result += u'"';
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const char16_t Ch = Text[I].unicode();
        switch (Ch) {
        case u'"': Result += u"\\\""; break;
        case u'\\': Result += u"\\\\"; break;
        case u'\n': Result += u"\\n"; break;
        case u'\r':
            // The reader ends lines with CR LF; the pair is one line break.
            if (I + 1 < Text.size() && Text[I + 1] == u'\n') {
                Result += u"\\n";
                ++I;
            } else {
                Result += u"\\r";
            }
            break;
        case u'\t': Result += u"\\t"; break;
        default:
            if (Ch < 0x20)
                Result += u"\\u%1"_qs.arg(uint(Ch), 4, 16, QChar(u'0'));
            else
                Result += QChar(Ch);
        }
    }
    Result += u'"';
    return Result;
}

QString CutValue(const QString& Value)
{
    if (Value.size() <= MaxValueLength)
        return Value;
    // A character outside the basic plane is not split in half.
    const qsizetype Length = Value[MaxValueLength - 1].isHighSurrogate() ? MaxValueLength - 1 : MaxValueLength;
    return Value.left(Length);
}
}

QString ComboOcrJson(const QStringList& Items)
{
    QString Json = u"{"_qs;
    for (qsizetype I = 0; I < Items.size(); ++I) {
        const QString& Item = Items[I];
        const qsizetype Equals = Item.indexOf(u'=');
        const QString Name = Equals < 0 ? QString() : Item.left(Equals);
        const QString Value = Equals < 0 ? QString() : CutValue(Item.mid(Equals + 1));
        if (I > 0)
            Json += u',';
        Json += JsonString(Name) + u": "_qs + JsonString(Value);
    }
    Json += u'}';
    return Json;
}

QString OnComboOcrScript(const QString& Json)
{
    // The JSON text is passed as a JavaScript string literal, so onComboOcr receives it as one
    // string argument.
    return u"onComboOcr("_qs + JsStringLiteral(Json) + u");"_qs;
}
