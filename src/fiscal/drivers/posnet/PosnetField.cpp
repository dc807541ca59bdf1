/*
 * Builds one Posnet field as TAB, key and Windows-1250 value, letting WithoutControls keep CR and
 * LF only for fields of several lines.
 */
#include "fiscal/drivers/posnet/PosnetField.h"

#include "core/TextUtils.h"
#include "core/Windows1250.h"

QByteArray PosnetField(const char* Key, const QString& Value, bool KeepLineBreaks)
{
    return '\t' + QByteArray(Key) + EncodeWindows1250(WithoutControls(Value, KeepLineBreaks ? u"\r\n" : u""));
}
