/*
 * Carries the page's fiscal commands to the fiscalizer, and each command first reads the port and
 * protocol from the settings. A receipt request goes from PrintReceipt to PrintDocument.
 * PrintDocument parses and checks the whole XML, asks the fiscalizer's journal whether the
 * document was sent before, and only then begins, fills and finishes the document. Any other
 * failure goes to AbandonDocument, and its outcome decides whether the print counts. PrintReceipt
 * runs the document clock, keyed by a hash of the XML, around the connection and the print, and
 * calls the page's receiptPrinted script.
 */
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

QString Message(const std::exception& E)
{
    // The project's own exceptions give their prepared message; any other standard exception gives
    // its what() text, read as UTF-8.
    if (auto* Own = dynamic_cast<const Exception*>(&E))
        return Own->Message();
    return QString::fromUtf8(E.what());
}

// The same document text, the same key: a document sent again is known.
QString DocumentKey(const QString& Xml)
{
    // SHA-256 over the UTF-8 bytes, hex-encoded into 64 characters, so any change in the text,
    // even in whitespace, gives a different key.
    return QString::fromLatin1(QCryptographicHash::hash(Xml.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString DateText(TDateTime Value)
{
    return DateTimeToQt(Value).toString(u"dd.MM.yyyy"_qs);
}

QString DateTimeText(const QDateTime& Value)
{
    // Converted to local time first, so the message shows the workstation's clock whatever zone
    // the stored value carries.
    return Value.toLocalTime().toString(u"dd.MM.yyyy HH:mm"_qs);
}

// Ten-thousandths as złote with two decimals.
QString AmountText(qint64 Raw)
{
    // Raw is divided by Currency::Scale; with ten-thousandths, 129800 gives "12.98", and the point
    // then becomes a comma: "12,98".
    return QString::number(double(Raw) / double(Currency::Scale), 'f', 2).replace(u'.', u',');
}

}

TFiscalFlows::TFiscalFlows(TmtFiscalizer& Fiscalizer, const TUISettings& Settings, IFiscalPage& Page)
    : FFiscalizer(Fiscalizer), FSettings(Settings), FPage(Page), FToday([] { return QDate::currentDate(); })
{
}

void TFiscalFlows::ReadFiscalSettings()
{
    // Read on every command, so a changed setting applies to the next command; an absent key
    // passes an empty value.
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
    FPage.ConsoleLog(u"Drukowanie paragonu"_qs);
    try {
        // The whole document is read and checked first: one the printer
        // would print differently from the page is refused before any of
        // it is sent, so no half-printed document stays open.
        const TSalesDocument Doc = ReadSalesDocument(Xml, Limits());
        // EarlierPrint below receives only the invoice flag, so the number and total are handed to
        // the fiscalizer here, before the lookup.
        FFiscalizer.DescribeDocument(Doc.Number, Doc.Total);
        // A journal answer ends the call without printing: true with the earlier number, or false
        // when ErrorText was filled.
        if (AnsweredFromJournal(Doc, ResultText, ErrorText))
            return ErrorText.isEmpty();
        BeginDocument(Doc);
        for (const TDocumentLine& Line : Doc.Lines)
            AddLine(Line);
        for (const TDocumentPayment& Payment : Doc.Payments)
            FFiscalizer.AddPayment(Payment.Kind, Payment.Name, Payment.Amount.ToDouble(), 0);
        // The printer's number joined with today's short date, e.g. number 123 gives "123/"
        // followed by the date.
        ResultText = ResultOf(FinishDocument(Doc));
        return true;
    } catch (const EDocumentNotPrinted& E) {
        // This exception skips AbandonDocument: its own message becomes the answer.
        ErrorText = E.Message();
    } catch (const std::exception& E) {
        // The printer's word decides: what was begun is read back from it
        // and given up.
        const TDocumentOutcome Outcome = FFiscalizer.AbandonDocument(E);
        // The printer shows the document was made despite the error, so the answer is the same as
        // on success: its number with today's date.
        if (Outcome.Kind == TDocumentOutcome::Printed) {
            ResultText = ResultOf(Outcome.Number);
            return true;
        }
        ErrorText = Outcome.Reason;
    }
    // A failure without a reason text still gets a message, so false never comes with an empty
    // ErrorText.
    if (ErrorText.isEmpty())
        ErrorText = u"Nieznany błąd wydruku dokumentu."_qs;
    return false;
}

QString TFiscalFlows::ResultOf(const QString& Number) const
{
    return Number + u'/' + SystemShortDate(FToday());
}

bool TFiscalFlows::AnsweredFromJournal(const TSalesDocument& Doc, QString& ResultText, QString& ErrorText)
{
    const TEarlierPrint Earlier = FFiscalizer.EarlierPrint(Doc.IsInvoice);
    const TJournalEntry& Entry = Earlier.Entry;
    // With an empty number the name is plain "Dokument", without a trailing space; otherwise e.g.
    // "Dokument 15/2".
    const QString Which = Doc.Number.isEmpty() ? QString() : u" "_qs + Doc.Number;
    const QString Name = u"Dokument"_qs + Which;
    const QString When = DateTimeText(Entry.Created);
    switch (Earlier.Kind) {
    case TEarlierPrint::None:
        return false;
    case TEarlierPrint::Printed:
        // One sale, one receipt: the page hears of the print it missed.
        FPage.ConsoleLog(Name + u" został już wydrukowany wcześniej ("_qs + When + u") jako nr "_qs
            + Entry.PrintedNumber + u"; nie drukuję go ponownie."_qs);
        // The earlier print's own number and the date its journal entry was created, in local
        // time, are returned rather than today's; an empty number is replaced by "-100".
        ResultText = (Entry.PrintedNumber.isEmpty() ? u"-100"_qs : Entry.PrintedNumber) + u'/'
            + SystemShortDate(Entry.Created.toLocalTime().date());
        return true;
    // Same document with a different total: returning true with ErrorText makes PrintDocument
    // return false without printing.
    case TEarlierPrint::OtherTotal:
        // A fiscal printer cannot take a receipt back: the cashier decides.
        ErrorText = Name + u" został już wydrukowany ("_qs + When + u", nr "_qs + Entry.PrintedNumber
            + u") na kwotę "_qs + AmountText(Entry.Total) + u" zł, a teraz ma kwotę "_qs
            + AmountText(Doc.Total.Raw())
            + u" zł. Nie drukuję go ponownie; "
              "sprawdź sprzedaż i wystaw dokument z nowym numerem."_qs;
        return true;
    case TEarlierPrint::Unsettled:
        // The journal holds a send with no known outcome, so nothing is printed until the cashier
        // has checked the paper.
        ErrorText = u"Nie wiadomo jeszcze, czy dokument"_qs + Which + u", wysłany do drukarki "_qs + When
            + u", został wydrukowany: drukarka nie podała licznika dokumentów. Sprawdź wydruk w drukarce, "
              "zanim wydrukujesz go ponownie."_qs;
        return true;
    }
    // Reached only for a Kind outside the listed cases, which counts as no earlier print.
    return false;
}

TDocumentLimits TFiscalFlows::Limits() const
{
    TDocumentLimits Result;
    // ReadLine refuses a line whose name comes out empty for this row size, and a quantity with
    // more decimals than these.
    Result.NameLength = FFiscalizer.RowSize();
    Result.QuantityDecimals = FFiscalizer.QuantityDecimals();
    return Result;
}

void TFiscalFlows::BeginDocument(const TSalesDocument& Doc)
{
    // Invoice texts are set before BeginInvoice opens the invoice; the account line is set only
    // when the reader built one, which happens for 26 or more digits.
    if (Doc.IsInvoice) {
        if (!Doc.AccountText.isEmpty())
            FFiscalizer.SetAccountText(Doc.AccountText);
        FFiscalizer.SetBuyerAddress(Doc.Address);
        FFiscalizer.SetSaleDateText(u"Data sprzedaży: "_qs + DateText(Doc.SaleDate));
        FFiscalizer.SetDueDateText(u"Termin płatności: "_qs + DateText(Doc.DueDate));
        FFiscalizer.SetPaymentFormText(u"Forma płatności: "_qs + Doc.PaymentForm);
        FFiscalizer.BeginInvoice(Doc.Number, Doc.Nip, Doc.PaymentForm, Doc.BuyerName, Doc.SaleDate, Doc.DueDate);
    } else {
        // A receipt gets only the buyer's NIP, which may be empty.
        FFiscalizer.BeginReceipt(Doc.Nip, false);
    }
    // The document number also goes in as the footer barcode, for receipts and invoices alike.
    FFiscalizer.SetFooterBarcode(Doc.Number);
}

void TFiscalFlows::AddLine(const TDocumentLine& Line)
{
    // A tax letter from the XML takes precedence; otherwise the printer gets the numeric VAT rate.
    // The unit is "szt" for every line.
    if (!Line.TaxLetter.isNull())
        FFiscalizer.AddItemByLetter(Line.Name, u"szt"_qs, Line.Quantity.ToDouble(), Line.TaxLetter,
                                    Line.Price.ToDouble(), Line.Value.ToDouble(), {}, {}, 0, false);
    else
        FFiscalizer.AddItem(Line.Name, u"szt"_qs, Line.Quantity.ToDouble(), Line.VatRate, Line.Price.ToDouble(),
                            Line.Value.ToDouble(), {}, {}, 0, false);
}

QString TFiscalFlows::FinishDocument(const TSalesDocument& Doc)
{
    // Without payment rows one payment covers the document: the sum of the
    // line values the printer adds up, each already in whole grosze.
    if (!Doc.PaymentsGiven && !Doc.IsInvoice) {
        // Matched on lower-cased substrings of the form: "przelew" first, then "got"; anything
        // else, an empty form included, becomes kind 1 named "karta platnicza/ONLINE". Invoices
        // get no payment here.
        const QString Form = LowerCaseText(Doc.PaymentForm);
        if (Form.contains(u"przelew"_qs))
            FFiscalizer.AddPayment(5, Doc.PaymentForm, Doc.Total.ToDouble(), 0);
        else if (Form.contains(u"got"_qs))
            FFiscalizer.AddPayment(0, QString(), Doc.Total.ToDouble(), 0);
        else
            FFiscalizer.AddPayment(1, u"karta platnicza/ONLINE"_qs, Doc.Total.ToDouble(), 0);
    }
    // The printer's own number is the result, not the number in the XML.
    const QString Number = Doc.IsInvoice ? FFiscalizer.EndInvoice(Doc.Number) : FFiscalizer.EndReceipt(Doc.Number);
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
    // The same XML text sent again yields the same key for the document clock.
    const QString Key = DocumentKey(Xml);
    // Started before connecting, so the connection attempt counts toward the deadline; stopped
    // before the page is answered.
    FFiscalizer.StartDocumentClock(Key);
    bool Ok = false;
    QString Text;
    bool Connected = false;
    QString ConnectError;
    try {
        // Connect may return false or throw; both give the same message, with the exception text
        // appended in parentheses.
        Connected = FFiscalizer.Connect();
    } catch (const std::exception& E) {
        ConnectError = Message(E);
    }
    if (!Connected) {
        ShowFiscalConnectError();
        Text = ConnectErrorText();
        if (!ConnectError.isEmpty())
            Text += u" ("_qs + ConnectError + u")"_qs;
    } else {
        QString ResultText;
        QString ErrorText;
        Ok = PrintDocument(Xml, ResultText, ErrorText);
        Text = Ok ? ResultText : ErrorText;
    }
    FFiscalizer.StopDocumentClock();
    // Only failure texts are XML-escaped; a "number/date" result goes unchanged, and
    // JsStringLiteral then makes either one a JavaScript string literal.
    if (!Ok)
        Text = TXML::EscapeXml(Text);
    // E.g. Id 7 and a failure give receiptPrinted(7,false, "…");
    FPage.RunScript(u"receiptPrinted("_qs + QString::number(Id) + u',' + (Ok ? u"true"_qs : u"false"_qs) + u", "_qs +
                    JsStringLiteral(Text) + u");"_qs);
}

void TFiscalFlows::SettleJournal()
{
    ReadFiscalSettings();
    // Without a configured printer nothing is done; a journal read error is only logged.
    if (!FFiscalizer.Configured())
        return;
    try {
        // No connection is made when the journal holds nothing unsettled for the configured
        // printer.
        if (FFiscalizer.Journal().Unsettled(FFiscalizer.JournalPrinter()).isEmpty())
            return;
    } catch (const EJournal& E) {
        FPage.ConsoleLog(E.Message());
        return;
    }
    FPage.ConsoleLog(
        u"Dziennik fiskalny: ustalanie losu dokumentów przerwanych przy poprzednim uruchomieniu"_qs);
    FFiscalizer.StartDocumentClock(QString());
    // A failed connection leaves the entries for a later connection; in both cases the clock is
    // stopped and the printer disconnected.
    if (!FFiscalizer.Connect())
        FPage.ConsoleLog(ConnectErrorText() + u" Dokumenty zostaną ustalone przy następnym połączeniu."_qs);
    FFiscalizer.StopDocumentClock();
    FFiscalizer.Disconnect();
}

void TFiscalFlows::TestFiscalSettings()
{
    FPage.ShowLoader(u"Trwa weryfikacja ustawień fiskalnych"_qs);
    // The loader is hidden on every exit; an exception is rethrown after hiding it, so the caller
    // still sees it.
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
                // A one-grosz cash receipt on letter A, closed with a text built from today's date
                // without leading zeros: the fifth of March gives "TEST/5/3/" followed by the
                // year.
                FFiscalizer.AddItemByLetter(u"PRODUKT VAT 23"_qs, u"szt"_qs, 1, u'A', 0.01, 0.01, {}, {}, 0, false);
                FFiscalizer.AddPayment(0, u"Gotówka"_qs, 0.01, 0);
                const QDate Today = FToday();
                const QString Number = FFiscalizer.EndReceipt(
                    u"TEST/%1/%2/%3"_qs.arg(Today.day()).arg(Today.month()).arg(Today.year()));
                // An empty number shows no success message.
                if (!Number.isEmpty())
                    FPage.ShowSuccess(u"Wydruk testowego paragonu"_qs, u"Wydrukowano paragon o numerze: "_qs + Number);
            } catch (const EDocumentNotPrinted& E) {
                FPage.Inform(u"Błąd wydruku: \r\n"_qs + E.Message() + u"!"_qs);
            } catch (const std::exception& E) {
                // As in PrintDocument, the outcome, not the exception, says whether the receipt
                // exists.
                const TDocumentOutcome Outcome = FFiscalizer.AbandonDocument(E);
                if (Outcome.Kind == TDocumentOutcome::Printed)
                    FPage.ShowSuccess(u"Wydruk testowego paragonu"_qs,
                                      u"Wydrukowano paragon o numerze: "_qs + Outcome.Number);
                else
                    FPage.Inform(u"Błąd wydruku: \r\n"_qs + Outcome.Reason + u"!"_qs);
            }
        }
    } catch (...) {
        // The clock and loader are released before rethrowing what the inner handlers did not
        // catch, such as a failure in Connect or in AbandonDocument.
        FFiscalizer.StopDocumentClock();
        FPage.HideLoader();
        throw;
    }
    FFiscalizer.StopDocumentClock();
    FPage.HideLoader();
}

void TFiscalFlows::PrintDailyReport()
{
    // Any standard exception, a settings failure included, ends in a modal message; nothing is
    // rethrown.
    try {
        ReadFiscalSettings();
        FFiscalizer.DailyReport();
    } catch (const std::exception& E) {
        FPage.Inform(u"Błąd wydruku: \r\n"_qs + Message(E) + u"!"_qs);
    }
}

void TFiscalFlows::PrintMonthlyReport(int Year, int Month)
{
    // Same handling as the daily report, with its own message title.
    try {
        ReadFiscalSettings();
        FFiscalizer.MonthlyReport(Year, Month);
    } catch (const std::exception& E) {
        FPage.Inform(u"Błąd wydruku raportu miesięcznego: \r\n"_qs + Message(E) + u"!"_qs);
    }
}
