/*
 * Loads the packaged fonts, finds a weight near semibold that the family really has, and finds a
 * wrap width that spares a paragraph a lone last word. balancedWidth lays the text out again and
 * again through wrap: first it bisects toward the narrowest width with the same line count, then
 * it steps down in search of one more line. ThemeFonts hands both to QML.
 */
#include "views/items/theme_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTextLayout>
#include <cmath>
#include <cstdlib>

namespace trellan::views {

QStringList loadThemeFonts() {
    QStringList failed;
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString& name : fonts.entryList({QStringLiteral("*.woff2")}, QDir::Files)) {
        // addApplicationFont returns −1 on failure; the name is collected and the remaining files
        // still load.
        if (QFontDatabase::addApplicationFont(fonts.filePath(name)) < 0) failed << name;
    }
    return failed;
}

int semiBoldWeight(const QString& family) {
    for (const int wanted : {QFont::DemiBold, QFont::Medium}) {
        QFont font(family);
        font.setWeight(static_cast<QFont::Weight>(wanted));
        // The face the font resolves to, not the weight asked for.
        if (std::abs(QFontInfo(font).weight() - wanted) <= 50) return wanted;
    }
    return QFont::Normal;
}

namespace {

struct Wrapped {
    int lines = 0;
    bool loneWord = false;  // some paragraph's last line holds one word
};

Wrapped wrap(const QString& text, const QFont& font, qreal width) {
    Wrapped out;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QString last;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++out.lines;
            last = paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // Only paragraphs that wrapped count, and a last line without a space is a single word.
        if (layout.lineCount() > 1 && !last.contains(QLatin1Char(' '))) out.loneWord = true;
    }
    return out;
}

}  // namespace

qreal balancedWidth(const QString& text, const QFont& font, qreal maximumWidth) {
    if (maximumWidth <= 0 || text.isEmpty()) return maximumWidth;
    const Wrapped full = wrap(text, font, maximumWidth);
    if (!full.loneWord) return maximumWidth;
    // The narrowest width with as many lines, to the pixel.
    qreal fits = maximumWidth;
    qreal tooNarrow = 0;
    // Bisection stops within a pixel; fits only ever takes widths that wrap in no more lines than
    // the full width.
    while (fits - tooNarrow > 1) {
        const qreal middle = (fits + tooNarrow) / 2;
        if (wrap(text, font, middle).lines <= full.lines) {
            fits = middle;
        } else {
            tooNarrow = middle;
        }
    }
    if (!wrap(text, font, std::ceil(fits)).loneWord) return std::ceil(fits);
    // Another paragraph holds the width (it would wrap sooner): one line more is the price,
    // at the widest measure that pays it.
    for (qreal width = std::floor(maximumWidth) - 2; width > 0; width -= 2) {
        const Wrapped narrower = wrap(text, font, width);
        // Steps of 2 pixels; it gives up once the text would need two or more lines beyond the
        // full width's count.
        if (narrower.lines > full.lines + 1) break;
        if (!narrower.loneWord) return width;
    }
    return std::ceil(fits);
}

qreal ThemeFonts::balancedWidth(const QString& text, const QFont& font, qreal maximumWidth) const {
    return views::balancedWidth(text, font, maximumWidth);
}

int ThemeFonts::semiBold() const {
    // Resolved once per process on first use, then reused.
    static const int weight = semiBoldWeight(QStringLiteral("sans-serif"));
    return weight;
}

}  // namespace trellan::views
