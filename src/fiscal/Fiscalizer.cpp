/*
 * Drives one fiscal printer driver, made by a factory for the chosen protocol, and keeps a fiscal
 * journal entry for each receipt or invoice. Most operations are passed to the driver only while
 * connected. StartDocumentClock starts the deadline and sets the document's key, and
 * DescribeDocument adds its number and total. Begin reads the device's document count and writes a
 * journal entry before anything is sent. End marks the entry Closing, closes the document and then
 * compares the count after with the count before, which decides whether the document was printed,
 * not printed or is unknown. Connect settles journal entries that an earlier run left open for the
 * same protocol and port.
 */
#include "fiscal/Fiscalizer.h"

#include "core/Exception.h"
#include "core/IStringList.h"
#include "core/TextUtils.h"
#include "fiscal/LinkFault.h"
#include "fiscal/ReadRetryBudget.h"
#include "fiscal/drivers/DriverTable.h"
#include "fiscal/transport/ComPort.h"

namespace {
// Read-retry attempts granted through TRetryBudgetScope: the first while the driver connects, the
// second while a document is closed and its outcome is resolved.
constexpr int ConnectAttempts = 30;
constexpr int CloseDocumentAttempts = 90;

// Gives this program's own Exception its QString message; any other std::exception gives what()
// decoded as UTF-8.
QString MessageOf(const std::exception& E)
{
    if (auto* Own = dynamic_cast<const Exception*>(&E))
        return Own->Message();
    return QString::fromUtf8(E.what());
}

// User text for a count that could not be read after closing: the operator must check the paper
// before printing the document again.
QString UnknownOutcomeText(bool Invoice)
{
    return Invoice ? u"Drukarka przestała odpowiadać i nie wiadomo, czy faktura została wydrukowana. "
                     "Sprawdź wydruk w drukarce, zanim wydrukujesz fakturę ponownie."_qs
                   : u"Drukarka przestała odpowiadać i nie wiadomo, czy paragon został wydrukowany. "
                     "Sprawdź wydruk w drukarce, zanim wydrukujesz paragon ponownie."_qs;
}

// With no error, the device simply did not close the document. A link error is wrapped in the
// generic not-printed text. Any other error is returned unchanged as the reason.
QString NotPrintedText(bool Invoice, const QString& Error, bool LinkError)
{
    const QString Document = Invoice ? u"Faktura nie została wydrukowana; można ją wydrukować ponownie."_qs
                                     : u"Paragon nie został wydrukowany; można go wydrukować ponownie."_qs;
    if (Error.isEmpty())
        return u"Drukarka nie zamknęła dokumentu. "_qs + Document;
    if (LinkError)
        return u"Połączenie z drukarką zostało zakłócone ("_qs + Error + u"). "_qs + Document;
    return Error;
}
}

// The journal starts with an empty path until UseJournal replaces it.
TmtFiscalizer::TmtFiscalizer()
    : FDriverFactory(CreateFiscalPrinter), FJournal(std::make_unique<TFiscalJournal>(QString()))
{
}

TmtFiscalizer::~TmtFiscalizer()
{
    // The driver may log while it closes its link: it must go while the
    // callbacks it logs through still exist.
    FPrinter.reset();
}

void TmtFiscalizer::Log(const QString& Text)
{
    if (FOnLog)
        FOnLog(u"[FISCALIZER] "_qs + Text);
}

// Builds a fresh driver and copies the stored settings into it, so settings made while no driver
// exists still take effect. The driver keeps its transaction when the fiscalizer is online. A
// factory that returns null is only logged and leaves FPrinter null, which Connect checks.
void TmtFiscalizer::CreatePrinter()
{
    FPrinter = FDriverFactory(FProtocol);
    if (!FPrinter) {
        Log(u"No driver for protocol "_qs + FiscalProtocolName(FProtocol));
        return;
    }
    FPrinter->SetRowSize(FRowSize);
    FPrinter->SetFloatPrecision(FFloatPrecision);
    FPrinter->SetInvoiceCopies(FInvoiceCopies);
    FPrinter->SetKeepTransaction(FOnline);
    // The driver holds a pointer to FClock, so its waits and writes follow this fiscalizer's
    // document deadline.
    FPrinter->SetDocumentClock(&FClock);
    FPrinter->SetOnLog(FOnLog);
    // Every device error becomes an exception in the driver.
    FPrinter->SetOnError([this](const QString& Err) {
        DebugLog(Err);
        Log(Err);
        return false;
    });
    Log(u"Create Printer"_qs);
}

