/*
 * Ties one simulated device to the endpoints that reach it and to the control lines that reshape
 * how its links behave. Endpoints are created as children of the simulator and register each link
 * they open through AddLink, which tracks it until its Closed signal. DropLinks and Vanish work
 * over that list, and Vanish sets FVanishMs only while the drop runs, so Closed handlers reacting
 * during it can read the time. Control splits one line into words, changes the shared
 * TLinkBehaviour, the device's failures or the fault plan, and answers with a single reply line.
 * Log lines go out only when verbose; announcements always go out.
 */
#include "sim/PrinterSimulator.h"

#include "sim/ControlServer.h"
#include "sim/PtyEndpoint.h"
#include "sim/SimDevice.h"
#include "sim/SimLink.h"
#include "sim/TcpEndpoint.h"

#include <QRegularExpression>

namespace {

// Accepts only text that parses completely as an int at or above Min, and writes Value only then,
// so a rejected argument leaves the old setting; "-5" fails with the default Min 0, "0" fails
// where Min is 1.
bool ToInt(const QString &Text, int &Value, int Min = 0)
{
    bool ok = false;
    const int v = Text.toInt(&ok);
    if (!ok || v < Min)
        return false;
    Value = v;
    return true;
}

} // namespace

TPrinterSimulator::TPrinterSimulator(std::unique_ptr<TSimDevice> Device, QObject *Parent)
    : QObject(Parent), FDevice(std::move(Device))
{
    // The device logs through the simulator, so its lines obey the same verbose switch; capturing
    // this holds because the simulator owns the device.
    FDevice->SetLogger([this](const QString &Line) { Log(Line); });
}

TPrinterSimulator::~TPrinterSimulator()
{
    // Endpoints (which own their links) go while the device and the link
    // list they use still exist.
    const QObjectList endpoints = children();
    // The list is a copy because each deleted child removes itself from children().
    qDeleteAll(endpoints);
}

QString TPrinterSimulator::ListenTcp(const QString &Host, quint16 Port)
{
    // The endpoint is parented to the simulator, which deletes it; if its constructor throws, the
    // new expression frees it and the exception reaches the caller.
    return (new TTcpEndpoint(*this, Host, Port, this))->Address();
}

QString TPrinterSimulator::OpenPty(const QString &LinkPath)
{
    return (new TPtyEndpoint(*this, LinkPath, this))->Announcement();
}

QString TPrinterSimulator::ListenControl(const QString &Host, quint16 Port)
{
    return (new TControlServer(*this, Host, Port, this))->Address();
}

void TPrinterSimulator::AddLink(TSimLink *Link)
{
    FLinks.append(Link);
    // The link leaves FLinks as soon as it reports Closed, whoever closed it.
    connect(Link, &TSimLink::Closed, this, [this](TSimLink *l) { FLinks.removeOne(l); });
    Log(Link->Name() + QStringLiteral(" opened"));
}

void TPrinterSimulator::DropLinks()
{
    // A copy, because each Drop emits Closed and the handler removes that link from FLinks during
    // the loop.
    const QList<TSimLink *> links = FLinks;
    for (TSimLink *l : links)
        l->Drop();
}

void TPrinterSimulator::Vanish(int Ms)
{
    Log(QStringLiteral("links gone for %1 ms").arg(Ms));
    FVanishMs = Ms;
    DropLinks();
    // Only Closed handlers that run inside this call see the vanish time; any other drop reads 0
    // and reopens at once.
    FVanishMs = 0;
}

bool TPrinterSimulator::CountCommand()
{
    if (FBehaviour.DropAfter <= 0)
        return false;
    // Counts down and fires once at 0, then stays off: with DropAfter 2 the first call returns
    // false, the second true, later ones false.
    return --FBehaviour.DropAfter == 0;
}

void TPrinterSimulator::Log(const QString &Line)
{
    if (FVerbose)
        emit Logged(Line);
}

void TPrinterSimulator::Announce(const QString &Line)
{
    emit Announced(Line);
}

QString TPrinterSimulator::Printable(const QByteArray &Bytes)
{
    QString s;
    for (unsigned char c : Bytes) {
        // ESC, CR and LF appear by name, printable ASCII as itself, every other byte as a hex
        // token.
        if (c == 27)
            s += QStringLiteral("<ESC>");
        else if (c == 13)
            s += QStringLiteral("<CR>");
        else if (c == 10)
            s += QStringLiteral("<LF>");
        else if (c >= 32 && c < 127)
            s += QChar(c);
        else
            s += QStringLiteral("<%1>").arg(c, 2, 16, QChar(u'0'));
    }
    return s;
}

QString TPrinterSimulator::ControlHelp()
{
    return QStringLiteral(
        "silent on|off; delay MS; split BYTES [GAP_MS]; baud N; drop; drop after N; gone MS; "
        "fail CMD CODE [TIMES]; fault KIND N [PARAM] (KIND: %1); fault clear; reset; status; help")
        .arg(TFaultPlan::Names().join(u'|'));
}

