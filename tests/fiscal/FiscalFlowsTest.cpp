/*
 * Drives TFiscalFlows end to end, with a recording driver standing in for the printer and a
 * recording page standing in for the web page, and checks both what reaches the printer and what
 * the page is told. The fixture builds a TmtFiscalizer whose driver factory hands out a
 * TRecordingDriver bound to one shared TDevice. Each test steers connecting, closing, failures and
 * the document count through that struct, and reads back each call as one line of text. Documents
 * are built as XML by Field, Row and Document. Print resets the journal unless told otherwise,
 * rereads the settings, connects and prints, then returns the calls the device saw.
 */
#include "core/Exception.h"
#include "fiscal/flows/FiscalFlows.h"
#include "settings/UISettings.h"

#include <QDir>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Holds the state shared by the test and every driver the factory makes. The test sets Online,
// Closes, ConnectError and FailOn to steer the next calls, then reads Calls and Count. Every
// driver holds a reference to this one instance, so a change made between prints reaches whichever
// driver is in use.
struct TDevice {
    bool Online = true;
    // Returned by each closing and by ReadDocumentMark. The tests expect it as the printed number,
    // as in "77/" before the date.
    QString Number = u"77"_qs;
    bool Closes = true;   // a closing makes a document (the count moves on)
    QString ConnectError; // connecting raises this
    qint64 Count = 0;     // documents made so far
    QString FailOn;       // the operation that raises a printer error
    // Holds one text per driver call, in order. A call that throws is never added.
    QStringList Calls;
};

// Records what the flows send, as one text per call.
class TRecordingDriver : public TmtFiscalPrinter {
public:
    explicit TRecordingDriver(TDevice& Device) : D(Device) {}

    // A set ConnectError wins over Online. Otherwise the link is up exactly when the device is
    // online, and the same assignment sets FUp for GetConnected.
    bool Connect() override
    {
        if (!D.ConnectError.isEmpty())
            throw Exception(D.ConnectError);
        return FUp = D.Online;
    }
    void Disconnect() override { FUp = false; }
    bool GetConnected() override { return FUp; }
    QString GetVersion() override { return u"TEST 2.0"_qs; }
    void BeginReceipt(const QString& Nip, bool) override { Call(u"BeginReceipt "_qs + Nip); }
    void BeginInvoice(const QString& Number, const QString& Nip, const QString& PaymentForm, const QString& Buyer,
                      TDateTime SaleDate, TDateTime DueDate) override
    {
        // The base class runs first so it keeps whatever it stores from these arguments.
        // EndInvoice echoes that state, including the payment form that InvoiceTexts expects as
        // the last field.
        TmtFiscalPrinter::BeginInvoice(Number, Nip, PaymentForm, Buyer, SaleDate, DueDate);
        Call(u"BeginInvoice %1|%2|%3|%4|%5|%6"_qs.arg(Number, Nip, PaymentForm, Buyer).arg(SaleDate).arg(DueDate));
    }
    void CancelReceipt() override { Call(u"CancelReceipt"_qs); }
    void CancelInvoice() override {}
    void SetFooterBarcode(const QString& Value) override { Call(u"Footer "_qs + Value); }
    void AddItem(const QString& Name, const QString& Unit, double Quantity, double VatRate, double Price,
                 double Value, const QString&, const QString&, double, bool) override
    {
        // Lines given a VAT rate are written as "rate N", while lines given a letter show the bare
        // letter. Both start with "AddItem", so FailOn "AddItem" fails either kind and a test
        // tells them apart by that field.
        Call(u"AddItem %1|%2|%3|rate %4|%5|%6"_qs.arg(Name, Unit).arg(Quantity).arg(VatRate).arg(Price).arg(Value));
    }
    void AddItemByLetter(const QString& Name, const QString& Unit, double Quantity, QChar Letter, double Price,
                         double Value, const QString&, const QString&, double, bool) override
    {
        Call(u"AddItem %1|%2|%3|%4|%5|%6"_qs.arg(Name, Unit).arg(Quantity).arg(Letter).arg(Price).arg(Value));
    }
    void AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double) override
    {
        Call(u"AddPayment %1|%2|%3"_qs.arg(Kind).arg(Name).arg(Amount));
    }
    // The flows judge a print by this count. It moves only through Close, so with Closes false a
    // closing leaves it unchanged and the receipt counts as not printed.
    TDocumentMark ReadDocumentMark(bool) override { return {D.Count, D.Number, std::nullopt}; }
    // The comma operator records the closing first and then closes. If Call throws, Close never
    // runs and the count stays where it was, as with a refused closing.
    QString EndReceipt(const QString& Text) override { return Call(u"EndReceipt "_qs + Text), Close(); }
    QString EndInvoice(const QString& Text) override
    {
        // Joins the texts the base class kept with " | ", so InvoiceTexts can compare the account,
        // address, dates and payment form in one string.
        Call(u"EndInvoice "_qs + Text + u" | "_qs + FAccountText + u" | "_qs + FBuyerAddress + u" | "_qs +
             FSaleDateText + u" | "_qs + FDueDateText + u" | "_qs + FPaymentForm);
        return Close();
    }
    void OpenDrawer() override { Call(u"OpenDrawer"_qs); }
    void DailyReport() override { Call(u"DailyReport"_qs); }
    void MonthlyReport(int Year, int Month) override { Call(u"MonthlyReport %1/%2"_qs.arg(Year).arg(Month)); }

