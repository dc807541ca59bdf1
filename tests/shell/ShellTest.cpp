#include "settings/AppVersionInfo.h"
#include "settings/UISettings.h"
#include "shell/window/FormBase.h"
#include "shell/window/MainForm.h"
#include "shell/window/MessageBoxes.h"
#include "shell/window/SpeedButtonRotated.h"
#include "shell/window/WindowBounds.h"
#include "support/TestApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
QIcon Arrow()
{
    QPixmap P(24, 24);
    P.fill(Qt::transparent);
    QPainter Painter(&P);
    Painter.fillRect(10, 0, 4, 12, Qt::black);   // a bar in the upper half only
    return QIcon(P);
}
}

TEST(FitToDesktop, PullsBackOnlyWindowsThatStickOutMoreThanTenPixels)
{
    const QRect Desktop(0, 0, 1920, 1080);
    const struct {
        QRect In;
        QRect Out;
    } Cases[] = {
        {{-5, 10, 800, 600}, {-5, 10, 800, 600}},         // 5 px off the left edge stays
        {{-11, 10, 800, 600}, {0, 10, 800, 600}},
        {{2500, 1300, 800, 600}, {1120, 480, 800, 600}},   // on a monitor that is gone
        {{1130, 0, 800, 600}, {1130, 0, 800, 600}},        // 10 px past the right edge stays
        {{100, -50, 3000, 2000}, {0, 0, 1920, 1080}},      // larger than the desktop
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(TFormBase::FitToDesktop(Case.In, Desktop), Case.Out);
    EXPECT_EQ(TFormBase::FitToDesktop({-3000, 0, 800, 600}, QRect(-1920, 0, 3840, 1080)), QRect(-1920, 0, 800, 600));
}

TEST(WindowBounds, SavedStateAndRectangleComeBackOnTheDesktop)
{
    const QRect Desktop(0, 0, 1920, 1080);
    const QRect Current(258, 86, 814, 641);
    const struct {
        const char* Json;
        QRect Rect;
        bool Maximised;
    } Cases[] = {
        {"{}", Current, false},
        // Minimised and fullscreen start as a normal window with the saved rectangle.
        {R"({"form": {"windowState": 1, "left": 100, "top": 50, "width": 900, "height": 700}})", {100, 50, 900, 700}, false},
        {R"({"form": {"windowState": 3, "left": -5, "top": 0, "width": 1920, "height": 1080}})", {-5, 0, 1920, 1080}, false},
        // Maximised: the rectangle it returns to, not the maximised one.
        {R"({"form": {"windowState": 2, "left": 0, "top": 0, "width": 1920, "height": 1080,
             "restored_left": 300, "restored_top": 200, "restored_width": 1000, "restored_height": 600}})",
         {300, 200, 1000, 600}, true},
        // Saved on a monitor that is gone.
        {R"({"form": {"windowState": 0, "left": 2500, "top": 100, "width": 800, "height": 600}})", {1120, 100, 800, 600}, false},
    };
    for (const auto& Case : Cases) {
        TUISettings Settings;
        Settings.LoadFromJSON(QString::fromUtf8(Case.Json));
        const TWindowBounds B = SavedWindowBounds(Settings, Current, Desktop);
        EXPECT_EQ(B.Rect, Case.Rect) << Case.Json;
        EXPECT_EQ(B.Maximised, Case.Maximised) << Case.Json;
    }

    // What is written is read back the same way at the next start.
    TUISettings Settings;
    WriteWindowBounds(Settings, {0, 0, 1920, 1080}, {300, 200, 1000, 600}, 2);
    EXPECT_EQ(Settings.GetValue(u"/form/width"_qs, 0), 1920);
    const TWindowBounds B = SavedWindowBounds(Settings, Current, Desktop);
    EXPECT_EQ(B.Rect, QRect(300, 200, 1000, 600));
    EXPECT_TRUE(B.Maximised);
}

