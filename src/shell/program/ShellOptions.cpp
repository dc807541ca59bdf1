/*
 * Parses the shell's command line into TShellOptions and gives the usage text. The service domain
 * and login URL default to build-time macros and the data folder to the standard one. Qt's own
 * options are skipped with their values, and parsing stops at --webEngineArgs. An unknown argument
 * sets Error only when none is set yet, while bad values and the login-URL and domain checks after
 * the loop overwrite it. The three auto answers fall back to environment variables when not given.
 */
#include "shell/program/ShellOptions.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

// The whole domain, not a fragment such as "kalvetor.": a fragment is found
// in any host with that label, and kalvetor.example.net is anyone's to make.
#ifndef KALVETOR_SERVICE_DOMAIN
#define KALVETOR_SERVICE_DOMAIN "kalvetor.pl"
#endif
#ifndef KALVETOR_LOGIN_URL
#define KALVETOR_LOGIN_URL "https://api.kalvetor.pl/login"
#endif

namespace {
// Qt's own options (QGuiApplication and its X platform): left to Qt, with
// their values. One dash or two, as Qt takes them.
const char* const QtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon", "qwindowtitle", "style", "stylesheet", "session", "display", "geometry",
    "font", "fn", "background", "bg", "foreground", "fg", "button", "btn", "name", "title", "visual", "im"};
const char* const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "cmap", "qmljsdebugger"};

// 0: not Qt's; 1: a flag; 2: an option whose value follows (or is after "=").
int QtOptionKind(const QString& Arg)
{
    if (!Arg.startsWith(u'-'))
        return 0;
    // Strips one or two dashes and any "=value": "--platform=xcb" and "-platform" both yield
    // "platform".
    const QString Name = Arg.mid(Arg.startsWith(u"--"_qs) ? 2 : 1).section(u'=', 0, 0);
    for (const char* Known : QtOptionsWithValue)
        if (Name == QLatin1String(Known))
            return Arg.contains(u'=') ? 1 : 2;
    for (const char* Known : QtFlags)
        if (Name == QLatin1String(Known))
            return 1;
    return 0;
}

// "--name=value" or "--name value"; advances I past a separate value.
bool TakeValue(const QStringList& Args, int& I, const QString& Name, QString& Value)
{
    const QString& A = Args[I];
    // The name plus "=" must match as a whole prefix, so "--domainx=a" is not taken as --domain.
    if (A.startsWith(Name + u'=')) {
        Value = A.mid(Name.size() + 1);
        return true;
    }
    // A trailing "--domain" with nothing after it returns false and falls through to the
    // unknown-option error.
    if (A == Name && I + 1 < Args.size()) {
        Value = Args[++I];
        return true;
    }
    return false;
}
}