private:
    QString Close()
    {
        if (D.Closes)
            ++D.Count;
        return D.Number;
    }
    void Call(const QString& Text)
    {
        // FailOn is matched as a prefix of the call's text, and the throw comes before recording,
        // so the failed call is missing from Calls. The message's quotes and angle brackets show
        // whether the page receives them escaped.
        if (!D.FailOn.isEmpty() && Text.startsWith(D.FailOn))
            throw Exception(u"(18) Błędne oznaczenie stawki \"PTU\" <x>"_qs);
        D.Calls << Text;
    }

    TDevice& D;
    bool FUp = false;
};

// Each page call becomes one text prefixed by its kind, so a test can compare the whole sequence.
// Console output is dropped.
class TRecordingPage : public IFiscalPage {
public:
    void RunScript(const QString& Script) override { Calls << u"script "_qs + Script; }
    void ShowError(const QString& Title, const QString& Message) override { Calls << u"error "_qs + Title + u": "_qs + Message; }
    void ShowSuccess(const QString& Title, const QString& Message) override { Calls << u"success "_qs + Title + u": "_qs + Message; }
    void ShowLoader(const QString& Text) override { Calls << u"loader "_qs + Text; }
    void HideLoader() override { Calls << u"hide loader"_qs; }
    void Inform(const QString& Text) override { Calls << u"inform "_qs + Text; }
    void ConsoleLog(const QString&) override {}
    QStringList Calls;
};

QString Field(const QString& Name, const QString& Value)
{
    return u"<field name=\"%1\">%2</field>"_qs.arg(Name, Value);
}

QString Row(const QStringList& Fields)
{
    return u"<row>"_qs + Fields.join(QString()) + u"</row>"_qs;
}

// Builds the shape the flows read: one header row in dk_faktury, the lines in dk_faktury_pr, and a
// dk_sprzedaz_pl table only when payment rows are given. Without that table the flows choose the
// payment themselves.
QString Document(const QStringList& Header, const QStringList& Lines, const QStringList& Payments = {})
{
    QString Xml = u"<dokument><table name=\"dk_faktury\">"_qs + Row(Header) + u"</table>"_qs;
    Xml += u"<table name=\"dk_faktury_pr\">"_qs + Lines.join(QString()) + u"</table>"_qs;
    if (!Payments.isEmpty())
        Xml += u"<table name=\"dk_sprzedaz_pl\">"_qs + Payments.join(QString()) + u"</table>"_qs;
    return Xml + u"</dokument>"_qs;
}

