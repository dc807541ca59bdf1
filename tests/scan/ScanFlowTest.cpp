/*
 * Drives TScan end to end on the SANE test backend. Each test writes the backend's configuration,
 * scripts the dialogs' answers through TScanDialogs::SetAutoAnswer, calls ScanImage with a
 * request, and then runs the event loop until the recording page has logged enough
 * transfer-complete lines. TRecordingPage collects deliveries, console lines and informs. Notes
 * collects the lines the auto-answer reports, and Selections picks the device-choice prompts out
 * of them. Settings carries the stored device name and index from one request to the next within a
 * test.
 */
#include "ScanSupport.h"
#include "capture/scan/Scan.h"
#include "capture/scan/ScanDialogs.h"
#include "settings/UISettings.h"

#include <QApplication>
#include <csignal>
#include <QImage>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// Appended to an answer string so that the answered options pick the feeder instead of the
// flatbed.
const QString Feeder = u"source=Automatic Document Feeder"_qs;
// A4 at the test configuration's 50 dpi.
const QSize PagePixels(413, 584);
// Slow enough that a test can act while pages are still coming.
const QMap<QString, QString> SlowScanner{{u"read-delay"_qs, u"true"_qs}, {u"read-delay-duration"_qs, u"50000"_qs}};

// The scan flow as the main window holds it, on the test backend, with its
// dialogs answered by the test.
class ScanFlow : public ::testing::Test {
protected:
    // Runs before every test, so a slow or oversized configuration left by an earlier test is
    // replaced by the defaults, and every dialog is answered with test:0 on the flatbed.
    void SetUp() override
    {
        TestApplication();
        WriteSaneConfig();
        Answer(u"device=test:0;source=Flatbed"_qs);
    }
    // Clears the auto-answer so that its callback, which captures this fixture, is not called
    // after the fixture is gone.
    void TearDown() override { TScanDialogs::SetAutoAnswer({}, {}); }

    void Answer(const QString& Text)
    {
        // The callback appends each reported dialog line to Notes, which lets a test see which
        // dialogs came up and how they were answered.
        TScanDialogs::SetAutoAnswer(TScanAutoAnswer::Parse(Text, {}), [this](const QString& Line) { Notes << Line; });
    }
    // Device-choice lines read like "select from [test:0, test:1] -> test:0".
    QStringList Selections() const { return Notes.filter(QRegularExpression(u"^select from"_qs)); }
    // Runs one request to its end.
    void Scan(const QString& Json, int Completions)
    {
        Flow.ScanImage(Json);
        // Console is not cleared between requests, so Completions counts every completion in the
        // test so far; the fourth request in a test passes 4.
        ASSERT_TRUE(WaitFor([&] { return Page.Completed(Completions); })) << Json.toStdString();
    }

    TRecordingPage Page;
    TUISettings Settings;
    TScan Flow{Page, Settings};
    QStringList Notes;
};

// For example, Repeat({a, b}, 3) gives a, b, a, b, a, b.
QStringList Repeat(const QStringList& Lines, int Times)
{
    QStringList Result;
    for (int I = 0; I < Times; ++I)
        Result << Lines;
    return Result;
}
}

TEST_F(ScanFlow, JpegModeSendsEachPageAndPdfModeOneDocumentOfAllPages)
{
    Answer(u"device=test:0;pages=3;"_qs + Feeder);
    Flow.ScanImage(u"{\"id\":\"s1\",\"outputFormat\":\"jpg\"}"_qs);
    // The request returns at once; the pages come later, on this thread.
    EXPECT_FALSE(Page.Console.contains(u"TwainAcquire"_qs));
    ASSERT_TRUE(WaitFor([&] { return Page.Completed(); }));
    auto Calls = Page.Calls();
    ASSERT_EQ(Calls.size(), 3);
    for (const auto& Call : Calls) {
        EXPECT_EQ(Call.Id, u"s1"_qs);
        EXPECT_EQ(Call.MimeType, u"image/jpeg"_qs);
        EXPECT_EQ(QImage::fromData(Call.File, "JPEG").size(), PagePixels);
    }
    // In JPEG mode each page logs an acquire line and an onScan completion, and one final Index-0
    // line ends the transfer.
    EXPECT_EQ(Page.Console, Repeat({u"TwainAcquire"_qs, u"TwainTransferComplete: onScan"_qs}, 3)
                                << u"TwainTransferComplete: Index-0 Not Canceled"_qs);

    // Both lists are emptied so that the PDF request's counts start from zero, which lets Scan
    // wait for a single completion.
    Page.Console.clear();
    Page.Delivered.clear();
    Scan(u"{\"id\":\"s2\",\"outputFormat\":\"Pdf\"}"_qs, 1);
    Calls = Page.Calls();
    ASSERT_EQ(Calls.size(), 1);
    EXPECT_EQ(Calls[0].Id, u"s2"_qs);
    EXPECT_EQ(Calls[0].MimeType, u"application/pdf"_qs);
    const TPdfInfo Info = PdfInfo(Calls[0].File);
    EXPECT_EQ(Info.Pages, 3);
    EXPECT_EQ(Info.PageSizes, QStringList(3, u"413 x 584"_qs));
    EXPECT_EQ(PdfImages(Calls[0].File), QStringList(3, u"413x584 rgb jpeg"_qs));
    // In PDF mode onScan is logged only once, after all three pages, because the pages go out as
    // one document.
    EXPECT_EQ(Page.Console, Repeat({u"TwainAcquire"_qs}, 3) << u"TwainTransferComplete: onScan"_qs
                                                            << u"TwainTransferComplete: Index-0 Not Canceled"_qs);
    // Only Deliver and ConsoleLog record their thread; Inform does not.
    EXPECT_TRUE(Page.AllOnMainThread);
    EXPECT_TRUE(Page.Informs.isEmpty());
}

