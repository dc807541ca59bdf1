#include "fiscal/flows/FiscalFlows.h"

#include "core/Exception.h"
#include "core/JsString.h"
#include "core/TextUtils.h"
#include "core/Xml.h"
#include "settings/UISettings.h"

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
    if (auto* Own = dynamic_cast<const Exception*>(&E))
        return Own->Message();
    return QString::fromUtf8(E.what());
}

QString DateText(TDateTime Value)
{
    return DateTimeToQt(Value).toString(u"dd.MM.yyyy"_qs);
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

void TFiscalFlows::ShowFiscalConnectError()
{
    FPage.ShowError(u"Drukarka fiskalna"_qs,
                    u"Nie można połączyć z drukarką lub drukarka nie obsługuje protokołu "_qs +
                        FFiscalizer.ProtocolName() + u"!"_qs);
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
        BeginDocument(Doc);
        for (const TDocumentLine& Line : Doc.Lines)
            AddLine(Line);
        for (const TDocumentPayment& Payment : Doc.Payments)
            FFiscalizer.AddPayment(Payment.Kind, Payment.Name, Payment.Amount.ToDouble(), 0);
        ResultText = FinishDocument(Doc);
        return true;
    } catch (const std::exception& E) {
        ErrorText = Message(E);
        if (ErrorText.isEmpty())
            ErrorText = u"Nieznany błąd wydruku dokumentu."_qs;
        return false;
    }
}

TDocumentLimits TFiscalFlows::Limits() const
{
    TDocumentLimits Result;
    Result.NameLength = FFiscalizer.RowSize();
    Result.QuantityDecimals = FFiscalizer.QuantityDecimals();
    return Result;
}

void TFiscalFlows::BeginDocument(const TSalesDocument& Doc)
{
    if (Doc.IsInvoice) {
        if (!Doc.AccountText.isEmpty())
            FFiscalizer.SetAccountText(Doc.AccountText);
        FFiscalizer.SetBuyerAddress(Doc.Address);
        FFiscalizer.SetSaleDateText(u"Data sprzedaży: "_qs + DateText(Doc.SaleDate));
        FFiscalizer.SetDueDateText(u"Termin płatności: "_qs + DateText(Doc.DueDate));
        FFiscalizer.SetPaymentFormText(u"Forma płatności: "_qs + Doc.PaymentForm);
        FFiscalizer.BeginInvoice(Doc.Number, Doc.Nip, Doc.PaymentForm, Doc.BuyerName, Doc.SaleDate, Doc.DueDate);
    } else {
        FFiscalizer.BeginReceipt(Doc.Nip, false);
    }
    FFiscalizer.SetFooterBarcode(Doc.Number);
}

void TFiscalFlows::AddLine(const TDocumentLine& Line)
{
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
        const QString Form = LowerCaseText(Doc.PaymentForm);
        if (Form.contains(u"przelew"_qs))
            FFiscalizer.AddPayment(5, Doc.PaymentForm, Doc.Total.ToDouble(), 0);
        else if (Form.contains(u"got"_qs))
            FFiscalizer.AddPayment(0, QString(), Doc.Total.ToDouble(), 0);
        else
            FFiscalizer.AddPayment(1, u"karta platnicza/ONLINE"_qs, Doc.Total.ToDouble(), 0);
    }
    const QString Number = Doc.IsInvoice ? FFiscalizer.EndInvoice(Doc.Number) : FFiscalizer.EndReceipt(Doc.Number);
    FFiscalizer.OpenDrawer();
    if (Number.isEmpty())
        return u"-100"_qs;
    return Number + u'/' + SystemShortDate(FToday());
}

void TFiscalFlows::PrintReceipt(int Id, const QString& Xml)
{
    ReadFiscalSettings();
    if (!FFiscalizer.Connect()) {
        ShowFiscalConnectError();
        return;
    }
    QString ResultText;
    QString ErrorText;
    PrintDocument(Xml, ResultText, ErrorText);
    const bool Ok = ErrorText.isEmpty();
    const QString Text = Ok ? ResultText : TXML::EscapeXml(ErrorText);
    FPage.RunScript(u"receiptPrinted("_qs + QString::number(Id) + u',' + (Ok ? u"true"_qs : u"false"_qs) +
                    u", "_qs + JsStringLiteral(Text) + u");"_qs);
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
            } catch (const std::exception& E) {
                const QString Text = Message(E);
                try {
                    FFiscalizer.CancelReceipt();
                } catch (const std::exception& CancelError) {
                    // The print error is what the user must see; the failed
                    // cancel only goes to the console.
                    FPage.ConsoleLog(Message(CancelError));
                }
                FPage.Inform(u"Błąd wydruku: \r\n"_qs + Text + u"!"_qs);
            }
        }
    } catch (...) {
        FPage.HideLoader();
        throw;
    }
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
