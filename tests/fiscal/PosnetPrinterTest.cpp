/*
 * Tests the Posnet driver, whose frames are STX, the TAB-separated fields, '#', a four-digit CRC
 * and ETX. TPosnetDevice answers by mnemonic, the text between STX and the first TAB. An unknown
 * mnemonic gets an echo of itself, and a mnemonic set to an empty reply gets no answer. The
 * PosnetPrinterLink fixture connects and then clears the recorded requests. Mnemonics() checks
 * each frame's sum against the printer's own ControlSum before it returns the mnemonics. Crc16 and
 * Answer build device frames without using the driver, so the answers do not share its checksum
 * code.
 */
#include "fiscal/drivers/posnet/PosnetPrinter.h"
#include "core/Exception.h"
#include "fiscal/ScriptedPrinterPeer.h"
#include "fiscal/drivers/posnet/PosnetErrors.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace
{

// CRC-16/XMODEM bit by bit (polynomial 0x1021, start 0), as four
// upper-case hex digits.
QByteArray Crc16(const QByteArray& Data)
{
    // Each byte is XORed into the high byte and then shifted eight times. The polynomial is
    // applied whenever the top bit leaves the register.
    quint16 Crc = 0;
    for (const char C : Data) {
        Crc ^= quint16(quint8(C) << 8);
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc & 0x8000) ? quint16((Crc << 1) ^ 0x1021) : quint16(Crc << 1);
    }
    // Padding keeps four digits, so 0x418 is written as 0418.
    return QByteArray::number(Crc, 16).toUpper().rightJustified(4, '0');
}

// An answer frame with the sum of its body; XON bytes in the body stand for
// the flow control the line puts between its bytes, outside the sum.
QByteArray Answer(const QByteArray& Body)
{
    // XON bytes are removed only from the data that is summed; the frame keeps them, and the
    // driver must skip them.
    return '\x02' + Body + '#' + Crc16(QByteArray(Body).replace('\x11', "")) + '\x03';
}

// A Posnet device: answers each command by its mnemonic, echoing the
// mnemonic by default; commands listed as silent get no answer.
class TPosnetDevice
{
public:
    TPosnetDevice()
    {
        // sid gives the name and version, vatget gives the seven rates va to vg with decimal
        // commas, and scnt gives the document counters.
        Set("sid", Answer("sid\tnmPosnet Thermal HD\tvr1.01\t"));
        Set("vatget", Answer("vatget\tva23,00\tvb8,00\tvc5,00\tvd0,00\tve100,00\tvf101,00\tvg101,00\t"));
        Set("scnt", Answer("scnt\tbn0\tfn0\thn0\t"));
        // The report commands get no answer.
        for (const char* M : { "dailyrep", "monthlyrep", "periodicrepbydates", "shiftrep" })
            Set(M, {});
    }

    void Set(const QByteArray& Mnemonic, const QByteArray& Reply)
    {
        std::lock_guard Lock(FMutex);
        FReplies[Mnemonic] = Reply;
    }

    QByteArray Reply(const QByteArray& Request)
    {
        // For "\x02sid\t#8A94\x03" this gives "sid".
        const QByteArray Mnemonic = Request.mid(1, Request.indexOf('\t') - 1);
        std::lock_guard Lock(FMutex);
        const auto It = FReplies.find(Mnemonic);
        // The echo "mnemonic TAB" is a normal answer, and ParseErrorCode reads such an answer as
        // 0.
        return It != FReplies.end() ? It->second : Answer(Mnemonic + '\t');
    }

private:
    std::mutex FMutex;
    std::map<QByteArray, QByteArray> FReplies;
};

class PosnetPrinterLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Printer.SetPort(QString::fromLatin1(Peer.Address()));
        ASSERT_TRUE(Printer.Connect());
        Peer.ClearRequests();
    }

    QList<QByteArray> Mnemonics() const
    {
        QList<QByteArray> Result;
        for (const QByteArray& R : Peer.Requests()) {
            // Every frame carries the sum of the body bytes actually sent.
            const qsizetype Hash = R.lastIndexOf('#');
            // A fresh printer computes the expected sum over the body between STX and '#'.
            EXPECT_EQ(R.mid(Hash + 1, 4), TmtPosnetPrinter().ControlSum(R.mid(1, Hash - 1))) << R.constData();
            Result << R.mid(1, R.indexOf('\t') - 1);
        }
        return Result;
    }

    TPosnetDevice Device;
    // Device is declared before Peer, so it outlives the peer that calls it.
    TScriptedPrinterPeer Peer { "\x03", [this](const QByteArray& R) { return Device.Reply(R); } };
    TmtPosnetPrinter Printer;
};

} // namespace