// A line priced by letter. The padded symbol comes out trimmed before the name ("ABC - Mleko"),
// the quantity uses a decimal comma, and 2.5 × 3.99 = 9.975 goes to the printer as 9.98.
const QString Mleko = Row({Field(u"symbol"_qs, u" ABC "_qs), Field(u"nazwa"_qs, u"Mleko"_qs),
                           Field(u"sztuk"_qs, u"2,5"_qs), Field(u"s_cena_brutto"_qs, u"3.99"_qs),
                           Field(u"stawka_symbol"_qs, u"B"_qs)});

class FiscalFlowsTest : public testing::Test {
protected:
    FiscalFlowsTest() : Flows(Fiscalizer, Settings, Page)
    {
        // Each connect asks the factory for a driver. The factory records the protocol asked for
        // and returns a new recording driver over the shared Device, so a test can check which
        // protocol a settings name selected.
        Fiscalizer.SetDriverFactory([this](TFiscalProtocol Protocol) {
            Protocols << Protocol;
            return std::make_unique<TRecordingDriver>(Device);
        });
        Settings.SetValue(u"/fiscal/port"_qs, u"COM3"_qs);
        Settings.SetValue(u"/fiscal/protocol"_qs, u"Thermal"_qs);
        // A fixed today makes the test receipt's closing text, TEST/6/5/2024, independent of the
        // clock.
        Flows.SetToday([] { return QDate(2024, 5, 6); });
    }

    // Connects, prints and returns the calls the printer saw; Ok and the
    // texts get the outcome. Unless Again, the print is the first of the
    // sale: the journal is a new one, so the cases of a table may share a
    // document number.
    QStringList Print(const QString& Xml, bool Again = false)
    {
        // Without a fresh journal, a number printed in an earlier case would be found there and
        // that case would print nothing.
        if (!Again)
            Fiscalizer.UseJournal(QString());
        Device.Calls.clear();
        // Settings are read again for each print, so a test may change the port or protocol
        // between prints.
        Flows.ReadFiscalSettings();
        EXPECT_TRUE(Fiscalizer.Connect());
        Ok = Flows.PrintDocument(Xml, ResultText, ErrorText);
        return Device.Calls;
    }

    TDevice Device;
    TmtFiscalizer Fiscalizer;
    TUISettings Settings;
    TRecordingPage Page;
    TFiscalFlows Flows;
    QList<TFiscalProtocol> Protocols;
    bool Ok = false;
    QString ResultText, ErrorText;
};
}

TEST_F(FiscalFlowsTest, DocumentTypeDecidesBetweenReceiptAndInvoice)
{
    struct Case { QStringList header; bool invoice; };
    // Across these cases an invoice comes only where id_dl is set and id_dt is not 2. id_dt 0
    // alone, or 2 together with id_dl, gives a receipt.
    const Case cases[] = {
        {{Field(u"id_dt"_qs, u"0"_qs), Field(u"id_dl"_qs, u"1"_qs)}, true},
        {{Field(u"id_dt"_qs, u"0"_qs)}, false},
        {{Field(u"id_dt"_qs, u"2"_qs), Field(u"id_dl"_qs, u"1"_qs)}, false},
        {{Field(u"id_dt"_qs, u"-1"_qs), Field(u"id_dl"_qs, u"3"_qs)}, true},
    };
    for (const Case& c : cases) {
        const QStringList Calls = Print(Document(c.header, {Mleko}));
        EXPECT_TRUE(Ok) << ErrorText.toStdString();
        EXPECT_EQ(Calls.first().startsWith(u"BeginInvoice"_qs), c.invoice) << Calls.first().toStdString();
        EXPECT_EQ(Calls.filter(u"EndInvoice"_qs).size(), c.invoice ? 1 : 0);
        EXPECT_EQ(Calls.filter(u"EndReceipt"_qs).size(), c.invoice ? 0 : 1);
    }
}

