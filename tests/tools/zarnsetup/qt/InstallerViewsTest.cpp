// The installer library registers the Qt views of its own dialogs when it is
// loaded into a process that runs a QApplication and offers its Qt port's
// registration; loaded without a QApplication (the headless host) it
// registers none.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "TestPrefix.h"
#include "ZarnInstallQtViews.h"

namespace {

std::set<std::string> g_views, g_windows;

} // namespace

extern "C" void ZarnRegisterQtView(const char* dialogName, CQtUiPort::View view)
{
    g_views.insert(dialogName);
    CQtUiPort::RegisterView(dialogName, std::move(view));
}

extern "C" void ZarnRegisterQtModelessView(const char* windowName, CQtUiPort::ModelessView view)
{
    g_windows.insert(windowName);
    CQtUiPort::RegisterModelessView(windowName, std::move(view));
}

namespace {

class InstallerViews : public PrefixTest {
};

TEST_F(InstallerViews, TheLibraryRegistersItsDialogsViewsOnlyWhereAQApplicationRuns)
{
    // Without a QApplication, in a process of its own: no view.
    EXPECT_EXIT(
        {
            void* library = dlopen(ZARN_INSTALL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            _exit(!library ? 2 : g_views.empty() && g_windows.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    void* library = dlopen(ZARN_INSTALL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    EXPECT_EQ((std::set<std::string>{"CdlgCreateDatabase", "CdlgInstallMultos", "CdlgServerName",
                                     "CdlgCreateDb2Database"}),
              g_views);
    EXPECT_EQ(std::set<std::string>{"CdlgConvertProgress"}, g_windows);
}

} // namespace
