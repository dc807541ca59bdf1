#include "ElzabFixture.h"

#include "core/DateTime.h"
#include "core/Exception.h"

namespace {
// The buyer's tax number; it must reach the device unchanged in pReceiptPurchaserNIP and
// pInvoiceBegin.
const QString Nip = u"5260250274"_qs;

// Builds a TDateTime through QDateTime; the time parts default to midnight, so At(2024, 5, 31, 23,
// 59) is 23:59:00.
TDateTime At(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0)
{
    return DateTimeFromQt(QDateTime(QDate(Year, Month, Day), QTime(Hour, Minute, Second)));
}

// Exposes whether the base took the device for an online one.
class TProbe : public TmtElzabPrinter {
public:
    // FOnlineDevice is protected in the base, so only a subclass can read it;
    // VersionFromNameOrModel checks it for each device model.
    bool OnlineDevice() const { return FOnlineDevice; }
};
}

TEST_F(ElzabFixture, ReceiptThroughTheFiscalizer)
{
    // In the process ctest starts, this returns once the copy has run; the rest of the body runs
    // only in the copy.
    BESIDE_LIBRARY(TLibrary::StandIn);
    TmtFiscalizer Fiscalizer;
    SetUpFiscalizer(Fiscalizer);
    ASSERT_TRUE(Fiscalizer.Connect()) << Log.join(u'\n').toStdString();
    EXPECT_EQ(Fiscalizer.TaxRates()->ToStringList(),
              (QStringList{u"23.00"_qs, u"8.00"_qs, u"5.00"_qs, u"0.00"_qs, u"0.00"_qs, u"0.00"_qs, u"0.00"_qs}));

    Fiscalizer.BeginReceipt(Nip, false);
    // Traced in the journal: quantity 1.5 becomes 150 with 2 decimals, price 2.99 becomes 299,
    // rate 23 is slot 1 and "%" is dropped from the name; the true flag on the next line turns the
    // first argument to 0.
    Fiscalizer.AddItem(u"Mleko 2%"_qs, u"szt"_qs, 1.5, 23, 2.99, 4.49, {}, {}, 0, false);
    Fiscalizer.AddItem(u"Mleko 2%"_qs, u"szt"_qs, 1.5, 23, 2.99, 4.49, {}, {}, 0, true);
    // Letter B becomes slot 2, and "ż" is sent as "z".
    Fiscalizer.AddItemByLetter(u"Chleb żytni"_qs, u"szt"_qs, 1, u'B', 4.5, 4.5, {}, {}, 0, false);
    // Amounts go in hundredths (2 becomes 200); type 0 appears as 1 and type 2 as 2.
    Fiscalizer.AddPayment(0, u"Gotówka"_qs, 2, 0);
    Fiscalizer.AddPayment(2, u"Karta"_qs, 2.5, 0);
    // Ending a receipt returns its number and disconnects.
    EXPECT_EQ(Fiscalizer.EndReceipt(u"Dziękujemy"_qs), u"1"_qs);
    EXPECT_FALSE(Fiscalizer.Connected());

    // The buyer's number goes after the footer lines and just before ReceiptEnd; the footer keeps
    // its Polish letters while item names lose them.
    const QStringList Expected{
        u"CommunicationInit(3, 9600, 5) = 0"_qs,
        u"ReceiptBegin() = 0"_qs,
        u"pReceiptItem(1, \"Mleko 2\", 1, 0, 150, 2, \"szt\", 299) = 0"_qs,
        u"pReceiptItem(0, \"Mleko 2\", 1, 0, 150, 2, \"szt\", 299) = 0"_qs,
        u"pReceiptItem(1, \"Chleb zytni\", 2, 0, 100, 2, \"szt\", 450) = 0"_qs,
        u"pFillPayment(1, \"Gotowka\", 200, 0) = 0"_qs,
        u"pFillPayment(2, \"Karta\", 250, 0) = 0"_qs,
        u"pFillLines(12, \"Dziękujemy\") = 0"_qs,
        u"pReceiptPurchaserNIP(\"5260250274\") = 0"_qs,
        u"ReceiptEnd(0) = 0"_qs,
        u"ReceiptNumber() = 0"_qs,
        u"CommunicationEnd() = 0"_qs,
        u"ClosePort() = 0"_qs,
    };
    // Each line must be found after the previous match; std::max keeps At from falling back to -1
    // when Find misses, so one missing line fails only itself.
    int At = -1;
    for (const QString& Line : Expected) {
        const int Next = Find(Line, At + 1);
        EXPECT_GT(Next, At) << Line.toStdString() << " not in order in\n" << Journal().join(u'\n').toStdString();
        At = std::max(At, Next);
    }
    const QString Printed = Paper();
    EXPECT_TRUE(Printed.contains(u"PARAGON FISKALNY"_qs)) << Printed.toStdString();
    EXPECT_TRUE(Printed.contains(u"NIP nabywcy: 5260250274"_qs));
    EXPECT_TRUE(Printed.contains(u"Dziękujemy"_qs));
    EXPECT_TRUE(Log.contains(u"[FISCALIZER] [LOAD LIBRARY] "_qs + LibraryPath()));
    EXPECT_TRUE(Log.contains(u"[FISCALIZER] fpReceiptItem - OK"_qs));

    // The device keeps counting across connections (and library loads).
    ASSERT_TRUE(Fiscalizer.Connect());
    // The second receipt carries no buyer, so the count of buyer numbers stays at 1 while the
    // number goes to 2.
    Fiscalizer.BeginReceipt({}, false);
    Fiscalizer.AddItem(u"Woda"_qs, u"szt"_qs, 1, 8, 2, 2, {}, {}, 0, false);
    EXPECT_EQ(Fiscalizer.EndReceipt({}), u"2"_qs);
    EXPECT_EQ(Count(u"pReceiptPurchaserNIP"_qs), 1);
}