TEST_F(ScanFlow, OutputFormatPdfInAnyCaseOrEmptySelectsPdfAndTextThatIsNoJsonStillScans)
{
    const struct {
        QString Request;
        QString Id;
        QString MimeType;
    } Cases[] = {
        {u"{\"id\":\"a\",\"outputFormat\":\"jpeg\"}"_qs, u"a"_qs, u"image/jpeg"_qs},
        {u"{\"id\":\"b\",\"outputFormat\":\"tiff\"}"_qs, u"b"_qs, u"image/jpeg"_qs},
        {u"{\"id\":\"c\",\"outputFormat\":\"PDF\"}"_qs, u"c"_qs, u"application/pdf"_qs},
        {u"{\"id\":\"d\",\"outputFormat\":\"\"}"_qs, u"d"_qs, u"application/pdf"_qs},
        {u"{\"id\":\"e\"}"_qs, u"e"_qs, u"application/pdf"_qs},
        {u"skan nr 5"_qs, u"skan nr 5"_qs, u"application/pdf"_qs},
    };
    // Delivered is cleared for each case but Console is not, so the completion count grows by one
    // per case.
    int Done = 0;
    for (const auto& Case : Cases) {
        Page.Delivered.clear();
        Scan(Case.Request, ++Done);
        const auto Calls = Page.Calls();
        ASSERT_EQ(Calls.size(), 1) << Case.Request.toStdString();
        EXPECT_EQ(Calls[0].Id, Case.Id);
        EXPECT_EQ(Calls[0].MimeType, Case.MimeType);
    }
}

TEST_F(ScanFlow, TheScannerIsFoundByItsStoredNameAndAStaleChoiceBringsUpTheDialog)
{
    // An index past the list, as after a scanner was removed.
    Settings.SetValue(u"/scanner/deviceId"_qs, 7);
    Scan(u"{\"id\":\"1\",\"outputFormat\":\"jpg\"}"_qs, 1);
    EXPECT_EQ(Selections(), QStringList(u"select from [test:0, test:1] -> test:0"_qs));
    EXPECT_EQ(Settings.GetValue(u"/scanner/deviceId"_qs, -1), 0);
    EXPECT_EQ(Settings.GetValue(u"/scanner/deviceName"_qs, QString()), u"test:0"_qs);
    // With both values now stored, the second request opens no dialog and Selections stays at one.
    Scan(u"{\"id\":\"2\",\"outputFormat\":\"jpg\"}"_qs, 2);
    EXPECT_EQ(Selections().size(), 1);

    // The name wins over an index that now points elsewhere, and the index
    // follows it.
    Settings.SetValue(u"/scanner/deviceName"_qs, u"test:1"_qs);
    // Notes is cleared so the checks below count only this request's dialogs; the later test:9
    // check also relies on this.
    Notes.clear();
    Scan(u"{\"id\":\"3\",\"outputFormat\":\"jpg\"}"_qs, 3);
    EXPECT_TRUE(Selections().isEmpty());
    EXPECT_TRUE(Notes.filter(QRegularExpression(u"^options for test:1 "_qs)).size() == 1) << Notes.join(u'\n').toStdString();
    EXPECT_EQ(Settings.GetValue(u"/scanner/deviceId"_qs, -1), 1);
    // The index in the completion line follows the chosen device.
    EXPECT_TRUE(Page.Console.contains(u"TwainTransferComplete: Index-1 Not Canceled"_qs));

    // A stored name the list no longer has.
    Settings.SetValue(u"/scanner/deviceName"_qs, u"test:9"_qs);
    Scan(u"{\"id\":\"4\",\"outputFormat\":\"jpg\"}"_qs, 4);
    EXPECT_EQ(Selections().size(), 1);
    EXPECT_EQ(Settings.GetValue(u"/scanner/deviceName"_qs, QString()), u"test:0"_qs);
}

