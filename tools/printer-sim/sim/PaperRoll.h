#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QFile;
class QIODevice;

// One printout as rows on a roll of fixed width.
class TPaperDocument {
public:
    static constexpr int Width = 40;

    void Center(const QString &Text);
    // Wrapped at the roll's width.
    void Text(const QString &Text);
    // Left text and a right-aligned value on one row (two rows when they do
    // not fit together).
    void Row(const QString &Left, const QString &Right);
    void Rule(QChar Fill = u'-');
    QString Render() const;

private:
    enum class TKind { Center, Text, Row, Rule };
    struct TEntry {
        TKind Kind;
        QString Left;
        QString Right;
    };
    QList<TEntry> FEntries;
};

struct TSaleLine {
    QString Name;
    QString Quantity;          // as the device received it
    std::int64_t Price = 0;    // grosze
    std::int64_t Value = 0;    // grosze, positive also for a void
    QChar Letter;
    bool Void = false;
    // A discount (negative) or markup (positive) given on this line alone.
    std::int64_t Adjustment = 0;
    QString AdjustmentName = {};

    // What the line adds to the sale: its value after its own adjustment,
    // negative for a void.
    std::int64_t Net() const { return Void ? -(Value + Adjustment) : Value + Adjustment; }
};

struct TSaleAmount {
    QString Name;
    std::int64_t Value = 0;    // grosze
    // For an adjustment: the one tax letter it applies to; null for the
    // whole sale.
    QChar Letter = {};
};

// A receipt or an invoice as the printer prints it, whatever protocol
// carried it: each device fills one and prints it, and uses its sums for
// the totalizers.
struct TSaleDocument {
    QString Title;             // "PARAGON FISKALNY", "FAKTURA VAT"
    QStringList Buyer;
    QList<TSaleLine> Lines;
    QList<TSaleAmount> Adjustments;   // discounts (negative) and markups (positive) on the whole sale
    QList<TSaleAmount> Deposits;      // containers: issued positive, returned negative
    QList<TSaleAmount> Payments;
    std::int64_t Change = 0;
    QString Number;
    QString Cashier;
    QString Checkout;
    QStringList Footer;
    bool Cancelled = false;

    // Sale lines less voided lines.
    std::int64_t LinesTotal() const;
    // What is left to void of the goods sold as Name under Letter.
    std::int64_t Sold(const QString &Name, QChar Letter) const;
    // Takes back the latest deposit named Name of Value; false when there
    // is none.
    bool TakeBackDeposit(const QString &Name, std::int64_t Value);
    // What the buyer owes for the goods: lines plus adjustments.
    std::int64_t Total() const;
    std::int64_t DepositsTotal() const;
    // Gross sales per tax letter after the adjustments: one bound to a
    // letter goes to that letter, the others are spread over the letters in
    // proportion to their sales.
    QMap<QChar, std::int64_t> LetterTotals() const;
    // Rates per letter in hundredths of a percent; a negative rate marks a
    // tax-free letter.
    void PrintTo(TPaperDocument &Doc, const QMap<QChar, int> &Rates) const;
};

// Where finished printouts go: a file, standard output or any device.
// Every printout is written in one piece and flushed.
class TPaperRoll {
public:
    // Prints into Sink, which stays the caller's; null discards.
    explicit TPaperRoll(QIODevice *Sink = nullptr);
    ~TPaperRoll();

    // Appends to the file at Path ("-" is standard output). Returns an
    // error text, empty on success.
    QString Open(const QString &Path);
    void Print(const TPaperDocument &Doc);
    int Printed() const { return FPrinted; }

private:
    std::unique_ptr<QFile> FFile;
    QIODevice *FSink = nullptr;
    int FPrinted = 0;
};