TEST_F(ElzabFixture, InvoiceOpensWithTheBuyerAndStaysConnected)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TmtFiscalizer Fiscalizer;
    SetUpFiscalizer(Fiscalizer);
    ASSERT_TRUE(Fiscalizer.Connect());
    // A receipt given up with a buyer's number leaves nothing for the invoice.
    Fiscalizer.BeginReceipt(u"1111111111"_qs, false);
    // The count of pReceiptPurchaserNIP checked below stays 0, so the cancelled receipt's buyer
    // number never reaches the device.
    Fiscalizer.CancelReceipt();

    // The buyer's name is sent with "Łódź" as "Lodz", followed by five empty fields and the tax
    // number.
    Fiscalizer.BeginInvoice(u"FV 7/2024"_qs, Nip, u"przelew"_qs, u"Hurtownia Łódź Sp. z o.o."_qs, At(2024, 5, 6),
                            At(2024, 5, 20));
    // Rate 5 is slot 3; 0.25 kg becomes 25 with 2 decimals and price 80 becomes 8000.
    Fiscalizer.AddItem(u"Kawa"_qs, u"kg"_qs, 0.25, 5, 80, 20, {}, {}, 0, false);
    Fiscalizer.AddPayment(5, u"Przelew"_qs, 20, 0);
    EXPECT_EQ(Fiscalizer.EndInvoice({}), u"1"_qs);
    // Unlike a receipt, an invoice leaves the connection open.
    EXPECT_TRUE(Fiscalizer.Connected());

    EXPECT_GE(Find(u"pInvoiceBegin(\"FV 7/2024\", \"Hurtownia Lodz Sp. z o.o.\", \"\", \"\", \"\", \"\", \"\", "
                   u"\"5260250274\") = 0"_qs),
              0)
        << Journal().join(u'\n').toStdString();
    EXPECT_GE(Find(u"pReceiptItem(1, \"Kawa\", 3, 0, 25, 2, \"kg\", 8000) = 0"_qs), 0);
    EXPECT_EQ(Count(u"pReceiptPurchaserNIP"_qs), 0);
    EXPECT_TRUE(Paper().contains(u"FAKTURA VAT"_qs));
}

