#include "bridge/SupportedDomains.h"

namespace {
QString EntryHost(const QString& Entry)
{
    const QString Trimmed = Entry.trimmed().toLower();
    if (Trimmed.contains(u"://"))
        return QUrl(Trimmed).host();
    return Trimmed;
}

// A host name of two or more dot-separated labels of letters, digits,
// hyphens and underscores: as an entry it matches itself and its subdomains
// only, never as a fragment inside other names.
bool IsWholeHostName(const QString& Host)
{
    const QStringList Labels = Host.split(u'.');
    if (Labels.size() < 2)
        return false;
    for (const QString& Label : Labels) {
        if (Label.isEmpty())
            return false;
        for (const QChar Ch : Label)
            if (!Ch.isLetterOrNumber() && Ch != u'-' && Ch != u'_')
                return false;
    }
    return true;
}

bool MatchesOnLabels(const QString& Host, const QString& Entry)
{
    // A full domain name ("pomoc.example.com") is the host or its parent.
    const QString Bare = Entry.startsWith(u'.') ? Entry.mid(1) : Entry;
    if (Bare.contains(u'.') && !Bare.endsWith(u'.'))
        return Host == Bare || Host.endsWith(u'.' + Bare);
    for (qsizetype At = Host.indexOf(Entry); At >= 0; At = Host.indexOf(Entry, At + 1)) {
        const qsizetype End = At + Entry.size();
        const bool StartOk = At == 0 || Host[At - 1] == u'.' || Entry.startsWith(u'.');
        const bool EndOk = End == Host.size() || Host[End] == u'.' || Entry.endsWith(u'.');
        if (StartOk && EndOk)
            return true;
    }
    return false;
}
}

bool IsSupportedHost(const QString& Host, const QStringList& Domains)
{
    const QString H = Host.toLower();
    if (H.isEmpty())
        return false;
    for (const QString& Domain : Domains) {
        const QString Entry = EntryHost(Domain);
        if (!Entry.isEmpty() && MatchesOnLabels(H, Entry))
            return true;
    }
    return false;
}

bool IsSupportedUrl(const QUrl& Url, const QStringList& Domains)
{
    // Only the web counts: a file, ftp or custom address may name a
    // supported host too ("file://kalvetor.pl/etc/passwd").
    const QString Scheme = Url.scheme().toLower();
    return (Scheme == u"https" || Scheme == u"http") && IsSupportedHost(Url.host(), Domains);
}

QStringList AcceptedPageDomains(const QStringList& Requested, const QStringList& StartDomains, QStringList* Refused)
{
    QStringList Start;
    for (const QString& Entry : StartDomains)
        Start << EntryHost(Entry);
    QStringList Accepted;
    for (const QString& Entry : Requested) {
        const QString Host = EntryHost(Entry);
        if (Host.isEmpty())
            continue;
        if (Start.contains(Host) || (IsWholeHostName(Host) && IsSupportedHost(Host, StartDomains)))
            Accepted << Host;
        else if (Refused)
            *Refused << Entry.trimmed();
    }
    return Accepted;
}
