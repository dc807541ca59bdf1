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
bool IsSupportedUrl(const QUrl& Url, const QStringList& Domains);
