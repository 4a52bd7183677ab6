// Times as the hosts write them: ISO 8601 in UTC, "2027-01-03T07:15:02Z".
#pragma once

#include <ctime>
#include <string>

namespace dxhost {

// A time to the second, or to the millisecond ("2027-01-03T07:15:02.123Z");
// "" when the system cannot break it down.
std::string utc_time(const struct timespec &t, bool milliseconds = false);

// The time now, to the millisecond.
std::string utc_time_now();

}  // namespace dxhost
