/*
 * Holds what the fiscal devices share and turns a sale into paper. NewPrintout lays down the
 * header lines, then the time and unique number, then a rule. PrintSale appends the sale with the
 * current tax rates and sends it to the roll. Control handles the rate, comma and version commands
 * and declines anything else.
 */
#include "sim/FiscalSimDevice.h"

TFiscalSimDevice::TFiscalSimDevice(TPaperRoll &Paper, const QString &Version, const QString &UniqueNumber,
                                   bool CommaRates)
    : TSimDevice(Paper), FVersion(Version), FCommaRates(CommaRates), FUniqueNumber(UniqueNumber)
{
}

bool TFiscalSimDevice::Control(const QStringList &Words, QString &Reply)
{
    const QString cmd = Words.value(0).toLower();
    // A "comma" without exactly "on" or "off" falls to the last branch and returns false, so the
    // caller treats it as an unknown command.
    if (cmd == u"comma" && Words.size() == 2 && (Words[1] == u"on" || Words[1] == u"off")) {
        FCommaRates = Words[1] == u"on";
    } else if (cmd == u"version" && Words.size() >= 2) {
        // Words after the first are joined again with single spaces, so the version may contain
        // spaces.
        FVersion = Words.mid(1).join(u' ');
    } else if (cmd == u"rates" && Words.size() == 2) {
        const QString error = FTax.Set(Words[1].split(u','));
        if (!error.isEmpty()) {
            Reply = QStringLiteral("error ") + error;
            // A rejected rate list still returns true: the command was recognised, only refused.
            return true;
        }
    } else {
        return false;
    }
    Reply = QStringLiteral("ok");
    return true;
}

QDateTime TFiscalSimDevice::Now() const
{
    // Device time is wall-clock time shifted by FClockOffset seconds.
    return QDateTime::currentDateTime().addSecs(FClockOffset);
}

TPaperDocument TFiscalSimDevice::NewPrintout(const QDateTime &When) const
{
    TPaperDocument doc;
    for (const QString &h : FHeader)
        doc.Center(h);
    doc.Row(When.toString(QStringLiteral("yyyy-MM-dd hh:mm")), FUniqueNumber);
    doc.Rule();
    return doc;
}

void TFiscalSimDevice::PrintSale(const TSaleDocument &Sale, const QDateTime &When)
{
    TPaperDocument doc = NewPrintout(When);
    Sale.PrintTo(doc, FTax.PaperRates());
    FPaper.Print(doc);
}