TShellOptions TShellOptions::Parse(const QStringList& Arguments)
{
    TShellOptions O;
    O.ServiceDomain = QStringLiteral(KALVETOR_SERVICE_DOMAIN);
    O.LoginUrl = QStringLiteral(KALVETOR_LOGIN_URL);
    QString Value;
    for (int I = 1; I < Arguments.size(); ++I) {
        if (TakeValue(Arguments, I, u"--domain"_qs, Value))
            O.ServiceDomain = Value.trimmed();
        else if (TakeValue(Arguments, I, u"--service-url"_qs, Value))
            O.LoginUrl = Value.trimmed();
        else if (TakeValue(Arguments, I, u"--data-dir"_qs, Value))
            O.DataDir = Value;
        else if (TakeValue(Arguments, I, u"--auto-answer"_qs, Value))
            O.AutoAnswer = Value;
        else if (TakeValue(Arguments, I, u"--auto-print"_qs, Value))
            O.AutoPrint = Value;
        else if (TakeValue(Arguments, I, u"--download-folder"_qs, Value))
            O.DownloadFolder = Value;
        else if (TakeValue(Arguments, I, u"--auto-scan"_qs, Value))
            O.AutoScan = Value;
        else if (TakeValue(Arguments, I, u"--raw-input"_qs, Value)) {
            O.RawInput = Value;
            // The value is stored before the check, so an invalid source is both kept and
            // reported.
            if (Value != u"x11" && Value != u"evdev")
                O.Error = u"Niepoprawne źródło klawiatur: "_qs + Value;
        } else if (TakeValue(Arguments, I, u"--input-root"_qs, Value))
            O.InputRoot = Value;
        else if (TakeValue(Arguments, I, u"--remote-debugging-port"_qs, Value)) {
            bool Ok = false;
            O.RemoteDebuggingPort = Value.toInt(&Ok);
            // A failed conversion, zero, a negative number or anything above 65535 sets Error;
            // "70000" converts but fails the range.
            if (!Ok || O.RemoteDebuggingPort <= 0 || O.RemoteDebuggingPort > 65535)
                O.Error = u"Niepoprawny port: "_qs + Value;
        } else if (Arguments[I] == u"--trace")
            O.Trace = true;
        else if (Arguments[I] == u"--help" || Arguments[I] == u"-h")
            O.Help = true;
        else if (Arguments[I] == u"--version")
            O.Version = true;
        else if (TakeValue(Arguments, I, u"--language"_qs, Value))
            O.Language = Value.trimmed();
        else if (Arguments[I] == u"--webEngineArgs")
            break; // the rest is Chromium's
        else if (const int Qt = QtOptionKind(Arguments[I]))
            I += Qt - 1;
        else if (O.Error.isEmpty())
            O.Error = (Arguments[I].startsWith(u'-') ? u"Nieznana opcja: "_qs : u"Nieoczekiwany argument: "_qs)
                + Arguments[I];
    }
    // Checked after the loop, so these errors replace any option error found earlier; the domain
    // check runs last and wins.
    const QUrl Login(O.LoginUrl);
    if (!Login.isValid() || (Login.scheme() != u"https" && Login.scheme() != u"http"))
        O.Error = u"Niepoprawny adres logowania: "_qs + O.LoginUrl;
    if (O.ServiceDomain.isEmpty())
        O.Error = u"Pusta domena usługi"_qs;
    // A command-line value wins; the environment is read only when the option was absent or given
    // empty.
    if (O.AutoAnswer.isEmpty())
        O.AutoAnswer = qEnvironmentVariable("KALVETOR_AUTO_ANSWER");
    if (O.AutoPrint.isEmpty())
        O.AutoPrint = qEnvironmentVariable("KALVETOR_AUTO_PRINT");
    if (O.AutoScan.isEmpty())
        O.AutoScan = qEnvironmentVariable("KALVETOR_AUTO_SCAN");
    // An empty "--data-dir=" also falls back to the standard folder.
    if (O.DataDir.isEmpty())
        O.DataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Made absolute against the current directory, so a relative --data-dir such as "data" is
    // fixed at start-up.
    O.DataDir = QDir(O.DataDir).absolutePath();
    return O;
}

QString TShellOptions::Usage()
{
    // The default URL and domain are spliced in at compile time as adjacent string literals.
    return QStringLiteral("Kalvetor_UI [options]\n"
                          "  --service-url URL            login page of the service (default " KALVETOR_LOGIN_URL ")\n"
                          "  --domain DOMAIN              the service's domain: that host and its subdomains;\n"
                          "                               several separated by ; (default " KALVETOR_SERVICE_DOMAIN ")\n"
                          "  --data-dir DIR               settings and browser data (default: XDG data folder)\n"
                          "  --remote-debugging-port N    DevTools protocol on 127.0.0.1:N\n"
                          "  --auto-answer yes|no         answer every question without asking\n"
                          "  --auto-scan ANSWER           answer the scanner dialogs: cancel, or\n"
                          "                               device=NAME;source=..;mode=..;resolution=N;pages=N|all\n"
                          "  --raw-input x11|evdev        where barcode and RFID readers are read (default:\n"
                          "                               x11 under X, evdev elsewhere)\n"
                          "  --input-root DIR             folder holding dev/input and sys/class/input for\n"
                          "                               evdev (default /; simulated readers elsewhere)\n"
                          "  --auto-print PRINTER|FILE.pdf  answer the print dialog without showing it\n"
                          "  --download-folder DIR        save downloads in DIR without asking where\n"
                          "  --language CODE              language of the dialogs (default pl; en: Qt's own\n"
                          "                               English; another code: Qt's translation of it)\n"
                          "  --trace                      log what the shell does on stderr\n"
                          "  --version                    print the program's version\n"
                          "Qt's own options (-platform, -display, ...) and, after --webEngineArgs,\n"
                          "Chromium's switches are passed on.\n");
}

QString TShellOptions::LoginMarker() const
{
    const QUrl Login(LoginUrl);
    // port() is -1 when the URL names none, so the scheme's default port never appears.
    const QString Port = Login.port() >= 0 ? u':' + QString::number(Login.port()) : QString();
    return Login.host() + Port + Login.path();
}
