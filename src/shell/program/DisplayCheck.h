#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Why the window could not be shown in this environment, or empty when a
// display is there: Qt itself aborts without one, so the shell asks first
// and can say so in a sentence. The platform comes from "-platform NAME"
// among Arguments, else QT_QPA_PLATFORM (";" between fallbacks); X needs
// DISPLAY, Wayland WAYLAND_DISPLAY, the others (offscreen, eglfs, ...)
// nothing.
QString MissingDisplay(const QStringList& Arguments, const QProcessEnvironment& Environment);