TEST_F(FiscalFlowsTest, ReceiptLinesAndTheDefaultPayment)
{
    struct Case { QString form; QString payment; };
    // The default payment follows forma_platnosci. A transfer is kind 5 under its own name, cash
    // is kind 0 with no name, and a card or an empty form is kind 1 under the card name.
    const Case cases[] = {
        {u"Przelew"_qs, u"AddPayment 5|Przelew|19.96"_qs},
        {u"Gotówka"_qs, u"AddPayment 0||19.96"_qs},
        {u"Karta"_qs, u"AddPayment 1|karta platnicza/ONLINE|19.96"_qs},
        {QString(), u"AddPayment 1|karta platnicza/ONLINE|19.96"_qs},
    };
    // Chleb swaps the separators (a point in the quantity, a comma in the price) and gives a VAT
    // rate instead of a letter, so the flows must read both forms. It has no symbol, so its name
    // stands alone.
    const QString Chleb = Row({Field(u"nazwa"_qs, u"Chleb"_qs), Field(u"sztuk"_qs, u"2.5"_qs),
                               Field(u"s_cena_brutto"_qs, u"3,99"_qs), Field(u"stawka_vat"_qs, u"8"_qs)});
    for (const Case& c : cases) {
        const QStringList Calls = Print(Document(
            {Field(u"id_dt"_qs, u"2"_qs), Field(u"nrdok"_qs, u"PA/1"_qs), Field(u"forma_platnosci"_qs, c.form),
             Field(u"a_nip"_qs, u"525"_qs)},
            {Mleko, Chleb}));
        ASSERT_TRUE(Ok) << ErrorText.toStdString();
        // Each line value is rounded for the printer, and the payment covers
        // what the printer adds up: 9.98 + 9.98, not the unrounded 19.95.
        EXPECT_EQ(Calls, (QStringList{u"BeginReceipt 525"_qs, u"Footer PA/1"_qs,
                                      u"AddItem ABC - Mleko|szt|2.5|B|3.99|9.98"_qs,
                                      u"AddItem Chleb|szt|2.5|rate 8|3.99|9.98"_qs, c.payment,
                                      u"EndReceipt PA/1"_qs}))
            << c.form.toStdString();
    }
}

TEST_F(FiscalFlowsTest, ASaleAskedAgainIsAnsweredFromTheJournalNotPrinted)
{
    // One line at 4.00 each: a quantity of 1 totals 4.00 and 2 totals 8.00, the two totals the
    // mismatch message names.
    const auto Sale = [](const QString& Number, const QString& Quantity) {
        QStringList Header{Field(u"id_dt"_qs, u"2"_qs)};
        if (!Number.isEmpty())
            Header << Field(u"nrdok"_qs, Number);
        return Document(Header, {Row({Field(u"nazwa"_qs, u"Chleb"_qs), Field(u"sztuk"_qs, Quantity),
                                      Field(u"s_cena_brutto"_qs, u"4.00"_qs), Field(u"stawka_symbol"_qs, u"B"_qs)})});
    };
    // The first print goes to a fresh journal and is recorded there. The later prints pass Again
    // so that journal is kept.
    ASSERT_FALSE(Print(Sale(u"PA/5"_qs, u"1"_qs)).isEmpty());
    ASSERT_TRUE(Ok) << ErrorText.toStdString();

    // The same number and total: the earlier print is the answer.
    EXPECT_EQ(Print(Sale(u"PA/5"_qs, u"1"_qs), true), QStringList());
    EXPECT_TRUE(Ok);
    // Its number, and the date of that print (not the flows' today).
    EXPECT_TRUE(ResultText.startsWith(u"77/"_qs)) << ResultText.toStdString();
    // The year is taken from the real clock, because the journal keeps when the print happened
    // rather than the fixed 2024-05-06.
    EXPECT_TRUE(ResultText.contains(QString::number(QDate::currentDate().year()).right(2))) << ResultText.toStdString();
    // The same number with another total: nothing printed, and why.
    EXPECT_EQ(Print(Sale(u"PA/5"_qs, u"2"_qs), true), QStringList());
    EXPECT_FALSE(Ok);
    EXPECT_TRUE(ErrorText.contains(u"na kwotę 4,00 zł, a teraz ma kwotę 8,00 zł"_qs)) << ErrorText.toStdString();
    // Another number, and a sale without one asked twice: printed each time.
    EXPECT_TRUE(Print(Sale(u"PA/6"_qs, u"1"_qs), true).contains(u"EndReceipt PA/6"_qs));
    // A sale without nrdok has nothing to match in the journal, so asking twice prints twice.
    EXPECT_TRUE(Print(Sale({}, u"1"_qs), true).contains(u"EndReceipt "_qs));
    EXPECT_TRUE(Print(Sale({}, u"1"_qs), true).contains(u"EndReceipt "_qs));
    EXPECT_TRUE(Ok);
}

