#pragma once

#include "sim/FiscalSimDevice.h"

#include <QDateTime>
#include <optional>

namespace pugi {
class xml_node;
}

// A fiscal printer speaking the Novitus XML protocol: every command is one
// XML element in a <packet crc="..."> envelope whose check sum is the
// CRC-32 (zlib) of the element's bytes in eight upper-case hex digits.
// Queries (info, taxrates, fiscalmemory, error, cash read, dle, enq) are
// answered in the same envelope. Other commands are not answered when they
// succeed; a failure leaves an error code that <error action="get"/>
// reports, and while the error mode is not "silent" the device also sends
// an <error value="N"/> packet at once. A packet with a wrong check sum is
// not carried out and fails with error 2.
class TNovitusDevice : public TFiscalSimDevice {
public:
    explicit TNovitusDevice(TPaperRoll &Paper);

    QString Protocol() const override;
    std::optional<QByteArray> Take(QByteArray &Pending) override;
    QString Status() const override;

    // CRC-32 as eight upper-case hex digits.
    static QByteArray Crc(const QByteArray &Bytes);
    // <packet crc="...">Element</packet>
    static QByteArray Frame(const QByteArray &Element);

private:
    enum class TDoc { None, Receipt, Invoice };

    struct TMemoryRecord {
        QString Type;          // "report", or "taxrates" for the set-up record
        TDayRecord Day;
    };

    QByteArray Execute(const QByteArray &Command);
    // Carries out one element; Answer is set for queries. Returns the
    // error code, 0 on success.
    int Run(const pugi::xml_node &Cmd, QByteArray &Answer);

    int Info(const pugi::xml_node &Cmd, QByteArray &Answer);
    int TaxRates(QByteArray &Answer) const;
    int Begin(const pugi::xml_node &Cmd, TDoc Kind);
    int Close(const pugi::xml_node &Cmd, TDoc Kind);
    int Cancel();
    int Item(const pugi::xml_node &Cmd);
    int Container(const pugi::xml_node &Cmd);
    int Payment(const pugi::xml_node &Cmd);
    static int Discount(TSaleDocument &Sale, const pugi::xml_node &Cmd);
    int Report(const pugi::xml_node &Cmd);
    int DailyReport();
    int CashMove(const pugi::xml_node &Cmd, QByteArray &Answer);
    int FiscalMemory(const pugi::xml_node &Cmd, QByteArray &Answer);
    int Header(const pugi::xml_node &Cmd);

    QString RateText(int Letter) const;

    bool FSilentErrors = false;
    QString FCashier;
    QString FCheckout;
    std::int64_t FCash = 0;
    int FLastError = 0;

    TDoc FDoc = TDoc::None;
    TSaleDocument FSale;
    std::int64_t FCashPaid = 0;   // cash among the payments of the open document
    int FReceiptNumber = 0;
    int FInvoiceNumber = 0;
    TDoc FLastKind = TDoc::None;
    QString FLastNumber;

    TDayRecord FDay;
    QList<TMemoryRecord> FMemory;
    // The records that "fiscalmemory get" chose and the next one to read.
    QList<int> FMemoryView;
    int FMemoryNext = 0;
};
