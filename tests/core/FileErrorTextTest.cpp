/*
 * Causes four kinds of QFile failure: a missing file, a missing parent folder, a folder opened as
 * a file and a full device. For each it checks that FileErrorText starts with the matching
 * sentence and ends with QFile's own errorString in parentheses. A file with no error must give an
 * empty string.
 */
#include "core/FileErrorText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The sentence the person at the till reads comes first, in Polish; the
// system's own text follows in parentheses.
TEST(FileErrorText, SaysInPolishWhatWentWrongThenTheSystemsText)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    struct Case {
        QString Path;
        QIODevice::OpenMode Mode;
        QByteArray Write;
        const char* Sentence;
    };
    // Unbuffered makes the write reach /dev/full at once, so the error is set before the file is
    // closed.
    const Case Cases[] = {
        { Dir.filePath(u"brak.css"_qs), QIODevice::ReadOnly, {}, "Plik %1 nie istnieje." },
        { Dir.filePath(u"nie-ma/plik.sh"_qs), QIODevice::WriteOnly, {}, "Folder %1 nie istnieje." },
        { Dir.path(), QIODevice::ReadOnly, {}, "Pod nazwą %1 jest folder, a nie plik." },
        // The kernel's full disk.
        { u"/dev/full"_qs, QIODevice::WriteOnly | QIODevice::Unbuffered, "paragon",
            "Brak miejsca na dysku dla pliku %1." },
    };
    for (const Case& C : Cases) {
        QFile File(C.Path);
        // The open may fail, and then nothing is written; either way the file must carry an error
        // afterwards.
        if (File.open(C.Mode))
            File.write(C.Write);
        ASSERT_NE(File.error(), QFileDevice::NoError) << C.Path.toStdString();
        const QString Text = FileErrorText(File);
        // When the parent folder is missing, the sentence names that folder, not the file inside
        // it.
        const QString Shown = C.Path.contains(u"nie-ma"_qs) ? Dir.filePath(u"nie-ma"_qs) : C.Path;
        const QString Expected = QString::fromUtf8(C.Sentence).arg(Shown);
        EXPECT_TRUE(Text.startsWith(Expected + u" ("_qs)) << Text.toStdString();
        EXPECT_TRUE(Text.endsWith(File.errorString() + u')')) << Text.toStdString();
    }
    QFile Fine(Dir.filePath(u"ok.txt"_qs));
    ASSERT_TRUE(Fine.open(QIODevice::WriteOnly));
    EXPECT_EQ(FileErrorText(Fine), QString());
}
