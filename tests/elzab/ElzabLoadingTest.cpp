#include "ElzabFixture.h"

#include "fiscal/flows/FiscalFlows.h"
#include "settings/UISettings.h"
#include "support/ErrorOf.h"
#include "support/RecordingFiscalPage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(ElzabAmounts, ToHundredthsKeepsWholeHundredths)
{
    // Amounts are cut to whole hundredths, not rounded: 0.125 gives 12. 0.1 + 0.2 still gives 30.
    // 1e12, beyond int range, gives 0.
    const std::pair<double, int> Cases[] = {
        {12.34, 1234}, {2.5, 250}, {0.125, 12}, {1.5, 150}, {2.99, 299}, {0.1 + 0.2, 30},
        {-3.5, -350},  {0, 0},     {1e12, 0},
    };
    for (const auto& [Value, Hundredths] : Cases)
        EXPECT_EQ(ToHundredths(Value), Hundredths) << Value;
}

TEST(ElzabAmounts, QuantitiesGoWholeAtTheirDecimalsOrNotAtAll)
{
    struct Case { double Quantity; int Decimals; std::optional<std::int32_t> Units; };
    // Units is the quantity times 10 to the power Decimals, but only when that product is whole
    // and fits 32 bits. For 0.125 at 2 decimals the product is 12.5, so there are none.
    // 214748.3647 at 4 decimals is exactly 2147483647, while .3648 overflows. Five decimals are
    // refused even for 1.
    const Case Cases[] = {
        {0.125, 3, 125}, {2, 2, 200}, {2.5, 2, 250}, {0.1255, 4, 1255}, {-1.5, 2, -150}, {7, 0, 7},
        {214748.3647, 4, 2147483647},
        // Cut to fewer decimals, or past 32 bits, it would print another amount.
        {0.125, 2, std::nullopt}, {0.1255, 3, std::nullopt}, {214748.3648, 4, std::nullopt}, {1, 5, std::nullopt},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ElzabQuantity(C.Quantity, C.Decimals), C.Units) << C.Quantity << " " << C.Decimals;
}

TEST(ElzabAmounts, SerialPortNamesBecomeTheLibrarysComNumbers)
{
    // COMn gives n, ignoring case and spaces. /dev/ttyS0 to S31 give 1 to 32, and ttyUSB0 to USB31
    // give 33 to 64. ttyACMn follows at 65 + n, so ACM1 gives 66. Anything outside these ranges
    // gives 0.
    const std::pair<const char*, int> Cases[] = {
        {"COM3", 3},          {"com 12", 12},        {"/dev/ttyS0", 1},    {"/dev/ttyS31", 32},
        {"/dev/ttyUSB0", 33}, {"/dev/ttyUSB31", 64}, {"/dev/ttyACM1", 66}, {"/dev/ttyS32", 0},
        {"/dev/ttyUSBx", 0},  {"/tmp/drukarka", 0},  {"", 0},
    };
    for (const auto& [Port, Number] : Cases)
        EXPECT_EQ(ElzabPortNumber(QString::fromLatin1(Port)), Number) << Port;

    // A stable name counts as the device it leads to now (udev's links are
    // relative; a chain is followed); one that leads elsewhere has none.
    QTemporaryDir Dev;
    ASSERT_TRUE(QDir(Dev.path()).mkpath(u"serial/by-id"_qs));
    const QString Stable = Dev.filePath(u"serial/by-id/usb-Elzab_Mera-if00-port0"_qs);
    ASSERT_TRUE(QFile::link(u"/dev/ttyUSB3"_qs, Dev.filePath(u"adapter"_qs)));
    // The relative link resolves from serial/by-id to Dev/adapter, which leads to /dev/ttyUSB3, so
    // the stable name counts as 33 + 3 = 36.
    ASSERT_TRUE(QFile::link(u"../../adapter"_qs, Stable));
    EXPECT_EQ(ElzabPortNumber(Stable), 36);
    const QString Elsewhere = Dev.filePath(u"serial/by-id/usb-Other-if00"_qs);
    ASSERT_TRUE(QFile::link(u"/tmp/drukarka"_qs, Elsewhere));
    EXPECT_EQ(ElzabPortNumber(Elsewhere), 0);
}

TEST(ElzabAmounts, ModelNames)
{
    // Numbers 0 and 28 have model names, while 30 and 31 get the unknown-device name.
    EXPECT_EQ(ElzabModelName(0), u"FP6A5ST"_qs);
    EXPECT_EQ(ElzabModelName(28), u"CUBE ONLINE"_qs);
    EXPECT_EQ(ElzabModelName(30), u"NIEZNANE URZĄDZENIE"_qs);
    EXPECT_EQ(ElzabModelName(31), u"NIEZNANE URZĄDZENIE"_qs);
}

