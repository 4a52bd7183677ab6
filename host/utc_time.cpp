/*
 * Formats a timespec as ISO 8601 text in UTC; utc_time_now passes the realtime clock through the
 * same function.
 */
#include "host/utc_time.h"

#include <cstdio>

namespace dxhost {

std::string utc_time(const struct timespec &t, bool milliseconds) {
    struct tm utc {};
    if (!gmtime_r(&t.tv_sec, &utc)) return "";
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &utc);
    char out[48];
    // The division truncates: 999999999 ns gives .999 and does not carry into the seconds.
    if (milliseconds)
        std::snprintf(out, sizeof out, "%s.%03ldZ", when, t.tv_nsec / 1000000);
    else
        std::snprintf(out, sizeof out, "%sZ", when);
    return out;
}

std::string utc_time_now() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return utc_time(ts, true);
}

}  // namespace dxhost
