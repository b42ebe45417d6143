/*
 * Removes the semaphore behind an event name, skipping null or empty names, and exposes the
 * kernel's command-line splitter.
 */
#include "KernelTestSeam.h"

#include <semaphore.h>

#include "KernelInternal.h"

void ZarnUnlinkEvent(LPCSTR name)
{
    if (name && *name)
        sem_unlink(ZarnKernel::SemaphoreName(name).c_str());
}

namespace ZarnProcess {

std::vector<std::string> CommandLineArguments(const std::string& commandLine)
{
    return ZarnKernel::SplitCommandLine(commandLine);
}

} // namespace ZarnProcess