TEST_F(ElzabFixture, PortChoosesTheLink)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    struct Case {
        QString Port;
        QString Call;
    };
    // Traced mappings: "COMn" with or without a space gives n, /dev/ttyS1 gives 2, /dev/ttyUSB0
    // gives 33, and host:port switches to CommunicationInit2, with 1001 when the port is not a
    // number.
    const Case Cases[] = {
        {u"COM3"_qs, u"CommunicationInit(3, 9600, 5) = 0"_qs},
        {u"COM 12"_qs, u"CommunicationInit(12, 9600, 5) = 0"_qs},
        // The port names the port list offers on Linux.
        {u"/dev/ttyUSB0"_qs, u"CommunicationInit(33, 9600, 5) = 0"_qs},
        {u"/dev/ttyS1"_qs, u"CommunicationInit(2, 9600, 5) = 0"_qs},
        {u"10.0.0.5:2000"_qs, u"CommunicationInit2(\"10.0.0.5\", 2000, 5) = 0"_qs},
        {u"10.0.0.5:x"_qs, u"CommunicationInit2(\"10.0.0.5\", 1001, 5) = 0"_qs},
    };
    for (const Case& C : Cases) {
        Log.clear();
        // Searching from the journal's size before connecting matches only this connection's
        // calls.
        const int Before = int(Journal().size());
        auto Printer = Connected(C.Port);
        EXPECT_GE(Find(C.Call, Before), Before) << C.Port.toStdString();
        EXPECT_TRUE(Log.contains(u"Port: "_qs + C.Port));
        // Every connect cancels any receipt left open.
        EXPECT_TRUE(Log.contains(u"fReceiptCancel - OK"_qs));
    }
}

TEST_F(ElzabFixture, ContainersDiscountAndMarkupInHundredths)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    auto Printer = Connected();
    Printer->BeginReceipt({}, false);
    Printer->AddItem(u"Piwo"_qs, u"szt"_qs, 4, 23, 3.5, 14, {}, {}, 0, false);
    // Traced: sale 4 gives PackageItem(0, 0, 4, 50), sale -2.7 gives kind 1 with 2, return 1 gives
    // kind 2 and return -1 gives kind 3; price 0.5 becomes 50.
    Printer->ContainerSale(u"Butelka"_qs, 4, 0.5);
    Printer->ContainerSale(u"Butelka"_qs, -2.7, 0.5);
    Printer->ContainerReturn(u"Butelka"_qs, 1, 0.5);
    Printer->ContainerReturn(u"Butelka"_qs, -1, 0.5);
    // A discount of 1.25 goes as DiscountOrSurcharge(1, 125), a markup of 0.3 as (0, 30).
    Printer->Discount(u"Rabat"_qs, 1.25);
    Printer->Markup(u"Dopłata"_qs, 0.3);
    EXPECT_EQ(Printer->EndReceipt({}), u"1"_qs);

    for (const QString& Line : {u"PackageItem(0, 0, 4, 50) = 0"_qs, u"PackageItem(1, 0, 2, 50) = 0"_qs,
                                u"PackageItem(2, 0, 1, 50) = 0"_qs, u"PackageItem(3, 0, 1, 50) = 0"_qs,
                                u"DiscountOrSurcharge(1, 125) = 0"_qs, u"DiscountOrSurcharge(0, 30) = 0"_qs})
        EXPECT_GE(Find(Line), 0) << Line.toStdString() << "\n" << Journal().join(u'\n').toStdString();
    EXPECT_TRUE(Paper().contains(u"RABAT"_qs));
}

TEST_F(ElzabFixture, ReportsThroughTheFiscalizerAndTheDriver)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TmtFiscalizer Fiscalizer;
    SetUpFiscalizer(Fiscalizer);
    // The daily report connects by itself and stays connected.
    Fiscalizer.DailyReport();
    EXPECT_TRUE(Fiscalizer.Connected());
    Fiscalizer.MonthlyReport(2024, 5);
    EXPECT_GE(Find(u"DailyReport(0) = 0"_qs), 0);
    EXPECT_GE(Find(u"MonthlyReport(1, 2024, 5) = 0"_qs), 0);
    EXPECT_TRUE(Log.contains(u"[FISCALIZER] fMonthlyReport - OK"_qs));

    TmtFiscalPrinter* Printer = Fiscalizer.Printer();
    // Only the dates reach the device; the 23:59 of the end is dropped.
    Printer->PeriodicReport(At(2024, 5, 1), At(2024, 5, 31, 23, 59));
    EXPECT_GE(Find(u"PeriodReport(1, 2024, 5, 1, 2024, 5, 31) = 0"_qs), 0);
    const auto Report = Printer->ReadDailyReport();
    ASSERT_TRUE(Report);
    EXPECT_EQ(Report->No, u"1"_qs);
    EXPECT_TRUE(Paper().contains(u"RAPORT FISKALNY DOBOWY"_qs));
}

