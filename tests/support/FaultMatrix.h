#pragma once

// The fault matrix: a receipt and an invoice printed through the page's
// print flow while one command of theirs meets one fault. Whatever the
// fault, what the page hears must match what the device holds:
//
//   true + N   exactly one document N with the page's total was printed
//   false      none was (what was left open got cancelled) - or, when the
//              page is told to check the paper, at most one
//
// and a print of the same document after any false leaves exactly one.
// The families' tests run the cells; this header holds what they share.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace FaultMatrix
{

// The seven faults, by the names the simulator and the stand-ins use.
inline const QStringList& Faults()
{
    static const QStringList Names { u"refuse"_qs, u"refuse-always"_qs, u"drop-before"_qs, u"drop-after"_qs,
        u"garble"_qs, u"lose"_qs, u"silence"_qs };
    return Names;
}

struct TDocument {
    const char* Name;
    bool Invoice;
    QString Xml;
    QString Total;
};

// A receipt paid in cash and an invoice paid by transfer, 9.99 each; both
// carry their payment (some printers close a document by its payments).
inline const TDocument& Document(bool OfInvoice)
{
    static const QString Lines
        = u"<table name=\"dk_faktury_pr\">"
          "<row><field name=\"nazwa\">Chleb żytni</field><field name=\"sztuk\">2</field>"
          "<field name=\"s_cena_brutto\">3.50</field><field name=\"stawka_symbol\">B</field></row>"
          "<row><field name=\"nazwa\">Mleko</field><field name=\"sztuk\">1</field>"
          "<field name=\"s_cena_brutto\">2.99</field><field name=\"stawka_symbol\">A</field></row></table>"_qs;
    static const TDocument Receipt { "Receipt", false,
        u"<dokument><table name=\"dk_faktury\"><row><field name=\"id_dt\">2</field>"
        "<field name=\"nrdok\">PA/7/2026</field><field name=\"forma_platnosci\">Gotówka</field></row></table>"_qs
            + Lines
            + u"<table name=\"dk_sprzedaz_pl\"><row><field name=\"posnet_id\">0</field>"
              "<field name=\"nazwa\">Gotówka</field><field name=\"wartosc\">20.00</field></row></table></dokument>"_qs,
        u"9.99"_qs };
    static const TDocument Invoice { "Invoice", true,
        u"<dokument><table name=\"dk_faktury\"><row><field name=\"id_dt\">0</field><field "
        u"name=\"id_dl\">1</field>"
        "<field name=\"nrdok\">FV/7/2026</field><field name=\"a_nip\">5260250274</field>"
        "<field name=\"a_nazwa\">Piekarnia sp. z o.o.</field><field name=\"a_ulica\">ul. Młyńska</field>"
        "<field name=\"a_numer_budynku\">12</field><field name=\"a_kod_pocztowy\">30-001</field>"
        "<field name=\"a_miejscowosc\">Kraków</field><field name=\"data_sprzedazy\">2026-05-06</field>"
        "<field name=\"termin_p_data\">2026-05-20</field><field name=\"forma_platnosci\">Przelew</field>"
        "</row></table>"_qs
            + Lines
            + u"<table name=\"dk_sprzedaz_pl\"><row><field name=\"posnet_id\">5</field>"
              "<field name=\"nazwa\">Przelew</field><field name=\"wartosc\">9.99</field></row></table></dokument>"_qs,
        u"9.99"_qs };
    return OfInvoice ? Invoice : Receipt;
}

struct TAnswer {
    bool Ok = false;
    QString Text;
    // The printed document's number ("7/14.12.2026" gives "7").
    QString Number() const { return Ok ? Text.section(u'/', 0, 0) : QString(); }
    // The page is told to check the paper: the printer could not tell.
    bool Unknown() const { return !Ok && Text.contains(u"Sprawdź wydruk"_qs); }
};

// The one receiptPrinted(...) among the page's calls; Error says what is
// wrong when there is not exactly one.
inline std::optional<TAnswer> TheAnswer(const QStringList& Calls, QString& Error)
{
    static const QRegularExpression Call(u"^receiptPrinted\\(\\d+,(true|false), \"(.*)\"\\);$"_qs);
    std::optional<TAnswer> Answer;
    int Count = 0;
    for (const QString& C : Calls) {
        const QRegularExpressionMatch M = Call.match(C);
        if (!M.hasMatch())
            continue;
        ++Count;
        Answer = TAnswer { M.captured(1) == u"true"_qs, M.captured(2) };
    }
    if (Count != 1) {
        Error = u"%1 receiptPrinted calls: "_qs.arg(Count) + Calls.join(u" | "_qs);
        return std::nullopt;
    }
    return Answer;
}

// The totals of the fiscal documents on a stretch of paper ("SUMA PLN"
// lines; a cancelled document has none).
inline QStringList Totals(const QString& Paper)
{
    static const QRegularExpression Sum(u"SUMA PLN\\s+(-?\\d+\\.\\d\\d)"_qs);
    QStringList Found;
    for (const QRegularExpressionMatch& M : Sum.globalMatch(Paper))
        Found << M.captured(1);
    return Found;
}

// What is wrong with the first print's answer, given what the device then
// held: Printed documents made for it, Number the device's number of the
// last one, OpenLeft whether a document stayed open (where the device
// tells). Empty when the answer matches.
inline QString JudgeFirst(
    const TAnswer& Answer, int Printed, const QString& Number, std::optional<bool> OpenLeft)
{
    const QString Seen = u" (answer: %1 \"%2\"; documents made: %3)"_qs
                             .arg(Answer.Ok ? u"true"_qs : u"false"_qs, Answer.Text)
                             .arg(Printed);
    if (Answer.Ok) {
        if (Printed != 1)
            return u"true, but not exactly one document made"_qs + Seen;
        if (Answer.Number() != Number)
            return u"true with number %1, the device's is %2"_qs.arg(Answer.Number(), Number) + Seen;
        return {};
    }
    if (Answer.Unknown())
        return Printed <= 1 ? QString() : u"more than one document made"_qs + Seen;
    if (Printed != 0)
        return u"false, yet a document was made"_qs + Seen;
    if (OpenLeft.value_or(false))
        return u"false, yet a document was left open"_qs + Seen;
    return {};
}

// What is wrong with the print of the same document after a false: it
// must end with exactly one document, numbered as the page hears.
inline QString JudgeRetry(const TAnswer& Answer, int Printed, const QString& Number)
{
    const QString Seen = u" (answer: %1 \"%2\"; documents made: %3)"_qs
                             .arg(Answer.Ok ? u"true"_qs : u"false"_qs, Answer.Text)
                             .arg(Printed);
    if (!Answer.Ok)
        return u"printing again failed"_qs + Seen;
    if (Printed != 1)
        return u"printing again did not leave exactly one document"_qs + Seen;
    if (Answer.Number() != Number)
        return u"printing again gave number %1, the device's is %2"_qs.arg(Answer.Number(), Number) + Seen;
    return {};
}

// What is wrong with the paper in the end: exactly one fiscal document,
// with the page's total.
inline QString JudgePaper(const QString& Paper, const TDocument& Doc)
{
    const QStringList Found = Totals(Paper);
    if (Found == QStringList { Doc.Total })
        return {};
    return u"the paper holds documents of %1, not one of %2"_qs.arg(Found.join(u", "_qs), Doc.Total);
}

// How often each fault ended in each outcome (OutcomeOf).
using TTally = std::map<QString, std::map<QString, int>>;

inline QString OutcomeOf(const TAnswer& Answer)
{
    return Answer.Ok ? u"printed"_qs : Answer.Unknown() ? u"unknown"_qs : u"not printed"_qs;
}

// The tally as " fault printed/not printed/unknown" for every fault.
inline QString TallyText(const QStringList& Kinds, const TTally& Tally)
{
    QString Text;
    for (const QString& Fault : Kinds) {
        const auto Count = [&](const QString& Outcome) {
            const auto OfFault = Tally.find(Fault);
            if (OfFault == Tally.end())
                return 0;
            const auto It = OfFault->second.find(Outcome);
            return It == OfFault->second.end() ? 0 : It->second;
        };
        Text += u" %1 %2/%3/%4"_qs.arg(Fault)
                    .arg(Count(u"printed"_qs))
                    .arg(Count(u"not printed"_qs))
                    .arg(Count(u"unknown"_qs));
    }
    return Text + u" (printed/not printed/unknown)"_qs;
}

} // namespace FaultMatrix
