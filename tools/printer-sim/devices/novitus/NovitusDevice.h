#pragma once

#include "sim/FiscalSimDevice.h"

#include <QDateTime>
#include <array>
#include <optional>

namespace pugi {
class xml_node;
}

// A fiscal printer speaking the Novitus XML protocol (see NovitusPacket.h
// for the envelope). A packet holds one or more commands, carried out in
// order until one fails. Queries (dle, enq, info, taxrates get, cash read,
// fiscalmemory next, cashier state, error get) are answered, all answers
// of a packet in one answer packet; other commands are not answered. The
// code of the last command's failure, 0 after a command that succeeded,
// stays for <error action="get"/>; queries leave it as it is.
class TNovitusDevice : public TFiscalSimDevice {
public:
    explicit TNovitusDevice(TPaperRoll &Paper);

    QString Protocol() const override;
    std::optional<QByteArray> Take(QByteArray &Pending) override;
    QString Status() const override;

private:
    enum class TDoc { None, Receipt, Invoice };

    struct TPayment {
        QString Type;
        TSaleAmount Amount;
    };

    struct TMemoryRecord {
        QString Type;          // "report", or "taxrates" for a setting of the rates
        TDayRecord Day;
        std::array<int, TTaxTable::Letters> Rates {};
    };

    QByteArray Execute(const QByteArray &Packet);
    static bool IsQuery(const pugi::xml_node &Cmd);
    // Carries out one command, adding a query's answer to Answer. Returns
    // the error code, 0 on success.
    int Run(const pugi::xml_node &Cmd, QString &Answer);

    // Queries and settings (NovitusDevice.cpp).
    int Info(const pugi::xml_node &Cmd, QString &Answer) const;
    QString CheckoutInfo(const pugi::xml_node &Cmd) const;
    QString TransactionInfo() const;
    QString LastTransactionInfo() const;
    QString TaxRates() const;
    int Control(const pugi::xml_node &Cmd);
    int Cashier(const pugi::xml_node &Cmd, QString &Answer);
    int Clock(const pugi::xml_node &Cmd);
    int HeaderOnline(const pugi::xml_node &Cmd, QString &Answer);

    // Receipts and invoices (NovitusSale.cpp).
    int Begin(const pugi::xml_node &Cmd, TDoc Kind);
    int Close(const pugi::xml_node &Cmd, TDoc Kind);
    int Cancel();
    int Item(const pugi::xml_node &Cmd);
    int Container(const pugi::xml_node &Cmd);
    int Payment(const pugi::xml_node &Cmd);
    int SubtotalDiscount(const pugi::xml_node &Cmd);
    // A discount or markup element on Sale: on the whole sale, or on the
    // sales of one tax letter when Letter is given.
    static int Discount(TSaleDocument &Sale, const pugi::xml_node &Cmd, int Letter = -1);

    // Reports, cash and the fiscal memory (NovitusReports.cpp).
    int Report(const pugi::xml_node &Cmd);
    int DailyReport();
    int PeriodicReport(const pugi::xml_node &Cmd);
    int CashMove(const pugi::xml_node &Cmd, QString &Answer);
    int FiscalMemory(const pugi::xml_node &Cmd, QString &Answer);
    QString MemoryRecord(const TMemoryRecord &Record) const;

    // "23%", "8.5%", "free".
    QString RateText(int Letter) const;
    QString RateText(int Rate, bool Percent) const;
    int LetterOf(const pugi::xml_node &Cmd) const;

    // header_online: per line its attributes as programmed.
    QList<QList<std::pair<QString, QString>>> FHeaderLines;
    QString FErrorMode = QStringLiteral("display");
    QString FCashier;
    QString FCheckout;
    std::int64_t FCash = 0;
    int FLastError = 0;

    TDoc FDoc = TDoc::None;
    bool FOffline = false;
    TSaleDocument FSale;
    QList<TPayment> FPayments;
    TDoc FLastKind = TDoc::None;
    TSaleDocument FLastSale;
    QString FLastState;       // "close" or "canceled"
    QDateTime FLastWhen;
    QString FLastSystemNumber;
    int FReceiptNumber = 0;
    int FInvoiceNumber = 0;
    int FPrintoutNumber = 0;

    TDayRecord FDay;
    QList<TMemoryRecord> FMemory;
    // The records that "fiscalmemory get" chose and the next one to read.
    QList<int> FMemoryView;
    int FMemoryNext = 0;
};
