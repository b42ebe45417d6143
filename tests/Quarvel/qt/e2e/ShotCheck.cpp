// Checks a screenshot of Quarvel's main window against the widget list the
// program wrote: every part that must be there is listed, and really drawn
// (its area of the picture is not a single flat colour).
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QRect>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

// Counts every failed check; main exits with 1 when it is non-zero, so all checks run and report
// before the result is given.
int g_failures = 0;

void Fail(const QString& what)
{
    std::fprintf(stderr, "FAIL: %s\n", what.toUtf8().constData());
    ++g_failures;
}

// One line of the widget list. The text is the third column, or the third and fourth joined by a
// tab when a fourth exists.
struct Entry {
    QRect rect;
    QString text;
};

// Pixels that stand out from the area's most common colour: text, lines, icons.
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
            // Sum of the channel differences from the background; a light grey (200,200,200) on
            // white gives 55 × 3 = 165.
            const int d = std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background))
                + std::abs(qBlue(p) - qBlue(background));
            if (d > 120)
                ++inked;
        }
    return inked;
}

// Prints the count for every area checked, then records a failure below the minimum without
// stopping the remaining checks.
void CheckDrawn(const QImage& image, const QString& name, const QRect& rect, int minimum)
{
    const int inked = InkedPixels(image, rect);
    std::printf("%s: %d drawn pixels in %dx%d\n", name.toUtf8().constData(), inked, rect.width(), rect.height());
    if (inked < minimum)
        Fail(name + " is not drawn");
}

} // namespace

int main(int argc, char** argv)
{
    // With a configuration's name: its window is the active one and shows its
    // tree and list filled, under the menu bar of its layout.
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: quarvel_shot_check SCREENSHOT.png WIDGETS.txt [CONFIGURATION MENUS]\n");
        return 2;
    }
    const QString configuration = argc == 5 ? QString::fromLocal8Bit(argv[3]) : QString();
    // Without a configuration, the menu bar must show the five default titles, joined by "|" in
    // the list's own format.
    const QString menus = argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString("&File|&Device|&View|&Window|&Help");
    QGuiApplication app(argc, argv);
    QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "FAIL: no picture in %s\n", argv[1]);
        return 1;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "FAIL: no widget list in %s\n", argv[2]);
        return 1;
    }
    QMultiMap<QString, Entry> entries;
    QTextStream in(&file);
    while (!in.atEnd()) {
        // Each line reads kind, a tab, "x y w h", a tab, then text. For example "toolbar\t0 24 900
        // 30\t12" gives the rect (0,24,900,30) and the text "12". Lines with fewer than three
        // columns, or a rect that is not four numbers, are skipped.
        const QStringList parts = in.readLine().split('\t');
        if (parts.size() < 3)
            continue;
        const QStringList n = parts[1].split(' ');
        if (n.size() != 4)
            continue;
        entries.insert(parts[0],
                       Entry{QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()),
                             parts.size() > 3 ? parts[2] + "\t" + parts[3] : parts[2]});
    }

    const char* required[] = {"window", "menubar", "toolbar", "statusbar", "child"};
    for (const char* kind : required)
        if (!entries.contains(kind))
            Fail(QString("no %1 in the widget list").arg(kind));
    // Stops here when a required kind is missing, because the checks below read those entries'
    // text and rects.
    if (g_failures)
        return 1;

    if (entries.value("menubar").text != menus)
        Fail("menu bar titles are " + entries.value("menubar").text);
    // The toolbar's text is its button count, and at least 8 buttons are required.
    if (entries.value("toolbar").text.toInt() < 8)
        Fail("toolbar has " + entries.value("toolbar").text + " buttons");
    bool catalog = false;
    // Several child windows can be listed, so every entry is read, and one titled "Device Catalog"
    // must exist and be drawn.
    for (const Entry& child : entries.values("child"))
        if (child.text == "Device Catalog") {
            catalog = true;
            CheckDrawn(image, "Device Catalog window", child.rect, 200);
        }
    if (!catalog)
        Fail("no Device Catalog window");
    // Without a configuration the catalog's window is the active one, and its
    // list shows the prefix's crypto devices.
    if (configuration.isEmpty()) {
        // The list entry's text is "rows\twindow title", for example "5\tDevice Catalog".
        const QStringList list = entries.value("list").text.split('\t');
        if (list.size() != 2 || list[1] != "Device Catalog")
            Fail("no list pane of the Device Catalog window");
        else if (list[0].toInt() < 1)
            Fail(QString("the Device Catalog window lists %1 devices").arg(list[0]));
    }
    if (!configuration.isEmpty()) {
        for (const char* kind : {"tree", "list"}) {
            const Entry pane = entries.value(kind);
            const QStringList fields = pane.text.split('\t');
            // A missing pane, or text that is not exactly two tab-separated fields, is one
            // failure; that pane's other checks are skipped.
            if (!entries.contains(kind) || fields.size() != 2) {
                Fail(QString("no %1 pane of the active window").arg(kind));
                continue;
            }
            if (fields[1] != configuration)
                Fail(QString("the active window is %1, not %2").arg(fields[1], configuration));
            // Each pane of the configuration's window must show at least 2 rows.
            if (fields[0].toInt() < 2)
                Fail(QString("the %1 pane shows %2 rows").arg(kind, fields[0]));
            CheckDrawn(image, QString("%1 pane of %2").arg(kind, configuration), pane.rect, 150);
        }
    }
    // The bars need fewer inked pixels than the panes: 60 for the menu bar and toolbar, 30 for the
    // status bar.
    CheckDrawn(image, "menu bar", entries.value("menubar").rect, 60);
    CheckDrawn(image, "toolbar", entries.value("toolbar").rect, 60);
    CheckDrawn(image, "status bar", entries.value("statusbar").rect, 30);
    return g_failures ? 1 : 0;
}