TEST_F(ScanFlow, ACancelledChoiceIsAskedTwiceThenEndsSilently)
{
    Answer(u"cancel"_qs);
    // No stored name and index -1, so the device choice must be asked.
    Settings.SetValue(u"/scanner/deviceName"_qs, QString());
    Settings.SetValue(u"/scanner/deviceId"_qs, -1);
    Flow.ScanImage(u"{\"id\":\"x\"}"_qs);
    // A cancelled choice logs no completion line to wait for, so the loop runs for a fixed time
    // instead.
    Spin(300);
    EXPECT_EQ(Selections(), QStringList(2, u"select from [test:0, test:1] -> cancel"_qs));
    // The defaults 5 and "?" differ from the expected values, so a missing key would fail these
    // checks.
    EXPECT_EQ(Settings.GetValue(u"/scanner/deviceId"_qs, 5), -1);
    EXPECT_EQ(Settings.GetValue(u"/scanner/deviceName"_qs, u"?"_qs), QString());
    EXPECT_TRUE(Page.Delivered.isEmpty());
    EXPECT_TRUE(Page.Console.isEmpty());
    EXPECT_TRUE(Page.Informs.isEmpty());
}

TEST_F(ScanFlow, NoScannerAtAllIsToldOnceWithoutDialogsAndTheStoredChoiceStays)
{
    // An empty dll.conf loads no backend, so the device list is empty.
    WriteSaneConfig({}, false);
    Answer(u"device=test:0"_qs);
    Settings.SetValue(u"/scanner/deviceName"_qs, u"test:0"_qs);
    Settings.SetValue(u"/scanner/deviceId"_qs, 0);
    Flow.ScanImage(u"{\"id\":\"x\"}"_qs);
    Spin(300);
    // The answer set just above would be logged if any dialog came up; an empty Notes shows that
    // none did.
    EXPECT_TRUE(Notes.isEmpty()) << Notes.join(u'\n').toStdString();
    EXPECT_EQ(Page.Informs, QStringList(TScan::NoScannerText()));
    EXPECT_TRUE(Page.Informs.value(0).startsWith(u"Nie znaleziono skanera."_qs));
    EXPECT_TRUE(Page.Delivered.isEmpty());
    // A scanner switched off for now is found again by its name later.
    EXPECT_EQ(Settings.GetValue(u"/scanner/deviceName"_qs, QString()), u"test:0"_qs);
    EXPECT_EQ(Settings.GetValue(u"/scanner/deviceId"_qs, -1), 0);
}

TEST_F(ScanFlow, ClosingTheOptionsDialogEndsTheTransferAsCancelled)
{
    // With a stored name there is no device choice, so the cancel answer goes to the options
    // dialog.
    Settings.SetValue(u"/scanner/deviceName"_qs, u"test:0"_qs);
    Answer(u"cancel"_qs);
    Scan(u"{\"id\":\"x\",\"outputFormat\":\"jpg\"}"_qs, 1);
    EXPECT_EQ(Page.Console, QStringList(u"TwainTransferComplete: Index-0 Canceled"_qs));
    EXPECT_TRUE(Page.Delivered.isEmpty());
}

TEST_F(ScanFlow, ACancelledPdfScanSendsNothingAndTheNextDocumentStartsEmpty)
{
    WriteSaneConfig(SlowScanner);
    Answer(u"device=test:0;pages=all;"_qs + Feeder);
    Flow.ScanImage(u"{\"id\":\"first\"}"_qs);
    ASSERT_TRUE(WaitFor([&] { return Page.Console.contains(u"TwainAcquire"_qs); }));
    // The user presses Cancel in the progress window.
    QPushButton* Cancel = nullptr;
    // The progress window's only button is taken to be its cancel button.
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* P = qobject_cast<QProgressDialog*>(W); P && P->isVisible())
            Cancel = P->findChild<QPushButton*>();
    ASSERT_NE(Cancel, nullptr);
    Cancel->click();
    ASSERT_TRUE(WaitFor([&] { return Page.Completed(); }));
    EXPECT_EQ(Page.Console.last(), u"TwainTransferComplete: Index-0 Canceled"_qs);
    EXPECT_TRUE(Page.Calls().isEmpty());

    // The fast configuration is restored so that the second document finishes; Scan waits for 2
    // completions because the first request already logged one.
    WriteSaneConfig();
    Answer(u"device=test:0;pages=2;"_qs + Feeder);
    Scan(u"{\"id\":\"second\"}"_qs, 2);
    const auto Calls = Page.Calls();
    ASSERT_EQ(Calls.size(), 1);
    EXPECT_EQ(Calls[0].Id, u"second"_qs);
    // Two pages and not more shows that nothing collected by the cancelled request was carried
    // over.
    EXPECT_EQ(PdfInfo(Calls[0].File).Pages, 2);
}