TEST(PosnetPrinter, CheckSumIsCrc16XmodemOverAtMost255Bytes)
{
    TmtPosnetPrinter P;
    // 31C3 is the standard CRC-16/XMODEM check value for "123456789".
    EXPECT_EQ(P.ControlSum("123456789"), "31C3");
    EXPECT_EQ(P.ControlSum("ae"), "0418"); // leading zero kept
    EXPECT_EQ(P.ControlSum(QByteArray(255, 'a')).size(), 4);
    // The sum covers at most 255 body bytes; a longer body throws instead of being truncated.
    EXPECT_THROW(P.ControlSum(QByteArray(256, 'a')), Exception);
}

TEST(PosnetPrinter, FormatAmountInHundredths)
{
    const std::pair<double, const char*> Cases[]
        = { { 12.34, "1234" }, { 0.29, "29" }, { 12.345, "1234" }, { -5, "-500" } };
    for (const auto& [Amount, Expected] : Cases)
        EXPECT_EQ(TmtPosnetPrinter::FormatAmount(Amount), QString::fromLatin1(Expected)) << Amount;
}

TEST(PosnetPrinter, AnswerFieldsAndErrorCodes)
{
    const QByteArray Rates = Answer("vatget\tva23,00\tVB 8,00 \t");
    EXPECT_EQ(TmtPosnetPrinter::GetField(Rates, u"va"_qs), u"23,00"_qs);
    // The key match ignores case and the value is trimmed. A missing key or an empty answer gives
    // a null QString.
    EXPECT_EQ(TmtPosnetPrinter::GetField(Rates, u"vb"_qs), u"8,00"_qs); // key case ignored, value trimmed
    EXPECT_EQ(TmtPosnetPrinter::GetField(Rates, u"vc"_qs), QString());
    EXPECT_EQ(TmtPosnetPrinter::GetField({}, u"va"_qs), QString());

    // "?n" after ERR gives n, a non-numeric code gives -1, and a normal answer gives 0.
    EXPECT_EQ(TmtPosnetPrinter::ParseErrorCode(Answer("ERR\t?2\t")), 2);
    EXPECT_EQ(TmtPosnetPrinter::ParseErrorCode(Answer("ERR\t?abc\t")), -1);
    EXPECT_EQ(TmtPosnetPrinter::ParseErrorCode(Answer("trinit\t")), 0);
}

TEST(PosnetPrinter, ErrorTable)
{
    // Codes not in the table, such as -1 and 16, get the "code: ..." form.
    EXPECT_EQ(PosnetErrors()->Count(), 446);
    EXPECT_EQ(PosnetErrorMessage(2), u"(2) Brak obowiązkowego pola"_qs);
    EXPECT_EQ(PosnetErrorMessage(4255), u"(4255) Nieprawidłowy adres url"_qs);
    EXPECT_EQ(PosnetErrorMessage(-1), u"-1: Niewykryty kod błędu."_qs);
    EXPECT_EQ(PosnetErrorMessage(16), u"16: Niewykryty kod błędu."_qs);
}

TEST(PosnetPrinter, ConnectReadsVersionAndCommaRates)
{
    TPosnetDevice Device;
    TScriptedPrinterPeer Peer("\x03", [&](const QByteArray& R) { return Device.Reply(R); });
    TmtPosnetPrinter Printer;
    Printer.SetPort(QString::fromLatin1(Peer.Address()));
    ASSERT_TRUE(Printer.Connect());

    // The connect sequence is: identify, cancel, set the discount type, read the rates.
    const QList<QByteArray> Expected { "\x02sid\t#8A94\x03", "\x02trcancel\t#C231\x03",
        "\x02"
        "discounttypeset\tdt1\t#E79D\x03",
        "\x02vatget\t#86AC\x03" };
    EXPECT_EQ(Peer.Requests(), Expected);
    // The version joins the nm and vr fields with a space.
    EXPECT_EQ(Printer.GetVersion(), u"Posnet Thermal HD 1.01"_qs);
    EXPECT_EQ(Printer.TaxRates()->ToStringList(),
        QStringList(
            { u"23.00"_qs, u"8.00"_qs, u"5.00"_qs, u"0.00"_qs, u"100.00"_qs, u"101.00"_qs, u"101.00"_qs }));
    Currency Rate;
    ASSERT_TRUE(Printer.GetTaxRate(u'b', Rate));
    EXPECT_EQ(Rate, Currency::FromDouble(8));
    // A letter beyond the seven groups throws here, whereas the Novitus driver returns false.
    EXPECT_THROW(Printer.GetTaxRate(u'H', Rate), Exception);
}

