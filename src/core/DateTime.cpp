#include "core/DateTime.h"

#include <cmath>

namespace {
const QDate Epoch(1899, 12, 30);
constexpr double MsPerDay = 86400000.0;
}

TDateTime DateTimeFromQt(const QDateTime& value)
{
    const QDateTime local = value.toLocalTime();
    const qint64 days = Epoch.daysTo(local.date());
    const double fraction = local.time().msecsSinceStartOfDay() / MsPerDay;
    // Before the epoch the fraction still counts forward from midnight, as
    // the number's sign only applies to the whole days.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DateTimeToQt(TDateTime value)
{
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    const qint64 ms = std::llround(fraction * MsPerDay);
    return QDateTime(Epoch.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(0), Qt::LocalTime)
        .addMSecs(ms);
}

TDateTime Now()
{
    return DateTimeFromQt(QDateTime::currentDateTime());
}
