// Raw input through the real reading code of both platform layers: the
// project's keyboard simulator types on an XInput2 device of a private X
// server, or on an evdev node (a pipe with its sysfs entry) of a fake
// device tree, and the listeners hear what the shell's windows would.
#include "devices/RawInput.h"
#include "KeyboardSim.h"
#include "devices/EvdevRawKeyboard.h"
#include "devices/RawInputListner.h"
#include "devices/X11RawKeyboard.h"

#include <QFile>
#include <QTest>
#include <QThread>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <memory>
#include <stdexcept>

namespace {
// What a listener raised.
struct THeard {
    QStringList Codes;
    QList<double> CodeTimes;
    QStringList Paired;
};

class RawInputBackend : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        TestApplication();
        ASSERT_TRUE(Root.isValid());
        std::unique_ptr<TRawKeyboard> Keyboard;
        if (X11()) {
            if (!StartTestXServer())
                GTEST_SKIP() << "Xvfb cannot run here";
            Keyboard = TX11RawKeyboard::Open(Root.path());
            ASSERT_TRUE(Keyboard) << "no XInput 2.2 on the test X server";
        } else {
            Keyboard = std::make_unique<TEvdevRawKeyboard>(Root.path());
        }
        RawInput = std::make_unique<TRawInput>(std::move(Keyboard));
        // Registered once, as at the shell's start; from then on the
        // listeners switch processing on and off.
        RawInput->SetEnabled(true);
        RawInput->UpdateKeyboard();
    }

    void TearDown() override
    {
        Owner.reset();
        RawInput.reset();
    }

    bool X11() const { return std::strcmp(GetParam(), "x11") == 0; }

    // A new keyboard device. With a Port it has a USB identity (the
    // simulator's vendor and product, and Serial) plugged into that port;
    // without a serial number each device is a unit of its own. Extra
    // goes last: options and texts that the device types on its own.
    std::unique_ptr<TKeyboardSim> Plug(const QString& Port = {}, QString Serial = {}, const QStringList& Extra = {})
    {
        static int Count = 0;
        ++Count;
        if (Serial.isEmpty())
            Serial = u"SIM"_qs + QString::number(Count);
        const QString Node = u"event"_qs + QString::number(100 + Count);
        QStringList Args;
        if (X11()) {
            Args << u"x11"_qs << u"kbd"_qs + QString::number(Count);
            if (!Port.isEmpty())
                Args << u"--root"_qs << Root.path() << u"--node"_qs << u"/dev/input/"_qs + Node;
        } else {
            Args << u"evdev"_qs << Root.path() << Node;
        }
        if (!Port.isEmpty())
            Args << u"--phys"_qs << Port + u"/input0"_qs;
        Args << u"--serial"_qs << Serial;
        Args << u"--remove"_qs << Extra;
        return std::make_unique<TKeyboardSim>(Args);
    }

    TRawInputListner* NewListner(THeard& Heard)
    {
        auto* L = new TRawInputListner(Owner.get(), RawInput.get());
        L->OnCode = [&Heard](TRawInputListner*, const QString& Code, const QString&) {
            Heard.Codes << Code;
            Heard.CodeTimes << NowMs();
        };
        L->OnPaired = [&Heard](TRawInputListner*, const QString& Name) { Heard.Paired << Name; };
        return L;
    }

    TRawInputListner* Listening(THeard& Heard, const QString& Device)
    {
        TRawInputListner* L = NewListner(Heard);
        L->SetDeviceName(Device);
        L->SetActive(true);
        return L;
    }

    // Pairs a listener of its own with the device, as a window does, and
    // returns the device's name.
    QString PairWith(TKeyboardSim& Device)
    {
        THeard Heard;
        std::unique_ptr<TRawInputListner> L(NewListner(Heard));
        L->StartPairing();
        Device.Type(u"123456789"_qs);
        if (!WaitUntil([&] { return !Heard.Paired.isEmpty(); }))
            throw std::runtime_error("pairing did not finish");
        return Heard.Paired.first();
    }

    // Types Text and waits until the listener has collected it and ended
    // the code, kept or dropped. Returns the moment of the last key-up.
    double TypeAndSettle(TKeyboardSim& Device, const TRawInputListner& L, const QString& Text)
    {
        const double Released = Device.Type(Text);
        if (!WaitUntil([&] { return !L.Buffer().isEmpty(); })
            || !WaitUntil([&] { return L.Buffer().isEmpty(); }))
            throw std::runtime_error("the code was not collected: " + Text.toStdString());
        return Released;
    }

    QTemporaryDir Root;
    std::unique_ptr<TRawInput> RawInput;
    std::unique_ptr<QObject> Owner = std::make_unique<QObject>();
};