TEST(PosnetPrinter, ConnectFailsClearlyWithoutRates)
{
    TPosnetDevice Device;
    // With only two of the seven rates read, Connect must throw.
    Device.Set("vatget", Answer("vatget\tva23,00\tvb8,00\t"));
    TScriptedPrinterPeer Peer("\x03", [&](const QByteArray& R) { return Device.Reply(R); });
    TmtPosnetPrinter Printer;
    Printer.SetPort(QString::fromLatin1(Peer.Address()));
    EXPECT_THROW(Printer.Connect(), Exception);
}

TEST_F(PosnetPrinterLink, SaleLinesFindTheirTaxGroup)
{
    // Rate 23 is group A (vt0). Rate -1 selects vt5, the first group with rate 101, which is F
    // rather than G. Price 2.5 goes out as pr250.
    Printer.AddItem(u"Mleko"_qs, u"szt"_qs, 2, 23, 2.5, 5, {}, {}, 0, false);
    Printer.AddItem(u"Mleko"_qs, u"szt"_qs, 2, -1, 2.5, 5, {}, {}, 0, false);
    try {
        // No group has rate 7, so the line is refused and never sent.
        Printer.AddItem(u"Mleko"_qs, u"szt"_qs, 2, 7, 2.5, 5, {}, {}, 0, false);
        ADD_FAILURE() << "a rate the printer lacks must be refused";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"Invalid tax rate"_qs);
    }
    const QList<QByteArray> Expected { "\x02trline\tnaMleko\tvt0\tpr250\til2.00\t#FA14\x03",
        "\x02trline\tnaMleko\tvt5\tpr250\til2.00\t#CF5A\x03" };
    EXPECT_EQ(Peer.Requests(), Expected);
    // The refused line is not kept in the receipt.
    EXPECT_EQ(Printer.Receipt().Items.size(), 2);
}

TEST_F(PosnetPrinterLink, ErrorAnswerCancelsThenRaisesTheDeviceMessage)
{
    Device.Set("trline", Answer("ERR\t?2000\t"));
    // The raised message must be the sale line's code 2000, not the cancellation's 2005.
    Device.Set("trcancel", Answer("ERR\t?2005\t")); // a failing cancellation hides nothing
    try {
        Printer.AddItemByLetter(u"Chleb"_qs, u"szt"_qs, 1, u'A', 3, 3, {}, {}, 0, false);
        ADD_FAILURE() << "an error answer must raise";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"(2000) Błąd pola VAT ( błędny numer stawki lub nieaktywna stawka)"_qs);
    }
    EXPECT_EQ(Mnemonics(), QList<QByteArray>({ "trline", "trcancel" }));

    Peer.ClearRequests();
    // With the transaction kept, no trcancel follows the error.
    Printer.SetKeepTransaction(true);
    EXPECT_THROW(Printer.AddItemByLetter(u"Chleb"_qs, u"szt"_qs, 1, u'A', 3, 3, {}, {}, 0, false), Exception);
    EXPECT_EQ(Mnemonics(), QList<QByteArray>({ "trline" }));
}

TEST_F(PosnetPrinterLink, KindsOutOfRangeAreRefusedBeforeSending)
{
    // Payment kind 8 and form 6 are out of range. Neither sends a frame, and the payment is not
    // recorded.
    EXPECT_THROW(Printer.AddPayment(8, u"Inna"_qs, 5, 0), Exception);
    EXPECT_THROW(Printer.NonFiscalForm(6), Exception);
    EXPECT_TRUE(Peer.Requests().isEmpty());
    EXPECT_TRUE(Printer.Receipt().Payments.isEmpty());
}

