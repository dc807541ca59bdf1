#include "ElzabFixture.h"

#include "core/ProgramFolder.h"

#include <QFile>

namespace {
QString FileIn(const QString& Name)
{
    return ProgramFolder() + u'/' + Name;
}

QString ReadText(const QString& Name)
{
    QFile File(FileIn(Name));
    // A missing or unreadable file gives an empty text, so Journal is empty before any call.
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}
}

void ElzabFixture::SetUp()
{
    // Clearing these keeps a setting armed by one test from leaking into the next.
    for (const char* Name : {"KALVETOR_ELZAB_FAIL", "KALVETOR_ELZAB_VAT", "KALVETOR_ELZAB_DEVICE", "KALVETOR_ELZAB_TYPE",
                             "KALVETOR_ELZAB_CLOCK"})
        qunsetenv(Name);
    Set("KALVETOR_ELZAB_PAPER", FileIn(u"paper.txt"_qs));
    Set("KALVETOR_ELZAB_JOURNAL", FileIn(u"journal.txt"_qs));
    Set("KALVETOR_ELZAB_STATE", FileIn(u"device.state"_qs));
}

void ElzabFixture::Set(const char* Name, const QString& Value)
{
    qputenv(Name, Value.toUtf8());
}

std::unique_ptr<TmtElzabPrinter> ElzabFixture::Connected(const QString& Port)
{
    auto Printer = std::make_unique<TmtElzabPrinter>();
    Printer->SetOnLog([this](const QString& Text) { Log << Text; });
    Printer->SetPort(Port);
    // EXPECT rather than ASSERT, so the printer is still returned. The failure message carries the
    // collected log.
    EXPECT_TRUE(Printer->Connect()) << Log.join(u'\n').toStdString();
    return Printer;
}

void ElzabFixture::SetUpFiscalizer(TmtFiscalizer& Fiscalizer, const QString& Port)
{
    Fiscalizer.SetOnLog([this](const QString& Text) { Log << Text; });
    Fiscalizer.SetProtocol(fpElzab);
    Fiscalizer.SetPort(Port);
}

QStringList ElzabFixture::Journal() const
{
    // SkipEmptyParts drops the final newline, so indices match the lines Find walks.
    return ReadText(u"journal.txt"_qs).split(u'\n', Qt::SkipEmptyParts);
}

int ElzabFixture::Find(const QString& Call, int From) const
{
    const QStringList Lines = Journal();
    // A negative From is treated as 0.
    for (int I = std::max(From, 0); I < Lines.size(); ++I) {
        if (Lines.at(I).startsWith(Call))
            return I;
    }
    return -1;
}

int ElzabFixture::Count(const QString& Call) const
{
    const QStringList Lines = Journal();
    return int(std::count_if(Lines.begin(), Lines.end(), [&](const QString& Line) { return Line.startsWith(Call); }));
}

QString ElzabFixture::Paper() const
{
    return ReadText(u"paper.txt"_qs);
}

QString ElzabFixture::LibraryPath()
{
    return FileIn(QString::fromLatin1(TmtElzabPrinter::LibraryName));
}
