#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"

#include <QChar>
#include <QList>
#include <QString>
#include <cstdint>

// What the connected printer takes, for checking a document before any of
// it is sent.
struct TDocumentLimits {
    // Decimals of a quantity the device takes as they are.
    int QuantityDecimals = 4;
    // Characters of a printed name (the printer's row).
    int NameLength = 30;
};

// Largest quantity of a line: five digits before the point, so the quantity
// times ten thousand still fits the 32-bit integers of a maker's library.
inline constexpr Currency MaxSaleQuantity = Currency::FromRaw(999'999'999);
// Largest price, line value, document total and payment: seven digits
// before the point, below every protocol's ceiling (Elzab's 32-bit grosze,
// Posnet's ten digits, a Thermal tax group's 100 000 000,00).
inline constexpr Currency MaxSaleAmount = Currency::FromRaw(99'999'999'900);

// One sale line as the printer gets it.
struct TDocumentLine {
    QString Name; // "code - name", or the name alone
    Currency Quantity;
    Currency Price; // whole grosze; Quantity x Price rounds to Value
    Currency Value; // the line's value in grosze, as the page computes it
    QChar TaxLetter; // A to G; null when the line gives a rate instead
    double VatRate = 0; // the rate, for a line without a letter
};

struct TDocumentPayment {
    std::uint8_t Kind = 0; // 0 to 7, as the page numbers payment forms
    QString Name;
    Currency Amount; // as the page gave it; the fiscalizer rounds it
};

// The page's sales document, read whole and checked before anything of it
// reaches the printer.
struct TSalesDocument {
    bool IsInvoice = false;
    QString Number; // nrdok
    QString Nip; // a_nip; on an invoice "0000000000" when empty
    QString BuyerName; // on an invoice "Brak" when empty
    QString Address; // two lines
    QString PaymentForm; // forma_platnosci
    QString AccountText; // "Nr konta: ..." on an invoice, else empty
    TDateTime SaleDate = 0;
    TDateTime DueDate = 0;
    QList<TDocumentLine> Lines;
    bool PaymentsGiven = false;
    QList<TDocumentPayment> Payments;
    Currency Total; // the sum of the line values
};

// Reads the sales document and refuses, with a Polish message (Exception),
// one that would not print as the page computed it: no header or no lines,
// a quantity or price that is not a positive number or lies beyond the
// limits above, a price whose grosze cannot give the line's value, a tax
// letter other than A to G, a rate outside 0 to 99, a payment kind outside
// 0 to 7, a negative payment, a receipt its payments do not cover, a buyer
// NIP with characters a NIP has not, a field holding XML elements. Text
// that is not XML raises EXMLDOMException.
TSalesDocument ReadSalesDocument(const QString& Xml, const TDocumentLimits& Limits);
