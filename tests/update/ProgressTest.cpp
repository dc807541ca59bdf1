/*
 * Tests the progress window that TProgress::ShowProgress opens: its width, its centring over the
 * owner, its title, its 0 to 100 range and its percentage text. It also checks that the cancel
 * cross records the cancellation and calls the handler without hiding the window.
 */
#include "shell/window/Progress.h"
#include "support/TestApplication.h"

#include <QApplication>
#include <QProgressBar>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(Progress, ShowsTitleAndPositionAboveItsOwner)
{
    TestApplication();
    QWidget Owner;
    Owner.setGeometry(100, 100, 1000, 700);
    Owner.show();
    std::shared_ptr<IProgress> P = TProgress::ShowProgress(&Owner, u"Trwa pobieranie"_qs);
    auto* Window = dynamic_cast<TProgress*>(P.get());
    ASSERT_NE(Window, nullptr);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_GE(Window->width(), 600);
    // Centred horizontally over the owner, allowing one pixel for rounding.
    EXPECT_LE(std::abs(Window->frameGeometry().center().x() - Owner.frameGeometry().center().x()), 1);
    EXPECT_EQ(P->GetTitle(), u"Trwa pobieranie"_qs);
    EXPECT_EQ(Window->windowTitle(), u"Trwa pobieranie"_qs);
    EXPECT_EQ(P->GetMin(), 0);
    EXPECT_EQ(P->GetMax(), 100);

    P->SetPosition(37);
    EXPECT_EQ(P->GetPosition(), 37);
    // The bar shows the position as a percentage: 37 in the range 0 to 100 reads 37%.
    EXPECT_EQ(Window->findChild<QProgressBar*>()->text(), u"37%"_qs);
    P->Hide();
    EXPECT_FALSE(Window->isVisible());
    P->Show();
    // Close right after Show must leave the window hidden.
    P->Close();
    EXPECT_FALSE(Window->isVisible());
}

TEST(Progress, TheCrossCancelsOnceAndLeavesTheWindowToItsOwner)
{
    TestApplication();
    std::shared_ptr<IProgress> P = TProgress::ShowProgress(nullptr, u"Trwa pobieranie"_qs);
    int Calls = 0;
    P->SetOnCancel([&Calls] { ++Calls; });
    EXPECT_FALSE(P->Canceled());
    auto* Cross = dynamic_cast<TProgress*>(P.get())->findChild<QToolButton*>(u"btnCancel"_qs);
    ASSERT_NE(Cross, nullptr);
    // In the top right corner.
    EXPECT_EQ(Cross->geometry().topRight(), QPoint(dynamic_cast<TProgress*>(P.get())->width() - 1, 0));
    // One click is expected to set Canceled, call the handler exactly once and leave the window
    // shown for its owner to close.
    Cross->click();
    EXPECT_TRUE(P->Canceled());
    EXPECT_EQ(Calls, 1);
    EXPECT_TRUE(dynamic_cast<TProgress*>(P.get())->isVisible());
}
