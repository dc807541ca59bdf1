/*
 * Checks that ReadSalesDocument turns a sales document in XML into a TSalesDocument, or refuses it
 * by throwing an Exception whose message names the reason. The helpers build that XML. Field wraps
 * one value. Line and Payment build rows. Document puts together the header table dk_faktury, the
 * line table dk_faktury_pr and, only when payments are given, the table dk_sprzedaz_pl. Refusal
 * runs the reader and returns either the message or "(printed)", so each case can be checked by
 * substring. Money reads expected amounts through StrToCurrAny, so they compare directly with the
 * parsed Currency fields.
 */
#include "fiscal/flows/SalesDocument.h"
#include "core/Exception.h"
#include "core/TextUtils.h"

#include <gtest/gtest.h>

namespace
{
// Value is put in with no escaping, so tests can place markup, CDATA sections or XML comments
// inside a field.
QString Field(const QString& Name, const QString& Value)
{
    return u"<field name=\"%1\">%2</field>"_qs.arg(Name, Value);
}

// A line row: quantity, price, then a tax letter or, with "rate:", a rate.
QString Line(const QString& Quantity, const QString& Price, const QString& Tax = u"A"_qs,
    const QString& Name = u"Chleb"_qs)
{
    // With Tax "rate:8", mid(5) drops the five-character prefix, so the row gets an empty
    // stawka_symbol and stawka_vat 8; any other Tax, such as "A" or "X", goes into stawka_symbol
    // as it is.
    const QString TaxField = Tax.startsWith(u"rate:"_qs)
        ? Field(u"stawka_symbol"_qs, {}) + Field(u"stawka_vat"_qs, Tax.mid(5))
        : Field(u"stawka_symbol"_qs, Tax);
    return u"<row>"_qs + Field(u"nazwa"_qs, Name) + Field(u"sztuk"_qs, Quantity)
        + Field(u"s_cena_brutto"_qs, Price) + TaxField + u"</row>"_qs;
}

QString Payment(const QString& Kind, const QString& Amount)
{
    // Only the kind (posnet_id) and the amount (wartosc) vary; the payment name is always the
    // same.
    return u"<row>"_qs + Field(u"posnet_id"_qs, Kind) + Field(u"nazwa"_qs, u"Gotówka"_qs)
        + Field(u"wartosc"_qs, Amount) + u"</row>"_qs;
}

QString Document(const QStringList& Lines, const QStringList& Payments = {}, const QString& Header = {})
{
    // The header row always has id_dt 2, and Header adds more fields to that same row, for example
    // a_nip or nrdok.
    QString Xml = u"<dokument><table name=\"dk_faktury\"><row>"_qs + Field(u"id_dt"_qs, u"2"_qs) + Header
        + u"</row></table><table name=\"dk_faktury_pr\">"_qs + Lines.join(QString()) + u"</table>"_qs;
    // With no payments the table is left out entirely; the reader then reports PaymentsGiven as
    // false, as the last test checks.
    if (!Payments.isEmpty())
        Xml += u"<table name=\"dk_sprzedaz_pl\">"_qs + Payments.join(QString()) + u"</table>"_qs;
    return Xml + u"</dokument>"_qs;
}

// Limits defaults to a value-initialised TDocumentLimits, which is what every case in the refusal
// table runs with.
QString Refusal(const QString& Xml, const TDocumentLimits& Limits = {})
{
    try {
        ReadSalesDocument(Xml, Limits);
    } catch (const Exception& E) {
        return E.Message();
    }
    // This marker can never be mistaken for a refusal, since it comes back only when
    // ReadSalesDocument returned normally.
    return u"(printed)"_qs;
}

Currency Money(const char* Text)
{
    return StrToCurrAny(QString::fromLatin1(Text));
}
} // namespace

