#pragma once

#include "support/BesideLibrary.h"
#include "fiscal/Fiscalizer.h"
#include "fiscal/drivers/elzab/ElzabPrinter.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// A test against the stand-in library: its paper, journal and state files
// lie in the program folder, its settings start from their defaults, and
// the driver's log lines are collected in Log.
class ElzabFixture : public testing::Test {
protected:
    void SetUp() override;

    // Sets one of the stand-in's KALVETOR_ELZAB_* settings.
    static void Set(const char* Name, const QString& Value);
    static void Fail(const QString& Calls) { Set("KALVETOR_ELZAB_FAIL", Calls); }

    // A driver on Port that logs into Log, connected (the test fails if it
    // cannot be).
    std::unique_ptr<TmtElzabPrinter> Connected(const QString& Port = u"COM3"_qs);
    // The fiscalizer set to the Elzab protocol on Port, logging into Log.
    void SetUpFiscalizer(TmtFiscalizer& Fiscalizer, const QString& Port = u"COM3"_qs);

    // Every library call so far, "Name(arguments) = code", oldest first.
    QStringList Journal() const;
    // Index of the first journal line from From on that starts with Call.
    int Find(const QString& Call, int From = 0) const;
    int Count(const QString& Call) const;
    QString Paper() const;

    static QString LibraryPath();

    QStringList Log;
};

// Readable QString values in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Stream)
{
    *Stream << '"' << Text.toStdString() << '"';
}
