/*
 * Starts the Qt front end. It checks the prefix, installs the Qt UI port, drive map, serial ports,
 * wait cursor, dialogs, help and views, then passes the command line to the application object.
 * Services let the application create its main frame and defer tasks until the window first
 * paints. The event loop runs only when InitInstance succeeds.
 */
#include <QApplication>
#include <QFileInfo>

#include <memory>
#include <string>
#include <vector>

#include "DriveMap.h"
#include "MainFrame.h"
#include "QUARVELApp.h"
#include "QtAppPathsDialog.h"
#include "QtConfigListDialogs.h"
#include "QtHelpOpener.h"
#include "QtDeviceDialogs.h"
#include "QtEquipmentDialogs.h"
#include "QtMainWindow.h"
#include "QtSingleInstance.h"
#include "QtResourceDialogs.h"
#include "QtUiPort.h"
#include "QtViews.h"
#include "QtWarningStatusDialog.h"
#include "SerialPortMap.h"
#include "ZarnPrefix.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv); // takes its own options out of argv
    std::string problem;
    if (!ZarnPrefix::Usable(&problem)) { // before anything lays out or opens the prefix
        std::fprintf(stderr, "Quarvel: %s\n", problem.c_str());
        return 1;
    }
    UiPort::Install(std::make_shared<CQtUiPort>());
    ZarnRegistry::UseRegistryDriveMap();
    ZarnRegistry::PublishSerialPorts();
    InstallQtWaitCursor();
    RegisterQtConfigListDialogs();
    RegisterQtDeviceDialogs();
    RegisterQtEquipmentDialogs();
    RegisterQtResourceDialogs();
    RegisterQtWarningStatusDialog();
    AfxSetAppName("Zarn Application Configuration Utility");
    QtHelpOpener::Install();
    QtViews::Install();
    RegisterAppPathsView();

    CQUARVELApp theApp;
    // completeBaseName drops the directory and the last suffix only.
    theApp.SetExeName(QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName().toUtf8().constData());
    std::vector<std::string> arguments;
    // argv[0] is skipped; Qt has already removed its own options.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    theApp.SetCommandLine(arguments);

    CQtSingleInstance instance(QString::fromStdString(ZarnPrefix::Root()));
    std::unique_ptr<CQtMainWindow> window;
    CQUARVELApp::Services& services = theApp.GetServices();
    services.singleInstance = &instance;
    // Before the window exists, a deferred task runs immediately.
    services.afterFirstShow = [&](std::function<void()> task) {
        if (window)
            window->AfterFirstPaint(std::move(task));
        else
            task();
    };
    // Both lambdas capture window and instance by reference, so they must not be called after main
    // returns.
    services.createMainFrame = [&] {
        auto* frame = new CMainFrame;
        window = std::make_unique<CQtMainWindow>(*frame, &instance);
        return frame;
    };

    int code = 0;
    if (theApp.InitInstance())
        qt.exec();
    // The window, which holds a reference to the frame, is destroyed before ExitInstance, whose
    // value becomes the exit code.
    window.reset();
    code = theApp.ExitInstance();
    return code;
}
