// A window's device side: pairing commands, the stored pairing, and what
// its page hears, with the codes typed on a simulated evdev scanner.
#include "shell/devicepages/FormDevices.h"
#include "KeyboardSim.h"
#include "core/Exception.h"
#include "core/JsString.h"
#include "devices/EvdevRawKeyboard.h"
#include "devices/RawInput.h"
#include "devices/RawInputListner.h"
#include "settings/UISettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
// What one window's page was given.
struct TPageLog {
    // Every script the window ran on its page, in order.
    QStringList Scripts;
    QStringList Console;
    // Answer of the page's support check; when it is false the window sends that page no scripts
    // and no console lines.
    bool Supported = true;

    // The callbacks capture this, so the log must outlive its window; the fixture declares the
    // logs before the windows and resets the windows in TearDown.
    TDevicePage Page()
    {
        return { [this](const QString& Code) { Scripts << Code; },
            [this](const QString& Text) { Console << Text; }, [this] { return Supported; } };
    }
    // Matches by prefix, so a test can wait for a call whatever its arguments.
    qsizetype Count(const QString& Start) const
    {
        return std::count_if(
            Scripts.begin(), Scripts.end(), [&](const QString& S) { return S.startsWith(Start); });
    }
};

TAsyncMessageData Command(int Index, const QVariantList& Args = {})
{
    return { Index, Args };
}

class FormDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApplication();
        // Settings and the evdev device tree live in a fresh temporary directory for each test, so
        // stored pairings do not carry over between tests.
        Settings = std::make_unique<TUISettings>(Dir.filePath(u"settings.json"_qs));
        RawInput
            = std::make_unique<TRawInput>(std::make_unique<TEvdevRawKeyboard>(Dir.filePath(u"input"_qs)));
        RawInput->SetEnabled(true);
        // Both windows share one raw-input manager and one settings store; that is how a pairing
        // made through Main reaches Popup.
        Main
            = std::make_unique<TFormDevices>(MainPage.Page(), RawInput.get(), *Settings, Dir.path(), nullptr);
        Popup = std::make_unique<TFormDevices>(
            PopupPage.Page(), RawInput.get(), *Settings, Dir.path(), nullptr);
        // The simulated device event1 with serial S1 appears in the input directory the manager
        // reads.
        Scanner = std::make_unique<TKeyboardSim>(
            QStringList { u"evdev"_qs, Dir.filePath(u"input"_qs), u"event1"_qs, u"--serial"_qs, u"S1"_qs });
    }

    void TearDown() override
    {
        // The windows are destroyed before the simulator and its device go away.
        Main.reset();
        Popup.reset();
        Scanner.reset();
    }

    // Pairs the kind through Window as the page does: the page stores the
    // name it is told and closes the dialog.
    void Pair(TFormDevices& Window, TPageLog& Log, const QString& Kind)
    {
        Window.HandleCommand(Command(cmdPairDevice, { Kind }));
        // The window answers the code typed while pairing with the device name in base64 as its
        // second string argument.
        Scanner->Type(u"123456789"_qs);
        ASSERT_TRUE(WaitUntil([&] { return Log.Count(u"uiOnDevicePaired("_qs) > 0; }));
        const QString Call = Log.Scripts.last();
        // Splitting at double quotes, section 3 is the text between the third and fourth quote:
        // the base64 name after the quoted kind, provided the kind has no quote of its own.
        const QString Base64 = Call.section(u'"', 3, 3);
        EXPECT_EQ(Call, u"uiOnDevicePaired("_qs + JsStringLiteral(Kind) + u", \""_qs + Base64 + u"\");"_qs);
        // The key is /device/ followed by the kind, the same key the unpairing test later finds
        // emptied in the file.
        Settings->SetValue(u"/device/"_qs + Kind, Base64);
        Window.HandleCommand(Command(cmdCloseDevicePairForm));
    }

    QJsonObject File() const
    {
        QFile F(Settings->Filename());
        // The file is read from disk, so writes must already be saved; an absent or unreadable
        // file gives an empty object.
        return F.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(F.readAll()).object() : QJsonObject();
    }

    QTemporaryDir Dir;
    std::unique_ptr<TUISettings> Settings;
    std::unique_ptr<TRawInput> RawInput;
    TPageLog MainPage, PopupPage;
    std::unique_ptr<TFormDevices> Main, Popup;
    std::unique_ptr<TKeyboardSim> Scanner;
};

