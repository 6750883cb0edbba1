// Draws the frames of the two onboarding clips for scripts/make-onboarding-clips and writes
// them to standard output as raw RGB24, for ffmpeg to encode.
//
//   onboarding_clips how0|how1 WIDTH HEIGHT FPS SECONDS UPRIGHT.png SLOUCH.png LANDMARKS.jsonl
//
// UPRIGHT and SLOUCH are frames of the demo clip; LANDMARKS holds `trellan-cli detect` lines
// for them, in that order. Every animation starts and ends at rest, so the clips loop without
// a jump.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The theme's colours.
const QColor kOrange(0xC1, 0x5F, 0x3C);
const QColor kInk(0x14, 0x13, 0x10);
const QColor kCream(0xF4, 0xEF, 0xE7);
const QColor kSand(0xE9, 0xDF, 0xD2);
const QColor kBorder(0xE8, 0xE5, 0xDF);
const QColor kGood(0x7F, 0xA9, 0x8C);
const QColor kPoor(0xC2, 0x5E, 0x5E);
const QColor kGreenDot(0x34, 0xC7, 0x59);
const QColor kDark(0x1C, 0x18, 0x15);

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}
// 0 before `from`, 1 after `to`, eased in between.
double phase(double t, double from, double to) {
    return clamp01((t - from) / (to - from));
}
double easeOut(double x) {
    return 1 - std::pow(1 - x, 3);
}
double easeInOut(double x) {
    return x < 0.5 ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3) / 2;
}

struct Landmarks {
    std::vector<QPointF> points;  // normalized image units
    std::vector<double> visibility;
};

std::vector<Landmarks> readLandmarks(const QString& file) {
    QFile in(file);
    std::vector<Landmarks> out;
    if (!in.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : in.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        Landmarks l;
        for (const QJsonValue& v : QJsonDocument::fromJson(line).object().value("pose").toArray()) {
            const QJsonArray p = v.toArray();
            l.points.emplace_back(p.at(0).toDouble(), p.at(1).toDouble());
            l.visibility.push_back(p.size() > 3 ? p.at(3).toDouble() : 1.0);
        }
        out.push_back(l);
    }
    return out;
}

// Where the picture lands when it covers `box`, mirrored as the program shows the camera.
struct Cover {
    QRectF target;
    QPointF map(QPointF normalized) const {
        return {target.right() - normalized.x() * target.width(),
                target.top() + normalized.y() * target.height()};
    }
};

Cover coverOf(const QImage& picture, const QRectF& box) {
    const double scale = std::max(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    return {QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size)};
}

void drawCovered(QPainter& p, const QImage& picture, const Cover& cover) {
    p.save();
    p.translate(cover.target.right(), cover.target.top());
    p.scale(-1, 1);
    p.drawImage(QRectF(0, 0, cover.target.width(), cover.target.height()), picture);
    p.restore();
}

// What posture is read from: the face points, the ears and the shoulders, joined by the
// shoulder line and the neck (from between the ears to between the shoulders).
const int kDots[] = {0, 2, 5, 7, 8, 11, 12};

void drawSkeleton(QPainter& p, const Landmarks& l, const Cover& cover, QColor colour, double unit,
                  double revealY, double opacity) {
    if (l.points.size() < 15) return;
    p.save();
    p.setOpacity(opacity);
    QPen pen(colour, 2.2 * unit, Qt::SolidLine, Qt::RoundCap);
    const auto at = [&](int i) { return cover.map(l.points[static_cast<std::size_t>(i)]); };
    const std::pair<QPointF, QPointF> bones[] = {{at(11), at(12)},
                                                 {(at(7) + at(8)) / 2, (at(11) + at(12)) / 2}};
    for (auto [pa, pb] : bones) {
        if (pa.y() > revealY && pb.y() > revealY) continue;
        // A bone grows with the scan line that passes over it.
        if (pb.y() > revealY) pb = pa + (pb - pa) * ((revealY - pa.y()) / (pb.y() - pa.y()));
        if (pa.y() > revealY) pa = pb + (pa - pb) * ((revealY - pb.y()) / (pa.y() - pb.y()));
        pen.setColor(QColor(colour.red(), colour.green(), colour.blue(), 170));
        p.setPen(pen);
        p.drawLine(pa, pb);
    }
    p.setPen(QPen(Qt::white, 1.2 * unit));
    p.setBrush(colour);
    for (const int i : kDots) {
        if (l.visibility[i] < 0.5) continue;
        const QPointF c = cover.map(l.points[i]);
        if (c.y() > revealY) continue;
        p.drawEllipse(c, 4.2 * unit, 4.2 * unit);
    }
    p.restore();
}

