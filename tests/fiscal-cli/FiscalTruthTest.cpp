// The faults a hostile printer showed in the field, replayed with the
// simulator program against kalvetor-fiscal: what the page hears must be
// what the device made, and a document not printed must print once when
// sent again.

#include "CliSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <optional>

namespace
{
const QString Examples = QStringLiteral(KALVETOR_SOURCE_DIR "/tools/fiscal-cli/examples/");

struct TFieldFault {
    const char* Name; // a test name
    const char* Protocol; // kalvetor-fiscal's --protocol
    const char* Sim; // the simulator's --protocol
    // The control line that sets the fault; with FromEnd of 0 or more it
    // takes the number of a command counted back from the last of a clean
    // print (0: the last).
    const char* Fault;
    int FromEnd;
    // What the page must hear; nothing when it depends on how the link's
    // bytes race (the device was never told of a command written just as
    // the link went): then only the device decides.
    std::optional<bool> Printed;
};

const TFieldFault FieldFaults[] = {
    { "ClosingRefusedTwice", "thermal", "thermal", "fail $y 26", -1, false },
    { "LinkDroppedBeforeTheLastSaleLine", "thermal", "thermal", "drop after 17", -1, std::nullopt },
    { "LinkDroppedBeforeThePayment", "thermal", "thermal", "drop after 18", -1, std::nullopt },
    { "LinkDroppedAfterThePayment", "thermal", "thermal", "drop after 19", -1, std::nullopt },
    { "ClosingLineRefusedAfterTheClosing", "thermal", "thermal", "fail $z 99", -1, true },
    { "FooterLineRefusedAfterTheClosing", "posnet", "posnet", "fail trftrln 2", -1, true },
    { "PrintoutRefusedAfterTheClosing", "posnet", "posnet", "fail trftrend 2", -1, true },
    // The printout's answer, before the count query.
    { "GarbledAnswerAfterTheClosing", "posnet", "posnet", "fault garble", 1, true },
    { "TruncatedAnswerToTheLastQuery", "novitus xml", "novitus", "fault truncate", 0, true },
    // The closing comes before its error query and the count query.
    { "ClosingElementLostOnTheLink", "novitus xml", "novitus", "fault drop-before", 2, false },
    { "AnswerWithoutEnd", "thermal", "thermal", "fault flood 15", -1, true },
    // Command 16 is the second sale line.
    { "PrinterSilentAfterTheFirstSaleLine", "thermal", "thermal", "fault silence 16", -1, false },
};

QStringList Print(TSimulator& Sim, const TFieldFault& F, const QString& Document, int Id)
{
    return { u"--protocol"_qs, QString::fromLatin1(F.Protocol), u"--port"_qs, Sim.TcpPort(), u"--id"_qs,
        QString::number(Id), u"print"_qs, Document };
}
}

class FiscalTruth : public testing::TestWithParam<TFieldFault>
{
};

TEST_P(FiscalTruth, FieldFaultEndsAsTheDeviceSays)
{
    const TFieldFault& F = GetParam();
    const QString Document = Examples + u"paragon.xml"_qs;
    const QString Counter = u"receipt"_qs;
    const QString Total = u"27.45"_qs;
    QString Fault = QString::fromLatin1(F.Fault);
    if (F.FromEnd >= 0) {
        TSimulator Clean;
        ASSERT_TRUE(Clean.Start(QString::fromLatin1(F.Sim)));
        ASSERT_EQ(RunCli(Print(Clean, F, Document, 1)).ExitCode, 0);
        Fault += u' ' + QString::number(Clean.Status(u"commands"_qs).toInt() - F.FromEnd);
    }
    TSimulator Sim;
    ASSERT_TRUE(Sim.Start(QString::fromLatin1(F.Sim)));
    ASSERT_TRUE(Sim.Control(Fault).startsWith(u"ok"_qs)) << Fault.toStdString();

    TRun Run = RunCli(Print(Sim, F, Document, 1));
    const QString Outcome = Run.Out.trimmed().split(u'\n').last();
    // Within the document's deadline: 8 s and twice the wire time of this
    // receipt's few kilobytes at 9600 baud, with starting the program.
    EXPECT_LT(Run.ElapsedMs, 15000);
    if (F.Printed) {
        EXPECT_EQ(Outcome.startsWith(u"receiptPrinted(1,true, "_qs), *F.Printed) << Outcome.toStdString();
    }
    if (Outcome.startsWith(u"receiptPrinted(1,true, "_qs)) {
        EXPECT_EQ(Outcome, u"receiptPrinted(1,true, \"1/%1\");"_qs.arg(Today())) << Run.Err.toStdString();
        EXPECT_EQ(Sim.Status(Counter), u"1"_qs);
    } else {
        EXPECT_TRUE(Outcome.startsWith(u"receiptPrinted(1,false, "_qs)) << Outcome.toStdString();
        EXPECT_EQ(Sim.Status(Counter), u"0"_qs);
        // The printer works again: the same document prints, once.
        ASSERT_TRUE(Sim.Control(u"reset"_qs).startsWith(u"ok"_qs));
        Run = RunCli(Print(Sim, F, Document, 2));
        EXPECT_EQ(
            Run.Out.trimmed().split(u'\n').last(), u"receiptPrinted(2,true, \"1/%1\");"_qs.arg(Today()));
        EXPECT_EQ(Sim.Status(Counter), u"1"_qs);
    }
    EXPECT_EQ(Sim.Status(u"document"_qs), u"none"_qs);
    // One document with the page's total; a closed receipt whose
    // printout the device refused comes out when it is switched off.
    Sim.Stop();
    const QString Paper = Sim.Paper();
    EXPECT_EQ(
        Paper.count(QRegularExpression(u"SUMA PLN +%1\\n"_qs.arg(QRegularExpression::escape(Total)))), 1)
        << Paper.toStdString();
    EXPECT_EQ(Paper.count(u"SUMA PLN"_qs), 1) << Paper.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Field, FiscalTruth, testing::ValuesIn(FieldFaults),
    [](const testing::TestParamInfo<TFieldFault>& Info) { return std::string(Info.param.Name); });

TEST(FiscalTruth, OversizedCommandIsNotSentAndNotReportedPrinted)
{
    // A closing text the device cannot take in one packet: the device would
    // drop it unseen and the page must not hear of the previous receipt.
    TSimulator Sim;
    ASSERT_TRUE(Sim.Start(u"novitus"_qs));
    QFile Example(Examples + u"paragon.xml"_qs);
    ASSERT_TRUE(Example.open(QIODevice::ReadOnly));
    QString Xml = QString::fromUtf8(Example.readAll());
    Xml.replace(QRegularExpression(u"<field name=\"nrdok\">[^<]*</field>"_qs),
        u"<field name=\"nrdok\">"_qs + QString(200000, u'7') + u"</field>"_qs);
    const QString Document = Sim.Folder() + u"/long.xml"_qs;
    QFile File(Document);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Xml.toUtf8());
    File.close();

    const TRun Run
        = RunCli({ u"--protocol"_qs, u"novitus xml"_qs, u"--port"_qs, Sim.TcpPort(), u"print"_qs, Document });
    EXPECT_TRUE(Run.Out.trimmed().startsWith(u"receiptPrinted(1,false, "_qs)) << Run.Out.toStdString();
    EXPECT_EQ(Sim.Status(u"receipt"_qs), u"0"_qs);
    EXPECT_EQ(Sim.Status(u"document"_qs), u"none"_qs);
    EXPECT_FALSE(Sim.Paper().contains(u"SUMA PLN"_qs)) << Sim.Paper().toStdString();
}
