// kalvetor-printer-sim: a fiscal printer on a TCP port or a pseudo-terminal,
// for trying the shell without a printer and for tests.

#include "devices/Devices.h"
#include "sim/PaperRoll.h"
#include "sim/PrinterSimulator.h"
#include "sim/SimDevice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The help text; its one %1 placeholder is filled with the protocol names from SimProtocols,
// joined by commas, when --help is given.
const char *Usage = R"(Usage: kalvetor-printer-sim [options]

A simulated fiscal printer. It listens on a TCP port and/or a pseudo-terminal,
answers as the device does and prints every finished document on a paper roll.

Endpoints (at least one):
  --tcp [HOST:]PORT        listen for TCP clients (HOST 127.0.0.1 by default;
                           PORT 0 picks a free port)
  --pty [LINK]             open a pseudo-terminal; LINK is a symbolic link kept
                           pointing at it (also after a dropped link)
  --by-id DIR              a pseudo-terminal whose link is named as udev names
                           a USB serial port in /dev/serial/by-id:
                           DIR/usb-Kalvetor_Printer_Sim_<PROTOCOL>_<SERIAL>-if00-port0
                           (DIR is made when missing)
  --serial-number TEXT     SERIAL of that name (default 0001)
  --control [HOST:]PORT    control channel: one command per line, see below

Device:
  --protocol NAME          %1 (default thermal)
  --paper FILE             where printouts go, appended (default "-", standard output)
  --device-version TEXT    the version text the device reports
  --rates R,R,R,R,R,R,R    tax rates A to G: percent, "zw" tax-free, "-" unused
                           (default 23,8,5,0,-,zw,-)
  --comma-rates            tax rates reported with a decimal comma ("23,00")
  --point-rates            tax rates reported with a decimal point ("23.00");
                           Posnet always writes a comma, Novitus XML "23%"
  --code-page N            Posnet texts in code page N: 0 Windows-1250 (default),
                           1 Latin 2, 2 Mazovia
  --fail CMD:CODE[:TIMES]  command CMD (e.g. '$l') fails with error CODE, TIMES
                           times or always; repeatable

Link faults (for every protocol):
  --silent                 ignore everything received (as a printer switched off)
  --delay MS               each answer starts MS milliseconds late
  --split BYTES            answers go out in pieces of BYTES bytes
  --split-gap MS           pause between pieces (default 20)
  --drop-after N           the link drops after N more commands (their answers
                           are sent first)
  --baud N                 pace the output at N baud (10 bits a byte)
  --fault KIND:N[:PARAM]   a fault at the N-th command the device takes (every
                           command counts, queries too; repeatable). KIND:
                           refuse, refuse-always (PARAM: the error code,
                           default 4), drop-before, drop-after, garble,
                           truncate, lose, slow (PARAM: ms, default 1000),
                           silence, flood, gone (carried out, then the
                           pseudo-terminals and their links are gone for
                           PARAM ms, default 1500, and come back)

  --verbose                log commands and answers on standard error
  --help                   this text

On start one line per endpoint goes to standard output, then "ready":
  tcp 127.0.0.1:9100
  pty /dev/pts/4 /tmp/printer
  control 127.0.0.1:9101
  ready
A pseudo-terminal re-created after a drop is announced again the same way;
one that is gone for a while is announced "gone LINK" first.

Control commands (each answered by a line "ok ..." or "error ..."):
  silent on|off, delay MS, split BYTES [GAP_MS], baud N, drop, drop after N,
  gone MS (the links close, the pseudo-terminals are gone for MS ms),
  fail CMD CODE [TIMES] (CODE 0 clears), fault KIND N [PARAM] (N counted
  from now), fault clear, reset (every fault off), status, help; for every
  device also comma on|off, version TEXT, rates R,R,R,R,R,R,R; Posnet also
  codepage N.
)";

// Carries signals into the event loop. OnSignal writes to end 1 and a QSocketNotifier in main
// reads end 0; both ends stay -1 until main creates the pair, which it does before installing the
// handlers.
int SignalPipe[2] = {-1, -1};

// Only writes one byte, because write is async-signal-safe and Qt calls are not; the notifier then
// wakes the event loop, which quits outside the handler.
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = write(SignalPipe[1], &c, 1);
}