void drawPill(QPainter& p, const QRectF& r, QColor fill, QColor border = Qt::transparent) {
    p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void drawCheck(QPainter& p, QPointF centre, double size, QColor colour, double progress = 1) {
    QPainterPath path;
    path.moveTo(centre + QPointF(-0.42, 0.02) * size);
    path.lineTo(centre + QPointF(-0.12, 0.32) * size);
    path.lineTo(centre + QPointF(0.45, -0.3) * size);
    p.save();
    QPen pen(colour, size * 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Drawn along its length as it appears.
    const double length = path.length();
    pen.setDashPattern({length * progress / pen.widthF(), length / pen.widthF() + 1});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

// The product mark on a dark rounded square of side `size`.
void drawMark(QPainter& p, const QRectF& r) {
    const double u = r.width() / 100;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawRoundedRect(r, 22 * u, 22 * u);
    QPainterPath curve;
    curve.moveTo(r.topLeft() + QPointF(37, 18) * u);
    curve.cubicTo(r.topLeft() + QPointF(26, 36) * u, r.topLeft() + QPointF(50, 52) * u,
                  r.topLeft() + QPointF(37, 82) * u);
    p.setPen(QPen(Qt::white, 12.5 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(r.topLeft() + QPointF(56, 18) * u, QSizeF(13, 64) * u), 6.5 * u,
                      6.5 * u);
    p.restore();
}

// Text with a soft dark halo, as the program writes over the camera picture.
void drawHaloText(QPainter& p, const QRectF& r, const QString& text, const QFont& font,
                  QColor colour) {
    p.save();
    p.setFont(font);
    for (int i = 6; i >= 1; --i) {
        p.setPen(QColor(0, 0, 0, 16));
        for (const QPointF d : {QPointF(i, 0), QPointF(-i, 0), QPointF(0, i), QPointF(0, -i)}) {
            p.drawText(r.translated(d * 0.5), Qt::AlignCenter, text);
        }
    }
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}

// "Calibrate your posture": the scan finds the person's upright and saves it.
void drawCalibrate(QPainter& p, QSizeF size, double t, double seconds, const QImage& upright,
                   const Landmarks& marks) {
    const double unit = size.height() / 224;  // logical pixels of the slide's box
    const QRectF box(QPointF(0, 0), size);
    const Cover cover = coverOf(upright, box);
    drawCovered(p, upright, cover);
    // A warm veil keeps the drawing readable on the photo.
    p.fillRect(box, QColor(20, 16, 12, 60));

    // Everything appears, holds and goes; the last 0.6 s return to the first frame.
    const double out = 1 - easeInOut(phase(t, seconds - 0.7, seconds - 0.1));
    const double frameIn = easeOut(phase(t, 0.25, 0.8)) * out;
    const double scanAt = easeInOut(phase(t, 0.7, 2.1));
    const double saved = easeOut(phase(t, 2.3, 2.7)) * out;

    // The scan frame around head and shoulders.
    QRectF frame(size.width() * 0.2, size.height() * 0.1, size.width() * 0.6, size.height() * 0.78);
    if (marks.points.size() > 12) {
        const QPointF a = cover.map(marks.points[8]), b = cover.map(marks.points[7]);
        const QPointF s1 = cover.map(marks.points[11]), s2 = cover.map(marks.points[12]);
        const double left = std::min({a.x(), b.x(), s1.x(), s2.x()});
        const double right = std::max({a.x(), b.x(), s1.x(), s2.x()});
        const double top = std::min(a.y(), b.y()) - (s1.y() - a.y()) * 0.9;
        const double bottom = std::max(s1.y(), s2.y()) + 10 * unit;
        frame = QRectF(QPointF(left - 14 * unit, std::max(40 * unit, top)),
                       QPointF(right + 14 * unit, std::min(size.height() - 40 * unit, bottom)));
    }
    const double grow = 1 + 0.08 * (1 - frameIn);
    const QRectF shown(frame.center() - QPointF(frame.width(), frame.height()) * grow / 2,
                       QSizeF(frame.width(), frame.height()) * grow);
    if (frameIn > 0) {
        p.save();
        p.setOpacity(frameIn);
        const QColor corner = saved > 0.5 ? kGood : QColor(Qt::white);
        p.setPen(QPen(corner, 3 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double arm = 22 * unit;
        const QPointF c[4] = {shown.topLeft(), shown.topRight(), shown.bottomRight(),
                              shown.bottomLeft()};
        const QPointF dir[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        for (int i = 0; i < 4; ++i) {
            QPainterPath path;
            path.moveTo(c[i] + QPointF(0, dir[i].y() * arm));
            path.lineTo(c[i]);
            path.lineTo(c[i] + QPointF(dir[i].x() * arm, 0));
            p.drawPath(path);
        }
        p.restore();
    }
    // The scan line sweeps down once; the skeleton appears where it has passed.
    const double lineY = shown.top() + shown.height() * scanAt;
    if (scanAt > 0 && scanAt < 1) {
        const double band = 38 * unit;
        QLinearGradient glow(0, lineY - band, 0, lineY);
        glow.setColorAt(0, QColor(193, 95, 60, 0));
        glow.setColorAt(1, QColor(193, 95, 60, 110));
        p.fillRect(QRectF(shown.left(), lineY - band, shown.width(), band), glow);
        p.setPen(QPen(QColor(255, 214, 196), 2 * unit));
        p.drawLine(QPointF(shown.left(), lineY), QPointF(shown.right(), lineY));
    }
    const double reveal = scanAt > 0 ? (scanAt < 1 ? lineY : size.height() * 2) : -1;
    drawSkeleton(p, marks, cover, saved > 0.5 ? kGood : QColor(255, 255, 255), unit, reveal, out);

    // The live badge, as on the scan step.
    QFont small("sans-serif");
    small.setPixelSize(static_cast<int>(std::lround(10 * unit)));
    p.setFont(small);
    const QString live = saved > 0.5 ? "Capturing" : "Live \u00b7 on-device";
    const double badgeW = p.fontMetrics().horizontalAdvance(live) + 28 * unit;
    const QRectF badge(12 * unit, 12 * unit, badgeW, 20 * unit);
    drawPill(p, badge, QColor(20, 19, 16, 140));
    p.setPen(Qt::NoPen);
    p.setBrush(saved > 0.5 ? kOrange : kGreenDot);
    p.drawEllipse(QPointF(badge.left() + 11 * unit, badge.center().y()), 3 * unit, 3 * unit);
    p.setPen(Qt::white);
    p.drawText(badge.adjusted(18 * unit, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, live);

    // "Upright saved" rises in under the frame.
    if (saved > 0) {
        p.save();
        p.setOpacity(saved);
        QFont font("sans-serif");
        font.setPixelSize(static_cast<int>(std::lround(12 * unit)));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        const QString text = "Upright saved";
        const double w = p.fontMetrics().horizontalAdvance(text) + 44 * unit;
        const QRectF pill(size.width() / 2 - w / 2,
                          size.height() - 38 * unit + (1 - saved) * 8 * unit, w, 26 * unit);
        drawPill(p, pill, Qt::white, kBorder);
        p.setPen(Qt::NoPen);
        p.setBrush(kGood);
        const QPointF disc(pill.left() + 15 * unit, pill.center().y());
        p.drawEllipse(disc, 8 * unit, 8 * unit);
        drawCheck(p, disc, 10 * unit, Qt::white, easeOut(phase(t, 2.45, 2.8)));
        p.setPen(kInk);
        p.drawText(pill.adjusted(28 * unit, 0, -8 * unit, 0), Qt::AlignCenter, text);
        p.restore();
    }
}

// "Close the app and forget about it": a desktop at work; the nudge slides in from the
// corner with the person's slouch, they sit up, it confirms and slides away.
void drawCloseAndForget(QPainter& p, QSizeF size, double t, double seconds, const QImage& slouch,
                        const QImage& upright, const Landmarks& slouchMarks,
                        const Landmarks& uprightMarks) {
    const double unit = size.height() / 224;
    const QRectF box(QPointF(0, 0), size);
    // The wallpaper: the theme's sand and cream with a warm glow.
    QLinearGradient wall(0, 0, size.width(), size.height());
    wall.setColorAt(0, kCream);
    wall.setColorAt(1, kSand);
    p.fillRect(box, wall);
    QRadialGradient sun(QPointF(size.width() * 0.8, size.height() * 0.95), size.width() * 0.55);
    sun.setColorAt(0, QColor(193, 95, 60, 70));
    sun.setColorAt(1, QColor(193, 95, 60, 0));
    p.fillRect(box, sun);

    // The top bar with the clock and the tray.
    const double barH = 16 * unit;
    p.fillRect(QRectF(0, 0, size.width(), barH), QColor(20, 19, 16, 225));
    QFont barFont("sans-serif");
    barFont.setPixelSize(static_cast<int>(std::lround(8.5 * unit)));
    barFont.setWeight(QFont::DemiBold);
    p.setFont(barFont);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(0, 0, size.width(), barH), Qt::AlignCenter, "Thu 9:41");
    p.drawText(QRectF(10 * unit, 0, 80 * unit, barH), Qt::AlignVCenter | Qt::AlignLeft,
               "Activities");
    const double iconY = barH / 2;
    double x = size.width() - 12 * unit;
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 150));
        p.drawEllipse(QPointF(x - 4 * unit, iconY), 3.2 * unit, 3.2 * unit);
        x -= 14 * unit;
    }
    // Trellan in the tray, with a dot while it speaks up.
    const double nudgeIn = easeOut(phase(t, 1.0, 1.75));
    const double nudgeOut = easeInOut(phase(t, 4.3, 5.0));
    const double active = nudgeIn * (1 - nudgeOut);
    const QRectF trayMark(x - 10 * unit, iconY - 6 * unit, 12 * unit, 12 * unit);
    p.setPen(QPen(QColor(255, 255, 255, 90), 0.8 * unit));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(trayMark.adjusted(-1, -1, 1, 1), 3 * unit, 3 * unit);
    drawMark(p, trayMark);
    if (active > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(193, 95, 60, static_cast<int>(255 * active)));
        p.drawEllipse(trayMark.topRight() + QPointF(-1 * unit, 1 * unit), 2.6 * unit, 2.6 * unit);
    }

    // A document window the user works in.
    const QRectF window(26 * unit, barH + 18 * unit, size.width() * 0.56, size.height() * 0.74);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 22));
    p.drawRoundedRect(window.translated(0, 5 * unit).adjusted(-2, -2, 2, 2), 10 * unit, 10 * unit);
    p.setBrush(Qt::white);
    p.setPen(QPen(kBorder, 1));
    p.drawRoundedRect(window, 9 * unit, 9 * unit);
    p.setPen(Qt::NoPen);
    const QColor lights[3] = {QColor(0xE0, 0x6C, 0x5A), QColor(0xE6, 0xB4, 0x4F),
                              QColor(0x7F, 0xA9, 0x8C)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(lights[i]);
        p.drawEllipse(window.topLeft() + QPointF((11 + i * 10) * unit, 10 * unit), 3 * unit,
                      3 * unit);
    }
    p.fillRect(QRectF(window.left(), window.top() + 20 * unit, window.width(), 1),
               QColor(0xEF, 0xED, 0xE8));
    const double widths[] = {0.55, 0.92, 0.86, 0.9, 0.4, 0.0, 0.88, 0.93, 0.7, 0.0, 0.82, 0.6};
    double lineY = window.top() + 32 * unit;
    for (const double w : widths) {
        if (w > 0) {
            p.setBrush(w == widths[0] ? QColor(0x33, 0x33, 0x33, 200) : QColor(0xDD, 0xD8, 0xCF));
            const double h = (w == widths[0] ? 7 : 5) * unit;
            p.drawRoundedRect(
                QRectF(window.left() + 16 * unit, lineY, (window.width() - 32 * unit) * w, h),
                h / 2, h / 2);
        }
        lineY += (w == widths[0] ? 15 : 10) * unit;
    }
    // The caret blinks where the user types: twice a second, the same at both ends.
    if (std::fmod(t, 1.0) < 0.5) {
        p.fillRect(QRectF(window.left() + 16 * unit + (window.width() - 32 * unit) * 0.6 + 2 * unit,
                          lineY - 10 * unit - 1 * unit, 1.4 * unit, 7 * unit),
                   kInk);
    }

    // The nudge card, out of the right edge, as the nudge window slides.
    if (active <= 0) return;
    const QSizeF card(124 * unit, 93 * unit);  // the nudge card's 248 x 186, halved
    const double restX = size.width() - card.width() - 12 * unit;
    const double parkedX = size.width() + 6 * unit;
    const double cardX =
        nudgeOut > 0 ? restX + (parkedX - restX) * nudgeOut : parkedX + (restX - parkedX) * nudgeIn;
    // Bottom right, where the nudge window appears.
    const QRectF cardRect(QPointF(cardX, size.height() - card.height() - 12 * unit), card);
    p.save();
    p.setOpacity(std::min(1.0, nudgeIn * 5) * (1 - nudgeOut));
    for (int i = 8; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(cardRect.translated(0, 5 * unit).adjusted(-i, -i + 2, i, i), 12 * unit,
                          12 * unit);
    }
    QPainterPath rounded;
    rounded.addRoundedRect(cardRect, 8 * unit, 8 * unit);
    p.setClipPath(rounded);
    p.fillRect(cardRect, QColor(0x15, 0x17, 0x1A));
    // The person slouches, then sits up.
    const double fixed = easeInOut(phase(t, 2.6, 3.0));
    const Cover cover = coverOf(slouch, cardRect);
    drawCovered(p, slouch, cover);
    if (fixed > 0) {
        p.save();
        p.setOpacity(p.opacity() * fixed);
        drawCovered(p, upright, coverOf(upright, cardRect));
        p.restore();
    }
    p.fillRect(cardRect, QColor(10, 10, 10, 70));
    const double skeletonUnit = unit * 0.55;
    drawSkeleton(p, slouchMarks, cover, kPoor, skeletonUnit, 1e9, 1 - fixed);
    drawSkeleton(p, uprightMarks, coverOf(upright, cardRect), kGood, skeletonUnit, 1e9, fixed);

    QFont font("sans-serif");
    font.setPixelSize(static_cast<int>(std::lround(9.5 * unit)));
    font.setWeight(QFont::DemiBold);
    if (fixed < 1) {
        p.save();
        p.setOpacity(p.opacity() * (1 - fixed) * easeOut(phase(t, 1.5, 1.9)));
        drawHaloText(p, cardRect, "Posture is slipping", font, Qt::white);
        p.restore();
    }
    if (fixed > 0) {
        p.save();
        p.setOpacity(p.opacity() * fixed);
        const QPointF disc = cardRect.center() - QPointF(0, 10 * unit);
        const double pop = 0.8 + 0.2 * easeOut(phase(t, 2.75, 3.1));
        p.setPen(QPen(QColor(127, 169, 140, 110), 3.5 * unit));
        p.setBrush(kGood);
        p.drawEllipse(disc, 12 * unit * pop, 12 * unit * pop);
        drawCheck(p, disc, 14 * unit * pop, Qt::white, easeOut(phase(t, 2.85, 3.25)));
        QFont confirm = font;
        confirm.setPixelSize(static_cast<int>(std::lround(8.5 * unit)));
        drawHaloText(p, cardRect.adjusted(0, 34 * unit, 0, 0), "Nice \u2014 that's better.",
                     confirm, Qt::white);
        p.restore();
    }
    p.setClipping(false);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(cardRect.adjusted(0.5, 0.5, -0.5, -0.5), 8 * unit, 8 * unit);
    p.restore();
    (void)seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 9) {
        std::fprintf(stderr,
                     "usage: onboarding_clips how0|how1 WIDTH HEIGHT FPS SECONDS UPRIGHT.png "
                     "SLOUCH.png LANDMARKS.jsonl\n");
        return 2;
    }
    const QString which = argv[1];
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int fps = std::atoi(argv[4]);
    const double seconds = std::atof(argv[5]);
    const QImage upright = QImage(argv[6]).convertToFormat(QImage::Format_RGB888);
    const QImage slouch = QImage(argv[7]).convertToFormat(QImage::Format_RGB888);
    const std::vector<Landmarks> marks = readLandmarks(argv[8]);
    if (upright.isNull() || slouch.isNull() || marks.size() != 2 || width <= 0 || height <= 0 ||
        fps <= 0 || !(seconds > 0)) {
        std::fprintf(stderr, "onboarding_clips: unusable input\n");
        return 2;
    }
    QImage canvas(width, height, QImage::Format_RGB888);
    const int frames = static_cast<int>(std::lround(seconds * fps));
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / fps;
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
        if (which == "how0") {
            drawCalibrate(p, canvas.size(), t, seconds, upright, marks[0]);
        } else {
            drawCloseAndForget(p, canvas.size(), t, seconds, slouch, upright, marks[1], marks[0]);
        }
        p.end();
        for (int y = 0; y < height; ++y) {
            std::fwrite(canvas.constScanLine(y), 1, static_cast<std::size_t>(width) * 3, stdout);
        }
    }
    return 0;
}
