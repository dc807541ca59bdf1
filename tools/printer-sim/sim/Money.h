#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// Amounts on the simulated devices are whole grosze (hundredths), so totals
// and tax are exact; quantities keep the decimals the driver sent.

// "12.30", "-1.5", "7" -> grosze; nothing for any other text. A comma is
// taken for the point only when Comma is set.
std::optional<std::int64_t> ParseAmount(const QByteArray &Text, bool Comma = false);

// 1230 -> "12.30", -5 -> "-0.05".
QString FormatAmount(std::int64_t Grosze, QChar Point = u'.');

struct TQuantity {
    std::int64_t Digits = 0;   // the number without its point
    int Scale = 0;             // digits after the point
    QString Text;              // as the driver sent it
};

std::optional<TQuantity> ParseQuantity(const QByteArray &Text);

// Quantity x unit price in grosze, rounded half away from zero.
std::int64_t LineValue(const TQuantity &Quantity, std::int64_t Price);

// Hundredths of a percent of an amount (1500 of 1350 is 202.5, so 203),
// rounded half away from zero.
std::int64_t PercentOf(std::int64_t Amount, int Hundredths);

// The tax contained in a gross amount at a rate given in hundredths of a
// percent (2300 = 23 %), rounded half away from zero.
std::int64_t TaxOfGross(std::int64_t Gross, int RateHundredths);

// Texts from the driver: UTF-8 when they are valid UTF-8, else Latin-1.
QString DeviceText(const QByteArray &Bytes);