// Each Connect destroys the previous driver (through Disconnect) and builds a new one. An empty
// port or a missing driver returns false without raising. FConnecting is reset on both the normal
// path and the exception path.
bool TmtFiscalizer::Connect()
{
    // A call made while a connection is already under way returns false and leaves the running
    // attempt alone.
    if (FConnecting) {
        Log(u"Connecting in progress... exiting"_qs);
        return false;
    }
    Disconnect();
    CreatePrinter();
    FConnected = false;
    FConnecting = true;
    bool Result = false;
    try {
        if (!FPort.isEmpty() && FPrinter) {
            Log(u"Connect "_qs + ProtocolName() + u" on port: "_qs + FPort);
            FPrinter->SetPort(FPort);
            // Replaces the log callback set in CreatePrinter, so the driver's lines also carry
            // this fiscalizer's prefix.
            FPrinter->SetOnLog([this](const QString& Text) { Log(Text); });
            {
                // The larger retry budget covers only the driver's Connect. Settling the journal
                // afterwards uses the default budget.
                TRetryBudgetScope Budget(ConnectAttempts);
                Result = FPrinter->Connect();
            }
            FConnected = Result;
            // Settling runs before OnConnected, so listeners see a journal that already reflects
            // the device's counts.
            if (Result)
                SettleJournal();
            if (Result && FOnConnected)
                FOnConnected();
        }
    } catch (...) {
        FConnecting = false;
        Log(u"Connect finished"_qs);
        throw;
    }
    FConnecting = false;
    Log(u"Connect finished"_qs);
    FConnected = Result;
    return Result;
}

// Ignored while Connect is running. The driver is destroyed whether or not it was connected, and
// OnDisconnected fires only when it was.
void TmtFiscalizer::Disconnect()
{
    if (FConnecting) {
        Log(u"Connecting"_qs);
        return;
    }
    const bool WasConnected = FConnected;
    if (FConnected) {
        FPrinter->Disconnect();
        if (FOnDisconnected)
            FOnDisconnected();
        FConnected = false;
    }
    if (FPrinter) {
        Log(u"Destroying Printer"_qs);
        if (WasConnected && FPrinter->GetConnected())
            FPrinter->Disconnect();
        FPrinter.reset();
    }
}

// Entries take the form "index=name", with the index equal to the enumeration value, such as "0="
// followed by the first name.
IStringList TmtFiscalizer::GetFiscalProtocols()
{
    IStringList List = TIStringList::New();
    const QStringList& Names = FiscalProtocolNames();
    for (int I = 0; I < Names.size(); ++I)
        List->Add(QString::number(I) + u'=' + Names.at(I));
    return List;
}

IStringList TmtFiscalizer::GetComPorts()
{
    QStringList Ports;
    TmtComPort::GetPorts(Ports);
    IStringList List = TIStringList::New();
    for (const QString& Port : Ports)
        List->Add(Port);
    return List;
}

// Clears the number and total of any earlier document, so DescribeDocument must be called after
// this for the journal to see them.
void TmtFiscalizer::StartDocumentClock(const QString& Key)
{
    FClock.Start();
    FDocumentKey = Key;
    FDocumentNumber.clear();
    FDocumentTotal = Currency();
}

void TmtFiscalizer::StopDocumentClock()
{
    FClock.Stop();
}

void TmtFiscalizer::UseJournal(const QString& Path)
{
    FJournal = std::make_unique<TFiscalJournal>(Path);
}

void TmtFiscalizer::CloseJournal()
{
    FJournal->Close();
}

