/*
 * Turns an alpha mask into a coloured, premultiplied shadow with OpenCV: the mask's alpha is
 * viewed as a one-byte matrix, blurred (or grown and then blurred for a halo), and each coverage
 * byte is scaled into the colour. boxShadowImage paints the rounded box into a smaller mask and
 * hands it to blurredShadow with the blur divided by the same factor.
 */
#include "views/items/soft_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace trellan::views {

// Three deviations of cssBlur / 2 is 1.5 × cssBlur, rounded up; e.g. a blur of 10 reaches 15
// pixels, and a blur of zero or less reaches none.
int blurReach(qreal cssBlur) {
    return cssBlur <= 0 ? 0 : static_cast<int>(std::ceil(cssBlur * 1.5));
}

namespace {

// `coverage` (one byte a pixel) filled with `colour`, premultiplied.
QImage colourCoverage(const cv::Mat& blurred, const QColor& colour, qreal devicePixelRatio) {
    QImage out(blurred.cols, blurred.rows, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(devicePixelRatio);
    const int a = colour.alpha();
    const int r = colour.red();
    const int g = colour.green();
    const int b = colour.blue();
    for (int y = 0; y < out.height(); ++y) {
        const uchar* in = blurred.ptr<uchar>(y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Coverage is the blurred byte weighted by the colour's alpha, and each channel is
            // scaled by it to stay premultiplied; e.g. byte 128 with alpha 255 gives coverage 128
            // and red 255 becomes 128.
            const int coverage = in[x] * a / 255;
            line[x] = qRgba(r * coverage / 255, g * coverage / 255, b * coverage / 255, coverage);
        }
    }
    return out;
}

// The Mat borrows keep's pixels without copying, so keep must outlive it; both callers hold it in
// a local for the whole computation.
cv::Mat alphaOf(const QImage& mask, QImage& keep) {
    keep = mask.convertToFormat(QImage::Format_Alpha8);
    return cv::Mat(keep.height(), keep.width(), CV_8UC1, const_cast<uchar*>(keep.constBits()),
                   static_cast<std::size_t>(keep.bytesPerLine()));
}

}  // namespace

QImage blurredShadow(const QImage& mask, qreal cssBlur, const QColor& colour) {
    if (mask.isNull()) return {};
    QImage alpha;
    const cv::Mat source = alphaOf(mask, alpha);
    cv::Mat blurred;
    if (cssBlur > 0) {
        cv::GaussianBlur(source, blurred, cv::Size(0, 0), cssBlur / 2, cssBlur / 2,
                         cv::BORDER_CONSTANT);
    } else {
        blurred = source;
    }
    return colourCoverage(blurred, colour, mask.devicePixelRatio());
}

QImage haloShadow(const QImage& mask, qreal reach, const QColor& colour) {
    if (mask.isNull()) return {};
    QImage alpha;
    const cv::Mat source = alphaOf(mask, alpha);
    if (reach <= 0) return colourCoverage(source, colour, mask.devicePixelRatio());
    // A third of the reach grown solid, the rest a Gaussian edge of three deviations.
    const int grow = std::max(1, static_cast<int>(std::lround(reach * 0.35)));
    cv::Mat grown;
    cv::dilate(source, grown,
               cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * grow + 1, 2 * grow + 1)),
               cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat blurred;
    const double deviation = std::max(0.5, (reach - grow) / 3);
    cv::GaussianBlur(grown, blurred, cv::Size(0, 0), deviation, deviation, cv::BORDER_CONSTANT);
    return colourCoverage(blurred, colour, mask.devicePixelRatio());
}

QImage boxShadowImage(QSize size, const QRectF& box, qreal radius, qreal cssBlur,
                      const QColor& colour) {
    if (size.isEmpty() || box.isEmpty() || colour.alpha() == 0) return {};
    // One pixel of the small image per quarter of a deviation keeps the edge smooth.
    const qreal scale = std::clamp(std::floor(cssBlur / 8), 1.0, 8.0);
    const QSize small(std::max(1, static_cast<int>(std::ceil(size.width() / scale))),
                      std::max(1, static_cast<int>(std::ceil(size.height() / scale))));
    QImage mask(small, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(1 / scale, 1 / scale);
        const qreal r = std::clamp(radius, 0.0, std::min(box.width(), box.height()) / 2);
        QPainterPath path;
        path.addRoundedRect(box, r, r);
        painter.fillPath(path, Qt::black);
    }
    return blurredShadow(mask, cssBlur / scale, colour);
}

}  // namespace trellan::views
