#include "shell/browser/BrowserRuntime.h"

#include "bridge/UiValues.h"
#include "shell/program/ShellOptions.h"

#include <QList>
#include <QLocale>

namespace {
const char* const ShellSwitches[] = {
    "--disable-client-side-phishing-detection", "--safebrowsing-disable-auto-update",
    "--safebrowsing-disable-download-protection", "--enable-print-preview", "--allow-insecure-localhost",
    "--lang=pl", "--site-per-process",
};

// Each one lets one site's document read or script another's.
const char* const UnsafeSwitches[] = {
    "--disable-web-security", "--allow-file-access-from-files", "--allow-universal-access-from-files",
    "--disable-site-isolation-trials", "--single-process", "--allow-running-insecure-content",
};

QByteArray SwitchName(const QByteArray& Switch)
{
    const qsizetype Equals = Switch.indexOf('=');
    return (Equals < 0 ? Switch : Switch.left(Equals)).toLower();
}

bool IsUnsafe(const QByteArray& Switch)
{
    const QByteArray Name = SwitchName(Switch);
    for (const char* Unsafe : UnsafeSwitches)
        if (Name == Unsafe || Name == QByteArray(Unsafe).mid(1))
            return true;
    return false;
}
}

QByteArray ChromiumFlags(const QByteArray& Inherited)
{
    QList<QByteArray> Kept;
    for (const QByteArray& Switch : Inherited.simplified().split(' '))
        if (!Switch.isEmpty() && !IsUnsafe(Switch))
            Kept << Switch;
    for (const char* Switch : ShellSwitches) {
        const QByteArray Name = SwitchName(Switch);
        bool Present = false;
        for (const QByteArray& K : Kept)
            Present = Present || SwitchName(K) == Name;
        if (!Present)
            Kept << QByteArray(Switch);
    }
    return Kept.join(' ');
}

void PrepareBrowserRuntime(const TShellOptions& Options)
{
    // Qt WebEngine takes the switches from this variable (the program's own
    // arguments reach Chromium only behind --webEngineArgs, and not at all
    // while the variable is set).
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", ChromiumFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    if (Options.RemoteDebuggingPort > 0)
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + QByteArray::number(Options.RemoteDebuggingPort));
    RegisterUiValuesScheme();
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
}