void TmtFiscalizer::DescribeDocument(const QString& Number, Currency Total)
{
    FDocumentNumber = Number;
    FDocumentTotal = Total;
}

TJournalPrinter TmtFiscalizer::JournalPrinter() const
{
    return {FiscalProtocolName(FProtocol), FPort};
}

// Looks in the journal for an earlier print of the same document (key, number and total) on this
// protocol and port. A journal error always becomes the EJournal thrown by JournalUnavailable.
TEarlierPrint TmtFiscalizer::EarlierPrint(bool Invoice)
{
    try {
        return FindEarlierPrint(
            *FJournal, JournalPrinter(), {Invoice, FDocumentKey, FDocumentNumber, FDocumentTotal.Raw()});
    } catch (const EJournal& E) {
        JournalUnavailable(E);
    }
}

// ReadDocumentMark raises when the device cannot give its count, so a document is never begun
// without a count to compare with. A journal failure throws before the driver begins anything,
// leaving FDocumentOpen false and FJournalId 0.
void TmtFiscalizer::BeginDocument(bool Invoice)
{
    FDocumentOpen = false;
    FJournalId = 0;
    FDocumentInvoice = Invoice;
    FMarkBefore = FPrinter->ReadDocumentMark(Invoice);
    Log(u"Documents counted before: "_qs + QString::number(FMarkBefore.Counter));
    TJournalEntry Entry;
    Entry.Invoice = Invoice;
    Entry.Key = FDocumentKey;
    Entry.Number = FDocumentNumber;
    Entry.Total = FDocumentTotal.Raw();
    Entry.Protocol = JournalPrinter().Protocol;
    Entry.Port = FPort;
    Entry.Device = FPrinter->VersionText();
    Entry.CountBefore = FMarkBefore.Counter;
    try {
        FJournalId = FJournal->Begin(Entry);
    } catch (const EJournal& E) {
        JournalUnavailable(E);
    }
    FDocumentOpen = true;
}

// Always throws. The message tells the user that nothing reached the printer and the document may
// be printed again later.
void TmtFiscalizer::JournalUnavailable(const EJournal& Error)
{
    throw EJournal(u"Dziennik fiskalny jest niedostępny, więc dokumentu nie wysłano do drukarki; można go "
                   "wydrukować ponownie, gdy dziennik będzie dostępny. "_qs +
                   Error.Message());
}

// FJournalId 0 means there is no entry to update. A journal write failure is only logged, because
// the device's result already stands.
void TmtFiscalizer::RecordState(TJournalEntry::TState State, const QString& Number, const QString& Note)
{
    if (FJournalId == 0)
        return;
    try {
        FJournal->SetState(FJournalId, State, Number, Note);
    } catch (const EJournal& E) {
        Log(u"Journal: "_qs + E.Message());
    }
}

void TmtFiscalizer::RecordOutcome(const TDocumentOutcome& Outcome)
{
    switch (Outcome.Kind) {
    case TDocumentOutcome::Printed:
        RecordState(TJournalEntry::Printed, Outcome.Number, {});
        break;
    case TDocumentOutcome::NotPrinted:
        RecordState(TJournalEntry::NotPrinted, {}, Outcome.Reason);
        break;
    case TDocumentOutcome::Unknown:
        RecordState(TJournalEntry::Unknown, {}, Outcome.Reason);
        break;
    }
    // Clearing the id stops a later RecordState or cancel from overwriting the decided outcome.
    FJournalId = 0;
}

// A journal that cannot be read is logged and skipped, so the connection still succeeds.
void TmtFiscalizer::SettleJournal()
{
    QList<TJournalEntry> Entries;
    try {
        Entries = FJournal->Unsettled(JournalPrinter());
    } catch (const EJournal& E) {
        Log(u"Journal: "_qs + E.Message());
        return;
    }
    for (const TJournalEntry& Entry : Entries)
        Settle(Entry);
}

