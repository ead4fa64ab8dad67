/*
 * Checks the conversion of a calendar time to milliseconds since the start of year 1, using fixed
 * dates first and then the local clock.
 */
#include "plugin/web/ApiTime.h"

#include <gtest/gtest.h>

struct TimeCase {
    WORD year, month, day, hour, minute, second, ms;
    long long expected;
};

TEST(ApiTime, CountsMillisecondsSinceYearOne) {
    const TimeCase cases[] = {
        {2024, 1, 1, 0, 0, 0, 0, 63839664000000LL},
        {2024, 3, 1, 12, 30, 15, 250, 63844893015250LL},
        {2023, 12, 31, 23, 59, 59, 999, 63839663999999LL},
        {1900, 3, 1, 0, 0, 0, 0, 59931705600000LL},  // 1900 is not a leap year
        {2000, 3, 1, 0, 0, 0, 0, 63087465600000LL},  // 2000 is
        {2100, 2, 28, 1, 2, 3, 4, 66243056523004LL},
        {1, 1, 1, 0, 0, 0, 0, 0LL},
    };
    // Leap years and the carry at a year's end matter most: 2023-12-31 23:59:59.999 must come out
    // exactly 1 below 2024-01-01.
    for (const TimeCase& c : cases) {
        SYSTEMTIME st{};
        st.wYear = c.year;
        st.wMonth = c.month;
        st.wDay = c.day;
        st.wHour = c.hour;
        st.wMinute = c.minute;
        st.wSecond = c.second;
        st.wMilliseconds = c.ms;
        EXPECT_EQ(ApiTimeFrom(st), c.expected) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(ApiTime, ReadsTheLocalClock) {
    SYSTEMTIME before;
    GetLocalTime(&before);
    // Read between two clock readings, so the result must lie within them.
    const long long t = ApiTime();
    SYSTEMTIME after;
    GetLocalTime(&after);
    EXPECT_GE(t, ApiTimeFrom(before));
    EXPECT_LE(t, ApiTimeFrom(after));
}