TEST_F(PosnetPrinterLink, AnswersParseWithXonBytesInside)
{
    Device.Set("scashstate",
        Answer("scash\x11state\tcs123\x11"
               "45\t"));
    EXPECT_DOUBLE_EQ(Printer.GetCashState(), 123.45);
    Device.Set("scashstate", Answer("scashstate\tcs5\t"));
    EXPECT_DOUBLE_EQ(Printer.GetCashState(), 0.05);
    // The date is read as yyyy-MM-dd;HH:mm.
    Device.Set("rtcget", Answer("rtcget\tda2024-03-05;14:07\t"));
    EXPECT_EQ(DateTimeToQt(Printer.GetPrinterDate()), QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
}

TEST_F(PosnetPrinterLink, ReceiptWithRefusedNipPrintsItInTheFooter)
{
    Device.Set("trnipset", Answer("ERR\t?2031\t"));
    Device.Set("scnt", Answer("scnt\tbn17\thn3\t"));
    Printer.BeginReceipt(u"1234567890"_qs, false);
    Printer.AddItem(u"Mleko"_qs, u"szt"_qs, 2, 23, 2.5, 5, {}, {}, 0, false);
    Printer.AddPayment(0, u"Gotówka"_qs, 5, 0);
    Printer.AddExtraLine(u"Dziękujemy"_qs);
    // The result is bn17 from the scnt answer read after the footer.
    EXPECT_EQ(Printer.EndReceipt(u"PA/7 ż"_qs), u"17"_qs);

    // The NIP is offered after the payment. When the printer refuses it, the NIP and the document
    // number go into the footer.
    const QList<QByteArray> Expected { "trcancel", "trinit", "trline", "trpayment", "trnipset", "trend",
        "trftrln", "trftrln", "trftrend", "scnt" };
    EXPECT_EQ(Mnemonics(), Expected);
    const QList<QByteArray> R = Peer.Requests();
    // 5.00 is sent as 500 hundredths, both as the total and as the cash payment.
    EXPECT_TRUE(R[5].startsWith("\x02trend\tto500\top0\tom0\tfp500\tfe0\t#")) << R[5].constData();
    EXPECT_TRUE(R[6].startsWith("\x02trftrln\tid25\tnaNIP: 1234567890\t#")) << R[6].constData();
    // The document's own number as it came, in Windows-1250.
    EXPECT_TRUE(R[7].startsWith("\x02trftrln\tid30\tnaPA/7 \xBF\t#")) << R[7].constData();
}

TEST_F(PosnetPrinterLink, ReceiptOfContainersOnly)
{
    Printer.BeginReceipt({}, false);
    // A negative quantity is sent as ne1 with its absolute count, il1.00. The price 10 is sent as
    // pr1000.
    Printer.ContainerSale(u"Butelka"_qs, 2, 0.5);
    Printer.ContainerSale(u"Skrzynka"_qs, -1, 10);
    Peer.ClearRequests();
    Printer.EndReceipt({});
    const QList<QByteArray> R = Peer.Requests();
    // A receipt of containers only is never opened or ended as a sale: it sends trpackinit, the
    // lines, trftrend and scnt.
    ASSERT_EQ(R.size(), 5);
    EXPECT_TRUE(R[0].startsWith("\x02trpackinit\t#"));
    EXPECT_TRUE(R[1].startsWith("\x02trpack\tne0\tpr50\tst0\til2.00\t#")) << R[1].constData();
    EXPECT_TRUE(R[2].startsWith("\x02trpack\tne1\tpr1000\tst0\til1.00\t#")) << R[2].constData();
    EXPECT_TRUE(R[3].startsWith("\x02trftrend\t#"));
    EXPECT_TRUE(R[4].startsWith("\x02scnt\t#"));
}

TEST_F(PosnetPrinterLink, InvoiceEndingOnlineAndOther)
{
    Printer.BeginInvoice(u"FV/1"_qs, u"5260001246"_qs, u"przelew"_qs, u"ACME"_qs, 0, 0);
    Printer.AddItem(u"Mleko"_qs, u"szt"_qs, 1, 23, 5, 5, {}, {}, 0, false);
    Peer.ClearRequests();
    // The printer takes no payment form on an invoice.
    Printer.AddPayment(0, u"Gotówka"_qs, 5, 0);
    Printer.EndInvoice(u"FV/1"_qs);
    // The payment sends nothing, and the invoice ends with trend followed by the counter read.
    EXPECT_EQ(Mnemonics(), QList<QByteArray>({ "trend", "scnt" }));

    // A version naming Online changes how the invoice ends.
    Device.Set("sid", Answer("sid\tnmPosnet Online\tvr2.0\t"));
    ASSERT_TRUE(Printer.Connect());
    Printer.BeginInvoice(u"FV/2"_qs, {}, u"przelew"_qs, u"ACME"_qs, 0, 0);
    Printer.AddExtraLine(u"Uwagi"_qs);
    Peer.ClearRequests();
    Printer.EndInvoice(u" FV/2 "_qs);
    const QList<QByteArray> Expected { "trfvfreedata", "trfvnumber", "trfvbuyer", "trfvfreedata",
        "trfvfreedata", "trfvfreedata", "trend", "scnt" };
    EXPECT_EQ(Mnemonics(), Expected);
    const QList<QByteArray> R = Peer.Requests();
    // The number is trimmed. An empty NIP is sent as ni---, and the payment-term text goes out
    // without diacritics.
    EXPECT_TRUE(R[1].startsWith("\x02trfvnumber\tnbFV/2\tsc0\t#")) << R[1].constData();
    EXPECT_TRUE(R[2].startsWith("\x02trfvbuyer\tnaACME\tni---\t")) << R[2].constData();
    EXPECT_TRUE(R[5].startsWith("\x02trfvfreedata\ttxTermin platnosci: Zaplacono\tsc1\t#"))
        << R[5].constData();
}

TEST_F(PosnetPrinterLink, FramesOfKnownCommands)
{
    // The driver adds a TAB only when the body lacks a final one.
    Printer.SendCommand("trinit\t", true); // a body ending in TAB gets no second one
    Printer.MonthlyReport(2024, 3);
    Printer.PeriodicReport(DateTimeFromQt(QDateTime(QDate(2024, 3, 1), QTime())),
        DateTimeFromQt(QDateTime(QDate(2024, 3, 31), QTime())));
    Printer.SetPrinterDate(DateTimeFromQt(QDateTime(QDate(2024, 3, 5), QTime(14, 7))));
    // Header lines end at LF; pr1 keeps the header.
    Printer.SetHeader({ u"A"_qs, u"B"_qs });
    // Month 13 throws before anything is sent, so only five frames are recorded.
    EXPECT_THROW(Printer.MonthlyReport(2024, 13), Exception);
    const QList<QByteArray> Expected { "\x02trinit\t#911D\x03", "\x02monthlyrep\tda2024-03-01\t#EE83\x03",
        "\x02periodicrepbydates\tfd2024-03-01\ttd2024-03-31\t#2290\x03",
        "\x02rtcset\tda2024-03-05;14:07\t#1649\x03", "\x02hdrset\ttxA\nB\n\tpr1\t#9DFC\x03" };
    EXPECT_EQ(Peer.Requests(), Expected);
}

TEST_F(PosnetPrinterLink, DailyReportFromFiscalMemory)
{
    // Sales pa and pb, in hundredths, are 100.00 at 23% and 20.00 at 8%. Receipt sale is 120 and
    // tax is 23 + 1.6 = 24.6. ct700 is a cancelled value of 7, and invoice sale fa1000 at 23%
    // gives an invoice tax of 2.3.
    Device.Set("fmrecrd",
        Answer("fmrecrd\tno12\tda2024-03-05;21:00\tss2024-03-05;08:00\tse2024-03-05;20:59\t"
               "fn1\tfl0\tfo0\tpn40\tcn2\tct700\tpa10000\tpb2000\tpc0\tpd0\tpe0\tpf0\tpg0\t"
               "fa1000\tfb0\tfc0\tfd0\tfe0\tff0\tfg0\t"));
    const std::unique_ptr<TFiscalDailyReport> R = Printer.ReadDailyReport();
    ASSERT_TRUE(R);
    EXPECT_EQ(R->No, u"12"_qs);
    EXPECT_EQ(DateTimeToQt(R->ReportDateFrom), QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    EXPECT_EQ(R->ReceiptCount, 40);
    EXPECT_EQ(R->CanceledRecepitValue, Currency::FromDouble(7));
    ASSERT_EQ(R->Totalizers.Count(), 7);
    EXPECT_EQ(R->Totalizers.Items(0).Name, u"A"_qs);
    EXPECT_EQ(R->Totalizers.Items(0).ReceiptTax, Currency::FromDouble(23));
    EXPECT_EQ(R->ReceiptSale, Currency::FromDouble(120));
    EXPECT_EQ(R->ReceiptTax, Currency::FromDouble(24.6));
    EXPECT_EQ(R->InvoiceTax, Currency::FromDouble(2.3));

    Device.Set("fmrecrd",
        Answer("fmrecrd\tno12\tda2024-03-05;21:00\tss2024-03-05;08:00\tse2024-03-05;20:59\tfnX\t"));
    EXPECT_THROW(Printer.ReadDailyReport(), Exception);
}