TEST(MainStartPage, OnlyAnAddressOfTheServiceIsOpenedAgain)
{
    const QString Login = u"https://api.kalvetor.pl/login"_qs;
    const struct {
        const char* Saved;
        bool Kept;
    } Cases[] = {
        {"https://app.kalvetor.pl/sprzedaz", true},
        {"https://APP.Kalvetor.pl/x", true},
        {"", false},
        {"https://example.com/", false},
        {"https://example.com/kalvetor./", false},
        {"https://kalvetor.pl.example.com@evil.pl/", false},
        {"not an address", false},
    };
    for (const auto& Case : Cases) {
        const QString Saved = QString::fromUtf8(Case.Saved);
        EXPECT_EQ(TMainForm::NormalizeLocation(Saved, u"kalvetor."_qs, Login), Case.Kept ? Saved : Login) << Case.Saved;
    }
    // Each of several domains counts.
    EXPECT_EQ(TMainForm::NormalizeLocation(u"https://pomoc.example.com/x"_qs, u"kalvetor.;example.com"_qs, Login),
              u"https://pomoc.example.com/x"_qs);
    EXPECT_EQ(TMainForm::NormalizeLocation(u"https://example.org/"_qs, u"kalvetor.;example.com"_qs, Login), Login);
}

TEST(MessageBoxes, QuestionsAreTitledPytanieWithPolishButtons)
{
    TestApplication();
    const auto Ask = TMessageBoxes::MakeAskBox(nullptr, u"Czy chcesz się wylogować?"_qs);
    EXPECT_EQ(Ask->windowTitle(), u"Pytanie"_qs);
    EXPECT_EQ(Ask->text(), u"Czy chcesz się wylogować?"_qs);
    EXPECT_EQ(Ask->icon(), QMessageBox::Question);
    ASSERT_EQ(Ask->buttons().size(), 2);
    EXPECT_EQ(Ask->button(QMessageBox::Yes)->text(), u"Tak"_qs);
    EXPECT_EQ(Ask->button(QMessageBox::No)->text(), u"Nie"_qs);

    const auto Inform = TMessageBoxes::MakeInformBox(nullptr, QString(), u"Nie można uruchomić pomocy technicznej"_qs);
    EXPECT_EQ(Inform->windowTitle(), QString());
    EXPECT_EQ(Inform->icon(), QMessageBox::Information);
    EXPECT_EQ(Inform->standardButtons(), QMessageBox::Ok);
}

TEST(MainCaption, ShowsThePartAfterTheFirstDash)
{
    const TAppVersionInfo V;
    const QString Prefix = QStringLiteral("Kalvetor UI V%1.%2: ").arg(V.Minor()).arg(V.Build());
    EXPECT_EQ(TMainForm::CaptionFor(u"Kalvetor - Sprzedaż - dzień"_qs), Prefix + u"Sprzedaż - dzień"_qs);
    EXPECT_EQ(TMainForm::CaptionFor(u"Sprzedaż"_qs), Prefix + u"Sprzedaż"_qs);
    EXPECT_EQ(TMainForm::CaptionFor(u"A-"_qs), Prefix);
}

TEST(SpeedButtonRotated, SpinsByItsAngleAndStopsUpright)
{
    TestApplication();
    TSpeedButtonRotated Button;
    Button.setIconSize(QSize(24, 24));
    Button.setIcon(Arrow());
    Button.SetAnimate(true);
    Button.SetAnimate(true);
    EXPECT_TRUE(Button.Animate());
    const QImage Upright = Button.icon().pixmap(24, 24).toImage();

    for (int i = 0; i < 18; ++i)
        Button.Step();
    EXPECT_FLOAT_EQ(Button.Angle(), 180);
    // Turned upside down: the bar is now in the lower half.
    EXPECT_GT(qAlpha(Button.Frame().pixel(12, 20)), 128);
    EXPECT_LT(qAlpha(Button.Frame().pixel(12, 3)), 128);

    Button.SetRotationAngle(30);
    Button.Step();
    EXPECT_FLOAT_EQ(Button.Angle(), 210);
    for (int i = 0; i < 5; ++i)
        Button.Step();
    EXPECT_FLOAT_EQ(Button.Angle(), 360);
    Button.Step();
    EXPECT_FLOAT_EQ(Button.Angle(), 0);
    Button.Step();
    ASSERT_NE(Button.Frame().convertToFormat(QImage::Format_ARGB32), Upright.convertToFormat(QImage::Format_ARGB32));

    Button.SetAnimate(false);
    EXPECT_FALSE(Button.Animate());
    EXPECT_EQ(Button.Frame().convertToFormat(QImage::Format_ARGB32), Upright.convertToFormat(QImage::Format_ARGB32));
}

