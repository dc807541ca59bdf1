#include "fiscal/flows/SalesDocument.h"

#include "core/Exception.h"
#include "core/IStringList.h"
#include "core/TextUtils.h"
#include "core/Xml.h"

namespace
{

const QString HeaderTable = u"dk_faktury"_qs;
const QString LinesTable = u"dk_faktury_pr"_qs;
const QString PaymentsTable = u"dk_sprzedaz_pl"_qs;
// Payment kinds 0 to 7: the forms every protocol has a code for.
constexpr int PaymentKinds = 8;
// The most of a page's text a message repeats.
constexpr int ShownLength = 40;

// An amount as a Polish text: "12,98".
QString Zl(Currency Value)
{
    return FormatDec(2, Value.ToDouble()).replace(u'.', u',');
}

// A number with its own decimals, at least MinDecimals: "0,125".
QString Number(Currency Value, int MinDecimals = 0)
{
    QString Text = FormatDec(4, Value.ToDouble());
    while (Text.endsWith(u'0') && Text.size() - Text.indexOf(u'.') - 1 > MinDecimals)
        Text.chop(1);
    if (Text.endsWith(u'.'))
        Text.chop(1);
    return Text.replace(u'.', u',');
}

QString Shown(const QString& Text)
{
    const QString Trimmed = WithoutControls(TrimText(Text));
    return Trimmed.size() > ShownLength ? Trimmed.left(ShownLength) + u"..."_qs : Trimmed;
}

int Decimals(Currency Value)
{
    int Count = 4;
    for (std::int64_t Raw = Value.Raw(); Count > 0 && Raw % 10 == 0; Raw /= 10)
        --Count;
    return Count;
}

// The field's value: its text, CDATA included, whatever comments split it
// ("6<!-- -->.49" is 6.49). Nothing when it holds elements, which are no
// value at all.
std::optional<QString> FieldText(const pugi::xml_node& Field)
{
    QString Text;
    for (const pugi::xml_node& Child : Field.children()) {
        if (Child.type() == pugi::node_pcdata || Child.type() == pugi::node_cdata)
            Text += QString::fromUtf8(Child.value());
        else if (Child.type() == pugi::node_element)
            return std::nullopt;
    }
    return Text;
}

// The first row of the named table among the root's children; empty when
// the table or its rows are missing.
pugi::xml_node FirstRow(const pugi::xml_node& Root, const QString& Table)
{
    return TXML::FindNode(Root, u"table"_qs, u"name"_qs, Table).child("row");
}

// The fields of a header or line row, as name=value lines in document
// order. Where names what the row is in messages ("Pozycja 2").
class TRow
{
public:
    TRow(const pugi::xml_node& Row, const QString& Where)
        : FWhere(Where)
        , FFields(TIStringList::New())
    {
        for (pugi::xml_node Field = Row.child("field"); Field; Field = Field.next_sibling("field")) {
            const QString Name = TXML::GetAttr(Field, u"name"_qs);
            if (const std::optional<QString> Text = FieldText(Field))
                FFields->Add(Name + u'=' + *Text);
            else if (!FMarkup.contains(Name))
                FMarkup << Name;
        }
    }

