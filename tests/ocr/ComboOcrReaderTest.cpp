/*
 * Drives the OCR reader wrapper through a real Qt event loop, against library variants that
 * BESIDE_LIBRARY places beside the program. The variants are a scriptable one, none at all, a file
 * that is no library, and a library without the callback entry points. TReaderBench owns the
 * application and the wrapper, records every log line, status line and OnDone result, and spins
 * the loop so that results raised elsewhere can arrive. The scriptable library takes its fields
 * from a file named in COMBOOCR_SIM_FIELDS and its failures, as "step:code", from
 * COMBOOCR_SIM_FAIL. The usual path is Load, CreateDevice, InitOcr, Read, then a wait for OnDone.
 */
#include "capture/ocr/ComboOcrButton.h"
#include "capture/ocr/ComboOcrResult.h"
#include "capture/ocr/ComboOcrWrapper.h"
#include "core/Exception.h"
#include "core/ProgramFolder.h"
#include "support/BesideLibrary.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {
// One OnDone delivery: the return code, the success flag, the raw "KEY=value" items, and whether
// the receiver ran on the application's thread.
struct TResult {
    int Code = 0;
    bool Flag = false;
    QStringList Items;
    bool OnMainThread = false;
};

// The reader as the main window holds it: a wrapper in the main thread of
// a running application, with everything it reports recorded.
class TReaderBench {
public:
    TReaderBench() { Renew(); }

    // A fresh wrapper in place of the current one, which goes first.
    void Renew()
    {
        // Resetting before constructing means the old wrapper is destroyed before the new one
        // exists. The freed-during-read test then gets a working wrapper from Renew.
        Ocr.reset();
        Ocr = std::make_unique<TComboOcrWrapper>();
        // Receivers without a context object run wherever the signal is
        // raised, so they see the thread the wrapper raises it on.
        QObject::connect(Ocr.get(), &TComboOcrWrapper::OnLog, [this](const QString& Line) { Lines << Line; });
        QObject::connect(Ocr.get(), &TComboOcrWrapper::OnStatus,
                         [this](const QString& Line) { Lines << u"status: "_qs + Line; });
        QObject::connect(Ocr.get(), &TComboOcrWrapper::OnDone,
                         [this](int Code, bool Flag, const QStringList& Items) {
                             Results.push_back({Code, Flag, Items, QThread::currentThread() == App.thread()});
                         });
    }

    static QString LibraryPath() { return ProgramFolder() + u"/libcomboOcr.so"_qs; }

    void Load() { Ocr->Load(ProgramFolder()); }

    // Runs the event loop until Done holds or five seconds pass.
    template <class TDone>
    bool WaitFor(TDone Done)
    {
        const QDeadlineTimer Deadline(5000);
        // Polls Done between 5 ms slices of the event loop. The final Done() call means a
        // condition met just as the deadline passes still counts.
        while (!Done() && !Deadline.hasExpired())
            Spin(5);
        return Done();
    }

    void Spin(int Milliseconds)
    {
        QEventLoop Loop;
        // The timer quits the local loop, which in the meantime delivers posted events and queued
        // signal calls.
        QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
        Loop.exec();
    }

    // The fields the stand-in reads next, one item a line.
    void SetFields(const QByteArray& Lines)
    {
        const QString Path = FieldsFolder.filePath(u"fields.txt"_qs);
        QFile File(Path);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Lines);
        // The variable is set only after the file is written, so the library finds the complete
        // list. The file lives in FieldsFolder, which is removed together with the bench.
        qputenv("COMBOOCR_SIM_FIELDS", QFile::encodeName(Path));
    }

    // Argc, Name and Argv come before App because QCoreApplication keeps referring to the argc and
    // argv it was given. Ocr is declared last, so it is destroyed first, while the application
    // still exists.
    int Argc = 1;
    char Name[16] = "test_ocr";
    char* Argv[2] = {Name, nullptr};
    QCoreApplication App{Argc, Argv};
    QTemporaryDir FieldsFolder;
    QStringList Lines;
    std::vector<TResult> Results;
    std::unique_ptr<TComboOcrWrapper> Ocr;
};
}