// A Begun entry means the closing was never sent, so it is settled as not printed without asking
// the device. Any other state is decided from the device's count. For example, with a count of 41
// before: now 41 means not printed; now 42 means printed, under the device's last number; now 44
// means printed, but with no number, because other documents were closed since. A count that
// cannot be read leaves the entry for a later connection.
void TmtFiscalizer::Settle(const TJournalEntry& Entry)
{
    const QString Which = u"The journal's document %1 (%2, begun %3)"_qs.arg(Entry.Id).arg(
        Entry.Number.isEmpty() ? u"no number"_qs : Entry.Number,
        Entry.Created.toLocalTime().toString(Qt::ISODate));
    TJournalEntry::TState State = TJournalEntry::NotPrinted;
    QString Number;
    QString Note;
    if (Entry.State == TJournalEntry::Begun) {
        // Its closing was never sent: the device cannot have made it, and
        // what it held open was cancelled when the link was opened.
        Note = u"Przerwany przed zamknięciem; nie wydrukowano."_qs;
    } else {
        TDocumentMark Now;
        try {
            Now = FPrinter->ReadDocumentMark(Entry.Invoice);
        } catch (const std::exception& E) {
            Log(Which + u" is still unsettled: "_qs + MessageOf(E));
            return;
        }
        if (Now.Counter == Entry.CountBefore) {
            Note = u"Drukarka go nie zamknęła (licznik %1); nie wydrukowano."_qs.arg(Now.Counter);
        } else {
            State = TJournalEntry::Printed;
            // The device names only its last document: it is this one when
            // nothing else was closed since.
            if (Now.Counter == Entry.CountBefore + 1)
                Number = Now.Number;
            Note = u"Wydrukowany (licznik %1 → %2), ustalone po przerwie."_qs.arg(Entry.CountBefore)
                       .arg(Now.Counter);
        }
    }
    try {
        FJournal->SetState(Entry.Id, State, Number, Note, true);
    } catch (const EJournal& E) {
        Log(u"Journal: "_qs + E.Message());
        return;
    }
    Log(Which
        + (State == TJournalEntry::Printed ? u" was printed as number "_qs + Number
                                           : u" was not printed"_qs));
}

// Without a connection nothing happens and no journal entry is made. The count is read before the
// driver opens the receipt, so the closing can be compared against it.
void TmtFiscalizer::BeginReceipt(const QString& Nip, bool Pharmaceutical)
{
    if (!FConnected)
        return;
    BeginDocument(false);
    FPrinter->BeginReceipt(Nip, Pharmaceutical);
    FTransaction = true;
}

void TmtFiscalizer::BeginInvoice(const QString& Number, const QString& Nip, const QString& PaymentForm,
                                 const QString& BuyerName, TDateTime SaleDate, TDateTime DueDate)
{
    if (!FConnected)
        return;
    BeginDocument(true);
    FPrinter->BeginInvoice(Number, Nip, PaymentForm, BuyerName, SaleDate, DueDate);
    FTransaction = true;
}

// The journal records the cancel before the driver is asked. FDocumentOpen is cleared, so a later
// End takes the path for a closing without a begun document.
void TmtFiscalizer::CancelReceipt()
{
    if (!FConnected)
        return;
    FTransaction = false;
    if (FDocumentOpen) {
        FDocumentOpen = false;
        RecordState(TJournalEntry::NotPrinted, {}, u"Anulowany."_qs);
        FJournalId = 0;
    }
    FPrinter->CancelReceipt();
}

void TmtFiscalizer::AddItem(const QString& Name, const QString& Unit, double Quantity, double VatRate, double Price,
                            double Value, const QString& Description, const QString& Plu, double Charge, bool Storno)
{
    if (FConnected)
        FPrinter->AddItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge, Storno);
}

void TmtFiscalizer::AddItemByLetter(const QString& Name, const QString& Unit, double Quantity, QChar TaxLetter,
                                    double Price, double Value, const QString& Description, const QString& Plu,
                                    double Charge, bool Storno)
{
    if (FConnected)
        FPrinter->AddItemByLetter(Name, Unit, Quantity, TaxLetter, Price, Value, Description, Plu, Charge, Storno);
}