TEST_P(RawInputBackend, KeysOfThePairedDeviceBecomeCodesAfterAPause)
{
    auto Scanner = Plug();
    THeard Heard;
    const TRawInputListner* L = Listening(Heard, PairWith(*Scanner));
    const struct {
        const char* Typed;
        const char* Code; // none: dropped
    } Cases[] = {
        { "5901234123457", "5901234123457" }, // the Return after it adds nothing
        { "12345", nullptr }, // 5 characters are too few
        { "{TAB}12345{SHIFT}", nullptr }, // so are 5 between control characters
        { "abcDEf1",
            "ABCD\x10"
            "E\x10"
            "F1" }, // capitals; the Shift key-up stays inside
        { "mom12345", "O12345" }, // the M key never counts
        { "{KP1}{KP2}{KP3}{KP7}{KP8}{KP9}{KP0}", "abcghi`" }, // the keypad as 96 to 105
        { "12-34'5\\6/", "12-34'5\\6/" }, // OEM keys as their US characters
        { "{+ALT}{KP0}{KP1}{KP8}{KP5}{-ALT}123456", "123456" }, // Alt sequences are system keys
        { "{CTRL}1234{ESC}56", "123456" }, // Control and Escape reach no listener
    };
    QStringList Expected;
    double FirstReleased = 0;
    for (const auto& Case : Cases) {
        const double Released = TypeAndSettle(*Scanner, *L, QString::fromLatin1(Case.Typed));
        if (FirstReleased == 0)
            FirstReleased = Released;
        if (Case.Code)
            Expected << QString::fromLatin1(Case.Code);
    }
    EXPECT_EQ(Heard.Codes, Expected);
    // A code ends with the pause, never before 100 ms after its last key-up.
    ASSERT_FALSE(Heard.CodeTimes.isEmpty());
    EXPECT_GE(Heard.CodeTimes.first() - FirstReleased, 95.0);
}

TEST_P(RawInputBackend, PairingAdoptsTheDeviceOfTheLastKeyDownAndDeliversNoCode)
{
    // Both keyboards come after the start: each is found on its first key.
    auto First = Plug(), Second = Plug();
    const QString FirstName = PairWith(*First), SecondName = PairWith(*Second);
    const QString Label = X11() ? u"X11#kbd"_qs : u"#Kalvetor Scanner Simulator"_qs;
    EXPECT_TRUE(FirstName.contains(Label)) << FirstName.toStdString();
    EXPECT_TRUE(SecondName.contains(Label)) << SecondName.toStdString();
    ASSERT_NE(FirstName, SecondName);

    THeard Heard;
    TRawInputListner* L = NewListner(Heard);
    L->StartPairing();
    EXPECT_TRUE(RawInput->Enabled());
    First->Type(u"12"_qs);
    Second->Type(u"345678"_qs);
    ASSERT_TRUE(WaitUntil([&] { return !Heard.Paired.isEmpty(); }));
    EXPECT_EQ(Heard.Paired, QStringList { SecondName });
    EXPECT_EQ(L->DeviceName(), SecondName);
    EXPECT_FALSE(L->IsPairing());
    EXPECT_TRUE(Heard.Codes.isEmpty());
    // It hears the device once its owner names it (from the settings).
    EXPECT_FALSE(RawInput->GetListners(SecondName).Contains(L));
    EXPECT_FALSE(RawInput->Enabled());
}

TEST_P(RawInputBackend, TheSameModelOnAnotherPortKeepsItsNameAndStaysPaired)
{
    QString Name;
    {
        auto OnFirstPort = Plug(u"usb-0000:00:14.0-1"_qs, u"S123"_qs);
        Name = PairWith(*OnFirstPort);
    }
    EXPECT_TRUE(Name.contains(u"&SER_S123"_qs)) << Name.toStdString();
    THeard Heard;
    Listening(Heard, Name);
    auto OnOtherPort = Plug(u"usb-0000:00:14.0-4"_qs, u"S123"_qs);
    OnOtherPort->Type(u"5901234123457"_qs);
    ASSERT_TRUE(WaitUntil([&] { return !Heard.Codes.isEmpty(); }));
    EXPECT_EQ(Heard.Codes, QStringList { u"5901234123457"_qs });
    // Another unit of the model, with a serial number of its own, is not it.
    auto OtherUnit = Plug(u"usb-0000:00:14.0-1"_qs, u"S999"_qs);
    EXPECT_NE(PairWith(*OtherUnit), Name);
}