QString TPrinterSimulator::Status() const
{
    const TLinkBehaviour &b = FBehaviour;
    // Device status comes first, then the link behaviour, the number of open links, the injected
    // failures and the fault plan.
    return QStringLiteral("%1 silent=%2 delay=%3 split=%4 gap=%5 baud=%6 drop_after=%7 links=%8 failures=%9 "
                          "commands=%10 faults=%11")
        .arg(FDevice->Status())
        .arg(b.Silent ? 1 : 0)
        .arg(b.DelayMs)
        .arg(b.SplitBytes)
        .arg(b.SplitGapMs)
        .arg(b.Baud)
        .arg(b.DropAfter)
        .arg(FLinks.size())
        .arg(FDevice->Failures())
        .arg(FFaults.Counted())
        .arg(FFaults.Describe());
}

QString TPrinterSimulator::Control(const QString &Line)
{
    // Runs of whitespace separate words and empty parts are skipped, so leading, trailing or
    // repeated spaces don't count.
    const QStringList w = Line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return QStringLiteral("error empty command");
    // Only the command word ignores case; arguments such as on, off and after must match exactly.
    const QString cmd = w[0].toLower();
    const QString bad = QStringLiteral("error usage: ") + ControlHelp();
    TLinkBehaviour &b = FBehaviour;
    // Each branch checks the word count in its condition, so a known command with the wrong count
    // falls through to the device's commands and then to the usage error.
    if (cmd == u"silent" && w.size() == 2 && (w[1] == u"on" || w[1] == u"off")) {
        b.Silent = w[1] == u"on";
    } else if (cmd == u"delay" && w.size() == 2) {
        if (!ToInt(w[1], b.DelayMs))
            return bad;
    } else if (cmd == u"split" && (w.size() == 2 || w.size() == 3)) {
        if (!ToInt(w[1], b.SplitBytes) || (w.size() == 3 && !ToInt(w[2], b.SplitGapMs)))
            return bad;
    } else if (cmd == u"baud" && w.size() == 2) {
        if (!ToInt(w[1], b.Baud))
            return bad;
    } else if (cmd == u"drop" && w.size() == 1) {
        DropLinks();
    } else if (cmd == u"gone" && w.size() == 2) {
        int ms = 0;
        // gone needs at least 1 ms; 0 would leave VanishMs at 0 and make it a plain drop.
        if (!ToInt(w[1], ms, 1))
            return bad;
        Vanish(ms);
    } else if (cmd == u"drop" && w.size() == 3 && w[1] == u"after") {
        if (!ToInt(w[2], b.DropAfter, 1))
            return bad;
    } else if (cmd == u"fail" && (w.size() == 3 || w.size() == 4)) {
        int code = 0;
        // times stays -1 when omitted, meaning until cleared; code 0 is accepted and clears that
        // command's failure in SetFailure.
        int times = -1;
        if (!ToInt(w[2], code) || (w.size() == 4 && !ToInt(w[3], times, 1)))
            return bad;
        FDevice->SetFailure(w[1], code, times);
    } else if (cmd == u"fault" && w.size() == 2 && w[1] == u"clear") {
        FFaults.Clear();
    } else if (cmd == u"fault" && (w.size() == 3 || w.size() == 4)) {
        const auto kind = TFaultPlan::KindByName(w[1]);
        int at = 0;
        // The default param depends on the kind, so it is looked up first; an unknown kind gives 0
        // here and then fails the check below.
        int param = kind ? TFaultPlan::DefaultParam(*kind) : 0;
        if (!kind || !ToInt(w[2], at, 1) || (w.size() == 4 && !ToInt(w[3], param)))
            return bad;
        FFaults.Add(*kind, at, param);
    } else if (cmd == u"reset" && w.size() == 1) {
        // Restores default behaviour (drop after included), clears failures and faults and ends
        // floods, but keeps links open.
        b = TLinkBehaviour();
        FDevice->ClearFailures();
        FFaults.Clear();
        for (TSimLink *l : std::as_const(FLinks))
            l->StopFlood();
    } else if (cmd == u"status" && w.size() == 1) {
        // The state once the device has taken in every byte that reached
        // it: a command already on the wire is no longer the client's.
        for (TSimLink *l : QList<TSimLink *>(FLinks))
            l->TakeArrived();
        return QStringLiteral("ok ") + Status();
    } else if (cmd == u"help") {
        return QStringLiteral("ok ") + ControlHelp();
    } else {
        QString reply;
        // Device commands return their own reply and are not logged below.
        if (FDevice->Control(w, reply))
            return reply;
        return bad;
    }
    // Only commands that changed something reach here; status, help and device commands have
    // returned already.
    Log(QStringLiteral("control: ") + Line);
    return QStringLiteral("ok");
}
