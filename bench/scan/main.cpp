// Scanning A4 colour pages at 300 dpi from SANE's test backend, two
// measurements against references taken in the same run (see README.md):
//
// 1. Time per page: the shell's acquisition (reading thread, JPEG at
//    quality 90, page added to the PDF on the main thread, the PDF finished)
//    against the bare reads (sane_start and sane_read into one buffer) plus
//    a direct libjpeg-turbo encode of the same pixels.
// 2. Peak memory of a 20-page PDF scan, in a process of its own, against
//    the finished PDF's size plus one page's raw pixels.

#include "capture/scan/HugePages.h"
#include "capture/scan/SaneDevice.h"
#include "capture/scan/SaneLibrary.h"
#include "capture/scan/SaneSession.h"
#include "capture/scan/ScanAcquisition.h"
#include "capture/scan/ScanPdf.h"
#include "core/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace {
constexpr int Resolution = 300;
constexpr int MemoryPages = 20;

// The test backend on colour A4 at 300 dpi showing Picture; one device.
void WriteConfig(const QString& Folder, const QString& Picture)
{
    QFile Dll(QDir(Folder).filePath(u"dll.conf"_qs));
    QFile Test(QDir(Folder).filePath(u"test.conf"_qs));
    if (!Dll.open(QIODevice::WriteOnly) || !Test.open(QIODevice::WriteOnly))
        throw Exception(u"cannot write the SANE configuration in "_qs + Folder);
    Dll.write("test\n");
    Test.write(QStringLiteral("number_of_devices 1\nmode Color\ndepth 8\nresolution %1\ntest-picture \"%2\"\n"
                              "geometry_max 300\ntl_x 0\ntl_y 0\nbr_x 210\nbr_y 297\n")
                   .arg(Resolution)
                   .arg(Picture)
                   .toUtf8());
}

// The library started and test:0 opened for the life of the object.
struct TScanner {
    TScanner()
    {
        QString Why;
        Library = TSaneLibrary::System(&Why);
        if (!Library)
            throw Exception(Why);
        Session.emplace(*Library);
        Device = std::make_unique<TSaneDevice>(*Library, u"test:0"_qs);
    }
    const TSaneLibrary* Library = nullptr;
    std::optional<TSaneSession> Session;
    std::unique_ptr<TSaneDevice> Device;   // closed before the session ends
};

// Processor time of the whole process (every thread, the backend's reader
// among them), in seconds: steadier than wall time on a busy machine.
double CpuSeconds()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec + (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

// Seconds per page, by the wall clock and by processor time.
struct TCost {
    double Wall = 0;
    double Cpu = 0;
};

// The median of each clock over Costs.
TCost Median(std::vector<TCost> Costs)
{
    TCost Result;
    const auto Middle = Costs.begin() + static_cast<std::ptrdiff_t>(Costs.size() / 2);
    std::nth_element(Costs.begin(), Middle, Costs.end(), [](const TCost& A, const TCost& B) { return A.Wall < B.Wall; });
    Result.Wall = Middle->Wall;
    std::nth_element(Costs.begin(), Middle, Costs.end(), [](const TCost& A, const TCost& B) { return A.Cpu < B.Cpu; });
    Result.Cpu = Middle->Cpu;
    return Result;
}

struct TPixels {
    std::vector<uint8_t> Data;
    int Width = 0;
    int Height = 0;
};

// Reference: Pages pages read with nothing else done; the last page's
// pixels are kept for the encode reference. Seconds per page.
TCost BareReads(TScanner& S, int Pages, TPixels& Last)
{
    const SANE_Handle H = S.Device->Handle();
    QElapsedTimer Timer;
    Timer.start();
    const double Cpu = CpuSeconds();
    for (int P = 0; P < Pages; ++P) {
        if (S.Library->Start(H) != SANE_STATUS_GOOD)
            throw Exception(u"sane_start failed"_qs);
        SANE_Parameters Params{};
        S.Library->GetParameters(H, &Params);
        const std::size_t Size = static_cast<std::size_t>(Params.bytes_per_line) * Params.lines;
        if (Last.Data.size() < Size)
            Last.Data.resize(Size);
        std::size_t Filled = 0;
        for (;;) {
            SANE_Int Got = 0;
            const SANE_Status Status = S.Library->Read(
                H, Last.Data.data() + Filled, static_cast<SANE_Int>(std::min<std::size_t>(Size - Filled, 1 << 20)), &Got);
            if (Status == SANE_STATUS_EOF)
                break;
            if (Status != SANE_STATUS_GOOD)
                throw Exception(u"sane_read failed"_qs);
            Filled += static_cast<std::size_t>(Got);
        }
        Last.Width = Params.pixels_per_line;
        Last.Height = Params.lines;
    }
    S.Library->Cancel(H);
    return {Timer.nsecsElapsed() / 1e9 / Pages, (CpuSeconds() - Cpu) / Pages};
}

// Reference: the pixels encoded with libjpeg-turbo at quality 90 into one
// buffer that is already large enough and already in memory, nothing around
// it. Seconds per encode; Jpeg gets the file.
TCost DirectEncode(const TPixels& Pixels, int Times, QByteArray& Jpeg)
{
    std::vector<unsigned char> Buffer(Pixels.Data.size() / 2);
    QElapsedTimer Timer;
    Timer.start();
    const double Cpu = CpuSeconds();
    for (int T = 0; T < Times; ++T) {
        jpeg_compress_struct Info;
        jpeg_error_mgr Errors;
        Info.err = jpeg_std_error(&Errors);
        jpeg_create_compress(&Info);
        unsigned char* Out = Buffer.data();
        unsigned long Size = Buffer.size();
        jpeg_mem_dest(&Info, &Out, &Size);
        Info.image_width = Pixels.Width;
        Info.image_height = Pixels.Height;
        Info.input_components = 3;
        Info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&Info);
        jpeg_set_quality(&Info, 90, TRUE);
        jpeg_start_compress(&Info, TRUE);
        while (Info.next_scanline < Info.image_height) {
            JSAMPROW Row = const_cast<uint8_t*>(Pixels.Data.data()) + std::size_t(Info.next_scanline) * Pixels.Width * 3;
            jpeg_write_scanlines(&Info, &Row, 1);
        }
        jpeg_finish_compress(&Info);
        jpeg_destroy_compress(&Info);
        if (T == Times - 1)
            Jpeg = QByteArray(reinterpret_cast<const char*>(Out), static_cast<qsizetype>(Size));
        // libjpeg allocates its own buffer only when the given one is too small.
        if (Out != Buffer.data())
            std::free(Out);
    }
    return {Timer.nsecsElapsed() / 1e9 / Times, (CpuSeconds() - Cpu) / Times};
}