TEST_P(RawInputBackend, ProcessingIsOnOnlyWhileAListenerListensOrPairs)
{
    auto Scanner = Plug();
    const QString Name = PairWith(*Scanner);
    EXPECT_FALSE(RawInput->Enabled());
    THeard Heard;
    TRawInputListner* L = NewListner(Heard);
    L->SetDeviceName(Name);
    EXPECT_FALSE(RawInput->Enabled());
    Scanner->Type(u"111111"_qs); // taken by no one
    L->SetActive(true);
    EXPECT_TRUE(RawInput->Enabled());
    Scanner->Type(u"222222"_qs);
    ASSERT_TRUE(WaitUntil([&] { return !Heard.Codes.isEmpty(); }));
    EXPECT_EQ(Heard.Codes, QStringList { u"222222"_qs });
    L->SetActive(false);
    EXPECT_FALSE(RawInput->Enabled());
    L->StartPairing();
    EXPECT_TRUE(RawInput->Enabled());
    L->CancelPairing();
    EXPECT_FALSE(RawInput->Enabled());
    EXPECT_TRUE(L->DeviceName().isEmpty());
}

TEST_P(RawInputBackend, EveryListenerOfADeviceGetsEachCodeAndUnpairingReachesThemAll)
{
    auto Scanner = Plug();
    const QString Name = PairWith(*Scanner);
    THeard Main, Popup;
    TRawInputListner* MainListner = Listening(Main, Name);
    TRawInputListner* PopupListner = Listening(Popup, Name);
    const QStringList Codes { u"5901234123457"_qs, u"4006381333931"_qs };
    for (const QString& Code : Codes) {
        Scanner->Type(Code);
        const qsizetype Count = Codes.indexOf(Code) + 1;
        ASSERT_TRUE(WaitUntil([&] { return Main.Codes.size() == Count && Popup.Codes.size() == Count; }));
    }
    EXPECT_EQ(Main.Codes, Codes);
    EXPECT_EQ(Popup.Codes, Codes);

    MainListner->Unpair();
    for (const TRawInputListner* L : { MainListner, PopupListner }) {
        EXPECT_FALSE(L->IsPaired());
        EXPECT_FALSE(L->Active());
    }
    EXPECT_TRUE(RawInput->GetListners(Name).IsEmpty());
    EXPECT_FALSE(RawInput->Enabled());
}

TEST_P(RawInputBackend, ADestroyedListenerLeavesEveryList)
{
    auto Scanner = Plug();
    const QString Name = PairWith(*Scanner);
    THeard Gone, Stays;
    TRawInputListner* Destroyed = Listening(Gone, Name);
    TRawInputListner* Pairing = NewListner(Gone);
    Pairing->StartPairing();
    Scanner->Type(u"4006381"_qs);
    ASSERT_TRUE(WaitUntil([&] { return !Destroyed->Buffer().isEmpty(); }));
    // Destroyed in the middle of a code, with its timer running.
    delete Destroyed;
    delete Pairing;
    EXPECT_TRUE(RawInput->GetListners(Name).IsEmpty());
    EXPECT_TRUE(RawInput->GetListners(TRawInput::PairingList).IsEmpty());
    EXPECT_FALSE(RawInput->Enabled());
    // Keys walk the lists again; a dangling entry would be used here.
    Listening(Stays, Name);
    Scanner->Type(u"5901234123457"_qs);
    ASSERT_TRUE(WaitUntil([&] { return !Stays.Codes.isEmpty(); }));
    EXPECT_EQ(Stays.Codes, QStringList { u"5901234123457"_qs });
    EXPECT_TRUE(Gone.Codes.isEmpty());
}

TEST_P(RawInputBackend, AnErrorWhileAKeyIsOfferedEmptiesThatListOnly)
{
    auto Scanner = Plug();
    const QString Name = PairWith(*Scanner);
    THeard Heard, Failed;
    TRawInputListner* L = Listening(Heard, Name);
    TRawInputListner* Failing = NewListner(Failed);
    Failing->OnActivity = [] { throw std::runtime_error("the page is gone"); };
    Failing->StartPairing();
    // The pairing list is walked first; its error stops it, not the device's.
    Scanner->Type(u"5901234123457"_qs);
    ASSERT_TRUE(WaitUntil([&] { return !Heard.Codes.isEmpty(); }));
    EXPECT_EQ(Heard.Codes, QStringList { u"5901234123457"_qs });
    EXPECT_FALSE(Failing->IsPairing());
    EXPECT_TRUE(Failed.Paired.isEmpty());

    // An error while a finished code is handed over empties the device's
    // list: its listeners hear nothing until they are named again.
    L->OnCode
        = [](TRawInputListner*, const QString&, const QString&) { throw std::runtime_error("no page"); };
    Scanner->Type(u"4006381333931"_qs);
    ASSERT_TRUE(WaitUntil([&] { return RawInput->GetListners(Name).IsEmpty(); }));
    EXPECT_FALSE(RawInput->Enabled());
}

