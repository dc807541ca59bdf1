#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Whether a host belongs to one of the supported domain entries. An entry is
// a fragment of a host name ("kalvetor." or "app.kalvetor.pl"), matched in
// any letter case against the host alone, and only on whole labels, so
// "kalvetor." matches "kalvetor.pl" and "app.kalvetor.pl" but not
// "evilkalvetor.pl", and the text of a path or query never counts. A full
// domain name ("pomoc.example.com") matches itself and its subdomains only.
// An entry written as an address counts with its host.
bool IsSupportedHost(const QString& Host, const QStringList& Domains);
// An http or https address of a supported host, on any port; no other
// scheme ever counts.
bool IsSupportedUrl(const QUrl& Url, const QStringList& Domains);

// The entries of a page's list that may join the start list (the entries
// the shell was started with): an entry equal to a start entry, or a whole
// host name of two labels or more ("app.kalvetor.pl", an address's host)
// that the start list already supports. Such an entry supports nothing the
// start list did not, so a script that reaches the command can never open
// the bridge to its own site. A fragment of the page's own ("evil.", ".pl")
// or a host outside the start list is left out and named in Refused.
QStringList AcceptedPageDomains(const QStringList& Requested, const QStringList& StartDomains,
                                QStringList* Refused = nullptr);
