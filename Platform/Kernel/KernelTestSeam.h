// The one way tests reach into the kernel layer: the helpers below are the
// tests' own (defined in the tests' support library).
#pragma once

#include <string>
#include <vector>

#include "WinTypes.h"

// Removes a named event of this prefix from the system (Windows drops it with
// its last handle; a POSIX semaphore stays until it is unlinked).
void ZarnUnlinkEvent(LPCSTR name);

namespace ZarnProcess {
// The arguments CreateProcess hands the program a command line starts.
std::vector<std::string> CommandLineArguments(const std::string& commandLine);
} // namespace ZarnProcess