// Where the rest goes: a PDF of Pages copies of Jpeg built and finished
// with the shell's writer (libharu), nothing else. Seconds per page.
TCost PdfOnly(const QByteArray& Jpeg, QSize Pixels, int Pages)
{
    QElapsedTimer Timer;
    Timer.start();
    const double Cpu = CpuSeconds();
    TScanPdf Pdf(Pixels.width(), Pixels.height());
    for (int P = 0; P < Pages; ++P)
        Pdf.AddJpegPage(Jpeg, Pixels);
    Pdf.Finish();
    return {Timer.nsecsElapsed() / 1e9 / Pages, (CpuSeconds() - Cpu) / Pages};
}

// The shell's path: the acquisition thread reads and encodes each page, the
// main thread adds it to the PDF, and the PDF is finished at the end.
// Seconds per page; PdfSize gets the finished file's size.
TCost ShellScan(TScanner& S, int Pages, qint64& PdfSize)
{
    QElapsedTimer Timer;
    Timer.start();
    const double Cpu = CpuSeconds();
    std::unique_ptr<TScanPdf> Pdf;
    QString Failure;
    bool Ended = false;
    {
        TScanAcquisition Acquisition(*S.Device, Pages, Resolution, 90);
        QObject::connect(&Acquisition, &TScanAcquisition::PageScanned, [&](const TScannedPage& Page) {
            if (!Pdf)
                Pdf = std::make_unique<TScanPdf>(Page.Pixels.width(), Page.Pixels.height());
            Pdf->AddJpegPage(Page.Jpeg, Page.Pixels);
        });
        QEventLoop Loop;
        QObject::connect(&Acquisition, &TScanAcquisition::Ended, &Loop, [&](bool Cancelled, const QString& Why) {
            Ended = !Cancelled;
            Failure = Why;
            Loop.quit();
        });
        Acquisition.start();
        Loop.exec();
    }
    if (!Ended || !Pdf || Pdf->PageCount() != Pages)
        throw Exception(u"the scan did not complete: "_qs + Failure);
    PdfSize = Pdf->Finish().size();
    return {Timer.nsecsElapsed() / 1e9 / Pages, (CpuSeconds() - Cpu) / Pages};
}

