#pragma once

#include <QStringList>
#include <QUrl>

// Which addresses the main window opens itself, in any of its frames and
// after any redirect: web addresses whose host is a supported domain (by
// whole labels, never by the text of a path or query), blob addresses made
// by such a page, and the blank documents frames start with. Anything else
// is offered to the system's browser instead.
bool IsAllowedInMainWindow(const QUrl& Url, const QStringList& Domains);

// Only web addresses go to the system's browser: a file, "javascript:" or a
// custom scheme could start a program or run code.
bool IsOpenableOutside(const QUrl& Url);
