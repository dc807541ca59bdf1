#include "capture/scan/ScanResult.h"

#include "core/JsString.h"

QString OnScanScript(const QString& Id, const QString& MimeType, const QByteArray& File)
{
    const QString IdLiteral = JsStringLiteral(Id);
    const QByteArray Base64 = File.toBase64();
    // Built in place: a scanned PDF is large, so no temporary copies of it.
    QString Script;
    Script.reserve(IdLiteral.size() + MimeType.size() + Base64.size() + 16);
    // Base64 and the MIME types hold no quote or backslash.
    Script += u"onScan("_qs;
    Script += IdLiteral;
    Script += u",'"_qs;
    Script += MimeType;
    Script += u"', '"_qs;
    Script += QLatin1StringView(Base64);
    Script += u"')"_qs;
    return Script;
}