TEST_F(FiscalFlowsTest, AJournalThatCannotBeReadOrWrittenStopsThePrintBeforeItStarts)
{
    QTemporaryDir Dir;
    // One journal cannot be opened (a folder where its file should be);
    // the other is read but refuses every new document, as a full disk does.
    const QString Folder = Dir.filePath(u"folder"_qs);
    ASSERT_TRUE(QDir().mkdir(Folder));
    const QString Full = Dir.filePath(u"full.sqlite"_qs);
    {
        // Opening the journal and running one query creates its file and its documents table, so
        // the trigger below has a table to attach to.
        TFiscalJournal Journal(Full);
        Journal.Find({}, {});
    }
    {
        // A separate named connection adds a trigger that fails every insert into documents.
        // Reading still works, but recording a new document fails.
        QSqlDatabase Db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"full"_qs);
        Db.setDatabaseName(Full);
        ASSERT_TRUE(Db.open());
        ASSERT_TRUE(QSqlQuery(Db).exec(u"CREATE TRIGGER full BEFORE INSERT ON documents "
                                       "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END"_qs));
    }
    // The handle went out of scope with the block above, so the named connection can be removed
    // while nothing still uses it.
    QSqlDatabase::removeDatabase(u"full"_qs);
    for (const QString& Path : {Folder, Full}) {
        SCOPED_TRACE(Path.toStdString());
        Fiscalizer.UseJournal(Path);
        // Again keeps the journal just set. The check on Begin calls shows the refusal comes
        // before anything reaches the printer.
        const QStringList Calls = Print(Document({Field(u"nrdok"_qs, u"PA/7"_qs)}, {Mleko}), true);
        EXPECT_FALSE(Ok);
        EXPECT_TRUE(ErrorText.startsWith(u"Dziennik fiskalny jest niedostępny, więc dokumentu nie wysłano do drukarki"_qs))
            << ErrorText.toStdString();
        EXPECT_TRUE(Calls.filter(u"Begin"_qs).isEmpty()) << Calls.join(u", "_qs).toStdString();
        Fiscalizer.CloseJournal();
    }
}

TEST_F(FiscalFlowsTest, PaymentRowsAreSentAsGiven)
{
    const QString Payment = Row({Field(u"posnet_id"_qs, u"2"_qs), Field(u"nazwa"_qs, u"Bon"_qs),
                                 Field(u"wartosc"_qs, u"100,00"_qs)});
    const QStringList Calls = Print(Document({Field(u"id_dt"_qs, u"2"_qs)}, {Mleko}, {Payment}));
    ASSERT_TRUE(Ok) << ErrorText.toStdString();
    // The row is sent as it stands: posnet_id as the kind, nazwa as the name and 100,00 as 100,
    // though the lines total only 9.98.
    EXPECT_EQ(Calls.filter(u"AddPayment"_qs), QStringList{u"AddPayment 2|Bon|100"_qs});
}

