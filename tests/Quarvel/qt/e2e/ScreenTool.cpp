// The end-to-end test's eyes: "grab OUT.png" keeps what the X server shows;
// "drawn SHOT.png NAME X Y W H MINIMUM" checks that an area of a picture is
// really drawn (enough pixels stand out from its most common colour).
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The area is clipped to the image; if nothing of it lies inside, the count is 0. The background
// is the most frequent colour, with ties going to the first colour in QMap key order. A pixel
// counts when its red, green and blue differences add up to more than 120: on white (255,255,255),
// grey (200,200,200) differs by 165 and counts, while (230,230,230) differs by 75 and does not.
int InkedPixels(const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    QMap<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    int inked = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background))
                    + std::abs(qBlue(p) - qBlue(background))
                > 120)
                ++inked;
        }
    return inked;
}

} // namespace

// The mode is chosen by both the first argument and the exact argument count; anything else prints
// the usage.
int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "grab") == 0) {
        QGuiApplication app(argc, argv);
        QScreen* screen = QGuiApplication::primaryScreen();
        // Window id 0 grabs the whole primary screen. A missing screen and a failed save both exit
        // with 1.
        if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
            std::fprintf(stderr, "FAIL: cannot grab the screen into %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc == 9 && std::strcmp(argv[1], "drawn") == 0) {
        const QImage image(QString::fromLocal8Bit(argv[2]));
        if (image.isNull()) {
            std::fprintf(stderr, "FAIL: no picture in %s\n", argv[2]);
            return 1;
        }
        const QRect area(std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
        const int inked = InkedPixels(image, area);
        std::printf("%s: %d drawn pixels in %dx%d\n", argv[3], inked, area.width(), area.height());
        // An empty area fails even when the minimum is 0, so a zero width or height cannot pass.
        if (area.isEmpty() || inked < std::atoi(argv[8])) {
            std::fprintf(stderr, "FAIL: %s is not drawn\n", argv[3]);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: quarvel_screen grab OUT.png | drawn SHOT.png NAME X Y W H MINIMUM\n");
    // Exit code 2 marks bad usage, apart from 1, which marks a failed check.
    return 2;
}
