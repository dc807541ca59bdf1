#include "fiscal/flows/FiscalFlows.h"

#include "core/Exception.h"
#include "core/JsString.h"
#include "core/TextUtils.h"
#include "core/Xml.h"
#include "settings/UISettings.h"

#include <QCryptographicHash>
#include <QLocale>

namespace {

// The workstation's short date; a machine left in the C locale (a service
// account, a bare session) writes dates as a Polish workstation does.
QString SystemShortDate(const QDate& Date)
{
    QLocale Locale = QLocale::system();
    if (Locale.language() == QLocale::C)
        Locale = QLocale(QLocale::Polish, QLocale::Poland);
    return Locale.toString(Date, QLocale::ShortFormat);
}
const QString HeaderTable = u"dk_faktury"_qs;
const QString LinesTable = u"dk_faktury_pr"_qs;
const QString PaymentsTable = u"dk_sprzedaz_pl"_qs;

QString Message(const std::exception& E)
{
    if (auto* Own = dynamic_cast<const Exception*>(&E))
        return Own->Message();
    return QString::fromUtf8(E.what());
}

// The first row of the named table among the root's children; empty when
// the table or its rows are missing.
pugi::xml_node FirstRow(const pugi::xml_node& Root, const QString& Table)
{
    return TXML::FindNode(Root, u"table"_qs, u"name"_qs, Table).child("row");
}

QString FieldText(const pugi::xml_node& Field)
{
    return QString::fromUtf8(Field.text().get());
}

// The row's fields as name=value lines, in document order.
IStringList ReadFields(const pugi::xml_node& Row)
{
    IStringList Fields = TIStringList::New();
    for (pugi::xml_node Field = Row.child("field"); Field; Field = Field.next_sibling("field"))
        Fields->Add(TXML::GetAttr(Field, u"name"_qs) + u'=' + FieldText(Field));
    return Fields;
}

int IntDef(const QString& Text, int Default)
{
    bool Ok = false;
    const int Value = Text.toInt(&Ok);
    return Ok ? Value : Default;
}

// Quantity × price, each already at four decimals, rounded to four decimals
// (halves away from zero) without leaving integer arithmetic.
Currency Multiply(Currency A, Currency B)
{
    const __int128 Product = static_cast<__int128>(A.Raw()) * B.Raw();
    const __int128 Half = Currency::Scale / 2;
    const __int128 Rounded = (Product >= 0 ? Product + Half : Product - Half) / Currency::Scale;
    return Currency::FromRaw(static_cast<std::int64_t>(Rounded));
}

// The same document text, the same key: a document sent again is known.
QString DocumentKey(const QString& Xml)
{
    return QString::fromLatin1(QCryptographicHash::hash(Xml.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString DateText(TDateTime Value)
{
    return DateTimeToQt(Value).toString(u"dd.MM.yyyy"_qs);
}

TDateTime DateField(const QString& Text)
{
    return Text.isEmpty() ? 0 : StrToDateFmt(Text, u"YYYY-MM-DD"_qs, u'-');
}
}

TFiscalFlows::TFiscalFlows(TmtFiscalizer& Fiscalizer, const TUISettings& Settings, IFiscalPage& Page)
    : FFiscalizer(Fiscalizer), FSettings(Settings), FPage(Page), FToday([] { return QDate::currentDate(); })
{
}

void TFiscalFlows::ReadFiscalSettings()
{
    FFiscalizer.SetPort(FSettings.GetValue(u"/fiscal/port"_qs, QString()));
    FFiscalizer.SetProtocol(FiscalProtocolFromName(FSettings.GetValue(u"/fiscal/protocol"_qs, QString())));
}

QString TFiscalFlows::ConnectErrorText() const
{
    return u"Nie można połączyć z drukarką lub drukarka nie obsługuje protokołu "_qs + FFiscalizer.ProtocolName() +
           u"!"_qs;
}

void TFiscalFlows::ShowFiscalConnectError()
{
    FPage.ShowError(u"Drukarka fiskalna"_qs, ConnectErrorText());
}

bool TFiscalFlows::PrintDocument(const QString& Xml, QString& ResultText, QString& ErrorText)
{
    ResultText.clear();
    ErrorText.clear();
    TDocument Doc;
    FPage.ConsoleLog(u"Drukowanie paragonu"_qs);
    try {
        IXMLDocument Xdoc;
        TXML::ParseXml(Xml, Xdoc);
        if (!Xdoc) {
            ErrorText = u"Wczytany plik nie jest paragonem"_qs;
            return false;
        }
        const pugi::xml_node Root = Xdoc->document_element();
        if (!Root)
            throw Exception(u"Dokument sprzedaży nie ma elementu głównego."_qs);
        Doc.HeaderFields = TIStringList::New();

        // Lines sent without a begun document would land on whatever the
        // printer has open, so a document without its header is refused.
        const pugi::xml_node Header = FirstRow(Root, HeaderTable);
        if (!Header)
            throw Exception(u"Dokument sprzedaży nie zawiera nagłówka (tabela dk_faktury)."_qs);
        ReadHeader(Header, Doc);

        if (pugi::xml_node Row = FirstRow(Root, LinesTable)) {
            Doc.Total = Currency();
            for (; Row; Row = Row.next_sibling())
                if (Row.type() == pugi::node_element)
                    AddLine(Row, Doc);
        }
        if (pugi::xml_node Row = FirstRow(Root, PaymentsTable))
            for (; Row; Row = Row.next_sibling())
                if (Row.type() == pugi::node_element)
                    AddDocumentPayment(Row, Doc);

        ResultText = ResultOf(FinishDocument(Doc));
        return true;
    } catch (const EDocumentNotPrinted& E) {
        ErrorText = E.Message();
    } catch (const std::exception& E) {
        // The printer's word decides: what was begun is read back from it
        // and given up.
        const TDocumentOutcome Outcome = FFiscalizer.AbandonDocument(E);
        if (Outcome.Kind == TDocumentOutcome::Printed) {
            ResultText = ResultOf(Outcome.Number);
            return true;
        }
        ErrorText = Outcome.Reason;
    }
    if (ErrorText.isEmpty())
        ErrorText = u"Nieznany błąd wydruku dokumentu."_qs;
    return false;
}

QString TFiscalFlows::ResultOf(const QString& Number) const
{
    return Number + u'/' + SystemShortDate(FToday());
}

void TFiscalFlows::ReadHeader(const pugi::xml_node& Row, TDocument& Doc)
{
    Doc.HeaderFields = ReadFields(Row);
    const IStringList& H = Doc.HeaderFields;
    const int IdDt = IntDef(H->Values(u"id_dt"_qs), 0);
    const int IdDl = IntDef(H->Values(u"id_dl"_qs), 4);
    Doc.IsInvoice = (IdDt == 0 || IdDt == -1) && IdDl != 4;

    const QString Number = H->Values(u"nrdok"_qs);
    const QString PaymentForm = H->Values(u"forma_platnosci"_qs);
    QString Nip = H->Values(u"a_nip"_qs);
    QString Buyer = H->Values(u"a_nazwa"_qs);
    if (TrimText(Buyer).isEmpty())
        Buyer = TrimText(H->Values(u"a_imie"_qs) + u' ' + H->Values(u"a_nazwisko"_qs));
    QString Address = TrimText(H->Values(u"a_ulica"_qs) + u' ' + H->Values(u"a_numer_budynku"_qs) + u'\n' +
                               H->Values(u"a_kod_pocztowy"_qs) + u' ' + H->Values(u"a_miejscowosc"_qs));

    if (Doc.IsInvoice) {
        const QString Account = DigitsOnly(QString(H->Values(u"konto_bankowe"_qs)).remove(u' '));
        if (Account.size() >= 26)
            FFiscalizer.SetAccountText(u"Nr konta: "_qs + Account);
        Address = ReplaceText(ReplaceText(Address, u"&nbsp;"_qs, u" "_qs), u"nbsp"_qs, u" "_qs);
        FFiscalizer.SetBuyerAddress(Address);
        const TDateTime DueDate = DateField(H->Values(u"termin_p_data"_qs));
        const TDateTime SaleDate = DateField(H->Values(u"data_sprzedazy"_qs));
        if (TrimText(Nip).isEmpty())
            Nip = u"0000000000"_qs;
        if (Buyer.isEmpty())
            Buyer = u"Brak"_qs;
        FFiscalizer.SetSaleDateText(u"Data sprzedaży: "_qs + DateText(SaleDate));
        FFiscalizer.SetDueDateText(u"Termin płatności: "_qs + DateText(DueDate));
        FFiscalizer.SetPaymentFormText(u"Forma płatności: "_qs + PaymentForm);
        FFiscalizer.BeginInvoice(Number, Nip, PaymentForm, Buyer, SaleDate, DueDate);
    } else {
        FFiscalizer.BeginReceipt(Nip, false);
    }
    FFiscalizer.SetFooterBarcode(Number);
}

void TFiscalFlows::AddLine(const pugi::xml_node& Row, TDocument& Doc)
{
    const IStringList Fields = ReadFields(Row);
    const Currency Quantity = Currency::FromDouble(StrToFloatAnyDef(Fields->Values(u"sztuk"_qs), 0));
    const Currency Price = Currency::FromDouble(StrToFloatAnyDef(Fields->Values(u"s_cena_brutto"_qs), 0));
    const Currency Value = Multiply(Quantity, Price);
    const QString Letter = Fields->Values(u"stawka_symbol"_qs);
    const QString Code = TrimText(Fields->Values(u"symbol"_qs));
    const QString Name = (Code.isEmpty() ? QString() : Code + u" - "_qs) + TrimText(Fields->Values(u"nazwa"_qs));
    Doc.Total += Value;

    const double LineValue = RoundMoney(Value).ToDouble();
    if (!Letter.isEmpty())
        FFiscalizer.AddItemByLetter(Name, u"szt"_qs, Quantity.ToDouble(), Letter.at(0), Price.ToDouble(), LineValue,
                                    {}, {}, 0, false);
    else
        FFiscalizer.AddItem(Name, u"szt"_qs, Quantity.ToDouble(), StrToFloatAny(Fields->Values(u"stawka_vat"_qs)),
                            Price.ToDouble(), LineValue, {}, {}, 0, false);
}

void TFiscalFlows::AddDocumentPayment(const pugi::xml_node& Row, TDocument& Doc)
{
    Doc.PaymentsGiven = true;
    const auto Field = [&Row](const QString& Name) {
        const pugi::xml_node Node = TXML::FindNode(Row, u"field"_qs, u"name"_qs, Name);
        if (!Node)
            throw Exception(u"Płatność w dokumencie sprzedaży nie ma pola "_qs + Name + u"."_qs);
        return FieldText(Node);
    };
    const auto Kind = static_cast<std::uint8_t>(IntDef(Field(u"posnet_id"_qs), 0) & 0xFF);
    const QString Name = Field(u"nazwa"_qs);
    const Currency Amount = StrToCurrAny(Field(u"wartosc"_qs));
    FFiscalizer.AddPayment(Kind, Name, Amount.ToDouble(), 0);
}

QString TFiscalFlows::FinishDocument(TDocument& Doc)
{
    const QString PaymentForm = Doc.HeaderFields->Values(u"forma_platnosci"_qs);
    if (!Doc.PaymentsGiven && !Doc.IsInvoice) {
        const QString Form = LowerCaseText(PaymentForm);
        if (Form.contains(u"przelew"_qs))
            FFiscalizer.AddPayment(5, PaymentForm, Doc.Total.ToDouble(), 0);
        else if (Form.contains(u"got"_qs))
            FFiscalizer.AddPayment(0, QString(), Doc.Total.ToDouble(), 0);
        else
            FFiscalizer.AddPayment(1, u"karta platnicza/ONLINE"_qs, Doc.Total.ToDouble(), 0);
    }
    const QString Text = Doc.HeaderFields->Values(u"nrdok"_qs);
    const QString Number = Doc.IsInvoice ? FFiscalizer.EndInvoice(Text) : FFiscalizer.EndReceipt(Text);
    // The document stands: a drawer that does not open changes nothing.
    try {
        FFiscalizer.OpenDrawer();
    } catch (const std::exception& E) {
        FPage.ConsoleLog(Message(E));
    }
    return Number;
}

void TFiscalFlows::PrintReceipt(int Id, const QString& Xml)
{
    ReadFiscalSettings();
    const QString Key = DocumentKey(Xml);
    FFiscalizer.StartDocumentClock(Key);
    bool Ok = false;
    QString Text;
    bool Connected = false;
    QString ConnectError;
    try {
        Connected = FFiscalizer.Connect();
    } catch (const std::exception& E) {
        ConnectError = Message(E);
    }
    if (!Connected) {
        ShowFiscalConnectError();
        Text = ConnectErrorText();
        if (!ConnectError.isEmpty())
            Text += u" ("_qs + ConnectError + u")"_qs;
    } else if (const QString Earlier = FFiscalizer.PrintedEarlier(Key); !Earlier.isEmpty()) {
        // Sent again after an outcome the printer could not tell: it was
        // printed then, and must not be printed twice.
        FPage.ConsoleLog(u"Dokument wydrukowano już wcześniej jako nr "_qs + Earlier);
        Ok = true;
        Text = ResultOf(Earlier);
    } else {
        QString ResultText;
        QString ErrorText;
        Ok = PrintDocument(Xml, ResultText, ErrorText);
        Text = Ok ? ResultText : ErrorText;
    }
    FFiscalizer.StopDocumentClock();
    if (!Ok)
        Text = TXML::EscapeXml(Text);
    FPage.RunScript(u"receiptPrinted("_qs + QString::number(Id) + u',' + (Ok ? u"true"_qs : u"false"_qs) + u", "_qs +
                    JsStringLiteral(Text) + u");"_qs);
}

void TFiscalFlows::TestFiscalSettings()
{
    FPage.ShowLoader(u"Trwa weryfikacja ustawień fiskalnych"_qs);
    try {
        ReadFiscalSettings();
        if (FFiscalizer.Connect())
            FPage.ShowSuccess(u"Test ustawień drukarki fiskalnej"_qs, u"Wykryto drukarkę "_qs + FFiscalizer.Version());
        else
            ShowFiscalConnectError();
    } catch (...) {
        FPage.HideLoader();
        throw;
    }
    FPage.HideLoader();
}

void TFiscalFlows::PrintTestReceipt()
{
    FPage.ShowLoader(u"Trwa wydruk testowego paragonu"_qs);
    try {
        ReadFiscalSettings();
        FFiscalizer.StartDocumentClock(QString());
        if (!FFiscalizer.Connect()) {
            ShowFiscalConnectError();
        } else {
            try {
                FFiscalizer.BeginReceipt(QString(), false);
                FFiscalizer.AddItemByLetter(u"PRODUKT VAT 23"_qs, u"szt"_qs, 1, u'A', 0.01, 0.01, {}, {}, 0, false);
                FFiscalizer.AddPayment(0, u"Gotówka"_qs, 0.01, 0);
                const QDate Today = FToday();
                const QString Number = FFiscalizer.EndReceipt(
                    u"TEST/%1/%2/%3"_qs.arg(Today.day()).arg(Today.month()).arg(Today.year()));
                if (!Number.isEmpty())
                    FPage.ShowSuccess(u"Wydruk testowego paragonu"_qs, u"Wydrukowano paragon o numerze: "_qs + Number);
            } catch (const EDocumentNotPrinted& E) {
                FPage.Inform(u"Błąd wydruku: \r\n"_qs + E.Message() + u"!"_qs);
            } catch (const std::exception& E) {
                const TDocumentOutcome Outcome = FFiscalizer.AbandonDocument(E);
                if (Outcome.Kind == TDocumentOutcome::Printed)
                    FPage.ShowSuccess(u"Wydruk testowego paragonu"_qs,
                                      u"Wydrukowano paragon o numerze: "_qs + Outcome.Number);
                else
                    FPage.Inform(u"Błąd wydruku: \r\n"_qs + Outcome.Reason + u"!"_qs);
            }
        }
    } catch (...) {
        FFiscalizer.StopDocumentClock();
        FPage.HideLoader();
        throw;
    }
    FFiscalizer.StopDocumentClock();
    FPage.HideLoader();
}

void TFiscalFlows::PrintDailyReport()
{
    try {
        ReadFiscalSettings();
        FFiscalizer.DailyReport();
    } catch (const std::exception& E) {
        FPage.Inform(u"Błąd wydruku: \r\n"_qs + Message(E) + u"!"_qs);
    }
}

void TFiscalFlows::PrintMonthlyReport(int Year, int Month)
{
    try {
        ReadFiscalSettings();
        FFiscalizer.MonthlyReport(Year, Month);
    } catch (const std::exception& E) {
        FPage.Inform(u"Błąd wydruku raportu miesięcznego: \r\n"_qs + Message(E) + u"!"_qs);
    }
}