    // A field's value; empty when the row lacks it. A field that holds XML
    // elements is refused.
    QString Value(const QString& Name) const
    {
        if (FMarkup.contains(Name))
            throw Exception(FWhere + u": pole „"_qs + Name + u"” zawiera znaczniki XML zamiast wartości."_qs);
        return FFields->Values(Name);
    }
    const QString& Where() const { return FWhere; }

private:
    QString FWhere;
    IStringList FFields;
    QStringList FMarkup;
};

int IntDef(const QString& Text, int Default)
{
    bool Ok = false;
    const int Value = Text.toInt(&Ok);
    return Ok ? Value : Default;
}

TDateTime DateField(const QString& Text)
{
    return Text.isEmpty() ? 0 : StrToDateFmt(Text, u"YYYY-MM-DD"_qs, u'-');
}

// Letters, digits, blanks, hyphens, points and slashes: what tax numbers
// are written with (PL 525-000-00-00). Anything else has no place in one
// and must not reach a printer's command as part of it.
bool IsNipText(const QString& Text)
{
    for (const QChar Ch : Text) {
        const char16_t C = Ch.unicode();
        const bool Allowed = (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z')
            || C == u' ' || C == u'-' || C == u'.' || C == u'/';
        if (!Allowed)
            return false;
    }
    return true;
}

void ReadHeader(const TRow& Row, TSalesDocument& Doc)
{
    const int IdDt = IntDef(Row.Value(u"id_dt"_qs), 0);
    const int IdDl = IntDef(Row.Value(u"id_dl"_qs), 4);
    Doc.IsInvoice = (IdDt == 0 || IdDt == -1) && IdDl != 4;

    Doc.Number = Row.Value(u"nrdok"_qs);
    Doc.PaymentForm = Row.Value(u"forma_platnosci"_qs);
    Doc.Nip = Row.Value(u"a_nip"_qs);
    if (!IsNipText(Doc.Nip))
        throw Exception(u"NIP nabywcy „"_qs + Shown(Doc.Nip)
            + u"” zawiera znaki, których NIP nie ma; dozwolone są litery, cyfry, spacje, myślniki, "
              "kropki i ukośniki."_qs);
    Doc.BuyerName = Row.Value(u"a_nazwa"_qs);
    if (TrimText(Doc.BuyerName).isEmpty())
        Doc.BuyerName = TrimText(Row.Value(u"a_imie"_qs) + u' ' + Row.Value(u"a_nazwisko"_qs));
    Doc.Address = TrimText(Row.Value(u"a_ulica"_qs) + u' ' + Row.Value(u"a_numer_budynku"_qs) + u'\n'
        + Row.Value(u"a_kod_pocztowy"_qs) + u' ' + Row.Value(u"a_miejscowosc"_qs));
    if (!Doc.IsInvoice)
        return;

    const QString Account = DigitsOnly(QString(Row.Value(u"konto_bankowe"_qs)).remove(u' '));
    if (Account.size() >= 26)
        Doc.AccountText = u"Nr konta: "_qs + Account;
    Doc.Address = ReplaceText(ReplaceText(Doc.Address, u"&nbsp;"_qs, u" "_qs), u"nbsp"_qs, u" "_qs);
    Doc.DueDate = DateField(Row.Value(u"termin_p_data"_qs));
    Doc.SaleDate = DateField(Row.Value(u"data_sprzedazy"_qs));
    if (TrimText(Doc.Nip).isEmpty())
        Doc.Nip = u"0000000000"_qs;
    if (Doc.BuyerName.isEmpty())
        Doc.BuyerName = u"Brak"_qs;
}

// A positive number of the row's field, at most Max.
Currency PositiveNumber(const TRow& Row, const QString& Field, const QString& What, Currency Max)
{
    const QString Text = Row.Value(Field);
    const std::optional<Currency> Value = TextToCurrency(Text);
    if (!Value || *Value <= Currency())
        throw Exception(Row.Where() + u": "_qs + What + u" „"_qs + Shown(Text)
            + u"” nie jest liczbą większą od zera."_qs);
    if (*Value > Max)
        throw Exception(Row.Where() + u": "_qs + What + u" "_qs + Number(*Value) + u" przekracza "_qs
            + Number(Max) + u"."_qs);
    return *Value;
}

TDocumentLine ReadLine(const TRow& Row, const TDocumentLimits& Limits)
{
    TDocumentLine Line;
    const QString Code = TrimText(Row.Value(u"symbol"_qs));
    Line.Name = (Code.isEmpty() ? QString() : Code + u" - "_qs) + TrimText(Row.Value(u"nazwa"_qs));
    if (PrinterText(Line.Name, Limits.NameLength, true).isEmpty())
        throw Exception(Row.Where() + u" nie ma nazwy, którą drukarka może wydrukować."_qs);

    Line.Quantity = PositiveNumber(Row, u"sztuk"_qs, u"ilość"_qs, MaxSaleQuantity);
    if (Decimals(Line.Quantity) > Limits.QuantityDecimals)
        throw Exception(Row.Where() + u": ilość "_qs + Number(Line.Quantity)
            + u" ma więcej miejsc po przecinku, niż drukarka przyjmuje ("_qs
            + QString::number(Limits.QuantityDecimals) + u")."_qs);
    const Currency PagePrice = PositiveNumber(Row, u"s_cena_brutto"_qs, u"cena"_qs, MaxSaleAmount);
    Line.Value = MultiplyRounded(Line.Quantity, PagePrice, 2);
    if (Line.Value > MaxSaleAmount)
        throw Exception(Row.Where() + u": wartość "_qs + Zl(Line.Value) + u" zł przekracza "_qs
            + Zl(MaxSaleAmount) + u" zł."_qs);
    // Printers take prices in whole grosze and work the value out
    // themselves; a finer price goes rounded only when that still gives
    // the page's value.
    Line.Price = RoundMoney(PagePrice);
    if (Line.Price <= Currency())
        throw Exception(
            Row.Where() + u": cena "_qs + Number(PagePrice, 2) + u" zł jest mniejsza niż 0,01 zł."_qs);
    if (MultiplyRounded(Line.Quantity, Line.Price, 2) != Line.Value)
        throw Exception(Row.Where() + u": cena "_qs + Number(PagePrice, 2)
            + u" zł ma więcej niż dwa miejsca po przecinku, a drukarka przyjmuje cenę w groszach: "_qs
            + Number(Line.Quantity) + u" × "_qs + Zl(Line.Price) + u" zł nie daje wartości "_qs
            + Zl(Line.Value) + u" zł."_qs);

    const QString Symbol = TrimText(Row.Value(u"stawka_symbol"_qs));
    if (!Symbol.isEmpty()) {
        Line.TaxLetter = UpperCaseChar(Symbol.at(0));
        if (Line.TaxLetter < u'A' || Line.TaxLetter > u'G')
            throw Exception(Row.Where() + u": symbol stawki VAT „"_qs + Shown(Symbol)
                + u"” nie jest literą od A do G."_qs);
        return Line;
    }
    Line.VatRate = StrToFloatAny(Row.Value(u"stawka_vat"_qs));
    if (!(Line.VatRate >= 0 && Line.VatRate < 100))
        throw Exception(Row.Where() + u": stawka VAT "_qs + Row.Value(u"stawka_vat"_qs).trimmed()
            + u" nie jest stawką od 0 do 99 %; stawkę zwolnioną podaje się symbolem (stawka_symbol)."_qs);
    return Line;
}

TDocumentPayment ReadPayment(const pugi::xml_node& Row, int Index)
{
    const QString Where = u"Płatność "_qs + QString::number(Index);
    const auto Field = [&](const QString& Name) {
        const pugi::xml_node Node = TXML::FindNode(Row, u"field"_qs, u"name"_qs, Name);
        if (!Node)
            throw Exception(u"Płatność w dokumencie sprzedaży nie ma pola "_qs + Name + u"."_qs);
        const std::optional<QString> Text = FieldText(Node);
        if (!Text)
            throw Exception(Where + u": pole „"_qs + Name + u"” zawiera znaczniki XML zamiast wartości."_qs);
        return *Text;
    };
    TDocumentPayment Payment;
    // An empty kind is cash; anything that is no kind at all is refused
    // rather than taken for cash.
    const QString KindText = Field(u"posnet_id"_qs);
    bool Ok = TrimText(KindText).isEmpty();
    const int Kind = Ok ? 0 : KindText.toInt(&Ok);
    if (!Ok || Kind < 0 || Kind >= PaymentKinds)
        throw Exception(Where + u": rodzaj płatności (posnet_id) „"_qs + Shown(KindText)
            + u"” nie jest liczbą od 0 do 7."_qs);
    Payment.Kind = std::uint8_t(Kind);
    Payment.Name = Field(u"nazwa"_qs);
    Payment.Amount = StrToCurrAny(Field(u"wartosc"_qs));
    if (Payment.Amount < Currency())
        throw Exception(Where + u": kwota "_qs + Zl(Payment.Amount) + u" zł jest ujemna."_qs);
    if (Payment.Amount > MaxSaleAmount)
        throw Exception(Where + u": kwota "_qs + Zl(Payment.Amount) + u" zł przekracza "_qs
            + Zl(MaxSaleAmount) + u" zł."_qs);
    return Payment;
}

// Every element from the table's first row on, as the page lays them out.
template <class TRead> void ForEachRow(const pugi::xml_node& Root, const QString& Table, TRead&& Read)
{
    int Index = 0;
    for (pugi::xml_node Row = FirstRow(Root, Table); Row; Row = Row.next_sibling())
        if (Row.type() == pugi::node_element)
            Read(Row, ++Index);
}

void CheckTotals(const TSalesDocument& Doc)
{
    if (Doc.Total > MaxSaleAmount)
        throw Exception(
            u"Suma dokumentu "_qs + Zl(Doc.Total) + u" zł przekracza "_qs + Zl(MaxSaleAmount) + u" zł."_qs);
    if (Doc.Total <= Currency())
        throw Exception(u"Suma dokumentu wynosi "_qs + Zl(Doc.Total)
            + u" zł; drukarka nie zamknie takiego dokumentu."_qs);
    if (Doc.IsInvoice || !Doc.PaymentsGiven)
        return;
    // The printer takes each payment in whole grosze.
    Currency Paid;
    for (const TDocumentPayment& Payment : Doc.Payments)
        Paid += RoundMoney(Payment.Amount);
    if (Paid < Doc.Total)
        throw Exception(u"Płatności ("_qs + Zl(Paid) + u" zł) nie pokrywają sumy paragonu ("_qs
            + Zl(Doc.Total) + u" zł)."_qs);
}

} // namespace

TSalesDocument ReadSalesDocument(const QString& Xml, const TDocumentLimits& Limits)
{
    IXMLDocument Xdoc;
    TXML::ParseXml(Xml, Xdoc);
    if (!Xdoc)
        throw Exception(u"Wczytany plik nie jest paragonem"_qs);
    const pugi::xml_node Root = Xdoc->document_element();
    if (!Root)
        throw Exception(u"Dokument sprzedaży nie ma elementu głównego."_qs);

    TSalesDocument Doc;
    // Lines sent without a begun document would land on whatever the
    // printer has open, so a document without its header is refused.
    const pugi::xml_node Header = FirstRow(Root, HeaderTable);
    if (!Header)
        throw Exception(u"Dokument sprzedaży nie zawiera nagłówka (tabela dk_faktury)."_qs);
    ReadHeader(TRow(Header, u"Nagłówek"_qs), Doc);

    ForEachRow(Root, LinesTable, [&](const pugi::xml_node& Row, int Index) {
        const TDocumentLine Line = ReadLine(TRow(Row, u"Pozycja "_qs + QString::number(Index)), Limits);
        Doc.Total += Line.Value;
        Doc.Lines << Line;
        // Checked as it grows, so a sum of many lines cannot run past the
        // range of the amounts.
        if (Doc.Total > MaxSaleAmount)
            CheckTotals(Doc);
    });
    if (Doc.Lines.isEmpty())
        throw Exception(u"Dokument sprzedaży nie zawiera pozycji (tabela dk_faktury_pr)."_qs);
    ForEachRow(Root, PaymentsTable, [&](const pugi::xml_node& Row, int Index) {
        Doc.PaymentsGiven = true;
        Doc.Payments << ReadPayment(Row, Index);
    });
    CheckTotals(Doc);
    return Doc;
}
