#include "FarexBench.h"

#include "core/Exception.h"
#include "core/ProgramFolder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
QString FileIn(const char* Name)
{
    return ProgramFolder() + u'/' + QString::fromLatin1(Name);
}

QString ReadText(const char* Name)
{
    QFile File(FileIn(Name));
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}
}

TFarexBench::TFarexBench()
{
    // The stand-in keeps its files beside itself.
    qunsetenv("FPRNUSER_SIM_DIR");
    for (const char* Name : {"fprnuser-sim.ctl", "fprnuser-calls.txt", "fprnuser-paper.txt", "fprnuser-state.txt"})
        QFile::remove(FileIn(Name));
    Fiscalizer.SetProtocol(fpFarex);
    Fiscalizer.SetOnLog([this](const QString& Text) { Log << Text; });
}

QString TFarexBench::LibraryPath()
{
    return ProgramFolder() + u"/libfprnuser.so"_qs;
}

void TFarexBench::Control(const QString& Lines)
{
    QFile File(FileIn("fprnuser-sim.ctl"));
    // ADD_FAILURE records the failure but lets the test go on.
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write the control file";
    File.write(Lines.toUtf8());
}

QStringList TFarexBench::Calls()
{
    return ReadText("fprnuser-calls.txt").split(u'\n', Qt::SkipEmptyParts);
}

QStringList TFarexBench::CallsOf(const QString& Entry)
{
    QStringList Result;
    for (const QString& Call : Calls()) {
        // The first space-separated field is the entry point. section(u' ', 1) keeps everything
        // after it, spaces included.
        if (Call.section(u' ', 0, 0) == Entry)
            Result << Call.section(u' ', 1);
    }
    return Result;
}

QString TFarexBench::Paper()
{
    return ReadText("fprnuser-paper.txt");
}

void TFarexBench::ForgetCalls()
{
    QFile::remove(FileIn("fprnuser-calls.txt"));
}

TmtFarexPrinter* TFarexBench::Printer() const
{
    // Null when the fiscalizer's printer is not a Farex driver.
    return dynamic_cast<TmtFarexPrinter*>(Fiscalizer.Printer());
}

bool TFarexBench::Connect(const QString& Port)
{
    Fiscalizer.SetPort(Port);
    return Fiscalizer.Connect();
}

QString StatusAnswer(QChar OpenFlag, const QString& Number, const QString& Prefix)
{
    // With the default two-character prefix, twelve digits and "00" fill positions 1 to 16. The
    // six-digit Number then lands on 17 to 22, and after "0007" and eight zeros the flag lands on
    // 35. The trailing 13 characters bring the total to 48. Other prefix or number lengths shift
    // these positions.
    QString T = Prefix + u"202612141200"_qs + u"00"_qs + Number + u"0007"_qs + u"00000000"_qs;
    T += OpenFlag;
    T += u"00000000"_qs + u"0107"_qs + u"0"_qs;
    return T;
}

QString ErrorOf(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const Exception& E) {
        return E.Message();
    }
    // A fixed marker rather than an empty string, so an action that raises nothing is told apart
    // from an Exception with an empty message.
    return u"<no error>"_qs;
}