TEST_P(RawInputBackend, CodesStayWholeAndSeparateWhileTheWindowThreadIsHeld)
{
    // The device types on its own clock: a pairing code, then codes 180 ms
    // apart, while this thread is busy for 150 ms at a time and reads the
    // keys in bursts, long after the 100 ms pause has passed.
    const QStringList Codes{u"5901234123457"_qs, u"4006381333931"_qs, u"0176716049600"_qs, u"0177481481700"_qs,
                            u"9788301000000"_qs, u"5000112637922"_qs, u"20210517"_qs,      u"123456789012"_qs};
    THeard Heard;
    TRawInputListner* L = NewListner(Heard);
    // As the window does from the stored pairing, at once.
    L->OnPaired = [&Heard, L](TRawInputListner*, const QString& Name) {
        Heard.Paired << Name;
        L->SetDeviceName(Name);
        L->SetActive(true);
    };
    L->StartPairing();
    auto Scanner = Plug({}, {}, QStringList{u"--pause-ms"_qs, u"180"_qs, u"987654321"_qs} + Codes);
    for (int Held = 0; Held < 60 && Heard.Codes.size() < Codes.size(); ++Held) {
        QThread::msleep(150);
        QTest::qWait(5);
    }
    WaitUntil([&] { return Heard.Codes.size() >= Codes.size(); }, 2000);
    EXPECT_EQ(Heard.Paired.size(), 1);
    EXPECT_EQ(Heard.Codes, Codes);
}

// A stream of input_event records as read from a real event node (key
// repeats, scan codes, report ends and a dropped-events marker included),
// replayed into a simulated node.
using EvdevRecording = RawInputBackend;

TEST_P(EvdevRecording, ARecordedStreamIsReadAsTheKernelWroteIt)
{
    QFile Recording(Root.filePath(u"scan.bin"_qs));
    ASSERT_TRUE(Recording.open(QIODevice::WriteOnly));
    long Usec = 0;
    auto Write = [&](int Type, int Code, int Value) {
        input_event E {};
        E.input_event_sec = 1700000000;
        E.input_event_usec = (Usec += 500);
        E.type = Type;
        E.code = Code;
        E.value = Value;
        Recording.write(reinterpret_cast<const char*>(&E), sizeof E);
    };
    const int Keys[] = { KEY_4, KEY_0, KEY_0, KEY_6, KEY_3, KEY_8, KEY_1, KEY_3, KEY_3, KEY_3, KEY_9, KEY_3,
        KEY_1, KEY_ENTER };
    for (int Key : Keys) {
        Write(EV_MSC, MSC_SCAN, 0x70000);
        Write(EV_KEY, Key, 1);
        Write(EV_SYN, SYN_REPORT, 0);
        if (Key == KEY_6)
            Write(EV_KEY, Key, 2); // held long enough to repeat
        Write(EV_KEY, Key, 0);
        Write(EV_SYN, SYN_REPORT, 0);
    }
    Write(EV_SYN, SYN_DROPPED, 0);
    Recording.close();
    const QStringList Replay { u"evdev"_qs, Root.path(), u"event99"_qs, u"--replay"_qs,
        Recording.fileName() };

    // Once to pair, once more (the node's writer comes again) to scan.
    THeard Heard;
    TRawInputListner* L = NewListner(Heard);
    L->StartPairing();
    TKeyboardSim { Replay };
    ASSERT_TRUE(WaitUntil([&] { return !Heard.Paired.isEmpty(); }));
    L->SetDeviceName(Heard.Paired.first());
    L->SetActive(true);
    TKeyboardSim { Replay };
    ASSERT_TRUE(WaitUntil([&] { return !Heard.Codes.isEmpty(); }));
    EXPECT_EQ(Heard.Codes, QStringList { u"4006381333931"_qs });
}

INSTANTIATE_TEST_SUITE_P(Evdev, EvdevRecording, ::testing::Values("evdev"),
    [](const ::testing::TestParamInfo<const char*>& Info) { return std::string(Info.param); });

INSTANTIATE_TEST_SUITE_P(Backends, RawInputBackend, ::testing::Values("evdev", "x11"),
    [](const ::testing::TestParamInfo<const char*>& Info) { return std::string(Info.param); });
}
