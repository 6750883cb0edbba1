#pragma once
// The local calendar date and the day key the activity history files a day under. The one
// place a date becomes a key, for the running program's clock and for the stored records.

#include <cstdint>
#include <string>

namespace trellan {

// A local calendar date.
struct LocalDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    bool operator==(const LocalDate&) const = default;
};

// "YYYY-MM-DD", the year with at least four digits.
std::string dayKey(const LocalDate& date);

// The calendar date at `epochMs` in the C library's local time zone (TZ), daylight saving
// included. An instant no calendar can hold gives 1970-01-01.
LocalDate localDateAt(std::int64_t epochMs);

}  // namespace trellan
