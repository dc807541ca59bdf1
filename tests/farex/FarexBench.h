#pragma once

#include "fiscal/Fiscalizer.h"
#include "fiscal/drivers/farex/FarexPrinter.h"

#include <QStringList>
#include <functional>
#include <QTemporaryDir>

// A program folder holding the stand-in printer library (or not), with a
// fiscalizer whose Farex drivers load it from there, and the stand-in's
// files: the control file it obeys, the calls it carried out and its paper.
class TFarexBench {
    // First member, so the folder outlives the driver that loaded from it.
    QTemporaryDir FDir;

public:
    explicit TFarexBench(bool WithLibrary = true);

    QString Folder() const { return FDir.path(); }
    QString LibraryPath() const { return FDir.filePath(u"libfprnuser.so"_qs); }
    // Replaces the stand-in's orders.
    void Control(const QString& Lines) const;
    // The calls carried out so far, "Name arguments" each.
    QStringList Calls() const;
    // Calls of that entry point only, arguments each.
    QStringList CallsOf(const QString& Entry) const;
    QString Paper() const;
    void ForgetCalls() const;

    TmtFarexPrinter* Printer() const;
    bool Connect(const QString& Port = u"COM2"_qs);
    bool Logged(const QString& Line) const { return Log.contains(Line); }

    QStringList Log;
    TmtFiscalizer Fiscalizer;
};

// A 48-byte status answer with the given open-receipt flag (position 35)
// and document number (positions 17 to 22).
QString StatusAnswer(QChar OpenFlag, const QString& Number = u"000042"_qs, const QString& Prefix = u"O0"_qs);

// The message of the Exception that Action raises, or "<no error>".
QString ErrorOf(const std::function<void()>& Action);
