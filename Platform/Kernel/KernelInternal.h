// What the kernel's sources share among themselves and with the kernel's test seam.
#pragma once

#include <string>
#include <vector>

namespace ZarnKernel {
// The arguments of a command line as a Windows program receives them: the
// program name first (quotes only group there), the others as the C runtime
// splits them. A blank line gives none.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The POSIX semaphore behind a named event of this prefix.
std::string SemaphoreName(const char* name);
} // namespace ZarnKernel