TEST_F(FiscalFlowsTest, InvoiceTexts)
{
    // The texts reach the printer as printer text (no colons); the invoice's
    // payment form is the one BeginInvoice stores.
    struct Case { QString account; QString due; QString expect; };
    // A spaced 26-digit account becomes "Nr konta" with its digits joined, while the 20-digit one
    // gives an empty text. The escaped nbsp in either letter case becomes a space, with street and
    // number on the first line and postcode and town on the second.
    const Case cases[] = {
        {u"12 3456 7890 1234 5678 9012 3456"_qs, u"2024-05-20"_qs,
         u"EndInvoice FV/7 | Nr konta 12345678901234567890123456 | ul. Polna 5\nBrak 00-001 Warszawa | "
         "Data sprzedazy 06.05.2024 | Termin platnosci 20.05.2024 | Przelew"_qs},
        {u"1234 5678 9012 3456 7890"_qs, QString(),
         u"EndInvoice FV/7 |  | ul. Polna 5\nBrak 00-001 Warszawa | "
         "Data sprzedazy 06.05.2024 | Termin platnosci 30.12.1899 | Przelew"_qs},
    };
    for (const Case& c : cases) {
        const QStringList Calls = Print(Document(
            {Field(u"id_dt"_qs, u"0"_qs), Field(u"id_dl"_qs, u"1"_qs), Field(u"nrdok"_qs, u"FV/7"_qs),
             Field(u"konto_bankowe"_qs, c.account), Field(u"a_nip"_qs, u" "_qs), Field(u"a_nazwa"_qs, u" "_qs),
             Field(u"a_ulica"_qs, u"ul.&amp;nbsp;Polna"_qs), Field(u"a_numer_budynku"_qs, u"5"_qs),
             Field(u"a_kod_pocztowy"_qs, u"Brak&amp;NBSP;00-001"_qs), Field(u"a_miejscowosc"_qs, u"Warszawa"_qs),
             Field(u"forma_platnosci"_qs, u"Przelew"_qs), Field(u"data_sprzedazy"_qs, u"2024-05-06"_qs),
             Field(u"termin_p_data"_qs, c.due)},
            {Mleko}));
        ASSERT_TRUE(Ok) << ErrorText.toStdString();
        // Blank a_nip and a_nazwa reach BeginInvoice as ten zeros and "Brak".
        EXPECT_TRUE(Calls.first().startsWith(u"BeginInvoice FV/7|0000000000|Przelew|Brak|"_qs)) << Calls.first().toStdString();
        // An invoice without payment rows gets no payment; the drawer opens.
        EXPECT_TRUE(Calls.filter(u"AddPayment"_qs).isEmpty());
        EXPECT_EQ(Calls.mid(Calls.size() - 2).join(u"\n--\n"_qs).toStdString(), (c.expect + u"\n--\nOpenDrawer"_qs).toStdString());
    }
}