TEST_F(ElzabFixture, MissingLibrary)
{
    BESIDE_LIBRARY(TLibrary::None);
    TmtFiscalizer Fiscalizer;
    SetUpFiscalizer(Fiscalizer);
    // The raised message names the full path the driver looked for.
    const QString Missing = u"Brak biblioteki drukarki Elzab: "_qs + LibraryPath();
    EXPECT_EQ(ErrorOf([&] { Fiscalizer.Connect(); }), Missing);
    EXPECT_FALSE(Fiscalizer.Connected());
    EXPECT_TRUE(Log.contains(u"[FISCALIZER] [LOAD LIBRARY] "_qs + LibraryPath())) << Log.join(u'\n').toStdString();
    EXPECT_TRUE(Log.contains(u"[FISCALIZER] "_qs + LibraryPath() + u" not found"_qs));

    // Every device operation fails the same way; the drawer's only logs.
    TmtElzabPrinter Printer;
    EXPECT_EQ(ErrorOf([&] { Printer.BeginReceipt({}, false); }), Missing);
    EXPECT_EQ(ErrorOf([&] { Printer.GetVersion(); }), Missing);
    EXPECT_EQ(ErrorOf([&] { Printer.DailyReport(); }), Missing);
    // OpenDrawer only logs its failure, as with device errors.
    EXPECT_EQ(ErrorOf([&] { Printer.OpenDrawer(); }), QString());
    EXPECT_FALSE(Printer.GetConnected());

    // The printing flow reports it in the page.
    TUISettings Settings;
    Settings.SetValue(u"/fiscal/protocol"_qs, u"Elzab"_qs);
    Settings.SetValue(u"/fiscal/port"_qs, u"COM3"_qs);
    TRecordingFiscalPage Page;
    TFiscalFlows Flows(Fiscalizer, Settings, Page);
    Flows.PrintDailyReport();
    // The flow shows the raised message to the page after "Błąd wydruku:" and a line break,
    // followed by '!'.
    EXPECT_EQ(Page.Calls, QStringList{u"Błąd wydruku: \r\n"_qs + Missing + u"!"_qs});
}

TEST_F(ElzabFixture, UnloadableLibrary)
{
    BESIDE_LIBRARY(TLibrary::Unloadable);
    const QString Error = u"Couldn't load "_qs + LibraryPath();
    // A printer cannot even be constructed: the load failure is raised by the constructor.
    EXPECT_EQ(ErrorOf([] { TmtElzabPrinter Printer; }), Error);
    TmtFiscalizer Fiscalizer;
    SetUpFiscalizer(Fiscalizer);
    EXPECT_EQ(ErrorOf([&] { Fiscalizer.Connect(); }), Error);
    EXPECT_FALSE(Fiscalizer.Connected());
}

TEST_F(ElzabFixture, LibraryWithoutTheEntryPoints)
{
    BESIDE_LIBRARY(TLibrary::Foreign);
    TmtElzabPrinter Printer;
    Printer.SetPort(u"COM3"_qs);
    // The library loads, but Connect raises, naming pDllVersion, and the driver stays unconnected.
    EXPECT_EQ(ErrorOf([&] { Printer.Connect(); }), u"Biblioteka drukarki Elzab nie zawiera funkcji pDllVersion"_qs);
    EXPECT_FALSE(Printer.GetConnected());
}

TEST_F(ElzabFixture, PrintFlowsOnTheStandIn)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TmtFiscalizer Fiscalizer;
    TUISettings Settings;
    Settings.SetValue(u"/fiscal/protocol"_qs, u"Elzab"_qs);
    Settings.SetValue(u"/fiscal/port"_qs, u"COM3"_qs);
    TRecordingFiscalPage Page;
    TFiscalFlows Flows(Fiscalizer, Settings, Page);
    // A fixed date, so the date the page receives does not depend on when the test runs.
    Flows.SetToday([] { return QDate(2024, 5, 6); });
    const QString Xml = u"<dokument><table name=\"dk_faktury\"><row><field name=\"id_dt\">2</field>"
                        u"<field name=\"nrdok\">PA/5</field></row></table>"
                        u"<table name=\"dk_faktury_pr\"><row><field name=\"nazwa\">Mleko</field>"
                        u"<field name=\"sztuk\">2</field><field name=\"s_cena_brutto\">3.50</field>"
                        u"<field name=\"stawka_vat\">8</field></row></table></dokument>"_qs;

    Flows.PrintReceipt(7, Xml);
    ASSERT_EQ(Page.Calls.size(), 1);
    // The document number and the date.
    EXPECT_TRUE(Page.Calls.first().startsWith(u"receiptPrinted(7,true, \"1/"_qs)) << Page.Calls.first().toStdString();
    // Two pieces at 3.50 reach the library as 200 units with 2 decimals and a price of 350
    // hundredths.
    EXPECT_GE(Find(u"pReceiptItem(1, \"Mleko\", 2, 0, 200, 2, \"szt\", 350) = 0"_qs), 0)
        << Journal().join(u'\n').toStdString();

    // A device error reaches the page with the library's text (another
    // sale: the same one would be answered as printed already).
    Fail(u"ReceiptEnd:7"_qs);
    Page.Calls.clear();
    Flows.PrintReceipt(8, QString(Xml).replace(u"PA/5"_qs, u"PA/6"_qs));
    ASSERT_EQ(Page.Calls.size(), 1);
    // Code 7's library text reaches the page unchanged, with the failure flag.
    EXPECT_EQ(Page.Calls.first(), u"receiptPrinted(8,false, \"Za mała kwota płatności\");"_qs);

    Fail({});
    Page.Calls.clear();
    Flows.PrintDailyReport();
    // A successful daily report tells the page nothing.
    EXPECT_TRUE(Page.Calls.isEmpty()) << Page.Calls.join(u'\n').toStdString();
    EXPECT_GE(Find(u"DailyReport(0) = 0"_qs), 0);
}