TEST(SpeedButtonRotated, FramesFollowTheClockAtTheScreensPaceAndStopWhileNotShown)
{
    TestApplication();
    QWidget Window;
    Window.resize(200, 60);
    auto* Button = new TSpeedButtonRotated(&Window);
    Button->setIconSize(QSize(24, 24));
    Button->setIcon(Arrow());
    Window.show();
    const auto Serve = [](const std::function<bool()>& Done) {
        QElapsedTimer Limit;
        Limit.start();
        while (!Done() && Limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return Done();
    };
    ASSERT_TRUE(Serve([&] { return Window.windowHandle() && Window.windowHandle()->isExposed(); }));

    // Repaints of the window itself while the button spins.
    struct TCounter : QObject {
        int Updates = 0;
        bool eventFilter(QObject*, QEvent* Event) override
        {
            Updates += Event->type() == QEvent::UpdateRequest;
            return false;
        }
    } Counter;
    QCoreApplication::processEvents();
    Window.installEventFilter(&Counter);

    QElapsedTimer Clock;
    QList<std::pair<double, float>> Frames;
    QObject::connect(Button, &TSpeedButtonRotated::FrameShown, Button,
                     [&] { Frames.append({Clock.nsecsElapsed() / 1e6, Button->Angle()}); });
    Clock.start();
    Button->SetAnimate(true);
    ASSERT_TRUE(Serve([&] { return Frames.size() >= 12; }));

    // Never more frames than the screen shows, whatever the step.
    const int ScreenFrame = int(std::ceil(1000 / Window.screen()->refreshRate()));
    EXPECT_EQ(Button->FrameInterval(), std::max(10, ScreenFrame));
    // Each frame shows every step due by its time: 10 degrees per 10 ms, as
    // before pacing (one step a frame would fall behind by 7 degrees a
    // frame). Measured from the first frame until the angle wraps; the
    // times are the test's, taken as each frame reached it, so on a busy
    // machine they are read with room to spare.
    int Checked = 0;
    for (qsizetype I = 1; I < Frames.size() && Frames[I].second > Frames[I - 1].second; ++I, ++Checked) {
        const double Turned = Frames[I].second - Frames[0].second;
        const double Passed = Frames[I].first - Frames[0].first;
        EXPECT_NEAR(Turned, Passed, 40) << I;
    }
    EXPECT_GE(Checked, 5);
    EXPECT_EQ(Counter.Updates, 0) << "each frame repainted the whole window";
    // A longer step sets the pace from the next frame on.
    Button->SetRotationAngle(30);
    const qsizetype Seen = Frames.size();
    ASSERT_TRUE(Serve([&] { return Frames.size() > Seen; }));
    EXPECT_EQ(Button->FrameInterval(), std::max(30, ScreenFrame));

    // Minimised or hidden: no frames; shown again: they go on.
    const std::pair<const char*, std::function<void(bool)>> Hiding[] = {
        {"minimised", [&](bool Hide) { Hide ? Window.showMinimized() : Window.showNormal(); }},
        {"window hidden", [&](bool Hide) { Window.setVisible(!Hide); }},
        {"button hidden", [&](bool Hide) { Button->setVisible(!Hide); }},
    };
    for (const auto& [Name, Hide] : Hiding) {
        Hide(true);
        EXPECT_TRUE(Serve([&] { return !Button->Running(); })) << Name;
        Hide(false);
        EXPECT_TRUE(Serve([&] { return Button->Running(); })) << Name;
    }
    Button->SetAnimate(false);
    EXPECT_FALSE(Button->Running());
}