TEST_F(FiscalFlowsTest, ReceiptPrintedCallTellsThePage)
{
    struct Case { bool closes; QString xml; QString failOn; QString script; };
    const QString Good = Document({Field(u"id_dt"_qs, u"2"_qs)}, {Mleko});
    // The workstation's short date; Polish where the machine has none.
    const QLocale System = QLocale::system();
    // The expected date follows the machine's locale, so the test passes under any system
    // language.
    const QString Date = (System.language() == QLocale::C ? QLocale(QLocale::Polish) : System)
                             .toString(QDate(2024, 5, 6), QLocale::ShortFormat);
    // The outcome is the device's count of documents, not the absence of
    // an error: a closing the count does not show is no printed receipt
    // (never "-100"), and what it left open is cancelled.
    const Case cases[] = {
        {true, Good, {}, u"script receiptPrinted(7,true, \"77/"_qs + Date + u"\");"_qs},
        {false, Good, {},
         u"script receiptPrinted(7,false, \"Drukarka nie zamknęła dokumentu. Paragon nie został wydrukowany; "
         "można go wydrukować ponownie.\");"_qs},
        {true, Good, u"AddItem"_qs,
         u"script receiptPrinted(7,false, \"(18) Błędne oznaczenie stawki &quot;PTU&quot; &lt;x&gt;\");"_qs},
    };
    // Each case clears both records and sets its own Closes and FailOn, so one case's failure does
    // not leak into the next. The failing case's message arrives HTML-escaped inside the script.
    for (const Case& c : cases) {
        Page.Calls.clear();
        Device.Calls.clear();
        Device.Closes = c.closes;
        Device.FailOn = c.failOn;
        Flows.PrintReceipt(7, c.xml);
        EXPECT_EQ(Page.Calls, QStringList{c.script});
        // A cancel is expected exactly when the receipt was not counted: after a closing that did
        // not move the count, or after a refused line.
        EXPECT_EQ(Device.Calls.last() == u"CancelReceipt"_qs, !c.closes || !c.failOn.isEmpty())
            << Device.Calls.join(u", "_qs).toStdString();
    }
}

TEST_F(FiscalFlowsTest, BrokenDocumentsEndWithAnError)
{
    const QString Payment = Row({Field(u"posnet_id"_qs, u"0"_qs), Field(u"nazwa"_qs, u"Gotówka"_qs)});
    const QString BadRate = Row({Field(u"nazwa"_qs, u"X"_qs), Field(u"stawka_vat"_qs, u"abc"_qs)});
    const QString Header = Field(u"id_dt"_qs, u"2"_qs);
    const QString cases[] = {
        u"to nie jest XML <"_qs,
        u"<!-- bez elementu głównego -->"_qs,
        u"<dokument><table name=\"dk_faktury_pr\">"_qs + Mleko + u"</table></dokument>"_qs,
        Document({Header}, {Mleko}, {Payment}),
        Document({Header}, {BadRate}),
    };
    for (const QString& Xml : cases) {
        const QStringList Calls = Print(Xml);
        EXPECT_FALSE(Ok) << Xml.toStdString();
        EXPECT_FALSE(ErrorText.isEmpty()) << Xml.toStdString();
        // The document is read whole before any of it is sent.
        EXPECT_TRUE(Calls.isEmpty()) << Xml.toStdString() << Calls.join(u'\n').toStdString();
    }
    // The payment row names the field it lacks.
    Print(Document({Header}, {Mleko}, {Payment}));
    EXPECT_TRUE(ErrorText.contains(u"wartosc"_qs)) << ErrorText.toStdString();
}

TEST_F(FiscalFlowsTest, NoConnectionShowsTheErrorAndStillAnswersThePage)
{
    // The page's document must not stay pending: a printer out of reach, or
    // one whose connecting raises, is a receipt not printed.
    Device.Online = false;
    // Settings name the protocol by text, and "novitus xml" must reach the factory as
    // fpNovitusXML.
    Settings.SetValue(u"/fiscal/protocol"_qs, u"novitus xml"_qs);
    const QString Error = u"Nie można połączyć z drukarką lub drukarka nie obsługuje protokołu Novitus XML!"_qs;
    Flows.PrintReceipt(1, Document({}, {Mleko}));
    EXPECT_EQ(Page.Calls, (QStringList{u"error Drukarka fiskalna: "_qs + Error,
                                       u"script receiptPrinted(1,false, \""_qs + Error + u"\");"_qs}));
    EXPECT_EQ(Protocols.last(), fpNovitusXML);

    Page.Calls.clear();
    // A connect that raises adds its message in brackets to the same not-connected text.
    Device.ConnectError = u"The printer reported 4 tax rates instead of 7"_qs;
    Flows.PrintReceipt(2, Document({}, {Mleko}));
    EXPECT_EQ(Page.Calls.last(), u"script receiptPrinted(2,false, \""_qs + Error +
                                     u" (The printer reported 4 tax rates instead of 7)\");"_qs);
    Device.ConnectError.clear();

    Settings.SetValue(u"/fiscal/protocol"_qs, u"Novitus"_qs);
    Flows.TestFiscalSettings();
    // With this setting "Novitus" reaches the factory as protocol -1. With the device still
    // offline, the settings test still hides its loader.
    EXPECT_EQ(Protocols.last(), TFiscalProtocol(-1));
    EXPECT_EQ(Page.Calls.last(), u"hide loader"_qs);
}

