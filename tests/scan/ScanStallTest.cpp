// A scanner that stops sending in the middle of a page, from the stand-in
// scanner library: the acquisition ends within its limits, with a message.
#ifdef SANE_SIM_LIBRARY
#include "ScanSupport.h"
#include "capture/scan/SaneDevice.h"
#include "capture/scan/SaneLibrary.h"
#include "capture/scan/SaneSession.h"
#include "capture/scan/ScanAcquisition.h"

#include <QElapsedTimer>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace
{
constexpr TScanAcquisition::TLimits Limits { 400, 150 };

// Ends every stall of the stand-in, so a reader it holds comes out.
void ReleaseStalls()
{
    void* Handle = dlopen(SANE_SIM_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(Handle, nullptr);
    auto Release = reinterpret_cast<void (*)()>(dlsym(Handle, "sane_sim_release"));
    ASSERT_NE(Release, nullptr);
    Release();
    dlclose(Handle);
}
}

TEST(ScanAcquisition, AScannerThatStopsSendingEndsTheScanWithAMessageWithinItsLimits)
{
    TestApplication();
    const auto Library = TSaneLibrary::Open(QString::fromUtf8(SANE_SIM_LIBRARY));
    // A backend whose cancel wakes the stalled read, and one that ignores it.
    for (const bool Deaf : { false, true }) {
        SCOPED_TRACE(Deaf ? "deaf to cancel" : "cancel wakes it");
        qputenv("SANE_SIM_PAGES", "4");
        qputenv("SANE_SIM_STALL_PAGE", "2");
        qputenv("SANE_SIM_STALL_DEAF", Deaf ? "1" : "0");
        std::optional<TSaneSession> Session(std::in_place, *Library);
        auto Device = std::make_unique<TSaneDevice>(*Library, u"sim:0"_qs);
        auto Acquisition = std::make_unique<TScanAcquisition>(*Device, 0, 100, 90, Limits);
        int Pages = 0;
        std::optional<std::pair<bool, QString>> End;
        QObject::connect(Acquisition.get(), &TScanAcquisition::PageScanned, [&] { ++Pages; });
        QObject::connect(Acquisition.get(), &TScanAcquisition::Ended,
            [&](bool Cancelled, const QString& Failure) { End.emplace(Cancelled, Failure); });
        QElapsedTimer Clock;
        Clock.start();
        Acquisition->start();
        ASSERT_TRUE(WaitFor([&] { return End.has_value(); }, 10000));
        const qint64 Took = Clock.elapsed();
        EXPECT_EQ(Pages, 1);
        EXPECT_TRUE(End->first);
        EXPECT_EQ(End->second, TScanAcquisition::StalledText(Limits.StallMs));
        // The stall, then at most the cancel's graces (and the watch's tick).
        EXPECT_GE(Took, Limits.StallMs);
        EXPECT_LT(Took, Limits.StallMs + 2 * Limits.CancelGraceMs + 500);
        EXPECT_EQ(Acquisition->Abandoned(), Deaf);
        if (Deaf) {
            // Stuck in the library: it must live on until it comes out.
            EXPECT_FALSE(Acquisition->Finished());
            bool AllDone = false;
            QObject::connect(Acquisition.get(), &TScanAcquisition::AllDone, [&] { AllDone = true; });
            ReleaseStalls();
            ASSERT_TRUE(WaitFor([&] { return AllDone; }, 5000));
        }
        Spin(50);
        EXPECT_EQ(Pages, 1) << "nothing arrives after the end";
        Acquisition.reset();
        Device.reset();
    }
}
#endif
