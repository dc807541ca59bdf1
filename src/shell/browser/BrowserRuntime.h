#pragma once

#include <QByteArray>
#include <QList>

struct TShellOptions;

// The Chromium switches the shell runs with, from the switches inherited in
// QTWEBENGINE_CHROMIUM_FLAGS: the shell's own are added (strict site
// isolation among them, so a document of another site never shares a
// renderer with the service's page), and a switch that turns a browser
// protection off or opens remote debugging is dropped wherever it came from
// (and named in Dropped).
QByteArray ChromiumFlags(const QByteArray& Inherited, QList<QByteArray>* Dropped = nullptr);

// Switches, environment and URL schemes that must be in place before the
// application object exists. Remote debugging is on only when the shell's
// own option asks, on 127.0.0.1; an inherited QTWEBENGINE_REMOTE_DEBUGGING
// is removed. Whatever is dropped is said on the standard error.
void PrepareBrowserRuntime(const TShellOptions& Options);
