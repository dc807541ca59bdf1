#pragma once

#include "devices/posnet/PosnetCodePage.h"
#include "devices/posnet/PosnetFrame.h"
#include "sim/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Data i czas as the device writes it: yyyy-mm-dd;hh:mm.
QByteArray PosnetDateTime(const QDateTime &T);
// Data i czas ISO8601: 2020-10-20T11:49:13+02:00.
QByteArray PosnetIsoDateTime(const QDateTime &T);

// The parameters of one command read by the protocol's data types. A
// mandatory parameter that was not sent throws TPosnetFailure with error 2,
// a value of the wrong type error 3, each naming the parameter.
class TPosnetArgs {
public:
    TPosnetArgs(const TPosnetRequest &Request, TPosnetCodePage Page) : FRequest(Request), FPage(Page) {}

    bool Has(const char *Key) const { return FRequest.Field(Key).has_value(); }

    // Alfanum: text in the printer's code page.
    QString Text(const char *Key) const;
    QString Text(const char *Key, const QString &Default) const;
    // Kwota: hundredths without a separator ("1234" is 12.34).
    std::int64_t Amount(const char *Key) const;
    std::optional<std::int64_t> OptionalAmount(const char *Key) const;
    // Num: a decimal number, "," or "." before the fraction.
    TQuantity Number(const char *Key) const;
    TQuantity Number(const char *Key, const QByteArray &Default) const;
    // Num without a fraction.
    int Integer(const char *Key) const;
    int Integer(const char *Key, int Default) const;
    // BOOL: 1, t, T, Y, y for true; 0, n, N for false.
    bool Bool(const char *Key) const;
    bool Bool(const char *Key, bool Default) const;
    // Data: yyyy-mm-dd, "-" or "." or "/" between the parts.
    QDate Date(const char *Key) const;
    // Data i czas: yyyy-mm-dd,hh:mm, "," or " " or ";" between date and time.
    QDateTime DateTime(const char *Key) const;

private:
    QByteArray Raw(const char *Key) const;
    [[noreturn]] static void Fail(int Code, const char *Key);

    const TPosnetRequest &FRequest;
    TPosnetCodePage FPage;
};
