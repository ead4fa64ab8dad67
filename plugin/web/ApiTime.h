// The time value t of the web API: local wall-clock time in milliseconds since
// 0001-01-01 00:00:00.000 of the proleptic Gregorian calendar.
#pragma once

#include <windows.h>

long long ApiTimeFrom(const SYSTEMTIME& local);
// ApiTimeFrom of the current local time.
long long ApiTime();
