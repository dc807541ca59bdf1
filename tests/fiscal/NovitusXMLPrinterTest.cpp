/*
 * Tests the Novitus XML driver against a scripted device. TNovitusDevice turns the text found in a
 * request into a reply, and TScriptedPrinterPeer passes each request to it and keeps a record of
 * it. The NovitusPrinterLink fixture connects the printer in SetUp and then clears that record, so
 * each test sees only the traffic it causes. Commands() cuts each recorded envelope back to its
 * command and checks its CRC-32 header along the way. Tests change the device's rules partway
 * through; a newer rule is tried first, so a later Set overrides an earlier one.
 */
#include "fiscal/drivers/novitus/NovitusXMLPrinter.h"
#include "core/Exception.h"
#include "fiscal/ScriptedPrinterPeer.h"
#include "fiscal/drivers/novitus/NovitusErrors.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace
{

// A Novitus device: the first rule whose text occurs in a command gives the
// answer; a command no rule knows is acknowledged with an empty packet. An
// empty answer leaves the command unanswered, as a device in silent error
// mode does.
class TNovitusDevice
{
public:
    // Default answers for the connect sequence and the receipt ending. The tax rates come in three
    // written forms ("23%", "8,00", "free"), and the error query reports 0, which means the
    // command succeeded.
    TNovitusDevice()
    {
        Set(R"(<info action="version")",
            R"(<packet><info action="version" version="Deon 1.02" date=""/></packet>)");
        Set("<taxrates ",
            R"(<packet><taxrates action="get"><taxrate name="A">23%</taxrate>)"
            R"(<taxrate name="B">8,00</taxrate><taxrate name="C">free</taxrate></taxrates></packet>)");
        Set(R"(<info action="lasttransaction")",
            R"(<packet><info action="lasttransaction" number="42"/></packet>)");
        Set(R"(<info action="checkout")",
            R"(<packet><info action="checkout" receiptopen="no" lastreceipt="42" lastinvoice="7"/></packet>)");
        Set("<error action=\"get\"", R"(<packet><error action="get" value="0"/></packet>)");
    }

    // An empty Reply gives an empty script result, and that leaves the request unanswered.
    void Set(const QByteArray& Needle, const QByteArray& Reply)
    {
        SetScript(Needle, [Reply] { return Reply; });
    }

    void SetScript(const QByteArray& Needle, std::function<QByteArray()> Script)
    {
        std::lock_guard Lock(FMutex);
        // Inserting at the front makes the newest rule win over any older rule whose needle also
        // matches. The mutex is needed because Reply runs on the device's thread while tests call
        // Set on their own.
        FRules.insert(FRules.begin(), { Needle, std::move(Script) });
    }

    // A script runs while the lock is held, so a script must not call Set or SetScript.
    QByteArray Reply(const QByteArray& Request)
    {
        std::lock_guard Lock(FMutex);
        for (const auto& [Needle, Script] : FRules)
            if (Request.contains(Needle))
                return Script();
        return "<packet></packet>";
    }

private:
    std::mutex FMutex;
    std::vector<std::pair<QByteArray, std::function<QByteArray()>>> FRules;
};

// The command inside a recorded packet.
QByteArray Command(const QByteArray& Packet)
{
    // The command is everything after the first '>', which closes the packet's opening tag, up to
    // the last closing packet tag. For example, <packet crc="4259D34E"><dle/></packet> gives
    // <dle/>.
    const qsizetype Start = Packet.indexOf('>') + 1;
    return Packet.mid(Start, Packet.lastIndexOf("</packet>") - Start);
}

class NovitusPrinterLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The printer's port is the peer's address given as text.
        Printer.SetPort(QString::fromLatin1(Peer.Address()));
        ASSERT_TRUE(Printer.Connect());
        // Clearing after Connect keeps the connect sequence out of each test's expected commands.
        Peer.ClearRequests();
    }

    // The commands sent, by default without the error queries: one follows
    // each command whose read found no answer yet, which depends on how
    // quickly the device answered.
    QList<QByteArray> Commands(bool WithErrorQueries = false) const
    {
        QList<QByteArray> Result;
        for (const QByteArray& R : Peer.Requests()) {
            if (!WithErrorQueries && R.contains(R"(<error action="get")"))
                continue;
            // Every envelope carries the CRC-32 of the command bytes actually sent.
            const QByteArray Cmd = Command(R);
            // zlib's crc32 is started from 0 and run over the command bytes only, not the
            // envelope. The header wants exactly eight upper-case hex digits, so a sum of 0xABC
            // must be written as 00000ABC.
            const uLong Crc = crc32(0, reinterpret_cast<const Bytef*>(Cmd.constData()), uInt(Cmd.size()));
            EXPECT_TRUE(R.startsWith("<packet crc=\""
                + QByteArray::number(quint32(Crc), 16).toUpper().rightJustified(8, '0') + "\">"))
                << R.constData();
            Result << Cmd;
        }
        return Result;
    }

    // Device is declared before Peer, so it is built first and destroyed after the peer whose
    // callback uses it.
    TNovitusDevice Device;
    TScriptedPrinterPeer Peer { "</packet>", [this](const QByteArray& R) { return Device.Reply(R); } };
    TmtNovitusXMLPrinter Printer;
};

} // namespace