TEST_F(FormDevices, APairedScannerTypesIntoEveryShownWindowOfTheService)
{
    Pair(*Main, MainPage, u"BarcodeScanner"_qs);
    // Closing the pairing dialog shows as printMakeClose(2) on the page.
    EXPECT_TRUE(MainPage.Scripts.contains(u"printMakeClose(2);"_qs));
    EXPECT_TRUE(Main->BarcodeListner()->IsListening());
    EXPECT_FALSE(Main->RFIDListner()->IsPaired());
    // Popup never paired a device itself; it listens with the device stored through Main.
    Popup->FormShow();

    // Quotes and backslashes reach the page as typed.
    const QString Code = u"12-34'5\\6/"_qs;
    // The quote and backslash must arrive escaped exactly as JsStringLiteral escapes them.
    const QString Call = u"onBarcode('reader',"_qs + JsStringLiteral(Code) + u");"_qs;
    Scanner->Type(Code);
    ASSERT_TRUE(
        WaitUntil([&] { return MainPage.Scripts.contains(Call) && PopupPage.Scripts.contains(Call); }));
    EXPECT_TRUE(MainPage.Console.contains(u"onBarcode: "_qs + Code));

    // Hidden: nothing; shown again: the stored device once more.
    Popup->FormHide();
    Scanner->Type(u"5901234123457"_qs);
    // A count of exactly 1 also shows that each code is delivered once per window.
    ASSERT_TRUE(WaitUntil([&] { return MainPage.Count(u"onBarcode('reader',\"5901234123457\")"_qs) == 1; }));
    Popup->FormShow();
    Scanner->Type(u"4006381333931"_qs);
    ASSERT_TRUE(WaitUntil([&] { return PopupPage.Count(u"onBarcode('reader',\"4006381333931\")"_qs) == 1; }));
    // A code typed while the window was hidden is not delivered once it is shown again.
    EXPECT_EQ(PopupPage.Count(u"onBarcode('reader',\"5901234123457\")"_qs), 0);

    // A page of another site in a window hears nothing, not even in its console.
    PopupPage.Supported = false;
    const qsizetype Scripts = PopupPage.Scripts.size(), Console = PopupPage.Console.size();
    Scanner->Type(u"9788301000000"_qs);
    // Waiting on Main shows the code has been handled before Popup's counts are compared.
    ASSERT_TRUE(WaitUntil([&] { return MainPage.Count(u"onBarcode('reader',\"9788301000000\")"_qs) == 1; }));
    EXPECT_EQ(PopupPage.Scripts.size(), Scripts);
    EXPECT_EQ(PopupPage.Console.size(), Console);
}

TEST_F(FormDevices, UnpairingEmptiesTheStoredDeviceAtOnceAndStopsEveryWindow)
{
    Pair(*Main, MainPage, u"BarcodeScanner"_qs);
    Popup->FormShow();
    ASSERT_TRUE(Popup->BarcodeListner()->IsListening());
    // The second argument 1 turns the pairing command into unpairing.
    Main->HandleCommand(Command(cmdPairDevice, { u"BarcodeScanner"_qs, 1 }));
    EXPECT_EQ(MainPage.Scripts.last(), u"uiOnDeviceUnpaired(\"BarcodeScanner\");"_qs);
    // The "missing" default tells an absent key from an empty stored value; the file on disk
    // already holds the empty value.
    EXPECT_EQ(File()[u"device"_qs].toObject()[u"BarcodeScanner"_qs].toString(u"missing"_qs), QString());
    EXPECT_FALSE(Popup->BarcodeListner()->IsPaired());
    // Also after the dialog closes and the windows are shown again.
    Main->HandleCommand(Command(cmdCloseDevicePairForm));
    Popup->FormShow();
    EXPECT_FALSE(Main->BarcodeListner()->IsListening());
    // With no paired listener left, the manager switches raw input off.
    EXPECT_FALSE(RawInput->Enabled());
}

