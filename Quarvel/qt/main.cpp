/*
 * Starts the Qt application, installs the Qt UI port and wait cursor, then shows an empty 800 x
 * 600 main window with an MDI area. Given "--screenshot <path>", it saves the primary screen as a
 * PNG half a second after showing and exits with 0 on success, 1 otherwise.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

#include "QtDeviceDialogs.h"
#include "QtUiPort.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UiPort::Install(std::make_shared<CQtUiPort>());
    InstallQtWaitCursor();
    AfxSetAppName("Zarn Application Configuration Utility");

    QString screenshot;
    // Stopping at argc - 1 means a trailing "--screenshot" with no path is ignored; when repeated,
    // the last path wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            screenshot = QString::fromLocal8Bit(argv[i + 1]);

    QMainWindow frame;
    frame.setWindowTitle("Zarn Application Configuration Utility");
    frame.setCentralWidget(new QMdiArea(&frame));
    frame.resize(800, 600);
    frame.show();

    if (!screenshot.isEmpty()) {
        // Grab the screen once the window has been painted, then leave.
        QTimer::singleShot(500, [&]() {
            QScreen* screen = QGuiApplication::primaryScreen();
            // Window id 0 grabs the whole screen, not just the frame.
            const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
            const bool ok = !shot.isNull() && shot.save(screenshot, "PNG");
            std::fprintf(stderr, ok ? "screenshot saved\n" : "screenshot failed\n");
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