TEST(NovitusXMLPrinter, CheckSumIsZlibCrc32)
{
    TmtNovitusXMLPrinter P;
    // "123456789" is the standard CRC-32 check input, and CBF43926 is its well-known result.
    EXPECT_EQ(P.ControlSum("123456789"), "CBF43926");
    EXPECT_EQ(P.ControlSum("<enq/>"), "CE1F39D9");
}

TEST(NovitusXMLPrinter, ErrorTable)
{
    // Codes in the table come back as "(code) message". Code 254 comes back without the prefix.
    // Codes not in the table get the "code: ..." form.
    EXPECT_EQ(NovitusErrors()->Count(), 150);
    EXPECT_EQ(NovitusErrorMessage(1), u"(1) Nie zainicjowany zegar RTC"_qs);
    EXPECT_EQ(NovitusErrorMessage(9999), u"(9999) Błąd krytyczny"_qs);
    EXPECT_EQ(NovitusErrorMessage(254), u"Rozkaz nie został rozpoznany"_qs);
    EXPECT_EQ(NovitusErrorMessage(10), u"10: Niewykryty kod błędu."_qs);
    EXPECT_EQ(NovitusErrorMessage(600), u"600: Niewykryty kod błędu."_qs);
}

TEST_F(NovitusPrinterLink, ConnectSequenceAndTaxRates)
{
    // RequestDLE must send exactly this envelope as its first request.
    Printer.RequestDLE();
    ASSERT_FALSE(Peer.Requests().isEmpty());
    EXPECT_EQ(Peer.Requests().first(), R"(<packet crc="4259D34E"><dle/></packet>)");

    Peer.ClearRequests();
    // The four commands on connect are: version query, cancel of any open receipt, switch to
    // silent error mode, and tax-rate read.
    ASSERT_TRUE(Printer.Connect());
    const QList<QByteArray> Expected { R"(<info action="version" version="" date=""/>)",
        R"(<receipt action="cancel"/>)", R"(<error action="set" value="silent" />)",
        R"(<taxrates action="get" />)" };
    EXPECT_EQ(Commands(), Expected);
    EXPECT_EQ(Printer.GetVersion(), u"Deon 1.02"_qs);
    // "23%", "8,00" and "free" all end up in the form a sale line looks for.
    EXPECT_EQ(
        Printer.TaxRates()->ToStringList(), QStringList({ u"A=23.00"_qs, u"B=8.00"_qs, u"C=100.00"_qs }));
    Currency Rate;
    // The letter lookup ignores case. A missing letter returns false rather than throwing.
    ASSERT_TRUE(Printer.GetTaxRate(u'a', Rate));
    EXPECT_EQ(Rate, Currency::FromDouble(23));
    EXPECT_FALSE(Printer.GetTaxRate(u'D', Rate));
}