TEST(ComboOcrReader, AReadReachesTheMainThreadWithTheFieldsInTheReadersOrder)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TReaderBench B;
    B.SetFields("NAZWISKO=KOWALSKI\nNR_DOKUMENTU=ABC123456\n");
    B.Load();
    B.Ocr->CreateDevice();
    ASSERT_TRUE(B.Ocr->Created());
    EXPECT_EQ(InitOcr(*B.Ocr), TOcrButtonState::Ready);

    B.Ocr->Read();
    ASSERT_TRUE(B.WaitFor([&] { return !B.Results.empty(); }));
    // The extra 50 ms gives a second, unwanted OnDone time to arrive before the size check.
    B.Spin(50);
    ASSERT_EQ(B.Results.size(), 1u);
    const TResult& R = B.Results[0];
    EXPECT_TRUE(R.OnMainThread);
    EXPECT_EQ(R.Code, 0);
    EXPECT_TRUE(R.Flag);
    // Keys come out in the order the library read them, not sorted: NAZWISKO, then NR_DOKUMENTU.
    EXPECT_EQ(ComboOcrJson(R.Items), u"{\"NAZWISKO\": \"KOWALSKI\",\"NR_DOKUMENTU\": \"ABC123456\"}"_qs);

    // Lines of the wrapper and of the library, in the order they were made.
    EXPECT_EQ(B.Lines, (QStringList{u"[LOAD LIBRARY] "_qs + TReaderBench::LibraryPath(), u"create"_qs,
                                    u"initdevice"_qs, u"status: device connected"_qs, u"status: started"_qs,
                                    u"read 2 fields"_qs}));
}

TEST(ComboOcrReader, ItemsArriveAsTheLibraryWroteThem)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TReaderBench B;
    B.SetFields("NAZWISKO=\xC5\xBB\xC3\x93\xC5\x81\xC4\x86 \xF0\x9F\x98\x80\n"
                "ADRES=ul. D\xC5\x82uga 5\\r\\n00-001 Warszawa\n"
                "BEZ ZNAKU\n"
                "WZ\xC3\x93R=a=b\n");
    B.Load();
    B.Ocr->CreateDevice();
    B.Ocr->Read();
    ASSERT_TRUE(B.WaitFor([&] { return !B.Results.empty(); }));
    // Items keep each line as written, except that the escaped \r\n in the file becomes a real CR
    // LF; the JSON carries that pair as a single \n. The JSON splits at the first '=', so
    // "WZÓR=a=b" gives key WZÓR and value "a=b", and a line without '=' gives an empty key and an
    // empty value.
    EXPECT_EQ(B.Results[0].Items, (QStringList{u"NAZWISKO=ŻÓŁĆ \U0001F600"_qs, u"ADRES=ul. Długa 5\r\n00-001 Warszawa"_qs,
                                               u"BEZ ZNAKU"_qs, u"WZÓR=a=b"_qs}));
    EXPECT_EQ(ComboOcrJson(B.Results[0].Items),
              u"{\"NAZWISKO\": \"ŻÓŁĆ \U0001F600\",\"ADRES\": \"ul. Długa 5\\n00-001 Warszawa\",\"\": \"\",\"WZÓR\": \"a=b\"}"_qs);
}

TEST(ComboOcrReader, AReadBeforeTheDeviceWasCreatedCreatesItFirst)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TReaderBench B;
    B.SetFields("NAZWISKO=NOWAK\n");
    B.Load();
    ASSERT_FALSE(B.Ocr->Created());
    B.Ocr->Read();
    EXPECT_TRUE(B.Ocr->Created());
    ASSERT_TRUE(B.WaitFor([&] { return !B.Results.empty(); }));
    EXPECT_TRUE(B.Results[0].Flag);
    EXPECT_EQ(B.Results[0].Items, QStringList{u"NAZWISKO=NOWAK"_qs});
    // mid(1) skips the load line, whose path depends on the program folder. No initdevice appears
    // because InitOcr was not called.
    EXPECT_EQ(B.Lines.mid(1), (QStringList{u"create"_qs, u"read 1 fields"_qs}));

    // While create keeps failing, each read tries it again and the library
    // answers that it has no device.
    B.Renew();
    B.Results.clear();
    // Set before Load, so the fresh wrapper's library sees it; Read then tries create, which fails
    // with code 4.
    qputenv("COMBOOCR_SIM_FAIL", "create:4");
    B.Load();
    B.Ocr->Read();
    EXPECT_FALSE(B.Ocr->Created());
    ASSERT_TRUE(B.WaitFor([&] { return !B.Results.empty(); }));
    // With no device, the library reports -1 and no items, not the create failure code.
    EXPECT_EQ(B.Results[0].Code, -1);
    EXPECT_FALSE(B.Results[0].Flag);
    EXPECT_TRUE(B.Results[0].Items.isEmpty());
    EXPECT_TRUE(B.Lines.contains(u"status: create failed, code 4"_qs));
}

