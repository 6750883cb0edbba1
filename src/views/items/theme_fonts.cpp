#include "views/items/theme_fonts.h"

#include <QDir>
#include <QFontDatabase>

namespace trellan::views {

QStringList loadThemeFonts() {
    QStringList failed;
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString& name : fonts.entryList({QStringLiteral("*.woff2")}, QDir::Files)) {
        if (QFontDatabase::addApplicationFont(fonts.filePath(name)) < 0) failed << name;
    }
    return failed;
}

}  // namespace trellan::views
