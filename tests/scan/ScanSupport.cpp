/*
 * Implements the helpers declared in ScanSupport.h: a private SANE configuration folder,
 * event-loop waits, the recording page, and wrappers that run pdfinfo and pdfimages on bytes.
 * ConfigFolder is the one place that names the folder to SANE, so WriteSaneConfig reaches it only
 * through ConfigFolder.
 */
#include "ScanSupport.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Both statics are set up on the first call only, so SANE_CONFIG_DIR is set before any
// configuration file is written, and it is set once.
QString ConfigFolder()
{
    // Removed with the program's other statics when the test program ends.
    static const QTemporaryDir Folder;
    static const bool Named = qputenv("SANE_CONFIG_DIR", QFile::encodeName(Folder.path()));
    Q_UNUSED(Named);
    return Folder.path();
}

void WriteFile(const QString& Path, const QByteArray& Text)
{
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    File.write(Text);
}
}

void WriteSaneConfig(const QMap<QString, QString>& TestOptions, bool WithTestBackend)
{
    const QDir Folder(ConfigFolder());
    // "test" loads the test backend; an empty file loads no backend, so no device is found.
    WriteFile(Folder.filePath(u"dll.conf"_qs), WithTestBackend ? "test\n" : "");
    QMap<QString, QString> Options{
        {u"number_of_devices"_qs, u"2"_qs}, {u"mode"_qs, u"Color"_qs},       {u"depth"_qs, u"8"_qs},
        {u"resolution"_qs, u"50"_qs},       {u"test-picture"_qs, u"\"Color pattern\""_qs},
        {u"geometry_max"_qs, u"300"_qs},    {u"br_x"_qs, u"210"_qs},         {u"br_y"_qs, u"297"_qs},
    };
    // Given options replace the defaults key by key; {"resolution", "1200"} replaces 50.
    for (auto I = TestOptions.begin(); I != TestOptions.end(); ++I)
        Options[I.key()] = I.value();
    QByteArray Text;
    for (auto I = Options.begin(); I != Options.end(); ++I)
        Text += (I.key() + u' ' + I.value() + u'\n').toUtf8();
    WriteFile(Folder.filePath(u"test.conf"_qs), Text);
}

void Spin(int Milliseconds)
{
    // The local loop dispatches pending events until the timer quits it.
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
    Loop.exec();
}

void TRecordingPage::Deliver(const QString& Id, const QString& MimeType, const QByteArray& File)
{
    // Once any call arrives on another thread, the flag stays false for the rest of the test.
    AllOnMainThread = AllOnMainThread && QThread::currentThread() == TestApplication().thread();
    Delivered.append({Id, MimeType, File});
}

void TRecordingPage::ConsoleLog(const QString& Text)
{
    AllOnMainThread = AllOnMainThread && QThread::currentThread() == TestApplication().thread();
    Console << Text;
}

void TRecordingPage::Inform(const QString& Text)
{
    Informs << Text;
}

bool TRecordingPage::Completed(int Count) const
{
    // Counts Canceled and Not Canceled lines alike, since both start with this prefix.
    return Console.filter(QRegularExpression(u"^TwainTransferComplete: Index-"_qs)).size() >= Count;
}

QString RunOnFile(const QString& Program, const QStringList& Arguments, const QByteArray& Data)
{
    // The temporary file is removed when File leaves scope, after the program has finished with
    // it. A failed open or a timeout gives an empty string, which PdfInfo reads as zero pages and
    // PdfImages as no rows.
    QTemporaryFile File;
    if (!File.open())
        return {};
    File.write(Data);
    File.flush();
    QProcess Process;
    Process.start(Program, Arguments + QStringList{File.fileName()});
    if (!Process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(Process.readAllStandardOutput());
}

TPdfInfo PdfInfo(const QByteArray& Pdf)
{
    TPdfInfo Info;
    // The page range from 1 to 100000 makes pdfinfo print a size line for each page.
    const QString Text = RunOnFile(u"pdfinfo"_qs, {u"-f"_qs, u"1"_qs, u"-l"_qs, u"100000"_qs}, Pdf);
    const auto Pages = QRegularExpression(u"^Pages:\\s+(\\d+)"_qs, QRegularExpression::MultilineOption).match(Text);
    Info.Pages = Pages.hasMatch() ? Pages.captured(1).toInt() : 0;
    static const QRegularExpression Size(u"^Page\\s+\\d+ size:\\s+(\\S+ x \\S+) pts"_qs,
                                         QRegularExpression::MultilineOption);
    for (auto It = Size.globalMatch(Text); It.hasNext();)
        Info.PageSizes << It.next().captured(1);
    return Info;
}

QStringList PdfImages(const QByteArray& Pdf)
{
    QStringList Rows;
    const QStringList Lines = RunOnFile(u"pdfimages"_qs, {u"-list"_qs}, Pdf).split(u'\n', Qt::SkipEmptyParts);
    // Two header lines, then: page num type width height color comp bpc enc ...
    for (qsizetype I = 2; I < Lines.size(); ++I) {
        const QStringList F = Lines[I].split(u' ', Qt::SkipEmptyParts);
        if (F.size() > 8)
            Rows << F[3] + u'x' + F[4] + u' ' + F[5] + u' ' + F[8];
    }
    return Rows;
}
