#include "FarexBench.h"

#include "core/ProgramFolder.h"
#include "fiscal/drivers/DriverTable.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(FarexLoad, TheLibraryIsLookedForInTheProgramFolder)
{
    EXPECT_EQ(QDir(ProgramFolder()), QDir(QString::fromUtf8(KALVETOR_BIN_DIR)));
    auto Printer = CreateFiscalPrinter(fpFarex);
    auto* Farex = dynamic_cast<TmtFarexPrinter*>(Printer.get());
    ASSERT_NE(Farex, nullptr);
    EXPECT_EQ(Farex->LibraryPath(), ProgramFolder() + u"/libfprnuser.so"_qs);
}

TEST(FarexLoad, AMissingLibraryIsLoggedAndEveryCallFails)
{
    TFarexBench B(false);
    B.Fiscalizer.SetPort(u"COM2"_qs);
    EXPECT_EQ(ErrorOf([&] { B.Fiscalizer.Connect(); }), B.LibraryPath() + u" not found"_qs);
    EXPECT_FALSE(B.Fiscalizer.Connected());
    EXPECT_TRUE(B.Logged(u"[FISCALIZER] [LOAD LIBRARY] "_qs + B.LibraryPath()));
    EXPECT_TRUE(B.Logged(u"[FISCALIZER] "_qs + B.LibraryPath() + u" not found"_qs));
    EXPECT_TRUE(B.Logged(u"[FISCALIZER] Connect finished"_qs));

    TmtFarexPrinter Printer(B.Folder());
    EXPECT_FALSE(Printer.LibraryLoaded());
    EXPECT_EQ(ErrorOf([&] { Printer.DailyReport(); }), B.LibraryPath() + u" not found"_qs);
    EXPECT_EQ(ErrorOf([&] { Printer.CancelReceipt(); }), B.LibraryPath() + u" not found"_qs);
}

TEST(FarexLoad, ALibraryThatCannotBeLoadedIsAnError)
{
    TFarexBench B(false);
    QFile Broken(B.LibraryPath());
    ASSERT_TRUE(Broken.open(QIODevice::WriteOnly));
    Broken.write("not a shared library");
    Broken.close();
    B.Fiscalizer.SetPort(u"COM2"_qs);
    EXPECT_EQ(ErrorOf([&] { B.Fiscalizer.Connect(); }), u"Couldn't load "_qs + B.LibraryPath());
    EXPECT_FALSE(B.Fiscalizer.Connected());
}

TEST(FarexLoad, DisconnectingReleasesTheLink)
{
    TFarexBench B;
    ASSERT_TRUE(B.Connect());
    B.Fiscalizer.Disconnect();
    EXPECT_EQ(B.CallsOf(u"CloseFPrn"_qs).size(), 1);
    EXPECT_EQ(B.Fiscalizer.Printer(), nullptr);
}
