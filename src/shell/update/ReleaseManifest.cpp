/*
 * Parses the signed release manifest JSON into a TReleaseManifest, returning none at the first
 * member that is missing or malformed. Times must be exact UTC stamps, the version four dotted
 * numbers, the size a whole non-negative number and the hash 64 lower-case hex digits. Members
 * other than these are ignored.
 */
#include "shell/update/ReleaseManifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace
{
std::optional<QDateTime> ParseUtc(const QJsonValue& Value)
{
    // Only whole seconds with a Z suffix match, so offsets and fractions are refused before Qt
    // parses. Qt's parse still rejects impossible dates such as month 13.
    static const QRegularExpression Form(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"_qs);
    const QString Text = Value.toString();
    if (!Form.match(Text).hasMatch())
        return std::nullopt;
    const QDateTime Time = QDateTime::fromString(Text, Qt::ISODate);
    if (!Time.isValid())
        return std::nullopt;
    return Time.toUTC();
}
}

std::optional<TAppVersionInfo> ParseVersion(const QString& Text)
{
    // Up to five digits each lets through 99999, so the range check below is still needed. For
    // example, "0.1.0.70000" is refused.
    static const QRegularExpression Form(u"^(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})$"_qs);
    const QRegularExpressionMatch Match = Form.match(Text);
    if (!Match.hasMatch())
        return std::nullopt;
    quint16 Numbers[4];
    for (int I = 0; I < 4; ++I) {
        const uint N = Match.captured(I + 1).toUInt();
        if (N > 0xFFFF)
            return std::nullopt;
        Numbers[I] = static_cast<quint16>(N);
    }
    return TAppVersionInfo(Numbers[0], Numbers[1], Numbers[2], Numbers[3]);
}

std::optional<TReleaseManifest> ParseReleaseManifest(const QByteArray& Text)
{
    QJsonParseError Error;
    const QJsonDocument Document = QJsonDocument::fromJson(Text, &Error);
    if (Error.error != QJsonParseError::NoError || !Document.isObject())
        return std::nullopt;
    const QJsonObject Object = Document.object();

    TReleaseManifest Manifest;
    const std::optional<TAppVersionInfo> Version = ParseVersion(Object[u"version"].toString());
    const std::optional<QDateTime> Published = ParseUtc(Object[u"published"]);
    const std::optional<QDateTime> Expires = ParseUtc(Object[u"expires"]);
    // Equal times pass; only an expiry earlier than publication is refused.
    if (!Version || !Published || !Expires || *Expires < *Published)
        return std::nullopt;
    Manifest.Version = *Version;
    Manifest.Published = *Published;
    Manifest.Expires = *Expires;

    Manifest.Channel = Object[u"channel"].toString();
    if (Manifest.Channel != u"official"_qs && Manifest.Channel != u"beta"_qs)
        return std::nullopt;
    Manifest.FileName = Object[u"file"].toString();
    if (Manifest.FileName.isEmpty())
        return std::nullopt;

    // A JSON number is a double: whole and within its exact range.
    const QJsonValue Size = Object[u"size"];
    // A missing or non-numeric member reads as -1, and isDouble is checked as well.
    // 9007199254740991 is 2^53 - 1; above it a double cannot hold every whole number.
    const double Bytes = Size.toDouble(-1);
    if (!Size.isDouble() || Bytes < 0 || Bytes > 9007199254740991.0 || Bytes != qint64(Bytes))
        return std::nullopt;
    Manifest.Size = qint64(Bytes);

    // Upper-case digits are refused, so Sha256 only ever holds lower-case hex.
    static const QRegularExpression Hex(u"^[0-9a-f]{64}$"_qs);
    const QString Sha256 = Object[u"sha256"].toString();
    if (!Hex.match(Sha256).hasMatch())
        return std::nullopt;
    Manifest.Sha256 = Sha256.toLatin1();
    return Manifest;
}