qint64 StatusKiB(const char* Field)
{
    QFile Status(u"/proc/self/status"_qs);
    if (!Status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith(Field))
            return Line.mid(qstrlen(Field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The memory run, in this process: "peak_kib pdf_bytes raw_bytes" on stdout.
int MemoryChild(const QString& Picture)
{
    QTemporaryDir Folder;
    WriteConfig(Folder.path(), Picture);
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(Folder.path()));
    TScanner S;
    // Everything loaded once (backend, encoders, writer) before the count.
    TPixels Warm;
    BareReads(S, 1, Warm);
    const std::size_t Raw = static_cast<std::size_t>(Warm.Width) * Warm.Height * 3;
    Warm = {};
    {
        qint64 Dummy = 0;
        S.Device->SetOption("br-y", u"10"_qs);
        ShellScan(S, 1, Dummy);
        S.Device->SetOption("br-y", u"297"_qs);
    }
    const qint64 Base = StatusKiB("VmRSS:");
    // The peak mark starts again from the resident size now.
    QFile Refs(u"/proc/self/clear_refs"_qs);
    if (!Refs.open(QIODevice::WriteOnly) || Refs.write("5") != 1)
        return 2;
    Refs.close();
    qint64 PdfSize = 0;
    ShellScan(S, MemoryPages, PdfSize);
    const qint64 Peak = StatusKiB("VmHWM:") - Base;
    std::printf("%lld %lld %zu\n", static_cast<long long>(Peak), static_cast<long long>(PdfSize), Raw);
    return 0;
}

double MiB(double Bytes)
{
    return Bytes / (1024.0 * 1024.0);
}
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the shell does at its start.
    PinLargeBlockThresholds();
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    const bool Quick = Args.contains(u"--quick"_qs);
    try {
        if (Args.size() > 2 && Args[1] == u"--memory-child")
            return MemoryChild(Args[2]);

        const int Pages = Quick ? 3 : 8;
        std::printf("A4 colour at %d dpi from SANE's test backend; %d pages per acquisition, ms per page\n\n",
                    Resolution, Pages);
        std::printf("%-14s %-5s %8s %8s %8s %8s %6s %8s\n", "picture", "clock", "read", "encode", "shell", "ratio", "goal",
                    "pdf");
        bool TimeGoal = true;
        for (const QString& Picture : {u"Grid"_qs, u"Color pattern"_qs}) {
            QTemporaryDir Folder;
            WriteConfig(Folder.path(), Picture);
            qputenv("SANE_CONFIG_DIR", QFile::encodeName(Folder.path()));
            TScanner S;
            TPixels Pixels;
            BareReads(S, 1, Pixels);   // warm-up
            qint64 PdfSize = 0;
            ShellScan(S, 1, PdfSize);   // warm-up
            // Alternated, so a change in the machine's load hits both; the
            // median round of each counts.
            std::vector<TCost> Reads, Shells;
            for (int Round = 0; Round < (Quick ? 3 : 5); ++Round) {
                Reads.push_back(BareReads(S, Pages, Pixels));
                Shells.push_back(ShellScan(S, Pages, PdfSize));
            }
            const TCost Read = Median(Reads), Shell = Median(Shells);
            QByteArray Jpeg;
            const TCost Encode = DirectEncode(Pixels, Quick ? 2 : 4, Jpeg);
            const TCost Pdf = PdfOnly(Jpeg, QSize(Pixels.Width, Pixels.Height), Pages);
            // Goal: at most 1.15 x the reads plus the direct encode.
            for (const bool Wall : {true, false}) {
                const double R = Wall ? Read.Wall : Read.Cpu, E = Wall ? Encode.Wall : Encode.Cpu,
                             Sh = Wall ? Shell.Wall : Shell.Cpu, P = Wall ? Pdf.Wall : Pdf.Cpu;
                const double Ratio = Sh / (1.15 * R + E);
                TimeGoal = TimeGoal && Ratio <= 1.0;
                std::printf("%-14s %-5s %8.1f %8.1f %8.1f %8.2f %6s %8.1f\n", Wall ? qPrintable(Picture) : "",
                            Wall ? "wall" : "cpu", R * 1e3, E * 1e3, Sh * 1e3, Ratio, Ratio <= 1.0 ? "met" : "MISSED",
                            P * 1e3);
            }
            std::printf("%-14s JPEG %lld KiB a page, PDF %.0f KiB a page\n", "", static_cast<long long>(Jpeg.size() / 1024),
                        PdfSize / 1024.0 / Pages);
        }
        std::printf("ratio = shell / (1.15 x read + encode); goal: at most 1\n"
                    "pdf: libharu alone building and finishing a PDF of that JPEG, per page (part of shell)\n\n");

        std::printf("Peak memory of a %d-page PDF scan (own process), against the finished PDF + one raw page\n",
                    MemoryPages);
        std::printf("%-14s %10s %10s %10s %8s %6s\n", "picture", "peak MiB", "pdf MiB", "raw MiB", "ratio", "goal");
        bool MemoryGoal = true;
        for (const QString& Picture : {u"Grid"_qs, u"Color pattern"_qs}) {
            QProcess Child;
            Child.start(QCoreApplication::applicationFilePath(), {u"--memory-child"_qs, Picture});
            if (!Child.waitForFinished(600000) || Child.exitCode() != 0)
                throw Exception(u"the memory run failed: "_qs + QString::fromLocal8Bit(Child.readAllStandardError()));
            const QList<QByteArray> F = Child.readAllStandardOutput().trimmed().split(' ');
            const double Peak = F.value(0).toDouble() * 1024, Pdf = F.value(1).toDouble(), Raw = F.value(2).toDouble();
            const double Ratio = Peak / (Pdf + Raw);
            MemoryGoal = MemoryGoal && Ratio <= 1.2;
            std::printf("%-14s %10.1f %10.1f %10.1f %8.2f %6s\n", qPrintable(Picture), MiB(Peak), MiB(Pdf), MiB(Raw),
                        Ratio, Ratio <= 1.2 ? "met" : "MISSED");
        }
        std::printf("ratio = peak / (pdf + raw); goal: at most 1.2\n");
        std::printf("\ngoals: time %s, memory %s\n", TimeGoal ? "met" : "missed", MemoryGoal ? "met" : "missed");
        return 0;
    } catch (const Exception& E) {
        std::fprintf(stderr, "bench_scan: %s\n", E.what());
        return 2;
    }
}
