#pragma once

#include "sim/PaperRoll.h"
#include "sim/SimDevice.h"
#include "sim/TaxTable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// What the simulated fiscal printers have in common: the tax rates, the
// shop's header and the unique number on every printout, a clock the driver
// can set, and the control commands for the rates and the version text.
class TFiscalSimDevice : public TSimDevice {
public:
    TFiscalSimDevice(TPaperRoll &Paper, const QString &Version, const QString &UniqueNumber, bool CommaRates);

    // "comma on|off", "version TEXT", "rates R,R,R,R,R,R,R".
    bool Control(const QStringList &Words, QString &Reply) override;

protected:
    QDateTime Now() const;
    // The document with the shop's header and the time, ready for content.
    TPaperDocument NewPrintout(const QDateTime &When) const;
    void PrintSale(const TSaleDocument &Sale, const QDateTime &When);

    QString FVersion;
    bool FCommaRates;              // rates reported with a decimal comma
    TTaxTable FTax;
    QStringList FHeader {QStringLiteral("SYMULATOR DRUKARKI FISKALNEJ")};
    QString FUniqueNumber;
    qint64 FClockOffset = 0;       // seconds the device clock runs ahead
};
