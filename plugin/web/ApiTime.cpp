/*
 * Converts a calendar date and time to milliseconds by counting whole days first and then adding
 * the time of day.
 */
#include "plugin/web/ApiTime.h"

namespace {

bool IsLeapYear(long long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

long long ApiTimeFrom(const SYSTEMTIME& local) {
    static const int daysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const long long y = local.wYear;
    // A month outside 1 to 12 counts as January, which keeps the table index in range.
    const int month = local.wMonth >= 1 && local.wMonth <= 12 ? local.wMonth : 1;
    // The divisions count leap days of earlier years; this year's is added from March on.
    // 2000-03-01 gives 730119 + 59 + 1 = 730179 days.
    long long days = 365 * (y - 1) + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 + daysBeforeMonth[month - 1] +
                     (month > 2 && IsLeapYear(y) ? 1 : 0) + (static_cast<long long>(local.wDay) - 1);
    return (((days * 24 + local.wHour) * 60 + local.wMinute) * 60 + local.wSecond) * 1000 + local.wMilliseconds;
}

long long ApiTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return ApiTimeFrom(now);
}
