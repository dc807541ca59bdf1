/*
 * Decides whether any platform Qt would try has a display: the platform comes from the arguments
 * or from QT_QPA_PLATFORM, and each candidate is checked against its display variable.
 */
#include "shell/program/DisplayCheck.h"

namespace
{
QString PlatformOf(const QStringList& Arguments, const QProcessEnvironment& Environment)
{
    // Argument 0 is the program; the scan stops at --webEngineArgs because what follows belongs to
    // Chromium.
    for (int I = 1; I < Arguments.size(); ++I) {
        const QString& A = Arguments[I];
        if ((A == u"-platform" || A == u"--platform") && I + 1 < Arguments.size())
            return Arguments[I + 1];
        for (const QString& Prefix : { u"-platform="_qs, u"--platform="_qs })
            if (A.startsWith(Prefix))
                return A.mid(Prefix.size());
        if (A == u"--webEngineArgs")
            break;
    }
    return Environment.value(u"QT_QPA_PLATFORM"_qs);
}

bool Usable(const QString& Platform, const QProcessEnvironment& Environment)
{
    // "xcb:option=..." names the plugin before the colon.
    const QString Name = Platform.section(u':', 0, 0).trimmed();
    if (Name == u"xcb")
        return !Environment.value(u"DISPLAY"_qs).isEmpty();
    if (Name.startsWith(u"wayland"_qs))
        return !Environment.value(u"WAYLAND_DISPLAY"_qs).isEmpty();
    // An empty plugin name, as from ":option" alone, is not usable.
    return !Name.isEmpty();
}
}

QString MissingDisplay(const QStringList& Arguments, const QProcessEnvironment& Environment)
{
    const QString Platform = PlatformOf(Arguments, Environment);
    // Unset: Qt tries Wayland in a Wayland session, X otherwise.
    const QStringList Candidates = Platform.isEmpty() ? QStringList { u"xcb"_qs, u"wayland"_qs }
                                                      : Platform.split(u';', Qt::SkipEmptyParts);
    // One usable candidate is enough: "wayland;xcb" with only DISPLAY set passes through xcb.
    for (const QString& Candidate : Candidates)
        if (Usable(Candidate, Environment))
            return QString();
    return u"Brak ekranu: program uruchamia się tylko w sesji graficznej (nie ustawiono zmiennej DISPLAY ani "
           u"WAYLAND_DISPLAY)."_qs;
}
