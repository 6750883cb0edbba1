#include "store/local_date.h"

#include <cstdio>
#include <ctime>

namespace trellan {

std::string dayKey(const LocalDate& date) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

LocalDate localDateAt(std::int64_t epochMs) {
    // Floor division: the second of a negative instant starts before it.
    std::int64_t seconds = epochMs / 1000;
    if (epochMs % 1000 < 0) --seconds;
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // Fails only for a year beyond an int; any int64 of milliseconds is far inside that.
    if (localtime_r(&t, &local) == nullptr) return LocalDate{};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace trellan
