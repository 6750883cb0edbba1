#pragma once
// The screens' texts live in plain C++ as UTF-8 views; QML takes them as QStrings.

#include <QString>
#include <string_view>

namespace trellan::views {

inline QString qtText(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace trellan::views
