// The listener's own rules, called as the manager calls them, and the
// naming of devices.
#include "KeyboardSim.h"
#include "core/Exception.h"
#include "devices/EvdevRawKeyboard.h"
#include "devices/RawInput.h"
#include "devices/RawInputListner.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// A manager over a device tree without devices.
struct TIdleManager {
    TIdleManager() { TestApplication(); }
    QTemporaryDir Root;
    TRawInput RawInput { std::make_unique<TEvdevRawKeyboard>(Root.path()) };
};

QString ErrorOf(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const Exception& E) {
        return E.Message();
    }
    return QString();
}
}

TEST(RawInputListner, UnpairedNamesAndAMissingManagerAreRefused)
{
    TIdleManager M;
    for (const QString& Name : { QString(), u"NULL"_qs, u"null"_qs }) {
        TRawInputListner L(nullptr, &M.RawInput);
        L.SetDeviceName(Name);
        EXPECT_FALSE(L.IsPaired()) << Name.toStdString();
        EXPECT_EQ(ErrorOf([&] { L.SetActive(true); }), u"Device not paired"_qs);
        EXPECT_FALSE(L.IsListening());
    }
    TRawInputListner Orphan(nullptr, nullptr);
    EXPECT_EQ(ErrorOf([&] { Orphan.SetDeviceName(u"X11#scanner"_qs); }), u"RawInput is null"_qs);
}

TEST(RawInputListner, ControlEndsACodeAtOnceAndEscapeCancelsPairing)
{
    TIdleManager M;
    TRawInputListner L(nullptr, &M.RawInput);
    const QString Device = u"X11#scanner XTEST keyboard"_qs;
    L.SetDeviceName(Device);
    L.SetActive(true);
    QStringList Codes;
    L.OnCode = [&](TRawInputListner*, const QString& Code, const QString&) { Codes << Code; };
    for (int Key : { '1', '2', '3', '4', '5', '6' }) {
        L.KeyDown(Key, Device, 0);
        L.KeyUp(Key, Device, 0);
    }
    L.KeyUp(17, Device, 0); // no pause needed
    EXPECT_EQ(Codes, QStringList { u"123456"_qs });

    int Cancelled = 0;
    L.OnPairCancel = [&](TRawInputListner*, const QString& Name) {
        ++Cancelled;
        EXPECT_TRUE(Name.isEmpty());
    };
    L.StartPairing();
    L.KeyDown('1', u"X11#keyboard"_qs, 0);
    L.KeyDown(27, u"X11#keyboard"_qs, 0);
    EXPECT_EQ(Cancelled, 1);
    EXPECT_FALSE(L.IsPairing());
    EXPECT_TRUE(L.DeviceName().isEmpty());
}

TEST(RawInputListner, TheKeysOwnTimesDecideWhereACodeEndsHoweverLateTheyAreRead)
{
    // Keys handed over in one burst, as after a busy spell of the window's
    // thread; no timer gets a chance in between.
    TIdleManager M;
    TRawInputListner L(nullptr, &M.RawInput);
    const QString Device = u"X11#scanner XTEST keyboard"_qs;
    L.SetDeviceName(Device);
    L.SetActive(true);
    QStringList Codes;
    L.OnCode = [&](TRawInputListner*, const QString& Code, const QString&) { Codes << Code; };
    const struct {
        const char* Keys;
        qint64 Gap; // ms from the last key-up to this text's first key-down (its key-up 1 ms later)
    } Typed[] = {
        {"1111111", 0},
        {"2222222", 180}, // after a pause: a code of its own
        {"333", 98},      // key-ups 99 ms apart: the same code goes on
        {"4444444", 100}, // the pause has passed by this key-down: the code ended
    };
    qint64 Time = 1000;
    for (const auto& T : Typed) {
        Time += T.Gap;
        for (const char* K = T.Keys; *K; ++K) {
            if (K != T.Keys)
                Time += 2;
            L.KeyDown(*K, Device, Time);
            L.KeyUp(*K, Device, Time + 1);
        }
        ++Time;
    }
    EXPECT_EQ(Codes, (QStringList{u"1111111"_qs, u"2222222333"_qs}));
    EXPECT_EQ(L.Buffer(), u"4444444"_qs) << "the last code waits for its pause";
}

TEST(NormalizeDevicePath, DropsThePortOfAFourPartPathOnly)
{
    const struct {
        const char* Path;
        const char* Name;
    } Cases[] = {
        { "INPUT#VID_05E0&PID_1200&MI_00#usb-0000:00:14.0-2#Symbol Scanner",
            "INPUT#VID_05E0&PID_1200&MI_00#Symbol Scanner" },
        { "\\\\?\\HID#VID_0C2E&PID_0B61#7&2a3b4c5d&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91e6bf6}",
            "\\\\?\\HID#VID_0C2E&PID_0B61#{884b96c3-56ef-11d1-bc8c-00a0c91e6bf6}" },
        { "X11#scanner XTEST keyboard", "X11#scanner XTEST keyboard" },
        { "A#B#C#D#E", "A#B#C#D#E" },
        { "", "" },
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(NormalizeDevicePath(QString::fromLatin1(Case.Path)), QString::fromLatin1(Case.Name));
}
