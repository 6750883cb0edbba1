#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/json_text.h"

namespace trellan::cli {

namespace {

// The reason of the first failed write to standard output; 0 while none failed.
int g_writeErrno = 0;

void rememberFailure(int error) {
    if (g_writeErrno == 0) g_writeErrno = error != 0 ? error : EIO;
}

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t min = 0;
    char32_t code = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's end are not UTF-8.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void appendHexEscape(std::string& out, unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
}

}  // namespace

void writeOut(std::string_view text) {
    if (text.empty()) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) rememberFailure(errno);
}

void printJsonLine(const nlohmann::ordered_json& value) {
    std::string text = writeJson(value);
    text.push_back('\n');
    writeOut(text);
}

int finishOutput(std::string_view command, int status) {
    errno = 0;
    if (std::fflush(stdout) != 0) rememberFailure(errno);
    // Writes made with printf elsewhere leave only the stream's error flag behind.
    if (std::ferror(stdout)) rememberFailure(EIO);
    if (g_writeErrno == 0) return status;
    printError(command, std::string("cannot write the output: ") + std::strerror(g_writeErrno));
    return status == 0 ? 1 : status;
}

std::string escapeForMessage(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        const std::size_t length = utf8SequenceLength(text);
        if (length == 0) {
            appendHexEscape(out, c);
            text.remove_prefix(1);
            continue;
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            appendHexEscape(out, c);
        } else if (c == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
            // C1 control characters (U+0080..U+009F) move terminals around as much as C0 ones.
            appendHexEscape(out, c);
            appendHexEscape(out, static_cast<unsigned char>(text[1]));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string quotedName(std::string_view name) {
    std::string out(1, '\'');
    out += escapeForMessage(name);
    out += '\'';
    return out;
}

void printError(std::string_view command, std::string_view message) {
    const std::string line =
        "trellan-cli " + escapeForMessage(command) + ": " + escapeForMessage(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace trellan::cli
