#pragma once
// Local time in a fixed zone for a test's life, so clock times read the same on any machine.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace trellan::testing {

class ScopedTimeZone {
public:
    // A POSIX zone ("UTC", "IST-5:30"), which needs no zone database.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

}  // namespace trellan::testing
