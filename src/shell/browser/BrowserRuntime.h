#pragma once

#include <QByteArray>

struct TShellOptions;

// The Chromium switches the shell runs with, from the switches inherited in
// QTWEBENGINE_CHROMIUM_FLAGS: the shell's own are added (strict site
// isolation among them, so a document of another site never shares a
// renderer with the service's page), and a switch that turns a browser
// protection off is dropped wherever it came from.
QByteArray ChromiumFlags(const QByteArray& Inherited);

// Switches, environment and URL schemes that must be in place before the
// application object exists.
void PrepareBrowserRuntime(const TShellOptions& Options);