TEST(SalesDocument, WrongDocumentsAreRefusedWithTheReason)
{
    // A bare header table with no outer element, so the first cases can place the line table
    // wrongly or leave it out.
    const QString Header
        = u"<table name=\"dk_faktury\"><row>"_qs + Field(u"id_dt"_qs, u"2"_qs) + u"</row></table>"_qs;
    const QString Chleb = Line(u"1"_qs, u"2.00"_qs);
    struct Case {
        QString Xml;
        QString Reason;
    };
    // Each reason is a fragment of the expected message. Several keep the prefix "Pozycja N" or
    // "Płatność N", which shows that lines and payments are counted from 1.
    const Case Cases[] = {
        // No sale lines: no table, a misnamed one, rows outside it.
        { u"<d>"_qs + Header + u"</d>"_qs, u"nie zawiera pozycji"_qs },
        { u"<d>"_qs + Header + u"<table name=\"dk_faktury_pr \">"_qs + Chleb + u"</table></d>"_qs,
            u"nie zawiera pozycji"_qs },
        { u"<d>"_qs + Header + Chleb + u"<table name=\"dk_faktury_pr\"/></d>"_qs, u"nie zawiera pozycji"_qs },
        // Payment kinds that are no kind are not cash.
        { Document({ Chleb }, { Payment(u"abc"_qs, u"2"_qs) }),
            u"Płatność 1: rodzaj płatności (posnet_id) „abc”"_qs },
        { Document({ Chleb }, { Payment(u"256"_qs, u"2"_qs) }), u"„256” nie jest liczbą od 0 do 7"_qs },
        { Document({ Chleb }, { Payment(u"-256"_qs, u"2"_qs) }), u"„-256” nie jest liczbą od 0 do 7"_qs },
        { Document({ Chleb }, { Payment(u"0"_qs, u"1"_qs), Payment(u"2147483648"_qs, u"1"_qs) }),
            u"Płatność 2: rodzaj płatności (posnet_id) „2147483648”"_qs },
        { Document({ Chleb }, { Payment(u"8"_qs, u"2"_qs) }), u"„8” nie jest liczbą od 0 do 7"_qs },
        { Document({ Chleb }, { Payment(u"0"_qs, u"-2"_qs) }),
            u"Płatność 1: kwota -2,00 zł jest ujemna."_qs },
        // Rates and letters that are no tax group.
        { Document({ Line(u"1"_qs, u"2"_qs, u"rate:-1"_qs) }),
            u"Pozycja 1: stawka VAT -1 nie jest stawką od 0 do 99"_qs },
        { Document({ Chleb, Line(u"1"_qs, u"2"_qs, u"rate:100"_qs) }),
            u"Pozycja 2: stawka VAT 100 nie jest"_qs },
        { Document({ Line(u"1"_qs, u"2"_qs, u"rate:abc"_qs) }), u"StrToFloat invalid Float value abc"_qs },
        { Document({ Line(u"1"_qs, u"2"_qs, u"X"_qs) }),
            u"Pozycja 1: symbol stawki VAT „X” nie jest literą od A do G."_qs },
        // Quantities and prices that are no positive number.
        { Document({ Line({}, u"2"_qs) }), u"Pozycja 1: ilość „” nie jest liczbą większą od zera."_qs },
        { Document({ Line(u"0"_qs, u"2"_qs) }), u"ilość „0” nie jest liczbą większą od zera"_qs },
        { Document({ Line(u"-1"_qs, u"2"_qs) }), u"ilość „-1” nie jest liczbą większą od zera"_qs },
        { Document({ Line(u"dwa"_qs, u"2"_qs) }), u"ilość „dwa” nie jest liczbą większą od zera"_qs },
        { Document({ Line(u"1"_qs, u"0"_qs) }), u"cena „0” nie jest liczbą większą od zera"_qs },
        { Document({ Line(u"1"_qs, u"0.004"_qs) }),
            u"Pozycja 1: cena 0,004 zł jest mniejsza niż 0,01 zł."_qs },
        // Beyond what the protocols and a till carry.
        { Document({ Line(u"99999999999"_qs, u"6.49"_qs) }),
            u"Pozycja 1: ilość 99999999999 przekracza 99999,9999."_qs },
        { Document({ Line(u"3037000"_qs, u"3037000"_qs) }), u"ilość 3037000 przekracza"_qs },
        { Document({ Line(u"99999"_qs, u"999999"_qs) }),
            u"Pozycja 1: wartość 99998900001,00 zł przekracza 9999999,99 zł."_qs },
        { Document({ Line(u"1"_qs, u"10000000"_qs) }), u"cena 10000000 przekracza 9999999,99."_qs },
        { Document({ Line(u"1"_qs, u"9999999.99"_qs), Line(u"1"_qs, u"0.01"_qs) }),
            u"Suma dokumentu 10000000,00 zł przekracza 9999999,99 zł."_qs },
        { Document({ Chleb }, { Payment(u"0"_qs, u"10000000"_qs) }),
            u"Płatność 1: kwota 10000000,00 zł przekracza"_qs },
        // A finer price no price in grosze can give the page's value for.
        { Document({ Line(u"3"_qs, u"1.333"_qs) }),
            u"Pozycja 1: cena 1,333 zł ma więcej niż dwa miejsca po przecinku, a drukarka przyjmuje cenę w "
            u"groszach: "
            "3 × 1,33 zł nie daje wartości 4,00 zł."_qs },
        // What the payments do not cover.
        { Document({ Line(u"2"_qs, u"6.49"_qs) }, { Payment(u"0"_qs, u"1.00"_qs) }),
            u"Płatności (1,00 zł) nie pokrywają sumy paragonu (12,98 zł)."_qs },
        { Document({ Line(u"0.001"_qs, u"0.01"_qs) }), u"Suma dokumentu wynosi 0,00 zł"_qs },
        // Texts that are no value, and a NIP with what a NIP has not.
        { Document({ u"<row>"_qs + Field(u"nazwa"_qs, u"Chleb"_qs) + Field(u"sztuk"_qs, u"2<b>5</b>"_qs)
              + Field(u"s_cena_brutto"_qs, u"1"_qs) + Field(u"stawka_symbol"_qs, u"A"_qs) + u"</row>"_qs }),
            u"Pozycja 1: pole „sztuk” zawiera znaczniki XML zamiast wartości."_qs },
        { Document({ Line(u"1"_qs, u"2"_qs, u"A"_qs, u"???"_qs) }),
            u"Pozycja 1 nie ma nazwy, którą drukarka może wydrukować."_qs },
        { Document({ Chleb }, {}, Field(u"a_nip"_qs, u"525\u001b\\0000000"_qs)),
            u"NIP nabywcy „525 \\0000000” zawiera znaki"_qs },
        { Document({ Chleb }, {}, Field(u"a_nip"_qs, u"525\"/&gt;&lt;x"_qs)), u"NIP nabywcy"_qs },
    };
    // Matching is by substring. On failure the document and the actual message are printed, so a
    // wrong reason shows what was actually refused.
    for (const Case& C : Cases) {
        const QString Message = Refusal(C.Xml);
        EXPECT_TRUE(Message.contains(C.Reason)) << C.Xml.toStdString() << "\n" << Message.toStdString();
    }
}

