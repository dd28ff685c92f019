#pragma once

// Local time a whole day ahead of UTC at the same time of day. The build machines run in
// UTC, where a comparison that mixes local time with UTC still falls on the right day; here
// it is a day off, whatever the hour. A test calls it first, in initTestCase().

#include <QtGlobal>

#include <ctime>

inline void useZoneADayAheadOfUtc()
{
    // POSIX counts offsets westwards: "-24" is 24 hours east of Greenwich.
    qputenv("TZ", "<+24>-24");
    tzset();
}
