#include "FarexBench.h"

#include "core/Exception.h"

#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
QString ReadText(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}
}

TFarexBench::TFarexBench(bool WithLibrary)
{
    // The stand-in keeps its files beside itself, in this folder.
    unsetenv("FPRNUSER_SIM_DIR");
    if (WithLibrary && !QFile::copy(QString::fromUtf8(FAREX_SIM_LIBRARY), LibraryPath()))
        ADD_FAILURE() << "cannot place the stand-in library in " << Folder().toStdString();
    Fiscalizer.SetDriverFactory([this](TFiscalProtocol) { return std::make_unique<TmtFarexPrinter>(Folder()); });
    Fiscalizer.SetProtocol(fpFarex);
    Fiscalizer.SetOnLog([this](const QString& Text) { Log << Text; });
}

void TFarexBench::Control(const QString& Lines) const
{
    QFile File(FDir.filePath(u"fprnuser-sim.ctl"_qs));
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write the control file";
    File.write(Lines.toUtf8());
}

QStringList TFarexBench::Calls() const
{
    return ReadText(FDir.filePath(u"fprnuser-calls.txt"_qs)).split(u'\n', Qt::SkipEmptyParts);
}

QStringList TFarexBench::CallsOf(const QString& Entry) const
{
    QStringList Result;
    for (const QString& Call : Calls()) {
        if (Call.section(u' ', 0, 0) == Entry)
            Result << Call.section(u' ', 1);
    }
    return Result;
}

QString TFarexBench::Paper() const
{
    return ReadText(FDir.filePath(u"fprnuser-paper.txt"_qs));
}

void TFarexBench::ForgetCalls() const
{
    QFile::remove(FDir.filePath(u"fprnuser-calls.txt"_qs));
}

TmtFarexPrinter* TFarexBench::Printer() const
{
    return dynamic_cast<TmtFarexPrinter*>(Fiscalizer.Printer());
}

bool TFarexBench::Connect(const QString& Port)
{
    Fiscalizer.SetPort(Port);
    return Fiscalizer.Connect();
}

QString StatusAnswer(QChar OpenFlag, const QString& Number, const QString& Prefix)
{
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
    return u"<no error>"_qs;
}
