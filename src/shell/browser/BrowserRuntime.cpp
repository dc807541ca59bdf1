#include "shell/browser/BrowserRuntime.h"

#include "bridge/UiValues.h"
#include "shell/program/ShellOptions.h"
#include "shell/program/Trace.h"

#include <QList>
#include <QLocale>

namespace {
const char* const ShellSwitches[] = {
    "--disable-client-side-phishing-detection", "--safebrowsing-disable-auto-update",
    "--safebrowsing-disable-download-protection", "--enable-print-preview", "--allow-insecure-localhost",
    "--lang=pl", "--site-per-process",
};

// Each one lets one site's document read or script another's, or opens the
// DevTools protocol, which controls every page (`ui` included), to whoever
// reaches it; only the shell's own option opens it, on loopback.
const char* const UnsafeSwitches[] = {
    "--disable-web-security", "--allow-file-access-from-files", "--allow-universal-access-from-files",
    "--disable-site-isolation-trials", "--single-process", "--allow-running-insecure-content",
    "--remote-debugging-port", "--remote-debugging-address", "--remote-debugging-pipe",
};

const char* const RemoteDebuggingVariable = "QTWEBENGINE_REMOTE_DEBUGGING";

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

QByteArray ChromiumFlags(const QByteArray& Inherited, QList<QByteArray>* Dropped)
{
    QList<QByteArray> Kept;
    for (const QByteArray& Switch : Inherited.simplified().split(' ')) {
        if (Switch.isEmpty())
            continue;
        if (!IsUnsafe(Switch))
            Kept << Switch;
        else if (Dropped)
            *Dropped << Switch;
    }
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
    QList<QByteArray> Dropped;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", ChromiumFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), &Dropped));
    for (const QByteArray& Switch : Dropped)
        Trace(u"runtime"_qs, u"dropped the Chromium switch "_qs + QString::fromLocal8Bit(Switch), true);
    const QByteArray Inherited = qgetenv(RemoteDebuggingVariable);
    if (!Inherited.isEmpty())
        Trace(u"runtime"_qs, u"ignored "_qs + QLatin1String(RemoteDebuggingVariable) + u'=' + QString::fromLocal8Bit(Inherited)
                                 + u" (only --remote-debugging-port opens it, on 127.0.0.1)"_qs,
              true);
    if (Options.RemoteDebuggingPort > 0)
        qputenv(RemoteDebuggingVariable, "127.0.0.1:" + QByteArray::number(Options.RemoteDebuggingPort));
    else
        qunsetenv(RemoteDebuggingVariable);
    RegisterUiValuesScheme();
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
}