TEST_F(NovitusPrinterLink, ReceiptLinesAndClosingElement)
{
    Printer.CashierLogin(1, u"Anna"_qs);
    // The sale rate 8 selects group B and the rate 100 selects C, because "free" was read as 100.
    // No group has rate 5, so the third line throws and is never sent.
    Printer.BeginReceipt(u"1234567890"_qs, true);
    Printer.AddItem(u"Mleko"_qs, u"szt"_qs, 1, 8, 10, 10, u"opis"_qs, u"P1"_qs, 1.5, false);
    Printer.AddItem(u"Sól"_qs, u"kg"_qs, 2, 100, 1, 2, {}, {}, 0, false);
    EXPECT_THROW(Printer.AddItem(u"Chleb"_qs, u"szt"_qs, 1, 5, 3, 3, {}, {}, 0, false), Exception);
    Printer.Discount(u"Rabat"_qs, 1);
    Printer.AddPayment(1, u"Karta"_qs, 11, 4.25);
    // The returned number is the lastreceipt value of the checkout answer to the final query. The
    // total 12.00 is 1 x 10.00 plus 2 x 1.00. The discount goes inside the close element, not as a
    // command of its own.
    EXPECT_EQ(Printer.EndReceipt(u"PA/1"_qs), u"42"_qs);

    const QList<QByteArray> Expected { R"(<cashier action="login" number="1" name="Anna"/>)",
        R"(<receipt action="cancel"/>)", R"(<receipt action="begin" mode="online"  pharmaceutical="yes"/>)",
        R"(<item    name="Mleko"    quantity="1.00"    quantityunit="szt"    ptu="B"    price="10.00"    recipe=""    )"
        R"(charge="1.50"    plu="P1"    description="opis"    action="sale" ></item>)",
        R"(<item    name="Sol"    quantity="2.00"    quantityunit="kg"    ptu="C"    price="1.00"    recipe=""    )"
        R"(charge=""    plu=""    description=""    action="sale" ></item>)",
        R"(<payment type="card" name="Karta" mode="payment" action="add" value="11.00" rate="4.25"/>)",
        R"(<receipt   action="close"    systemno="PA/1"       checkout="1"    cashier="Anna"    total="12.00"    )"
        R"(nip="1234567890"    ><discount value="1.00" name="Rabat" descid="1" action="discount"/></receipt>)",
        R"(<info action="checkout" type="receipt" lasterror="?" isfiscal="?" receiptopen="?" lastreceipterror="?" )"
        R"(resetcount="?" date="?" receiptcount="?" cash="?" uniqueno="?" lastreceipt="?" lastinvoice="?" )"
        R"(lastprintout="?"></info>)" };
    EXPECT_EQ(Commands(), Expected);
}

TEST_F(NovitusPrinterLink, ChargeOnlyOnTheOpenPharmaceuticalReceipt)
{
    // Only a pharmaceutical receipt carries a charge. The second BeginReceipt, which is not
    // pharmaceutical, must drop it.
    Printer.BeginReceipt({}, true);
    Printer.AddItemByLetter(u"Lek"_qs, u"op"_qs, 1, u'B', 9, 9, u"Żółw"_qs, {}, 1.5, false);
    Printer.BeginReceipt({}, false); // the first one broke off
    Printer.AddItemByLetter(u"Lek"_qs, u"op"_qs, 1, u'B', 9, 9, {}, {}, 1.5, false);
    const QList<QByteArray> C = Commands();
    // The six commands are cancel, begin and item, twice.
    ASSERT_EQ(C.size(), 6);
    EXPECT_TRUE(C[2].contains(R"(charge="1.50")")) << C[2].constData();
    // An unprepared text goes out in Windows-1250.
    EXPECT_TRUE(C[2].contains("description=\"\xAF\xF3\xB3w\"")) << C[2].constData();
    EXPECT_TRUE(C[5].contains(R"(charge="")")) << C[5].constData();
}

TEST_F(NovitusPrinterLink, FixedTemplates)
{
    // The report takes its cashier name from this earlier login.
    Printer.CashierLogin(1, u"ANNA"_qs);
    Peer.ClearRequests();
    Printer.ShiftReport(u"x"_qs, true);
    Printer.DisplayText({ u"A"_qs, u"B"_qs });
    // A negative quantity goes out as type "in" and a positive one as "out", each with its signed
    // quantity.
    Printer.ContainerSale(u"Butelka"_qs, -2, 0.5);
    Printer.ContainerSale(u"Butelka"_qs, 3, 0.5);
    // The first header line is bold and the rest are not. The "ó" goes out as its Windows-1250
    // byte.
    Printer.SetHeader({ u"Sklep"_qs, u"Kraków"_qs });
    // GetHeader returns this fixed text and sends no command; the expected list below holds none.
    EXPECT_EQ(Printer.GetHeader(), u"Unavaiable"_qs);
    const QList<QByteArray> Expected {
        R"(<report     type="cash"     checkout="1"     cashier="ANNA"     begin=""     end="" ></report>)",
        R"(<control action="display" line1="A" line2="B" />)",
        R"(<container action="sale" price="0.50" type="in" quantity="-2.00"/>)",
        R"(<container action="sale" price="0.50" type="out" quantity="3.00"/>)",
        "<header_online action=\"set\"><line bold=\"yes\" align=\"center\" index1=\"8\" text1=\"Sklep\"></line>"
        "<line bold=\"no\" align=\"center\" index1=\"8\" text1=\"Krak\xF3w\"></line></header_online>"
    };
    EXPECT_EQ(Commands(), Expected);
}