TEST(ComboOcrReader, TheButtonFollowsTheDevice)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    const struct {
        const char* Failures;
        TOcrButtonState Button;
        bool Created;
        bool Started;
    } Cases[] = {
        {"", TOcrButtonState::Ready, true, true},
        {"initdevice:7", TOcrButtonState::Hidden, true, false},
        {"isdeviceconnected:3", TOcrButtonState::Disabled, true, false},
        // A failed create leaves scanning off, whatever the button shows.
        {"create:9", TOcrButtonState::Ready, false, true},
    };
    TReaderBench B;
    // One bench serves every case. Each case renews the wrapper after setting its failure list and
    // clears Lines, so Started is judged on that case alone. The 10 ms spin lets a "started"
    // status raised on another thread arrive.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Failures);
        qputenv("COMBOOCR_SIM_FAIL", Case.Failures);
        B.Renew();
        B.Lines.clear();
        B.Load();
        B.Ocr->CreateDevice();
        EXPECT_EQ(B.Ocr->Created(), Case.Created);
        EXPECT_EQ(InitOcr(*B.Ocr), Case.Button);
        B.Spin(10);
        EXPECT_EQ(B.Lines.contains(u"status: started"_qs), Case.Started) << B.Lines.join(u'|').toStdString();
    }
}

TEST(ComboOcrReader, AFailedReadDeliversItsCodeAndNoFields)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TReaderBench B;
    qputenv("COMBOOCR_SIM_FAIL", "read:5");
    B.Load();
    B.Ocr->CreateDevice();
    B.Ocr->Read();
    ASSERT_TRUE(B.WaitFor([&] { return !B.Results.empty(); }));
    EXPECT_EQ(B.Results[0].Code, 5);
    EXPECT_FALSE(B.Results[0].Flag);
    EXPECT_EQ(ComboOcrJson(B.Results[0].Items), u"{}"_qs);
    EXPECT_TRUE(B.Lines.contains(u"read failed, code 5"_qs));
}

TEST(ComboOcrReader, AWrapperFreedDuringAReadGetsNothingAndDoesNotHang)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TReaderBench B;
    B.SetFields("NAZWISKO=NOWAK\n");
    B.Load();
    B.Ocr->CreateDevice();
    B.Ocr->Read();
    // The wrapper is freed while its read is still running. The 100 ms spin then shows that no
    // result reaches the bench and that the destruction returned.
    B.Ocr.reset();
    B.Spin(100);
    EXPECT_TRUE(B.Results.empty());

    // The library was finalized and serves a new wrapper.
    B.Renew();
    B.Load();
    B.Ocr->Read();
    ASSERT_TRUE(B.WaitFor([&] { return !B.Results.empty(); }));
    EXPECT_EQ(B.Results[0].Items, QStringList{u"NAZWISKO=NOWAK"_qs});
}

TEST(ComboOcrReader, WithoutTheLibraryNothingHappens)
{
    BESIDE_LIBRARY(TLibrary::None);
    TReaderBench B;
    B.Load();
    // Without a library file, Load only logs the path and that the file is missing. Every later
    // call stays silent, so Lines still holds just those two entries at the end.
    EXPECT_EQ(B.Lines, (QStringList{u"[LOAD LIBRARY] "_qs + TReaderBench::LibraryPath(),
                                    TReaderBench::LibraryPath() + u" not found"_qs}));
    EXPECT_FALSE(B.Ocr->LibraryLoaded());
    B.Ocr->CreateDevice();
    EXPECT_FALSE(B.Ocr->Created());
    EXPECT_EQ(InitOcr(*B.Ocr), TOcrButtonState::Hidden);
    B.Ocr->Read();
    B.Spin(50);
    EXPECT_TRUE(B.Results.empty());
    EXPECT_EQ(B.Lines.size(), 2);
}

TEST(ComboOcrReader, AFileThatIsNoLibraryFailsTheLoad)
{
    BESIDE_LIBRARY(TLibrary::Unloadable);
    TReaderBench B;
    const QString Message = u"Couldn't load "_qs + TReaderBench::LibraryPath();
    // Load both throws and logs the same message, so the last logged line equals the exception
    // text.
    try {
        B.Load();
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), Message);
    }
    EXPECT_EQ(B.Lines.last(), Message);
    EXPECT_FALSE(B.Ocr->LibraryLoaded());
}

TEST(ComboOcrReader, ALibraryWithoutTheCallbackEntryPointsFailsTheLoad)
{
    BESIDE_LIBRARY(TLibrary::Foreign);
    TReaderBench B;
    // The whole load is refused, so the wrapper reports no library and InitOcr hides the button.
    EXPECT_THROW(B.Load(), Exception);
    EXPECT_TRUE(B.Lines.last().startsWith(u"Couldn't load "_qs + TReaderBench::LibraryPath()));
    EXPECT_FALSE(B.Ocr->LibraryLoaded());
    EXPECT_EQ(InitOcr(*B.Ocr), TOcrButtonState::Hidden);
}
