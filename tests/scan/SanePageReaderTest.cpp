#include "ScanSupport.h"
#include "capture/scan/SaneDevice.h"
#include "capture/scan/SaneLibrary.h"
#include "capture/scan/SaneSession.h"
#include "capture/scan/SanePageReader.h"
#include "core/Exception.h"
#include "support/ErrorOf.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {
using TSettings = std::vector<std::pair<const char*, QString>>;

// The library started on the test backend and device test:0 opened.
class TTestDevice {
public:
    explicit TTestDevice(const QMap<QString, QString>& Config = {})
    {
        WriteSaneConfig(Config);
        QString Why;
        Library = TSaneLibrary::System(&Why);
        if (!Library)
            throw Exception(Why);
        Session.emplace(*Library);
        Device = std::make_unique<TSaneDevice>(*Library, u"test:0"_qs);
    }

    void Set(const TSettings& Settings)
    {
        for (const auto& [Name, Value] : Settings)
            ASSERT_TRUE(Device->SetOption(Name, Value)) << Name << " = " << Value.toStdString();
    }

    const TSaneLibrary* Library = nullptr;
    std::optional<TSaneSession> Session;
    std::unique_ptr<TSaneDevice> Device;   // closed before the session ends
    std::atomic<bool> Cancelled{false};
};

// The same scan through scanimage, SANE's own front end, as 8-bit samples:
// its PNM output with 16-bit samples narrowed and bilevel rows expanded
// (a set bit is black), and cut to Width pixels.
TRawPage ScanimagePage(const TSettings& Settings, int Width)
{
    QStringList Arguments{u"-d"_qs, u"test:0"_qs, u"--format=pnm"_qs};
    for (const auto& [Name, Value] : Settings)
        Arguments << u"--"_qs + QString::fromLatin1(Name) + u'=' + Value;
    QProcess Process;
    Process.start(u"scanimage"_qs, Arguments);
    Process.waitForFinished(60000);
    const QByteArray Out = Process.readAllStandardOutput();
    TRawPage Page;
    // "P6\n# comment\nW H\n[max\n]" then the samples.
    const QList<QByteArray> Head = Out.left(100).split('\n');
    if (Head.size() < 4)
        return Page;
    const char Kind = Head[0].at(1);
    const QList<QByteArray> Size = Head[2].split(' ');
    Page.Width = Size[0].toInt();
    Page.Height = Size[1].toInt();
    Page.Channels = Kind == '6' ? 3 : 1;
    const int Max = Kind == '4' ? 1 : Head[3].toInt();
    const qsizetype Start = Head[0].size() + Head[1].size() + Head[2].size() + 3 + (Kind == '4' ? 0 : Head[3].size() + 1);
    const uint8_t* Data = reinterpret_cast<const uint8_t*>(Out.constData() + Start);
    const std::size_t Samples = Page.RowBytes();
    const std::size_t BitRow = (Page.Width + 7) / 8;
    Page.Width = std::min(Page.Width, Width);
    Page.Reserve(Page.Bytes());
    for (int Y = 0; Y < Page.Height; ++Y)
        for (std::size_t I = 0; I < Page.RowBytes(); ++I)
            Page.Row(Y)[I] = Max == 1       ? ((Data[Y * BitRow + I / 8] >> (7 - I % 8)) & 1 ? 0 : 255)
                : Max > 255 ? Data[(Y * Samples + I) * 2]   // big-endian: the upper byte first
                            : Data[Y * Samples + I];
    return Page;
}

bool SamePixels(const TRawPage& A, const TRawPage& B)
{
    if (A.Width != B.Width || A.Height != B.Height || A.Channels != B.Channels)
        return false;
    for (int Y = 0; Y < A.Height; ++Y)
        if (std::memcmp(A.Row(Y), B.Row(Y), A.RowBytes()) != 0)
            return false;
    return true;
}
}

