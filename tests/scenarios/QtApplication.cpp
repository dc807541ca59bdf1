// One Qt application object for this test program: the simulators' threads
// and the links need it. The drivers' debug lines (one per unanswered read
// in the fault matrix) would drown the tests' output; other messages stay.

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>

namespace {

class TQtApplication : public testing::Environment {
public:
    void SetUp() override
    {
        qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Text) {
            if (Type != QtDebugMsg)
                std::fprintf(stderr, "%s\n", qPrintable(Text));
        });
        if (!QCoreApplication::instance())
            FApp = std::make_unique<QCoreApplication>(FArgc, FArgv);
    }
    void TearDown() override { FApp.reset(); }

private:
    int FArgc = 1;
    char FName[16] = "test_scenarios";
    char* FArgv[2] = { FName, nullptr };
    std::unique_ptr<QCoreApplication> FApp;
};

testing::Environment* const QtApplication = testing::AddGlobalTestEnvironment(new TQtApplication);

} // namespace