TEST_F(NovitusPrinterLink, SilentCommandIsCheckedWithTheErrorQuery)
{
    // The item and the cancellation both stay silent, and the error query reports code 1.
    Device.Set("<item ", {});
    Device.Set("<error action=\"get\"", R"(<packet><error action="get" value="1"/></packet>)");
    Device.Set("<receipt action=\"cancel\"", {});
    try {
        Printer.AddItemByLetter(u"Mleko"_qs, u"szt"_qs, 1, u'A', 2, 2, {}, {}, 0, false);
        ADD_FAILURE() << "a device error must raise";
    } catch (const Exception& E) {
        // Not the error of the cancellation, which fails as well.
        EXPECT_EQ(E.Message(), u"(1) Nie zainicjowany zegar RTC"_qs);
    }
    const QList<QByteArray> C = Commands(true);
    const QByteArray Query = R"(<error action="get" value="" />)";
    // Each silent command is followed by its own error query. The cancellation comes between the
    // item's query and its own.
    EXPECT_EQ(C, QList<QByteArray>({ C.value(0), Query, R"(<receipt action="cancel"/>)", Query }));
    EXPECT_TRUE(C.value(0).startsWith("<item "));

    // Kept transactions are not cancelled; error value 0 means done.
    Peer.ClearRequests();
    // With the transaction kept, only the item and its query are sent.
    Printer.SetKeepTransaction(true);
    EXPECT_THROW(Printer.AddItemByLetter(u"Mleko"_qs, u"szt"_qs, 1, u'A', 2, 2, {}, {}, 0, false), Exception);
    EXPECT_EQ(Commands(true).size(), 2);
    Device.Set("<error action=\"get\"", R"(<packet><error action="get" value="0"/></packet>)");
    // Error value 0 lets the same line pass without raising.
    Printer.AddItemByLetter(u"Mleko"_qs, u"szt"_qs, 1, u'A', 2, 2, {}, {}, 0, false);
}

TEST_F(NovitusPrinterLink, LateAnswerComesBeforeTheErrorQuerysOwn)
{
    // The device answers the cash read only after the driver's read of it,
    // so both answers arrive for the error query, in order.
    Device.Set(R"(<info action="checkout")", R"(<packet><info action="checkout"/></packet>)");
    Device.Set(R"(<cash action="read")", {});
    Device.Set("<error action=\"get\"",
        R"(<packet><cash action="read" value="12.50"/></packet><packet><error action="get" value="0"/></packet>)");
    EXPECT_DOUBLE_EQ(Printer.GetCashState(), 12.50);

    // An error behind such an answer is still the command's error.
    Device.Set("<item ", {});
    // An empty packet comes before code 18. The driver must skip it and still raise 18 for the
    // item.
    Device.Set("<error action=\"get\"",
        R"(<packet></packet><packet><error action="get" value="18"/></packet>)");
    Printer.SetKeepTransaction(true);
    try {
        Printer.AddItemByLetter(u"Mleko"_qs, u"szt"_qs, 1, u'A', 2, 2, {}, {}, 0, false);
        ADD_FAILURE() << "a device error must raise";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"(18) Nieprawidłowa stawka PTU towaru"_qs);
    }
}

