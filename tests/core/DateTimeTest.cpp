/*
 * Checks the conversion between QDateTime and a count of days from 1899-12-30, with the time of
 * day as the fraction, in both directions. It also checks that Currency rounds to ten-thousandths,
 * half away from zero.
 */
#include "core/Currency.h"
#include "core/DateTime.h"

#include <gtest/gtest.h>

TEST(DateTime, ConvertsDaysSince1899BothWays)
{
    struct Case { QDateTime qt; double days; };
    // For a negative count the whole part picks the day and the fraction still counts forward from
    // midnight. So -1.25 is 29 Dec at 06:00, not 28 Dec at 18:00.
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(2026, 12, 14), QTime(6, 0)), 46370.25},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DateTimeFromQt(c.qt), c.days) << c.qt.toString().toStdString();
        EXPECT_EQ(DateTimeToQt(c.days), c.qt) << c.days;
    }
    const QDateTime withMs(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    // The milliseconds must survive the round trip through a double.
    EXPECT_EQ(DateTimeToQt(DateTimeFromQt(withMs)), withMs);
}

TEST(Currency, RoundsToTenThousandthsHalfAwayFromZero)
{
    EXPECT_EQ(Currency::FromDouble(1.23455).Raw(), 12346);
    EXPECT_EQ(Currency::FromDouble(-1.23455).Raw(), -12346);
    // The two amounts are summed as raw ten-thousandths, so the result is exactly 3000 raw units
    // with no binary drift.
    EXPECT_EQ((Currency::FromDouble(0.1) + Currency::FromDouble(0.2)).Raw(), 3000);
}
