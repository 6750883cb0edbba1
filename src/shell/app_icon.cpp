#include "shell/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace trellan::shell {

QIcon productIcon() {
    // The desktop entry's icon, built into the program (see CMakeLists.txt).
    QSvgRenderer svg(QStringLiteral(":/icons/app.trellan.Trellan.svg"));
    QIcon icon;
    if (!svg.isValid()) return icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        // A transparent margin around the square, as icon themes draw their marks.
        const double square = side * 0.875;
        const double margin = (side - square) / 2;
        svg.render(&p, QRectF(margin, margin, square, square));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace trellan::shell
