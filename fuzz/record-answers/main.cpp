// Usage: fuzz-record-answers FOLDER
//
// Records the seed scripts of the driver answer targets: the fuzz session
// (support/DriverSession.h) of each printer family against its simulator,
// in process, in a few device set-ups. Each script lands in
// FOLDER/<family>-answers/sim-<set-up>.answers: what the simulator sent
// after each write, joined by RS, so the fuzz target replays the session.

#include "AnswerScript.h"
#include "DriverSession.h"
#include "FuzzSetup.h"
#include "LinkedDriver.h"
#include "SimulatedDevice.h"
#include "fiscal/drivers/novitus/NovitusXMLPrinter.h"
#include "fiscal/drivers/posnet/PosnetPrinter.h"
#include "fiscal/drivers/thermal/ThermalPrinter.h"
#include "sim/SimDevice.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <cstdio>
#include <functional>

namespace
{

// A device set-up: a name and the control lines or failures it needs.
struct TSetUp {
    const char* Name;
    std::function<void(TSimDevice&)> Apply;
};

void Control(TSimDevice& Device, const QString& Line)
{
    QString Reply;
    if (!Device.Control(Line.split(u' '), Reply) || !Reply.startsWith(u"ok"))
        qFatal("control line %s: %s", qPrintable(Line), qPrintable(Reply));
}

template <class TDriver>
void Record(
    const QString& Folder, const char* Family, const char* Simulator, const char* LineCommand, int LineError)
{
    const TSetUp SetUps[] = {
        { "plain", [](TSimDevice&) {} },
        { "comma-rates", [](TSimDevice& D) { Control(D, QStringLiteral("comma on")); } },
        { "point-rates", [](TSimDevice& D) { Control(D, QStringLiteral("comma off")); } },
        { "online", [](TSimDevice& D) { Control(D, QStringLiteral("version ONLINE SIM 2.00")); } },
        { "other-rates", [](TSimDevice& D) { Control(D, QStringLiteral("rates 23,8,5,0,zw,-,-")); } },
        { "line-refused", [&](TSimDevice& D) { D.SetFailure(QString::fromLatin1(LineCommand), LineError); } },
    };
    const QString Out = QDir(Folder).filePath(QString::fromLatin1(Family) + QStringLiteral("-answers"));
    QDir().mkpath(Out);
    for (const TSetUp& SetUp : SetUps) {
        TSimulatedDevice Device(QString::fromLatin1(Simulator));
        SetUp.Apply(Device.Device());
        TLinkedDriver<TDriver> Printer(Device);
        RunDriverSession(Printer);
        const QString Name
            = QDir(Out).filePath(QStringLiteral("sim-%1.answers").arg(QLatin1String(SetUp.Name)));
        QFile File(Name);
        const QByteArray Script = Device.Heard().join(TAnswerScript::Separator);
        if (!File.open(QIODevice::WriteOnly) || File.write(Script) != Script.size())
            qFatal("cannot write %s", qPrintable(Name));
        std::printf("%s: %lld answers, %lld bytes\n", qPrintable(Name), qlonglong(Device.Heard().size()),
            qlonglong(Script.size()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz-record-answers FOLDER\n", stderr);
        return 2;
    }
    QuietQtMessages();
    const QString Folder = QString::fromLocal8Bit(argv[1]);
    Record<TmtThermalPrinter>(Folder, "thermal", "thermal", "$l", 18);
    Record<TmtPosnetPrinter>(Folder, "posnet", "posnet", "trline", 50);
    Record<TmtNovitusXMLPrinter>(Folder, "novitus", "novitus", "item", 18);
    return 0;
}
