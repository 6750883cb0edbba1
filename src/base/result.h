#pragma once
// Result<T>: a value or an Error, shaped like std::expected so that switching to it later is
// one alias. Nothing throws across our interfaces; what can fail returns a Result.

#include <string>
#include <utility>
#include <variant>

namespace trellan {

// The failures a caller acts on rather than only reports; every other error is Other.
enum class ErrorKind {
    Other,
    Io,                // a file or stream could not be read; its message names it
    NotFound,          // the thing asked for is not there (a camera)
    Busy,              // it is there but held by someone else
    PermissionDenied,  // the user may not open or replace it
    NotAVideo,         // it opened but holds no video
    UnknownField,      // a settings field that does not exist
    Stopped,           // a video ended early, after some of its frames were used
};

struct Error {
    std::string code;     // short word for logs and tests, e.g. "io", "parse", "model"
    std::string message;  // names the thing and what was wrong with it
    ErrorKind kind = ErrorKind::Other;
};

template <class E>
struct Unexpected {
    E error;
};

inline Unexpected<Error> unexpected(Error e) {
    return {std::move(e)};
}
inline Unexpected<Error> unexpected(std::string code, std::string message) {
    return {Error{std::move(code), std::move(message)}};
}
inline Unexpected<Error> unexpected(ErrorKind kind, std::string code, std::string message) {
    return {Error{std::move(code), std::move(message), kind}};
}

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(Unexpected<Error> e) : m_v(std::in_place_index<1>, std::move(e.error)) {}

    bool has_value() const { return m_v.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(m_v); }
    const T& value() const& { return std::get<0>(m_v); }
    T&& value() && { return std::get<0>(std::move(m_v)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(m_v); }

private:
    std::variant<T, Error> m_v;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Unexpected<Error> e) : m_error(std::move(e.error)), m_failed(true) {}
    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return !m_failed; }
    void value() const {}
    const Error& error() const { return m_error; }

private:
    Error m_error;
    bool m_failed = false;
};

}  // namespace trellan

// TRY(expr): the value of a Result, or, when it failed, return its error from the calling
// function (which returns a Result of any type). A GNU statement expression, which GCC and
// clang both have; __extension__ keeps -Wpedantic quiet about it.
#define TRY(expr)                                                                            \
    __extension__({                                                                          \
        auto&& trellan_try_result_ = (expr);                                                 \
        if (!trellan_try_result_) return ::trellan::unexpected(trellan_try_result_.error()); \
        std::move(trellan_try_result_).value();                                              \
    })