TEST_F(NovitusPrinterLink, QueriesReadTheirElement)
{
    // The reply starts with the tail of an earlier packet. The number must come from the info
    // element of the whole packet.
    Device.Set(R"(<info action="lasttransaction")",
        "/></packet>\r\n<packet><info action=\"lasttransaction\" number=\"PA/77\"/></packet>");
    EXPECT_EQ(Printer.ReadDocumentNumber(), u"PA/77"_qs);
    Device.Set(
        R"(<info action="transaction")", R"(<packet><info action="transaction" type="NONE"/></packet>)");
    // Type "NONE" means no open transaction; any other type, such as "receipt", means one is open.
    EXPECT_FALSE(Printer.GetInTransaction());
    Device.Set(
        R"(<info action="transaction")", R"(<packet><info action="transaction" type="receipt"/></packet>)");
    EXPECT_TRUE(Printer.GetInTransaction());
    // The date is read as day-month-year, so 05-03-2024 is 5 March.
    Device.Set(R"(<info action="date")", R"(<packet><info action="date" date="05-03-2024 14:07"/></packet>)");
    EXPECT_EQ(DateTimeToQt(Printer.GetPrinterDate()), QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    Device.Set(R"(<info action="checkout")", R"(<packet><info action="checkout" cash="150,25"/></packet>)");
    // The cash value uses a decimal comma.
    EXPECT_DOUBLE_EQ(Printer.GetCashState(), 150.25);
}

TEST_F(NovitusPrinterLink, DailyReportSkipsOtherRecords)
{
    // Atomic because the script runs on the device's thread while the test reads the count.
    std::atomic<int> Round = 0; // counted on the device's thread
    Device.SetScript(R"(<fiscalmemory action="next")", [&Round]() -> QByteArray {
        // The first record is a RAM reset; the reader must skip it and ask for the next one.
        if (++Round == 1)
            return R"(<packet><fiscalmemory type="ramreset" /></packet>)";
        return R"(<packet><fiscalmemory type="report" number="0012" time="05-03-2024 21:00" receiptcount="40" )"
               R"(sale="123.45" tax="18,70" canceledreceiptcount="2"><ptu name="A" rate="23%" sale="100.00" )"
               R"(tax="18.70"/><ptu name="E" rate="free" sale="23.45"/></fiscalmemory></packet>)";
    });
    const std::unique_ptr<TFiscalDailyReport> R = Printer.ReadDailyReport();
    ASSERT_TRUE(R);
    EXPECT_EQ(Round, 2);
    EXPECT_EQ(R->No, u"0012"_qs);
    EXPECT_EQ(DateTimeToQt(R->ReportDateTo), QDateTime(QDate(2024, 3, 5), QTime(21, 0)));
    EXPECT_EQ(R->ReceiptCount, 40);
    EXPECT_EQ(R->ReceiptSale, Currency::FromDouble(123.45));
    EXPECT_EQ(R->ReceiptTax, Currency::FromDouble(18.70));
    EXPECT_EQ(R->CanceledRecepitCount, 2);
    ASSERT_EQ(R->Totalizers.Count(), 2);
    EXPECT_EQ(R->Totalizers.Items(0).Rate, 23);
    EXPECT_EQ(R->Totalizers.Items(1).Name, u"E"_qs);
    // In fiscal memory "free" means a rate of 0, unlike the tax-rate read, where it means 100.
    EXPECT_EQ(R->Totalizers.Items(1).Rate, 0);
    EXPECT_EQ(R->Totalizers.Items(1).ReceiptSale, Currency::FromDouble(23.45));

    const QByteArray Start = QDate::currentDate().toString(u"dd-MM-yyyy"_qs).toLatin1();
    // The read starts at today's midnight, written as dd-MM-yyyy HH:mm.
    EXPECT_EQ(Commands().first(), R"(<fiscalmemory action="get" from=")" + Start + R"( 00:00" />)");
}

TEST_F(NovitusPrinterLink, DailyReportReadIsBounded)
{
    // A device that never sends a report or an end record must not keep the reader asking forever.
    Device.Set(R"(<fiscalmemory action="next")", R"(<packet><fiscalmemory type="other" /></packet>)");
    EXPECT_THROW(Printer.ReadDailyReport(), Exception);
    // One get, then at most MaxFiscalMemoryRounds next requests before the reader throws.
    EXPECT_EQ(Commands().size(), 1 + TmtNovitusXMLPrinter::MaxFiscalMemoryRounds);

    Peer.ClearRequests();
    // An end record gives a null report after one get and one next.
    Device.Set(R"(<fiscalmemory action="next")", R"(<packet><fiscalmemory type="end" /></packet>)");
    EXPECT_FALSE(Printer.ReadDailyReport());
    EXPECT_EQ(Commands().size(), 2);
}

TEST_F(NovitusPrinterLink, NonFiscalFormIsRefusedClearly)
{
    try {
        // The error message must name the method, and nothing reaches the device.
        Printer.NonFiscalForm(0);
        ADD_FAILURE() << "the driver has no non-fiscal forms";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().contains(u"NonFiscalForm"_qs)) << E.Message().toStdString();
    }
    EXPECT_TRUE(Peer.Requests().isEmpty());
}
