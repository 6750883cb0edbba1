#pragma once
// Time as the monitor reads it: a monotonic clock for every interval, the wall clock for
// do-not-disturb, and the local calendar date for the day's totals.

#include <chrono>
#include <cstdint>

#include "store/local_date.h"

namespace trellan {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic clock; only differences carry meaning.
    virtual double monotonicMs() const = 0;
    // Milliseconds since the Unix epoch.
    virtual std::int64_t wallClockMs() const = 0;
    // Today's date in the user's time zone.
    virtual LocalDate localDate() const = 0;
};

// The machine's clocks: steady_clock, system_clock and the local time zone.
class SystemClock final : public Clock {
public:
    double monotonicMs() const override;
    std::int64_t wallClockMs() const override;
    LocalDate localDate() const override;
};

// The civil date of a day count since 1970-01-01 (proleptic Gregorian calendar). Counts
// beyond the years -32767..32767 give the first or last day of that range.
LocalDate dateFromDays(std::int64_t daysSinceEpoch);

// A clock that only moves when told to, for tests and for coaching a recording in its own
// time. The wall clock is `wallOriginMs` plus the monotonic time; the local date is that wall
// time shifted by a fixed offset from UTC, so days change at a known moment.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t wallOriginMs = 0, std::int64_t utcOffsetMs = 0)
        : m_wallOriginMs(wallOriginMs), m_utcOffsetMs(utcOffsetMs) {}

    double monotonicMs() const override { return m_nowMs; }
    std::int64_t wallClockMs() const override;
    LocalDate localDate() const override;

    // Moves the monotonic time forward (never backward) to `nowMs`.
    void setMonotonicMs(double nowMs);
    // Steps the wall clock, and with it the local date, by `deltaMs` either way, as an NTP or
    // virtual machine correction does; the monotonic time stays.
    void stepWallClock(std::int64_t deltaMs);

private:
    double m_nowMs = 0;
    std::int64_t m_wallOriginMs;
    std::int64_t m_utcOffsetMs;
};

}  // namespace trellan