void TmtFiscalizer::AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double Rate)
{
    // The amount is rounded to money precision through Currency before the driver sees it.
    if (FConnected)
        FPrinter->AddPayment(Kind, Name, RoundMoney(Currency::FromDouble(Amount)).ToDouble(), Rate);
}

QString TmtFiscalizer::EndReceipt(const QString& Text)
{
    if (!FConnected)
        return {};
    return EndDocument(false, [&] { return FPrinter->EndReceipt(Text); });
}

QString TmtFiscalizer::EndInvoice(const QString& Text)
{
    if (!FConnected)
        return {};
    return EndDocument(true, [&] { return FPrinter->EndInvoice(Text); });
}

// For a begun document, exceptions from Close are caught and turned into an outcome, and only
// EDocumentNotPrinted leaves. Without a begun document, the outcome rests on the returned number
// alone, and an exception from Close is rethrown only after the cleanup below. A receipt, but not
// an invoice, disconnects afterwards when auto-disconnect is on.
QString TmtFiscalizer::EndDocument(bool Invoice, const std::function<QString()>& Close)
{
    TDocumentOutcome Outcome;
    std::exception_ptr Failure;
    {
        TRetryBudgetScope Budget(CloseDocumentAttempts);
        if (FDocumentOpen) {
            // Drops any mark left from earlier, so only a mark read during this closing can stand
            // in for reading the count again.
            FPrinter->TakeLastMark();
            QString Error;
            bool LinkError = false;
            try {
                // Written before the closing goes out: after a crash the
                // device's count alone can tell whether it was made.
                try {
                    FJournal->SetState(FJournalId, TJournalEntry::Closing, {}, {});
                } catch (const EJournal& E) {
                    throw EJournal(
                        u"Nie można zapisać dziennika fiskalnego, więc dokumentu nie zamknięto. "_qs
                        + E.Message());
                }
                Close();
            } catch (const std::exception& E) {
                Error = MessageOf(E);
                LinkError = dynamic_cast<const ELinkFault*>(&E) != nullptr;
                Log(Error);
            }
            // A clean closing reuses the mark the driver read while closing, if it read one. After
            // an error, or when no mark was read, Resolve reads the count from the device.
            Outcome = Resolve(Error, LinkError, Error.isEmpty() ? FPrinter->TakeLastMark() : std::nullopt);
            RecordOutcome(Outcome);
        } else {
            // A closing without a begun document has no count to compare
            // with: only the driver's number can tell.
            try {
                Outcome.Number = Close();
            } catch (...) {
                Failure = std::current_exception();
            }
            Outcome.Kind = Outcome.Number.isEmpty() ? TDocumentOutcome::NotPrinted : TDocumentOutcome::Printed;
            Outcome.Reason = NotPrintedText(Invoice, {}, false);
        }
    }
    FTransaction = false;
    if (!Invoice && FAutoDisconnect)
        Disconnect();
    if (Failure)
        std::rethrow_exception(Failure);
    // Unknown outcomes are also raised as EDocumentNotPrinted, so the caller never takes an
    // unconfirmed document as printed.
    if (Outcome.Kind != TDocumentOutcome::Printed)
        throw EDocumentNotPrinted(Outcome);
    return Outcome.Number;
}

// Used by a caller that caught an error partway through a document. When not connected or when no
// document is open, it only builds the reason text. Otherwise it resolves the outcome from the
// device's count, exactly as a failed closing would.
TDocumentOutcome TmtFiscalizer::AbandonDocument(const std::exception& Error)
{
    const QString Message = MessageOf(Error);
    const bool LinkError = dynamic_cast<const ELinkFault*>(&Error) != nullptr;
    if (!FConnected || !FDocumentOpen) {
        TDocumentOutcome Outcome;
        Outcome.Reason = LinkError ? NotPrintedText(FDocumentInvoice, Message, true) : Message;
        return Outcome;
    }
    Log(Message);
    const bool Invoice = FDocumentInvoice;
    TDocumentOutcome Outcome;
    {
        TRetryBudgetScope Budget(CloseDocumentAttempts);
        Outcome = Resolve(Message, LinkError, std::nullopt);
        RecordOutcome(Outcome);
    }
    FTransaction = false;
    if (!Invoice && FAutoDisconnect)
        Disconnect();
    return Outcome;
}

