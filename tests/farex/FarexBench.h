#pragma once

#include "fiscal/Fiscalizer.h"
#include "fiscal/drivers/farex/FarexPrinter.h"
#include "support/BesideLibrary.h"

#include <QStringList>
#include <functional>

// A fiscalizer set to the Farex protocol, logging into Log, and the files
// of the stand-in library lying in the program folder (see
// BESIDE_LIBRARY): the control file it obeys, the calls it carried out and
// its paper. Creating a bench starts the stand-in from a blank device.
class TFarexBench {
public:
    TFarexBench();

    static QString LibraryPath();
    // Replaces the stand-in's orders.
    static void Control(const QString& Lines);
    // The calls carried out so far, "Name arguments" each.
    static QStringList Calls();
    // Calls of that entry point only, arguments each.
    static QStringList CallsOf(const QString& Entry);
    static QString Paper();
    static void ForgetCalls();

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

// Readable QString values in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Stream)
{
    *Stream << '"' << Text.toStdString() << '"';
}