TEST_F(FiscalFlowsTest, SettingsTestAndTestReceipt)
{
    Flows.TestFiscalSettings();
    EXPECT_EQ(Page.Calls, (QStringList{u"loader Trwa weryfikacja ustawień fiskalnych"_qs,
                                       u"success Test ustawień drukarki fiskalnej: Wykryto drukarkę TEST 2.0"_qs,
                                       u"hide loader"_qs}));
    Page.Calls.clear();
    Flows.PrintTestReceipt();
    // The test receipt is one 0.01 line under letter A, paid in cash. It closes with a text built
    // from the fixed today as day/month/year without leading zeros.
    EXPECT_EQ(Device.Calls.mid(Device.Calls.size() - 4),
              (QStringList{u"BeginReceipt "_qs, u"AddItem PRODUKT VAT 23|szt|1|A|0.01|0.01"_qs,
                           u"AddPayment 0|Gotówka|0.01"_qs, u"EndReceipt TEST/6/5/2024"_qs}));
    EXPECT_EQ(Page.Calls, (QStringList{u"loader Trwa wydruk testowego paragonu"_qs,
                                       u"success Wydruk testowego paragonu: Wydrukowano paragon o numerze: 77"_qs,
                                       u"hide loader"_qs}));

    // A failure before the closing cancels the receipt.
    Page.Calls.clear();
    // The payment fails before the closing. Since Call throws before recording, the cancel
    // directly follows the item line, and after its loader the page gets only an inform and the
    // hiding.
    Device.FailOn = u"AddPayment"_qs;
    Flows.PrintTestReceipt();
    EXPECT_EQ(Device.Calls.last(), u"CancelReceipt"_qs);
    EXPECT_EQ(Page.Calls.mid(1), (QStringList{u"inform Błąd wydruku: \r\n(18) Błędne oznaczenie stawki \"PTU\" <x>!"_qs,
                                              u"hide loader"_qs}));
}

TEST_F(FiscalFlowsTest, ReportsTellFailuresInAMessageBox)
{
    Flows.PrintDailyReport();
    Flows.PrintMonthlyReport(2024, 2);
    EXPECT_EQ(Device.Calls.filter(u"Report"_qs), (QStringList{u"DailyReport"_qs, u"MonthlyReport 2024/2"_qs}));
    EXPECT_TRUE(Page.Calls.isEmpty());

    // A failed report is told by an inform whose prefix names the report, daily or monthly.
    Device.FailOn = u"DailyReport"_qs;
    Flows.PrintDailyReport();
    Device.FailOn = u"MonthlyReport"_qs;
    Flows.PrintMonthlyReport(2024, 2);
    EXPECT_EQ(Page.Calls, (QStringList{u"inform Błąd wydruku: \r\n(18) Błędne oznaczenie stawki \"PTU\" <x>!"_qs,
                                       u"inform Błąd wydruku raportu miesięcznego: \r\n(18) Błędne oznaczenie "
                                       "stawki \"PTU\" <x>!"_qs}));

    // Without a printer the reports say nothing.
    Page.Calls.clear();
    // With the device offline the reports fail to connect, and the page hears nothing at all.
    Device.Online = false;
    Settings.SetValue(u"/fiscal/port"_qs, u"COM9"_qs);
    Flows.PrintDailyReport();
    EXPECT_TRUE(Page.Calls.isEmpty());
}