// Flushes at once, so a process reading the endpoint lines and "ready" sees each line as soon as
// it is printed.
void Out(const QString &Line)
{
    std::fputs((Line + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// Ends the process with status 2 through std::exit, which does not unwind main's stack, so objects
// there get no destructor call; every call in this program comes before any endpoint is open.
[[noreturn]] void Fail(const QString &Message)
{
    std::fputs(("kalvetor-printer-sim: " + Message + u'\n').toLocal8Bit().constData(), stderr);
    std::exit(2);
}

// "[HOST:]PORT" with HOST 127.0.0.1 when left out.
std::pair<QString, quint16> HostPort(const QString &Text)
{
    // Splits at the last colon: "localhost:9100" gives localhost and 9100, "9100" has no colon and
    // keeps the default host, and ":9100" leaves an empty host and fails. Port 0 passes, and an
    // empty or non-numeric port fails.
    const qsizetype colon = Text.lastIndexOf(u':');
    const QString host = colon < 0 ? QStringLiteral("127.0.0.1") : Text.left(colon);
    bool ok = false;
    const uint port = Text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535 || host.isEmpty())
        Fail(QStringLiteral("not [HOST:]PORT: %1").arg(Text));
    return {host, quint16(port)};
}

} // namespace

// Reads every option first, then builds the paper roll, device and simulator, applies device
// settings, installs signal handling, opens the endpoints and prints "ready" before the event loop
// runs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QString protocol = QStringLiteral("thermal");
    QString paperPath = QStringLiteral("-");
    QStringList tcp;
    QStringList ptys;
    bool pty = false;
    QString byIdFolder;
    QString serialNumber = QStringLiteral("0001");
    QString control;
    QStringList deviceLines;   // device settings, given as control lines
    // Link faults from the command line, collected here and copied into the simulator only after
    // the device settings have run.
    TLinkBehaviour behaviour;
    bool verbose = false;

    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An argument counts as a value only when it exists and does not start with "--", so
        // "--pty --tcp 9100" opens an unnamed pseudo-terminal, and no value can begin with "--".
        const bool hasValue = i + 1 < args.size() && !args[i + 1].startsWith(QStringLiteral("--"));
        // Consumes the next argument by advancing i, so the loop does not read it again as an
        // option; without one the process ends.
        auto value = [&]() -> QString {
            if (!hasValue)
                Fail(QStringLiteral("%1 needs a value").arg(a));
            return args[++i];
        };
        // Accepts only a whole number of zero or more; "-5" is taken as the value and then
        // refused.
        auto number = [&]() -> int {
            const QString v = value();
            bool ok = false;
            const int n = v.toInt(&ok);
            if (!ok || n < 0)
                Fail(QStringLiteral("%1 needs a number, not %2").arg(a, v));
            return n;
        };
        if (a == u"--help" || a == u"-h") {
            Out(QString::fromUtf8(Usage).arg(SimProtocols().join(QStringLiteral(", "))));
            return 0;
        } else if (a == u"--protocol") {
            protocol = value();
        } else if (a == u"--tcp") {
            tcp << value();
        } else if (a == u"--pty") {
            // Without a following value an empty link name is queued, so every --pty still gives
            // one OpenPty call.
            pty = true;
            ptys << (hasValue ? args[++i] : QString());
        } else if (a == u"--by-id") {
            // Sets pty so the endpoint check passes; the link path is built after the loop because
            // --protocol and --serial-number may come later. A repeated --by-id keeps only its
            // last folder.
            pty = true;
            byIdFolder = value();
        } else if (a == u"--serial-number") {
            serialNumber = value();
            if (!QRegularExpression(QStringLiteral("^[A-Za-z0-9]+$")).match(serialNumber).hasMatch())
                Fail(QStringLiteral("--serial-number takes letters and digits only"));
        } else if (a == u"--control") {
            control = value();
        } else if (a == u"--paper") {
            paperPath = value();
        } else if (a == u"--device-version") {
            // Device settings become the lines the control channel takes and run in order once the
            // device exists, so of --comma-rates and --point-rates the later one wins.
            deviceLines << QStringLiteral("version ") + value();
        } else if (a == u"--rates") {
            deviceLines << QStringLiteral("rates ") + value();
        } else if (a == u"--code-page") {
            deviceLines << QStringLiteral("codepage ") + value();
        } else if (a == u"--comma-rates") {
            deviceLines << QStringLiteral("comma on");
        } else if (a == u"--point-rates") {
            deviceLines << QStringLiteral("comma off");
        } else if (a == u"--fail") {
            // The colons become spaces: "$l:5:2" gives the line "fail $l 5 2". A colon inside CMD
            // would split it too.
            const QStringList f = value().split(u':');
            if (f.size() < 2 || f.size() > 3)
                Fail(QStringLiteral("--fail needs CMD:CODE[:TIMES]"));
            deviceLines << QStringLiteral("fail ") + f.join(u' ');
        } else if (a == u"--fault") {
            // Same shape as --fail: "slow:3:500" becomes the line "fault slow 3 500".
            const QStringList f = value().split(u':');
            if (f.size() < 2 || f.size() > 3)
                Fail(QStringLiteral("--fault needs KIND:N[:PARAM]"));
            deviceLines << QStringLiteral("fault ") + f.join(u' ');
        } else if (a == u"--silent") {
            behaviour.Silent = true;
        } else if (a == u"--delay") {
            behaviour.DelayMs = number();
        } else if (a == u"--split") {
            behaviour.SplitBytes = number();
        } else if (a == u"--split-gap") {
            behaviour.SplitGapMs = number();
        } else if (a == u"--drop-after") {
            behaviour.DropAfter = number();
        } else if (a == u"--baud") {
            behaviour.Baud = number();
        } else if (a == u"--verbose") {
            verbose = true;
        } else {
            Fail(QStringLiteral("unknown option %1 (see --help)").arg(a));
        }
    }
    // --control alone is not enough; at least one device endpoint is needed.
    if (tcp.isEmpty() && !pty)
        Fail(QStringLiteral("give --tcp, --pty and/or --by-id (see --help)"));
    // mkpath also succeeds for a folder that already exists. The name takes the protocol as typed,
    // upper-cased, so "--protocol posnet" with the default serial gives
    // usb-Kalvetor_Printer_Sim_POSNET_0001-if00-port0.
    if (!byIdFolder.isEmpty()) {
        if (!QDir().mkpath(byIdFolder))
            Fail(QStringLiteral("cannot make folder %1").arg(byIdFolder));
        ptys << QDir(byIdFolder).filePath(QStringLiteral("usb-Kalvetor_Printer_Sim_%1_%2-if00-port0")
                                              .arg(protocol.toUpper(), serialNumber));
    }

    // Open returns an error text, empty on success. The roll is declared before the simulator, so
    // it is destroyed after the device built on it.
    TPaperRoll paper;
    const QString paperError = paper.Open(paperPath);
    if (!paperError.isEmpty())
        Fail(paperError);
    // Null for a name not in the device table; the lookup ignores case.
    auto device = CreateSimDevice(protocol, paper);
    if (!device)
        Fail(QStringLiteral("unknown protocol %1; known: %2").arg(protocol, SimProtocols().join(QStringLiteral(", "))));

    TPrinterSimulator sim(std::move(device));
    sim.SetVerbose(verbose);
    // Each log line goes to standard error, prefixed with the local time as hh:mm:ss.zzz.
    QObject::connect(&sim, &TPrinterSimulator::Logged, [](const QString &line) {
        std::fputs((QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz ")) + line + u'\n')
                       .toLocal8Bit().constData(), stderr);
    });
    QObject::connect(&sim, &TPrinterSimulator::Announced, &Out);
    // Each setting must get a reply starting with "ok"; the first that does not ends the process,
    // before any endpoint is open.
    for (const QString &line : deviceLines) {
        const QString reply = sim.Control(line);
        if (!reply.startsWith(QStringLiteral("ok")))
            Fail(QStringLiteral("%1: %2").arg(line, reply));
    }
    // Replaces the simulator's whole link behaviour with the one built from the options, so fields
    // not given keep TLinkBehaviour's defaults.
    sim.Behaviour() = behaviour;

    // SIGINT and SIGTERM end the event loop, so the symbolic links go.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) != 0)
        Fail(QStringLiteral("socketpair failed"));
    // One byte from OnSignal makes the read end fire and quit the application.
    QSocketNotifier signalNotifier(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // The handlers go in only after the pair exists, so OnSignal never writes to -1.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // With SIGPIPE ignored, a write to a peer that has closed fails with an error and does not end
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Every address is parsed before any endpoint opens, because HostPort can end the process
    // through Fail, which would skip the cleanup of endpoints already open.
    QList<std::pair<QString, quint16>> tcpAddresses;
    for (const QString &t : tcp)
        tcpAddresses << HostPort(t);
    const auto controlAddress = control.isEmpty() ? std::pair<QString, quint16>() : HostPort(control);
    try {
        // Endpoints open in a fixed order: TCP, then pseudo-terminals, then control. Each one
        // prints the line that its opening call returns.
        for (const auto &address : tcpAddresses)
            Out(sim.ListenTcp(address.first, address.second));
        for (const QString &link : ptys)
            Out(sim.OpenPty(link));
        if (!control.isEmpty())
            Out(sim.ListenControl(controlAddress.first, controlAddress.second));
    } catch (const std::exception &e) {
        // Returning (not exiting) lets the endpoints already open clean up.
        std::fprintf(stderr, "kalvetor-printer-sim: %s\n", e.what());
        return 2;
    }
    // "ready" comes only after every endpoint line, so a test can wait for it before connecting.
    Out(QStringLiteral("ready"));
    return app.exec();
}
