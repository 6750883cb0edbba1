#include "monitor/log.h"

#include <cstdio>
#include <mutex>

namespace trellan {

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            break;
    }
    return "error";
}

LogSink stderrLogSink(std::string program) {
    return [program = std::move(program)](LogLevel level, std::string_view message) {
        // One line per message, whole, even when threads log at once.
        static std::mutex mutex;
        const std::string line =
            program + ": " + std::string(logLevelName(level)) + ": " + std::string(message) + "\n";
        std::lock_guard lock(mutex);
        std::fputs(line.c_str(), stderr);
    };
}

void FailureLog::failed(std::string_view message) {
    if (m_failing) return;
    m_failing = true;
    if (m_sink) m_sink(LogLevel::Warning, m_what + " failed: " + std::string(message));
}

void FailureLog::succeeded() {
    if (!m_failing) return;
    m_failing = false;
    if (m_sink) m_sink(LogLevel::Info, m_what + " works again");
}

}  // namespace trellan
