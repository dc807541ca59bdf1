#pragma once

#include "core/Exception.h"

#include <QString>

// What became of a document on the device, as the device itself tells.
struct TDocumentOutcome {
    enum TKind { Printed, NotPrinted, Unknown };
    TKind Kind = NotPrinted;
    // Printed: the device's number of the document.
    QString Number;
    // Not printed or unknown: why, in words for the cashier.
    QString Reason;
};

// Raised by the fiscalizer's closing of a document that the device did not
// make, or that it cannot be asked about (Outcome.Kind tells which).
class EDocumentNotPrinted : public Exception
{
public:
    explicit EDocumentNotPrinted(TDocumentOutcome Outcome)
        : Exception(Outcome.Reason)
        , FOutcome(std::move(Outcome))
    {
    }
    const TDocumentOutcome& Outcome() const { return FOutcome; }

private:
    TDocumentOutcome FOutcome;
};
