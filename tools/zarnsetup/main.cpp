// zarnsetup: the setup host. See Usage() for the command line.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SetupHost.h"

#ifdef ZARNSETUP_WITH_QT
#include <QApplication>

#include "QtUiPort.h"
#include "ZarnInstallQtViews.h"

// The installer library registers the views of its dialogs with this port.
extern "C" void ZarnRegisterQtView(const char* dialogName, CQtUiPort::View view)
{
    CQtUiPort::RegisterView(dialogName, std::move(view));
}

extern "C" void ZarnRegisterQtModelessView(const char* windowName, CQtUiPort::ModelessView view)
{
    CQtUiPort::RegisterModelessView(windowName, std::move(view));
}
#endif

namespace {

bool HaveDisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

int Host(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    ZarnSetup::Options options;
    std::string error;
    if (!ZarnSetup::ParseOptions(args, options, error)) {
        std::fprintf(stderr, "zarnsetup: %s\n%s", error.c_str(), ZarnSetup::Usage());
        return ZarnSetup::kHostError;
    }
    if (options.help) {
        std::fputs(ZarnSetup::Usage(), stdout);
        return ZarnSetup::kSuccess;
    }
#ifdef ZARNSETUP_WITH_QT
    // Real message boxes when a person can answer them; a script answers otherwise.
    if (options.answersFile.empty() && HaveDisplay()) {
        QApplication app(argc, argv);
        return ZarnSetup::Main(options, std::make_shared<CQtUiPort>(), stdout, stderr);
    }
#else
    (void)HaveDisplay;
#endif
    return ZarnSetup::Main(options, nullptr, stdout, stderr);
}

} // namespace

int main(int argc, char** argv)
{
    // Whatever goes wrong ends with a message and the host's own exit code.
    try {
        return Host(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zarnsetup: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "zarnsetup: unexpected error\n");
    }
    return ZarnSetup::kHostError;
}
