/*
 * Checks how the Farex driver behaves when its shared library is missing, cannot be loaded, lacks
 * the entry points, or is the StandIn, and runs the page's printing flows over it. Each test picks
 * the library with BESIDE_LIBRARY before anything loads it. TFlowsBench wires the flows to the
 * bench's fiscalizer with Farex settings on COM2 and a fixed today, and records what the page is
 * told.
 */
#include "FarexBench.h"

#include "core/ProgramFolder.h"
#include "fiscal/drivers/DriverTable.h"
#include "fiscal/flows/FiscalFlows.h"
#include "settings/UISettings.h"
#include "support/RecordingFiscalPage.h"

#include <gtest/gtest.h>

namespace {
// The page's flows over the Farex protocol on COM2.
struct TFlowsBench {
    // Flows is declared after Settings and Page, so both already exist when references to them are
    // passed here. Moving Flows above them would hand it objects that are not yet constructed.
    TFlowsBench(TmtFiscalizer& Fiscalizer) : Flows(Fiscalizer, Settings, Page)
    {
        Settings.SetValue(u"/fiscal/protocol"_qs, u"Farex"_qs);
        Settings.SetValue(u"/fiscal/port"_qs, u"COM2"_qs);
        // A fixed date keeps the flows' output the same on every run.
        Flows.SetToday([] { return QDate(2026, 12, 14); });
    }
    TUISettings Settings;
    TRecordingFiscalPage Page;
    TFiscalFlows Flows;
};

// One sale line, 2 × 3.50 at rate 8. The print-flow test expects it sent with unit szt and tax
// number 02.
const QString SalesDocument = u"<dokument><table name=\"dk_faktury\"><row><field name=\"id_dt\">2</field>"
                              u"<field name=\"nrdok\">PA/5</field></row></table>"
                              u"<table name=\"dk_faktury_pr\"><row><field name=\"nazwa\">Mleko</field>"
                              u"<field name=\"sztuk\">2</field><field name=\"s_cena_brutto\">3.50</field>"
                              u"<field name=\"stawka_vat\">8</field></row></table></dokument>"_qs;
}

TEST(FarexLoad, AMissingLibraryIsLoggedAndEveryCallFails)
{
    BESIDE_LIBRARY(TLibrary::None);
    TFarexBench B;
    const QString Missing = u"Brak biblioteki drukarki Farex: "_qs + TFarexBench::LibraryPath();
    // The library is looked for in the program folder, under the name libfprnuser.so.
    EXPECT_EQ(TFarexBench::LibraryPath(), ProgramFolder() + u"/libfprnuser.so"_qs);
    EXPECT_EQ(ErrorOf([&] { B.Connect(); }), Missing);
    EXPECT_FALSE(B.Fiscalizer.Connected());
    EXPECT_TRUE(B.Logged(u"[FISCALIZER] [LOAD LIBRARY] "_qs + TFarexBench::LibraryPath()));
    EXPECT_TRUE(B.Logged(u"[FISCALIZER] "_qs + TFarexBench::LibraryPath() + u" not found"_qs));
    EXPECT_TRUE(B.Logged(u"[FISCALIZER] Connect finished"_qs));

    // A printer made through the driver table raises the same text on every call, and stays
    // unconnected.
    auto Printer = CreateFiscalPrinter(fpFarex);
    ASSERT_NE(dynamic_cast<TmtFarexPrinter*>(Printer.get()), nullptr);
    EXPECT_EQ(ErrorOf([&] { Printer->DailyReport(); }), Missing);
    EXPECT_EQ(ErrorOf([&] { Printer->BeginReceipt({}, false); }), Missing);
    EXPECT_EQ(ErrorOf([&] { Printer->GetVersion(); }), Missing);
    EXPECT_FALSE(Printer->GetConnected());

    // The printing flow reports it in the page.
    TFlowsBench F(B.Fiscalizer);
    F.Flows.PrintDailyReport();
    // The flow catches the error and tells the page, putting a "Błąd wydruku" line before the text
    // and an exclamation mark after it.
    EXPECT_EQ(F.Page.Calls, QStringList{u"Błąd wydruku: \r\n"_qs + Missing + u"!"_qs});
}

TEST(FarexLoad, ALibraryThatCannotBeLoadedIsAnError)
{
    BESIDE_LIBRARY(TLibrary::Unloadable);
    const QString Error = u"Couldn't load "_qs + TFarexBench::LibraryPath();
    // Here even constructing the printer raises, not only connecting.
    EXPECT_EQ(ErrorOf([] { TmtFarexPrinter Printer; }), Error);
    TFarexBench B;
    EXPECT_EQ(ErrorOf([&] { B.Connect(); }), Error);
    EXPECT_FALSE(B.Fiscalizer.Connected());
}

TEST(FarexLoad, ALibraryWithoutTheEntryPointsFailsToConnect)
{
    BESIDE_LIBRARY(TLibrary::Foreign);
    TFarexBench B;
    EXPECT_EQ(ErrorOf([&] { B.Connect(); }), u"Biblioteka drukarki Farex nie zawiera funkcji OpenFPrn"_qs);
    EXPECT_FALSE(B.Fiscalizer.Connected());
}

TEST(FarexLoad, DisconnectingClosesTheLinkAndReleasesTheDriver)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    ASSERT_TRUE(B.Connect());
    B.Fiscalizer.Disconnect();
    EXPECT_EQ(TFarexBench::CallsOf(u"CloseFPrn"_qs).size(), 1);
    // Disconnecting closes the port once and drops the fiscalizer's printer.
    EXPECT_EQ(B.Fiscalizer.Printer(), nullptr);
}

TEST(FarexLoad, PrintFlowsOnTheStandIn)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    TFlowsBench F(B.Fiscalizer);

    F.Flows.PrintReceipt(7, SalesDocument);
    ASSERT_EQ(F.Page.Calls.size(), 1);
    // The page hears the document id, success, and a number that starts with "1/".
    EXPECT_TRUE(F.Page.Calls.first().startsWith(u"receiptPrinted(7,true, \"1/"_qs)) << F.Page.Calls.first().toStdString();
    EXPECT_EQ(TFarexBench::CallsOf(u"cmSaleItem"_qs), QStringList{u"2|szt|3.50|02|Mleko|0|0.00"_qs});
    EXPECT_TRUE(TFarexBench::Paper().contains(u"NR PARAGONU 000001"_qs));

    // A device error reaches the page with the printer's text, and the
    // receipt it left open is cancelled.
    // Another sale: the same one would be answered as printed already.
    TFarexBench::Control(u"fail cmPayment -4 28\n"_qs);
    F.Page.Calls.clear();
    F.Flows.PrintReceipt(8, QString(SalesDocument).replace(u"PA/5"_qs, u"PA/6"_qs));
    // The printer's text for the failed payment reaches the page, with success false.
    EXPECT_EQ(F.Page.Calls,
              QStringList{u"receiptPrinted(8,false, \"there is no money in the drawer, payment is not permitted anymore\");"_qs});
    EXPECT_TRUE(TFarexBench::Paper().contains(u"PARAGON ANULOWANY"_qs));

    TFarexBench::Control({});
    F.Page.Calls.clear();
    F.Flows.PrintDailyReport();
    // With the faults cleared, the daily report tells the page nothing and sends exactly one
    // cmZReport.
    EXPECT_TRUE(F.Page.Calls.isEmpty()) << F.Page.Calls.join(u"\n"_qs).toStdString();
    EXPECT_EQ(TFarexBench::CallsOf(u"cmZReport"_qs).size(), 1);
}
