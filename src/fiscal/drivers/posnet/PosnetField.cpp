#include "fiscal/drivers/posnet/PosnetField.h"

#include "core/TextUtils.h"

QByteArray PosnetField(const char* Key, const QString& Value, bool KeepLineBreaks)
{
    return '\t' + QByteArray(Key) + WithoutControls(Value, KeepLineBreaks ? u"\r\n" : u"").toUtf8();
}