TEST_F(ElzabFixture, NoDailyReportInFiscalMemory)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    auto Printer = Connected();
    EXPECT_FALSE(Printer->ReadDailyReport());
}

TEST_F(ElzabFixture, ClockReadAndSet)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    auto Printer = Connected();
    // The clock is given as year.month.day;hour:minute:second with a two-digit year, so "24.05.17"
    // is 17 May 2024.
    Set("KALVETOR_ELZAB_CLOCK", u"24.05.17;13:45:09"_qs);
    EXPECT_EQ(DateTimeToQt(Printer->GetPrinterDate()), QDateTime(QDate(2024, 5, 17), QTime(13, 45, 9)));

    // Only the time of day reaches the device.
    qunsetenv("KALVETOR_ELZAB_CLOCK");
    // ChangeTime takes hour and minute only; the date and the 30 seconds never reach the device,
    // and the clock read back shows today at 8:07.
    Printer->SetPrinterDate(At(2030, 1, 2, 8, 7, 30));
    EXPECT_GE(Find(u"ChangeTime(8, 7) = 0"_qs), 0);
    const QDateTime Shown = DateTimeToQt(Printer->GetPrinterDate());
    EXPECT_EQ(Shown.date(), QDate::currentDate());
    EXPECT_EQ(Shown.time().hour(), 8);
    EXPECT_EQ(Shown.time().minute(), 7);
}

TEST_F(ElzabFixture, VersionFromNameOrModel)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    struct Case {
        QString Name;
        QString Type;
        QString Version;
        bool Online;
    };
    // Names not starting with "ELZAB" make GetVersion ask DeviceType, whose answer picks the
    // model; an unknown type gives "NIEZNANE URZĄDZENIE" and not online.
    const Case Cases[] = {
        {u"INNE URZADZENIE"_qs, u"28,0"_qs, u"CUBE ONLINE"_qs, true},
        {QString(), u"16,3"_qs, u"MERA E2 3"_qs, false},
        {QString(), u"40,0"_qs, u"NIEZNANE URZĄDZENIE"_qs, false},
        {u"ELZAB K10 online"_qs, u"5,0"_qs, u"ELZAB K10 online"_qs, true},
    };
    for (const Case& C : Cases) {
        Set("KALVETOR_ELZAB_DEVICE", C.Name);
        Set("KALVETOR_ELZAB_TYPE", C.Type);
        TProbe Printer;
        Printer.SetOnLog([this](const QString& Text) { Log << Text; });
        Printer.SetPort(u"COM1"_qs);
        ASSERT_TRUE(Printer.Connect());
        const int Before = Count(u"DeviceType"_qs);
        EXPECT_EQ(Printer.GetVersion(), C.Version);
        EXPECT_EQ(Printer.OnlineDevice(), C.Online) << C.Version.toStdString();
        // Before is taken after Connect, so the difference counts only GetVersion's DeviceType
        // calls.
        EXPECT_EQ(Count(u"DeviceType"_qs) - Before, C.Name.startsWith(u"ELZAB"_qs) ? 0 : 1);
        EXPECT_TRUE(Log.contains(u"Name "_qs + C.Name));
    }
}

TEST_F(ElzabFixture, TaxRatesFromTheDevice)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    Set("KALVETOR_ELZAB_VAT", u"0,2300,550,0,0,0,0,0"_qs);
    auto Printer = Connected();
    EXPECT_EQ(Printer->TaxRates()->ToStringList(),
              (QStringList{u"23.00"_qs, u"5.00"_qs, u"0.00"_qs, u"0.00"_qs, u"0.00"_qs, u"0.00"_qs, u"0.00"_qs}));
    Currency Rate;
    // A lower-case letter is accepted; letters past the table, such as H, and signs such as @ are
    // refused.
    EXPECT_TRUE(Printer->GetTaxRate(u'b', Rate));
    EXPECT_EQ(Rate, Currency::FromDouble(5));
    EXPECT_FALSE(Printer->GetTaxRate(u'H', Rate));
    EXPECT_FALSE(Printer->GetTaxRate(u'@', Rate));

    // A rate set on the device after connecting is found by reading again.
    Set("KALVETOR_ELZAB_VAT", u"1,2300,800,500,0,0,0,0"_qs);
    Printer->BeginReceipt({}, false);
    Printer->AddItem(u"Bułka"_qs, u"szt"_qs, 2, 8, 0.6, 1.2, {}, {}, 0, false);
    EXPECT_EQ(Count(u"ReadVAT"_qs), 2);
    EXPECT_GE(Find(u"pReceiptItem(1, \"Bulka\", 2, 0, 200, 2, \"szt\", 60) = 0"_qs), 0);
}