TEST_F(ScanFlow, ASecondRequestReplacesTheFirstAndItsCollectedPages)
{
    WriteSaneConfig(SlowScanner);
    Answer(u"device=test:0;pages=all;"_qs + Feeder);
    Flow.ScanImage(u"{\"id\":\"first\",\"outputFormat\":\"pdf\"}"_qs);
    ASSERT_TRUE(WaitFor([&] { return Page.Console.contains(u"TwainAcquire"_qs); }));

    WriteSaneConfig();
    Answer(u"device=test:0;source=Flatbed"_qs);
    // Waiting for one completion works because the replaced request never logs its own.
    Scan(u"{\"id\":\"second\",\"outputFormat\":\"pdf\"}"_qs, 1);
    // Gives any late page of the first request time to arrive before the deliveries are counted.
    Spin(500);
    // Nothing of the first request arrives after it was replaced.
    const auto Calls = Page.Calls();
    ASSERT_EQ(Calls.size(), 1);
    EXPECT_EQ(Calls[0].Id, u"second"_qs);
    EXPECT_EQ(PdfInfo(Calls[0].File).Pages, 1);
    EXPECT_EQ(Page.Console.filter(QRegularExpression(u"^TwainTransferComplete: Index"_qs)).size(), 1);
}

// A device error ends a transfer the same way (its texts are the page
// reader's); the test backend can only inject one at the very start of a
// scan, where its cancel can hang, so it is not driven through here.
TEST_F(ScanFlow, APageTooLargeForAPdfIsShownAndNothingIsSent)
{
    // A strip 2 mm wide and 310 mm long at 1200 dpi: 94 x 14645 pixels.
    WriteSaneConfig({{u"geometry_max"_qs, u"320"_qs}, {u"br_x"_qs, u"2"_qs}, {u"br_y"_qs, u"310"_qs},
                     {u"resolution"_qs, u"1200"_qs}, {u"mode"_qs, u"Gray"_qs}});
    // 2 mm / 25.4 × 1200 is 94.5 and 310 mm gives 14645.7, so the page is 94 x 14645. One pixel
    // maps to one point, and 14645 is past the 14400-point limit.
    Scan(u"{\"id\":\"p\",\"outputFormat\":\"pdf\"}"_qs, 1);
    EXPECT_TRUE(Page.Delivered.isEmpty());
    EXPECT_EQ(Page.Console.last(), u"Strona 94 x 14645 pikseli nie mieści się w pliku PDF (najwyżej 14400 punktów)."_qs);
    EXPECT_TRUE(Page.Console.contains(u"TwainTransferComplete: Index-0 Canceled"_qs));
    EXPECT_EQ(Page.Informs, QStringList(u"Strona 94 x 14645 pikseli nie mieści się w pliku PDF (najwyżej 14400 punktów)."_qs));

    // The same page in JPEG mode is delivered.
    Scan(u"{\"id\":\"j\",\"outputFormat\":\"jpg\"}"_qs, 2);
    ASSERT_EQ(Page.Calls().size(), 1);
    EXPECT_EQ(QImage::fromData(Page.Calls()[0].File, "JPEG").size(), QSize(94, 14645));
}

TEST_F(ScanFlow, AScanLeavesTheProgramsStopHandlerInPlace)
{
    // The test backend's reader thread sets SIGTERM back to its default.
    struct sigaction Handler {}, Before {}, After {};
    // A captureless lambda converts to the plain function pointer that sa_handler holds.
    Handler.sa_handler = [](int) {};
    sigaction(SIGTERM, &Handler, &Before);
    Scan(u"{\"id\":\"s\",\"outputFormat\":\"jpg\"}"_qs, 1);
    // Restores the earlier handler and, through After, reads the handler that was in place after
    // the scan, which must still be the test's handler.
    sigaction(SIGTERM, &Before, &After);
    EXPECT_EQ(After.sa_handler, Handler.sa_handler);
}