// FDocumentOpen is cleared first, so a repeated End or Abandon cannot resolve the same document
// twice. A count that differs from the one before means the device made the document, even when an
// error was raised: before 41 and after 42 gives Printed with After's number. When the count is
// unchanged, anything the device still holds open is cancelled and the document is reported not
// printed. A count that cannot be read gives Unknown.
TDocumentOutcome TmtFiscalizer::Resolve(const QString& Error, bool LinkError, std::optional<TDocumentMark> After)
{
    FDocumentOpen = false;
    FClock.EnterResolution();
    if (!After)
        After = ReadMarkAfter();
    TDocumentOutcome Outcome;
    if (!After) {
        Outcome.Kind = TDocumentOutcome::Unknown;
        Outcome.Reason = UnknownOutcomeText(FDocumentInvoice);
        Log(u"The document's outcome is unknown; it is read at the next connection"_qs);
        return Outcome;
    }
    Log(u"Documents counted after: "_qs + QString::number(After->Counter));
    if (After->Counter != FMarkBefore.Counter) {
        Outcome.Kind = TDocumentOutcome::Printed;
        Outcome.Number = After->Number;
        if (!Error.isEmpty())
            Log(u"Printed as number "_qs + After->Number + u" in spite of: "_qs + Error);
        return Outcome;
    }
    if (After->Open != false)
        CancelOpenDocument();
    Outcome.Kind = TDocumentOutcome::NotPrinted;
    Outcome.Reason = NotPrintedText(FDocumentInvoice, Error, LinkError);
    return Outcome;
}

std::optional<TDocumentMark> TmtFiscalizer::ReadMarkAfter()
{
    // Twice at most: the drivers open a broken link anew before asking,
    // and the clock holds both tries to the deadline.
    for (int Try = 0; Try < 2; ++Try) {
        try {
            return FPrinter->ReadDocumentMark(FDocumentInvoice);
        } catch (const std::exception& E) {
            Log(u"Cannot read the document count: "_qs + MessageOf(E));
        }
        // Once the deadline has passed, a second try is not made, and the outcome is reported as
        // unknown.
        if (FClock.Expired())
            break;
    }
    return std::nullopt;
}

// A failed cancel is only logged, because the outcome has already been decided as not printed.
void TmtFiscalizer::CancelOpenDocument()
{
    // The shell gives the document up: whatever the device holds open of
    // it goes, so that printing it again is safe.
    try {
        if (FDocumentInvoice)
            FPrinter->CancelInvoice();
        else
            FPrinter->CancelReceipt();
    } catch (const std::exception& E) {
        Log(u"Cancel: "_qs + MessageOf(E));
    }
}

void TmtFiscalizer::OpenDrawer()
{
    if (FConnected)
        FPrinter->OpenDrawer();
}

void TmtFiscalizer::SetFooterBarcode(const QString& Value)
{
    if (FConnected)
        FPrinter->SetFooterBarcode(Value);
}

void TmtFiscalizer::SetAccountText(const QString& Text)
{
    if (FConnected)
        FPrinter->SetAccountText(Text);
}

void TmtFiscalizer::SetBuyerAddress(const QString& Text)
{
    if (FConnected)
        FPrinter->SetBuyerAddress(Text);
}

void TmtFiscalizer::SetDueDateText(const QString& Text)
{
    if (FConnected)
        FPrinter->SetDueDateText(Text);
}

void TmtFiscalizer::SetPaymentFormText(const QString& Text)
{
    if (FConnected)
        FPrinter->SetPaymentFormText(Text);
}

void TmtFiscalizer::SetSaleDateText(const QString& Text)
{
    if (FConnected)
        FPrinter->SetSaleDateText(Text);
}

