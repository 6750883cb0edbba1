#pragma once
// The monitor's log: failures it recovers from (a camera that would not start, a history write
// that was dropped) are told once, with a level, to a sink its owner chooses. The desktop
// program routes them to Qt's logging, the command line to stderr. A thin interface of our
// own: one function is all either side needs, and the Qt-free core stays free of a logging
// library's global registry.

#include <functional>
#include <string>
#include <string_view>

namespace trellan {

enum class LogLevel { Debug, Info, Warning, Error };
std::string_view logLevelName(LogLevel level);  // "debug", "info", "warning", "error"

using LogSink = std::function<void(LogLevel level, std::string_view message)>;

// Writes "PROGRAM: LEVEL: MESSAGE" lines to stderr, from any thread.
LogSink stderrLogSink(std::string program);

// A failure that can repeat (every second, every reconnect) is logged when it begins and once
// more when it ends, never in between.
class FailureLog {
public:
    FailureLog(LogSink sink, std::string what) : m_sink(std::move(sink)), m_what(std::move(what)) {}

    // Logs "WHAT failed: MESSAGE" at warning level unless the failure is already logged.
    void failed(std::string_view message);
    // Logs "WHAT works again" at info level once after a logged failure.
    void succeeded();
    bool isFailing() const { return m_failing; }

private:
    LogSink m_sink;
    std::string m_what;
    bool m_failing = false;
};

}  // namespace trellan
