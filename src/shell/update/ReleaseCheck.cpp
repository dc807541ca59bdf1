/*
 * Decides whether a downloaded release manifest may be installed. The signature is parsed and
 * verified first, and only then is the manifest itself parsed. Channel, file name, expiry, version
 * order and size are then checked in that order, and the first problem is returned as a Polish
 * clause. Versions compare as one 64-bit number built from their four 16-bit parts.
 */
#include "shell/update/ReleaseCheck.h"

namespace
{
quint64 Order(const TAppVersionInfo& V)
{
    return (quint64(V.Major()) << 48) | (quint64(V.Minor()) << 32) | (quint64(V.Release()) << 16) | V.Build();
}

QString ChannelName(const QString& Channel)
{
    // Any channel other than "beta" is named as the official one.
    return Channel == u"beta"_qs ? u"wersji beta"_qs : u"wersji oficjalnej"_qs;
}

TReleaseVerdict Refused(const QString& Problem)
{
    return { std::nullopt, Problem };
}
}

bool IsUpgrade(const TAppVersionInfo& Running, const QString& RunningChannel, const TAppVersionInfo& Offered,
    const QString& OfferedChannel)
{
    if (Order(Offered) != Order(Running))
        return Order(Offered) > Order(Running);
    // Equal versions count as an upgrade only from a beta build to the official channel.
    return RunningChannel == u"beta"_qs && OfferedChannel == u"official"_qs;
}

TReleaseVerdict CheckRelease(const QByteArray& Manifest, const QByteArray& Signature,
    const TReleaseWanted& Wanted, const QDateTime& Now)
{
    const std::optional<TMinisignSignature> Signed = ParseMinisignSignature(Signature);
    if (!Signed)
        return Refused(u"serwer nie udostępnia poprawnego podpisu opisu wydania"_qs);
    // The manifest's content is not read until its signature verifies against one of the wanted
    // keys.
    switch (MinisignVerify(Manifest, *Signed, Wanted.Keys)) {
    case TMinisignVerdict::Valid:
        break;
    case TMinisignVerdict::UnknownKey:
        return Refused(u"opis wydania nie jest podpisany kluczem producenta programu"_qs);
    case TMinisignVerdict::Invalid:
        return Refused(u"podpis opisu wydania się nie zgadza (opis zmieniono po podpisaniu)"_qs);
    }

    const std::optional<TReleaseManifest> Release = ParseReleaseManifest(Manifest);
    if (!Release)
        return Refused(u"podpisany opis wydania jest niepoprawny"_qs);
    if (Release->Channel != Wanted.Channel)
        return Refused(u"opis wydania dotyczy "_qs + ChannelName(Release->Channel) + u", a nie "_qs
            + ChannelName(Wanted.Channel));
    if (Release->FileName != Wanted.FileName)
        return Refused(
            u"opis wydania dotyczy pliku "_qs + Release->FileName + u", a nie "_qs + Wanted.FileName);
    // An expiry equal to Now already counts as expired.
    if (Release->Expires <= Now)
        return Refused(u"opis wydania stracił ważność "_qs
            + Release->Expires.toLocalTime().toString(u"dd.MM.yyyy HH:mm"_qs)
            + u"; serwer nie opublikował nowego"_qs);
    if (!IsUpgrade(Wanted.Running, Wanted.RunningChannel, Release->Version, Release->Channel)) {
        // An equal version that is not a beta-to-official move is reported as already installed;
        // any other refusal means the offered version is older.
        if (Order(Release->Version) == Order(Wanted.Running))
            return Refused(u"wersja "_qs + Release->Version.Text() + u" jest już zainstalowana"_qs);
        return Refused(u"wersja "_qs + Release->Version.Text()
            + u" na serwerze jest starsza niż zainstalowana "_qs + Wanted.Running.Text());
    }
    // The limit is shown in whole megabytes, so 512ll * 1024 * 1024 appears as 512 MB.
    if (Release->Size > MaxInstallerSize)
        return Refused(u"opis wydania podaje plik większy niż "_qs
            + QString::number(MaxInstallerSize / (1024 * 1024)) + u" MB"_qs);
    return { Release, QString() };
}
