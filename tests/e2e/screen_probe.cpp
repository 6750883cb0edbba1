// screen_probe: how much of a screen rectangle shows one colour, as the user sees it (the
// composited screen, not a window's own buffer). Prints the share in percent.
//
//   screen_probe [--image PNG] X Y WIDTH HEIGHT COLOUR [TOLERANCE]
//
// With --image, the screen is a screenshot taken before (grim's, on Wayland), and no display
// is needed.
// A pixel counts when each of its channels is within TOLERANCE (default 24) of COLOUR's:
// antialiasing and scaling blend a flat colour only slightly at its edges.

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    const bool fromImage = argc > 2 && std::strcmp(argv[1], "--image") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (fromImage)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QGuiApplication>(argc, argv);
    QStringList args = app->arguments();
    QString imageFile;
    if (fromImage) {
        imageFile = args[2];
        args.remove(1, 2);
    }
    if (args.size() < 6 || args.size() > 7) {
        std::fprintf(stderr,
                     "usage: screen_probe [--image PNG] X Y WIDTH HEIGHT COLOUR [TOLERANCE]\n");
        return 2;
    }
    bool ok = true;
    int numbers[5] = {0, 0, 0, 0, 24};
    for (int i = 0; i < 4; ++i) {
        bool number = false;
        numbers[i] = args[i + 1].toInt(&number);
        ok = ok && number;
    }
    if (args.size() == 7) {
        bool number = false;
        numbers[4] = args[6].toInt(&number);
        ok = ok && number;
    }
    const QColor colour = QColor::fromString(args[5]);
    if (!ok || !colour.isValid() || numbers[2] <= 0 || numbers[3] <= 0) {
        std::fprintf(stderr, "screen_probe: bad rectangle, colour or tolerance\n");
        return 2;
    }
    QImage image;
    if (fromImage) {
        const QImage shot(imageFile);
        const QRect rect(numbers[0], numbers[1], numbers[2], numbers[3]);
        // Qt fills what lies outside with black, which would read as a colour seen.
        if (!shot.rect().contains(rect)) {
            std::fprintf(stderr, "screen_probe: the rectangle is not inside the screenshot\n");
            return 1;
        }
        image = shot.copy(rect).convertToFormat(QImage::Format_RGB32);
    } else {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) {
            std::fprintf(stderr, "screen_probe: no screen\n");
            return 1;
        }
        image = screen->grabWindow(0, numbers[0], numbers[1], numbers[2], numbers[3])
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
    }
    if (image.isNull()) {
        std::fprintf(stderr, "screen_probe: the screen could not be read\n");
        return 1;
    }
    const int tolerance = numbers[4];
    long matching = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (std::abs(qRed(p) - colour.red()) <= tolerance &&
                std::abs(qGreen(p) - colour.green()) <= tolerance &&
                std::abs(qBlue(p) - colour.blue()) <= tolerance) {
                ++matching;
            }
        }
    }
    const double pixels = static_cast<double>(image.width()) * image.height();
    std::printf("%.2f\n", 100.0 * static_cast<double>(matching) / pixels);
    return 0;
}
