// The corpus of mutated sales documents (tests/corpus/sales-document, which
// also seeds the sales document's fuzz target) printed through the page's
// flow onto simulated devices. None may crash; the sanitized build runs this
// too. Each document either prints the total the flow computed from the
// page's amounts, or is refused: then no receipt is made, and one refused
// by the reading prints nothing at all. No document stays open.

#include "core/Exception.h"
#include "core/TextUtils.h"
#include "fiscal/flows/FiscalFlows.h"
#include "settings/UISettings.h"
#include "sim/SimulatorThread.h"
#include "support/RecordingFiscalPage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace
{
QString Status(TSimulatorThread& Sim, const QString& Name)
{
    static const QRegularExpression Pair(u"(\\w+)=(\\S*)"_qs);
    for (const auto& M : Pair.globalMatch(Sim.Control(u"status"_qs)))
        if (M.captured(1) == Name)
            return M.captured(2);
    return {};
}

QStringList CorpusFiles()
{
    const QDir Corpus(QStringLiteral(KALVETOR_SOURCE_DIR "/tests/corpus/sales-document"));
    QStringList Files;
    for (const QString& Name : Corpus.entryList({ u"*.xml"_qs }, QDir::Files, QDir::Name))
        Files << Corpus.filePath(Name);
    return Files;
}

class SalesDocumentCorpus : public testing::TestWithParam<const char*>
{
};
} // namespace

TEST_P(SalesDocumentCorpus, PrintsThePagesTotalOrIsRefusedAndNothingStaysOpen)
{
    const QStringList Files = CorpusFiles();
    // The corpus keeps the size of the class of inputs it stands for.
    ASSERT_GE(Files.size(), 384);

    TSimulatorThread Sim(QString::fromLatin1(GetParam()));
    TUISettings Settings;
    Settings.SetValue(u"/fiscal/port"_qs, Sim.ListenTcp());
    Settings.SetValue(
        u"/fiscal/protocol"_qs, GetParam() == std::string("posnet") ? u"Posnet"_qs : u"Novitus XML"_qs);
    TmtFiscalizer Fiscalizer;
    TRecordingFiscalPage Page;
    TFiscalFlows Flows(Fiscalizer, Settings, Page);
    int Printed = 0;
    for (const QString& Path : Files) {
        SCOPED_TRACE(Path.toStdString());
        QFile File(Path);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const QString Xml = QString::fromUtf8(File.readAll());

        // Each file is a sale of its own, whatever number it shares with
        // another: a journal of its own keeps it from being answered as
        // printed already.
        Fiscalizer.UseJournal(QString());
        const QString Receipts = Status(Sim, u"receipt"_qs) + u'/' + Status(Sim, u"invoice"_qs);
        const int Printouts = Sim.Printed();
        const qsizetype PaperBefore = Sim.Paper().size();
        Page.Calls.clear();
        Flows.PrintReceipt(1, Xml);
        ASSERT_EQ(Page.Calls.size(), 1) << Page.Calls.join(u'\n').toStdString();
        const QString Answer = Page.Calls.first();
        const QString Paper = Sim.Paper().mid(PaperBefore);

        // What the flow read: the total, or the reason it refused.
        QString Total;
        QString Refusal;
        try {
            TDocumentLimits Limits;
            Limits.QuantityDecimals = Fiscalizer.QuantityDecimals();
            Total = FormatDec(2, ReadSalesDocument(Xml, Limits).Total.ToDouble());
        } catch (const std::exception& E) {
            Refusal = QString::fromUtf8(E.what());
        }
        if (Answer.startsWith(u"receiptPrinted(1,true, "_qs)) {
            ++Printed;
            EXPECT_TRUE(Refusal.isEmpty()) << Refusal.toStdString();
            EXPECT_TRUE(Paper.contains(
                QRegularExpression(u"SUMA PLN +"_qs + QRegularExpression::escape(Total) + u"\\n"_qs)))
                << Total.toStdString() << "\n"
                << Paper.toStdString();
        } else {
            EXPECT_TRUE(Answer.startsWith(u"receiptPrinted(1,false, \""_qs)) << Answer.toStdString();
            EXPECT_EQ(Status(Sim, u"receipt"_qs) + u'/' + Status(Sim, u"invoice"_qs), Receipts);
            if (!Refusal.isEmpty()) {
                EXPECT_EQ(Sim.Printed(), Printouts) << Paper.toStdString();
            }
        }
        EXPECT_EQ(Status(Sim, u"document"_qs), u"none"_qs);
    }
    // The corpus is no corpus of refusals only.
    EXPECT_GT(Printed, Files.size() / 5);
}

INSTANTIATE_TEST_SUITE_P(Device, SalesDocumentCorpus, testing::Values("posnet", "novitus"),
    [](const testing::TestParamInfo<const char*>& Info) { return std::string(Info.param); });
