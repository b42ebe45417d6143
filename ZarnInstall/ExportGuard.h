// The frame around every exported action: the library's start-up runs first,
// and nothing thrown leaves the library (the setup is C code).
#pragma once

#include <exception>

#include "Afx.h"
#include "InstallerUi.h"
#include "ZarnInstallApp.h"

namespace ZarnInstallExport {

// Shows what escaped an action; never throws itself.
void ReportEscapedException(const char* action, const char* what);

template <class Body>
bool Run(const char* action, Body&& body)
{
    try {
        // Inside: the start-up shows boxes and loads settings, and may throw too.
        if (!EnsureZarnInstallStarted())
            return false;
        return body();
    } catch (const std::exception& e) {
        ReportEscapedException(action, e.what());
    } catch (...) {
        ReportEscapedException(action, nullptr);
    }
    return false;
}

} // namespace ZarnInstallExport

// Handle-shape and flag-shape bodies: BODY is a block returning bool.
#define ZARN_HANDLE_ACTION(name, body)                                                                                 \
    extern "C" UINT WINAPI name(MSIHANDLE hInstall)                                                                    \
    {                                                                                                                  \
        return ZarnInstallExport::Run(#name, [&]() -> bool body) ? 1 : 0;                                              \
    }
#define ZARN_FLAG_ACTION(name, body)                                                                                   \
    extern "C" bool name()                                                                                             \
    {                                                                                                                  \
        return ZarnInstallExport::Run(#name, [&]() -> bool body);                                                      \
    }