TEST_F(ElzabFixture, DeviceOperations)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    auto Printer = Connected();
    Printer->SetHeader({u"Sklep Żabka"_qs, u"ul. Długa 1"_qs});
    EXPECT_GE(Find(u"WriteHeaderLine(0, 0, \"Sklep Zabka\", 0) = 0"_qs), 0);
    EXPECT_GE(Find(u"WriteHeaderLine(1, 0, \"ul. Dluga 1\", 0) = 0"_qs), 0);
    // The device cannot return its header, so GetHeader gives this message.
    EXPECT_EQ(Printer->GetHeader(), u"Drukarka nie pozwala na odczyt nagłówka"_qs);

    Printer->SetFooterBarcode(u"PA/12/2024"_qs);
    Printer->BeginReceipt({}, false);
    Printer->AddItem(u"Ser"_qs, u"kg"_qs, 0.5, 5, 30, 15, {}, {}, 0, false);
    EXPECT_EQ(Printer->EndReceipt({}), u"1"_qs);
    // The receipt of 15.00 had no payment added, and the cash state rises by its whole total.
    EXPECT_DOUBLE_EQ(Printer->GetCashState(), 15.0);
    Printer->OpenDrawer();
    EXPECT_GE(Find(u"OpenDrawer(0) = 0"_qs), 0);
    EXPECT_TRUE(Paper().contains(u"Sklep Zabka"_qs));
    EXPECT_TRUE(Paper().contains(u"PA/12/2024"_qs));
    EXPECT_FALSE(Printer->GetInTransaction());
}

TEST_F(ElzabFixture, QuantitiesKeepTheirDecimals)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    auto Printer = Connected();
    Printer->BeginReceipt({}, false);
    // 0.125 goes as 125 with 3 decimals, and Woda's 2 as 2000 with 3 as well.
    Printer->AddItemByLetter(u"Ser"_qs, u"kg"_qs, 0.125, u'A', 40, 5, {}, {}, 0, false);
    // Once a line has three decimals the later ones go with three as well.
    Printer->AddItemByLetter(u"Woda"_qs, u"szt"_qs, 2, u'A', 1.5, 3, {}, {}, 0, false);
    Printer->AddPayment(0, {}, 8, 0);
    EXPECT_EQ(Printer->EndReceipt({}), u"1"_qs);
    EXPECT_GE(Find(u"pReceiptItem(1, \"Ser\", 1, 0, 125, 3, \"kg\", 4000) = 0"_qs), 0)
        << Journal().join(u'\n').toStdString();
    EXPECT_GE(Find(u"pReceiptItem(1, \"Woda\", 1, 0, 2000, 3, \"szt\", 150) = 0"_qs), 0);
    const QString Printed = Paper();
    EXPECT_TRUE(Printed.contains(u"0.125 x 40.00 kg"_qs)) << Printed.toStdString();
    EXPECT_TRUE(Printed.contains(u"5.00 A"_qs)) << Printed.toStdString();
    EXPECT_TRUE(Printed.contains(u"SUMA PLN"_qs + QString(28, u' ') + u"8.00"_qs)) << Printed.toStdString();

    // A quantity the library cannot carry exactly is refused, not cut.
    Printer->BeginReceipt({}, false);
    // 0.12345 has more than three decimals, so AddItemByLetter throws and pReceiptItem stays at
    // two calls.
    EXPECT_THROW(Printer->AddItemByLetter(u"Ser"_qs, u"kg"_qs, 0.12345, u'A', 40, 4.94, {}, {}, 0, false), Exception);
    EXPECT_EQ(Count(u"pReceiptItem"_qs), 2);
}
