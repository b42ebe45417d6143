// Test support for the utility's windows: one offscreen Qt application for the
// test program, and the application object started with its Qt main window.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QWidget>

#include <memory>

#include "AppState.h"
#include "MainFrame.h"
#include "QUARVELApp.h"
#include "QtMainWindow.h"
#include "QuarvelTestSeam.h"
#include "TestPrefix.h"

inline QApplication& OffscreenQt()
{
    static int argc = 1;
    static char name[] = "test_quarvel_qt";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Another test of the program may have made it already.
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
            return existing;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Keeps a PNG of the window in the build folder, to be looked at.
inline void SaveWindowShot(QWidget& window, const char* file)
{
    const QString path = QString(ZARN_QT_SHOT_DIR) + "/" + file;
    ASSERT_TRUE(window.grab().save(path, "PNG")) << path.toStdString();
}

// The window's push button with this text, or null.
inline QPushButton* FindButton(QWidget& window, const QString& text)
{
    for (auto* b : window.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The menu bar's item of a command, as the user finds it (null when the
// current menu has none).
inline QAction* MenuAction(QMainWindow& window, UINT id)
{
    for (QAction* popup : window.menuBar()->actions())
        if (QMenu* menu = popup->menu())
            for (QAction* item : menu->actions())
                if (!item->isSeparator() && item->data().toUInt() == id)
                    return item;
    return nullptr;
}

class QtAppTest : public PrefixTest {
protected:
    // The application with fakes for Kestrin, its main frame shown by a Qt main window.
    bool StartApp()
    {
        OffscreenQt();
        QuarvelTesting::ResetAppState();
        app = std::make_unique<CQUARVELApp>();
        CQUARVELApp::Services& s = app->GetServices();
        s.morlInitialize = [](CString) { return MORL_SUCCESS; };
        s.morlTerminate = [](CString) { return MORL_SUCCESS; };
        s.createMainFrame = [this] {
            auto* frame = new CMainFrame;
            window = std::make_unique<CQtMainWindow>(*frame);
            return frame;
        };
        return app->InitInstance();
    }
    void TearDown() override
    {
        window.reset();
        if (app)
            app->ExitInstance();
        app.reset();
        QApplication::processEvents();
        PrefixTest::TearDown();
    }

    std::unique_ptr<CQUARVELApp> app;
    std::unique_ptr<CQtMainWindow> window;
};
