#pragma once

#include <QStringList>
#include <QUrl>

// Which addresses the main window opens itself, after any redirect. Its
// page (the main frame) shows only web addresses whose host is a supported
// domain (by whole labels, never by the text of a path or query): never a
// blank, srcdoc, data, blob or javascript document, which would belong to
// whichever document started the navigation. Its frames may also hold the
// blank documents frames start with and blob addresses made by a supported
// page. Anything else is refused; a web address may be offered to the
// system's browser instead.
bool IsAllowedInMainWindow(const QUrl& Url, bool MainFrame, const QStringList& Domains);

// Only web addresses go to the system's browser: a file, "javascript:" or a
// custom scheme could start a program or run code.
bool IsOpenableOutside(const QUrl& Url);