// The default limits accept four quantity decimals, with a decimal comma ("0,1255").
// QuantityDecimals 3 refuses the same quantity and still accepts "0,125", so the limit counts
// digits rather than rounding.
TEST(SalesDocument, QuantityDecimalsFollowThePrinter)
{
    const QString Xml = Document({ Line(u"0,1255"_qs, u"10"_qs) });
    EXPECT_EQ(Refusal(Xml), u"(printed)"_qs);
    TDocumentLimits Farex;
    Farex.QuantityDecimals = 3;
    EXPECT_EQ(Refusal(Xml, Farex),
        u"Pozycja 1: ilość 0,1255 ma więcej miejsc po przecinku, niż drukarka przyjmuje (3)."_qs);
    EXPECT_EQ(Refusal(Document({ Line(u"0,125"_qs, u"10"_qs) }), Farex), u"(printed)"_qs);
}

TEST(SalesDocument, LinesCarryThePagesAmountsInWholeGrosze)
{
    // One row that tests how values are read. The symbol and name are trimmed and joined as "ABC -
    // Kawa". The quantity comes from CDATA. The price "6<!-- -->.49" is read across the comment as
    // 6.49. The tax letter " c" becomes 'C'.
    const QString Split = u"<row>"_qs + Field(u"symbol"_qs, u" ABC "_qs) + Field(u"nazwa"_qs, u" Kawa "_qs)
        + Field(u"sztuk"_qs, u"<![CDATA[1]]>"_qs) + Field(u"s_cena_brutto"_qs, u"6<!-- -->.49"_qs)
        + Field(u"stawka_symbol"_qs, u" c"_qs) + u"</row>"_qs;
    const TSalesDocument Doc = ReadSalesDocument(
        Document({ Line(u"2,5"_qs, u"3.99"_qs), Line(u"2.5"_qs, u"3,99"_qs, u"rate:8"_qs),
                     Line(u"0,125"_qs, u"40.00"_qs), Line(u"0.5"_qs, u"1.333"_qs), Split },
            {}, Field(u"a_nip"_qs, u"PL 525-000-00.00/1"_qs) + Field(u"nrdok"_qs, u"PA/1"_qs)),
        {});
    struct Expected {
        const char* Quantity;
        const char* Price;
        const char* Value;
        QChar Letter;
    };
    // Values are rounded to whole grosze. 2.5 × 3.99 = 9.975 gives 9.98. 0.125 × 40 = 5. For 0.5 ×
    // 1.333 the price becomes 1.33, and 0.5 × 1.33 = 0.665 gives 0.67, the same value as the
    // unrounded 0.6665, so this finer price passes where 3 × 1.333 was refused. The rate line has
    // no letter, only VatRate.
    const Expected Lines[] = {
        { "2.5", "3.99", "9.98", u'A' },
        { "2.5", "3.99", "9.98", QChar() },
        { "0.125", "40", "5", u'A' },
        { "0.5", "1.33", "0.67", u'A' },
        { "1", "6.49", "6.49", u'C' },
    };
    // The total is the sum of the rounded line values: 9.98 + 9.98 + 5 + 0.67 + 6.49 = 32.12.
    ASSERT_EQ(Doc.Lines.size(), 5);
    for (int I = 0; I < 5; ++I) {
        EXPECT_EQ(Doc.Lines[I].Quantity, Money(Lines[I].Quantity)) << I;
        EXPECT_EQ(Doc.Lines[I].Price, Money(Lines[I].Price)) << I;
        EXPECT_EQ(Doc.Lines[I].Value, Money(Lines[I].Value)) << I;
        EXPECT_EQ(Doc.Lines[I].TaxLetter, Lines[I].Letter) << I;
    }
    EXPECT_EQ(Doc.Lines[1].VatRate, 8);
    // The name is the trimmed symbol, " - " and the trimmed name.
    EXPECT_EQ(Doc.Lines[4].Name, u"ABC - Kawa"_qs);
    // The default payment is what the printer adds up, not the unrounded
    // 9.975 + 9.975 + ... of the page's products.
    EXPECT_EQ(Doc.Total, Money("32.12"));
    EXPECT_FALSE(Doc.PaymentsGiven);
    // The NIP is kept as written, with its country prefix, hyphens, dots and slash.
    EXPECT_EQ(Doc.Nip, u"PL 525-000-00.00/1"_qs);

    // An empty payment kind is cash; kinds up to 7 pass as given.
    const TSalesDocument Paid = ReadSalesDocument(
        Document({ Line(u"1"_qs, u"10"_qs) }, { Payment({}, u"5"_qs), Payment(u"7"_qs, u"5.004"_qs) }), {});
    ASSERT_EQ(Paid.Payments.size(), 2);
    EXPECT_EQ(Paid.Payments[0].Kind, 0);
    EXPECT_EQ(Paid.Payments[1].Kind, 7);
}