// Connects on demand. If Connect returns false, the report is silently skipped; an exception from
// Connect still propagates.
void TmtFiscalizer::DailyReport()
{
    if (!FConnected)
        Connect();
    if (FConnected)
        FPrinter->DailyReport();
}

void TmtFiscalizer::MonthlyReport(int Year, int Month)
{
    if (!FConnected)
        Connect();
    if (FConnected)
        FPrinter->MonthlyReport(Year, Month);
}

// ---- Properties ----
int TmtFiscalizer::RowSize() const
{
    // The driver's value wins while a driver exists. Otherwise the stored value is returned, and
    // CreatePrinter copies it into the next driver.
    return FPrinter ? FPrinter->RowSize() : FRowSize;
}

void TmtFiscalizer::SetRowSize(int Value)
{
    FRowSize = Value;
    if (FPrinter)
        FPrinter->SetRowSize(Value);
}

void TmtFiscalizer::SetInvoiceCopies(int Value)
{
    // Only the upper bound is checked.
    if (Value > 9)
        throw Exception(u"invoice copies value out of range (0-9)"_qs);
    FInvoiceCopies = Value;
    if (FPrinter)
        FPrinter->SetInvoiceCopies(Value);
}

int TmtFiscalizer::FloatPrecision() const
{
    return FPrinter ? FPrinter->FloatPrecision() : FFloatPrecision;
}

int TmtFiscalizer::QuantityDecimals() const
{
    return FPrinter ? FPrinter->QuantityDecimals() : TmtFiscalPrinter::DefaultQuantityDecimals;
}

void TmtFiscalizer::SetOnLog(TLogCallback Value)
{
    FOnLog = std::move(Value);
    if (FPrinter)
        FPrinter->SetOnLog(FOnLog);
}

bool TmtFiscalizer::InTransaction()
{
    return FPrinter ? FPrinter->GetInTransaction() : false;
}

IStringList TmtFiscalizer::TaxRates() const
{
    return FPrinter ? FPrinter->TaxRates() : TIStringList::New();
}

// A new protocol marks the fiscalizer disconnected. The driver for it is built at the next
// Connect.
void TmtFiscalizer::SetProtocol(TFiscalProtocol Value)
{
    if (!FPrinter || Value != FProtocol) {
        FConnected = false;
        FProtocol = Value;
    }
}

QString TmtFiscalizer::ProtocolName() const
{
    return FPort.isEmpty() ? QString() : FiscalProtocolName(FProtocol);
}

// The driver's SetPort disconnects its link first when it is connected.
void TmtFiscalizer::SetPort(const QString& Value)
{
    if (Value == FPort)
        return;
    FConnected = false;
    FPort = Value;
    if (FPrinter)
        FPrinter->SetPort(Value);
}

QString TmtFiscalizer::IP() const
{
    return FPrinter ? FPrinter->IP() : QString();
}

void TmtFiscalizer::SetIP(const QString& Value)
{
    if (FPrinter)
        FPrinter->SetIP(Value);
}

// Gives 0 without a connection. A failing read gives the local clock's time instead of raising.
TDateTime TmtFiscalizer::PrinterDate()
{
    if (!FConnected)
        return 0;
    try {
        return FPrinter->GetPrinterDate();
    } catch (const std::exception&) {
        return Now();
    }
}

void TmtFiscalizer::SetPrinterDate(TDateTime Value)
{
    if (FConnected)
        FPrinter->SetPrinterDate(Value);
}

QString TmtFiscalizer::Cashier() const
{
    return FPrinter ? FPrinter->Cashier() : QString();
}

int TmtFiscalizer::Checkout() const
{
    // Without a driver, -1 is returned.
    return FPrinter ? FPrinter->Checkout() : -1;
}

bool TmtFiscalizer::Network() const
{
    return FPrinter && FPrinter->Network();
}

QString TmtFiscalizer::Version()
{
    return FPrinter ? FPrinter->GetVersion() : QString();
}
