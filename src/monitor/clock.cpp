#include "monitor/clock.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace trellan {

double SystemClock::monotonicMs() const {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::wallClockMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

LocalDate SystemClock::localDate() const {
    return localDateAt(wallClockMs());
}

LocalDate dateFromDays(std::int64_t daysSinceEpoch) {
    using namespace std::chrono;
    // year_month_day holds the years -32767..32767; a count outside is clamped to them first.
    constexpr auto kFirst = sys_days{year::min() / January / 1}.time_since_epoch().count();
    constexpr auto kLast = sys_days{year::max() / December / 31}.time_since_epoch().count();
    const auto count = std::clamp<std::int64_t>(daysSinceEpoch, kFirst, kLast);
    const year_month_day date{sys_days{days{count}}};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))};
}

namespace {

// a + b, held at the int64 range instead of overflowing.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

std::int64_t ManualClock::wallClockMs() const {
    // A recording's time may be any double: converting one beyond the int64 range would be
    // undefined, so such a time is held at the range's edge.
    constexpr double kEdge = 9.2e18;  // just inside 2^63
    const double nowMs = std::floor(m_nowMs);
    if (std::isnan(nowMs)) return m_wallOriginMs;
    if (std::fabs(nowMs) >= kEdge) {
        return nowMs > 0 ? std::numeric_limits<std::int64_t>::max()
                         : std::numeric_limits<std::int64_t>::min();
    }
    return saturatingAdd(m_wallOriginMs, static_cast<std::int64_t>(nowMs));
}

LocalDate ManualClock::localDate() const {
    constexpr std::int64_t kDayMs = 86'400'000;
    const std::int64_t local = saturatingAdd(wallClockMs(), m_utcOffsetMs);
    // Floor division: the day of a negative instant starts before it.
    std::int64_t days = local / kDayMs;
    if (local % kDayMs < 0) --days;
    return dateFromDays(days);
}

void ManualClock::stepWallClock(std::int64_t deltaMs) {
    m_wallOriginMs = saturatingAdd(m_wallOriginMs, deltaMs);
}

void ManualClock::setMonotonicMs(double nowMs) {
    assert(nowMs >= m_nowMs);
    m_nowMs = nowMs;
}

}  // namespace trellan
