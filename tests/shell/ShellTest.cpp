#include "settings/AppVersionInfo.h"
#include "shell/FormBase.h"
#include "shell/MainForm.h"
#include "shell/SpeedButtonRotated.h"

#include <QApplication>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
// Widgets need an application object; one for the whole test binary.
QApplication& App()
{
    static int Argc = 1;
    static char Name[] = "test_shell";
    static char* Argv[] = {Name, nullptr};
    static QApplication Instance(Argc, Argv);
    return Instance;
}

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
    App();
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