TEST_F(FormDevices, AKindWithRfidInItSelectsTheRfidReader)
{
    const struct {
        const char* Kind;
        bool Rfid;
    } Cases[]
        = { { "RFIDScanner", true }, { "rfid-2", true }, { "BarcodeScanner", false }, { "Skaner", false } };
    for (const auto& Case : Cases) {
        const QString Kind = QString::fromLatin1(Case.Kind);
        Main->HandleCommand(Command(cmdPairDevice, { Kind }));
        EXPECT_EQ(Main->RFIDListner()->IsPairing(), Case.Rfid) << Case.Kind;
        EXPECT_EQ(Main->BarcodeListner()->IsPairing(), !Case.Rfid) << Case.Kind;
        Main->HandleCommand(Command(cmdPairDeviceCancel, { Kind }));
        EXPECT_FALSE(Main->RFIDListner()->IsPairing() || Main->BarcodeListner()->IsPairing()) << Case.Kind;
        // PairingKind is static, so it is shared by all windows, and a cancel still records its
        // kind.
        EXPECT_EQ(TFormDevices::PairingKind(), Kind);
    }
}

TEST_F(FormDevices, ThePairingReportNamesTheKindOfTheLatestCommandOfAnyWindow)
{
    Popup->HandleCommand(Command(cmdPairDevice, { u"RFIDScanner"_qs }));
    // Main's cancel makes BarcodeScanner the latest kind without ending Popup's RFID pairing;
    // Popup gets the report, but it names BarcodeScanner.
    Main->HandleCommand(Command(cmdPairDeviceCancel, { u"BarcodeScanner"_qs }));
    Scanner->Type(u"123456789"_qs);
    ASSERT_TRUE(WaitUntil([&] { return PopupPage.Count(u"uiOnDevicePaired("_qs) == 1; }));
    EXPECT_TRUE(PopupPage.Scripts.last().startsWith(u"uiOnDevicePaired(\"BarcodeScanner\", "_qs));
    EXPECT_EQ(MainPage.Count(u"uiOnDevicePaired("_qs), 0);
}

TEST_F(FormDevices, StoredNamesThatNameNoDeviceLeaveTheListenersUnpaired)
{
    // None of these stored values names a device, so LoadDevices leaves the RFID listener unpaired
    // and inactive and raw input stays off.
    for (const char* Stored : { "", "TlVMTA==" /* NULL */, "not base64!" }) {
        Settings->SetValue(u"/device/RFIDScanner"_qs, QString::fromLatin1(Stored));
        Main->LoadDevices();
        EXPECT_FALSE(Main->RFIDListner()->IsPaired()) << Stored;
        EXPECT_FALSE(Main->RFIDListner()->Active()) << Stored;
    }
    EXPECT_FALSE(RawInput->Enabled());
}

TEST_F(FormDevices, ThePairingDialogComesFromItsFileWithoutLineBreaks)
{
    QFile Html(Dir.filePath(u"device_pair.html"_qs));
    ASSERT_TRUE(Html.open(QIODevice::WriteOnly));
    // The file has a leading tab and both CR LF and LF breaks; the expected data has none of them,
    // while its quotes are kept and escaped.
    Html.write("\t<p>Zeskanuj 'kod'</p>\r\n<p>\"teraz\"</p>\n\n");
    Html.close();
    const QString Title = u"Parowanie 'czytnika'"_qs;
    Main->HandleCommand(Command(cmdShowDevicePairForm, { Title }));
    const QString T = JsStringLiteral(Title);
    // One script calls resetPrintMake twice: first with the title alone, then with 'cancel' and
    // the HTML as data.
    EXPECT_EQ(MainPage.Scripts.value(0),
        u"resetPrintMake("_qs + T + u", 2); var data = "_qs
            + JsStringLiteral(u"<p>Zeskanuj 'kod'</p><p>\"teraz\"</p>"_qs) + u"; resetPrintMake("_qs + T
            + u", 2, 'cancel', data, '', -1, '16px'); "_qs);

    Html.remove();
    // Without the file the command throws and runs no second script.
    EXPECT_THROW(Main->HandleCommand(Command(cmdShowDevicePairForm, { Title })), Exception);
    EXPECT_EQ(MainPage.Scripts.size(), 1);
}

TEST_F(FormDevices, CommandsWithoutTheirArgumentDoNothing)
{
    // Each command is sent without arguments; none may throw, run a script, start pairing or write
    // settings.
    for (int Index : { int(cmdPairDevice), int(cmdPairDeviceCancel), int(cmdShowDevicePairForm) })
        Main->HandleCommand(Command(Index));
    // Unpairing an empty kind is ignored as well, so the settings file stays empty.
    Main->HandleCommand(Command(cmdPairDevice, { QString(), 1 }));
    EXPECT_TRUE(MainPage.Scripts.isEmpty());
    EXPECT_FALSE(Main->BarcodeListner()->IsPairing());
    EXPECT_TRUE(File().isEmpty());
}
}