// Every frame kind the reader takes, against what scanimage makes of the
// same scan.
TEST(SanePageReader, ReadsEveryFrameKindAsScanimageDoes)
{
    TestApplication();
    const TSettings Color16{{"mode", u"Color"_qs}, {"depth", u"16"_qs}};
    // Each scan, and the scanimage scan it must equal. scanimage itself
    // takes no 16-bit colour in three frames, and writes padded rows as
    // they come, so those are held against the same picture sent plainly
    // (its left part, for the padded rows).
    const std::vector<std::pair<TSettings, TSettings>> Cases = {
        {{{"mode", u"Color"_qs}, {"depth", u"8"_qs}}, {}},
        {Color16, {}},
        {{{"mode", u"Gray"_qs}, {"depth", u"8"_qs}}, {}},
        {{{"mode", u"Gray"_qs}, {"depth", u"16"_qs}}, {}},
        {{{"mode", u"Gray"_qs}, {"depth", u"1"_qs}}, {}},
        {{{"mode", u"Color"_qs}, {"depth", u"8"_qs}, {"three-pass", u"yes"_qs}, {"three-pass-order", u"BGR"_qs}}, {}},
        {{{"mode", u"Color"_qs}, {"depth", u"16"_qs}, {"three-pass", u"yes"_qs}, {"three-pass-order", u"GRB"_qs}},
         Color16},
        // Rows padded beyond their pixels, and a scanner that does not know
        // the page's length in advance.
        {{{"mode", u"Color"_qs}, {"depth", u"8"_qs}, {"ppl-loss", u"7"_qs}}, {{"mode", u"Color"_qs}}},
        {{{"mode", u"Gray"_qs}, {"depth", u"8"_qs}, {"hand-scanner", u"yes"_qs}}, {}},
    };
    for (const auto& [Settings, Oracle] : Cases) {
        QStringList Text;
        for (const auto& [Name, Value] : Settings)
            Text << QString::fromLatin1(Name) + u'=' + Value;
        SCOPED_TRACE(Text.join(u' ').toStdString());
        TTestDevice Test;
        Test.Set(Settings);
        TSanePageReader Reader(*Test.Library, Test.Device->Handle(), Test.Cancelled);
        TRawPage Page;
        std::size_t LastRead = 0;
        ASSERT_EQ(Reader.Read(Page, [&](std::size_t Read, std::size_t) { LastRead = Read; }),
                  TSanePageReader::TResult::Page);
        EXPECT_GT(LastRead, 0u);
        const TRawPage Expected = ScanimagePage(Oracle.empty() ? Settings : Oracle, Page.Width);
        ASSERT_GT(Expected.Height, 0);
        EXPECT_TRUE(SamePixels(Page, Expected)) << Page.Width << "x" << Page.Height << "x" << Page.Channels << " vs "
                                                << Expected.Width << "x" << Expected.Height << "x" << Expected.Channels;
    }
}

TEST(SanePageReader, AFeederRunsEmptyAReadErrorRaisesAndACancelStopsTheRead)
{
    TestApplication();
    {
        // The test backend's feeder holds ten pages.
        TTestDevice Test;
        Test.Set({{"source", u"Automatic Document Feeder"_qs}, {"resolution", u"10"_qs}});
        TSanePageReader Reader(*Test.Library, Test.Device->Handle(), Test.Cancelled);
        TRawPage Page;
        int Pages = 0;
        while (Pages < 20 && Reader.Read(Page, {}) == TSanePageReader::TResult::Page)
            ++Pages;
        EXPECT_EQ(Pages, 10);
    }
    {
        TTestDevice Test;
        Test.Set({{"read-return-value", u"SANE_STATUS_JAMMED"_qs}});
        TSanePageReader Reader(*Test.Library, Test.Device->Handle(), Test.Cancelled);
        TRawPage Page;
        EXPECT_EQ(ErrorOf([&] { Reader.Read(Page, {}); }), u"Papier zaciął się w podajniku skanera."_qs);
        // The test backend's reader thread, started with the scan, must be
        // past its start before the device is closed: a cancel that meets it
        // starting can hang the backend.
        QThread::msleep(300);
    }
    {
        TTestDevice Test;
        Test.Set({{"read-delay", u"yes"_qs}, {"read-delay-duration", u"20000"_qs}});
        TSanePageReader Reader(*Test.Library, Test.Device->Handle(), Test.Cancelled);
        TRawPage Page;
        auto Result = TSanePageReader::TResult::Page;
        std::atomic<bool> Started{false};
        std::unique_ptr<QThread> Worker(QThread::create([&] {
            Result = Reader.Read(Page, [&](std::size_t, std::size_t) { Started = true; });
        }));
        Worker->start();
        ASSERT_TRUE(WaitFor([&] { return Started.load(); }));
        Test.Cancelled = true;
        ASSERT_TRUE(Worker->wait(10000));
        EXPECT_EQ(Result, TSanePageReader::TResult::Cancelled);
    }
}
