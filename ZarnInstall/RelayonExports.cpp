// Probing, starting and stopping Relayon on this machine.
#include <map>

#include "ExportGuard.h"
#include "MswFile.h"
#include "RelayonClient.h"
#include "Synch.h"
#include "TlHelp32.h"
#include "ZarnInstallExports.h"

namespace {

// The loopback address, so the probe and the start address only the Relayon on this machine.
const char kRelayonHost[] = "127.0.0.1";
// How long StopRelayon waits for Relayon to exit after signalling the event before it terminates
// the process.
constexpr DWORD kStopWaitMs = 5000;

// Process id to the file name of its main executable, ascending by id.
std::map<DWORD, CString> ProcessTable()
{
    std::map<DWORD, CString> table;
    const HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE)
        return table;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    // A process whose module snapshot cannot be taken is left out of the table, so it can never be
    // matched as Relayon.
    for (BOOL more = Process32First(processes, &entry); more; more = Process32Next(processes, &entry)) {
        const HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, entry.th32ProcessID);
        if (modules == INVALID_HANDLE_VALUE)
            continue;
        const CString exeName(entry.szExeFile);
        MODULEENTRY32 module{};
        module.dwSize = sizeof module;
        for (BOOL m = Module32First(modules, &module); m; m = Module32Next(modules, &module)) {
            // The first module whose name starts with the process's exe name, ignoring case,
            // counts as the main executable, and the file name of its full path is recorded.
            if (CString(module.szModule).Left(exeName.GetLength()).CompareNoCase(exeName) == 0) {
                table[entry.th32ProcessID] = MswFile::GetFileName(module.szExePath);
                break;
            }
        }
        CloseHandle(modules);
    }
    CloseHandle(processes);
    return table;
}

bool StopRelayon()
{
    DWORD relayon = 0;
    // The map is ordered by process id, so with several Relayon processes the lowest id is the one
    // stopped.
    for (const auto& [pid, name] : ProcessTable()) {
        if (name.CompareNoCase("Relayon.exe") == 0 || name.CompareNoCase("Relayon_d.exe") == 0) {
            relayon = pid;
            break;
        }
    }
    // No Relayon process found counts as already stopped.
    if (relayon == 0)
        return true;
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, relayon);
    if (!process) {
        ShowWarningBox("Unable to acquire a handle to the Relayon process.  Most likely attempted to close Relayon "
                       "that was not running.");
        return false;
    }
    // Auto-reset and unsignalled; if an event of this name already exists it is opened instead, so
    // SetEvent reaches any process that waits on that name.
    const HANDLE stopEvent = CreateEventA(nullptr, FALSE, FALSE, "Relayon Stop Event");
    if (!stopEvent) {
        ShowWarningBox("Unable to create the stop Relayon event");
        CloseHandle(process);
        return false;
    }
    SetEvent(stopEvent);
    // The process handle is signalled when the process exits; on a timeout or a failed wait the
    // process is terminated with exit code 0, and the function still returns true.
    if (WaitForSingleObject(process, kStopWaitMs) != WAIT_OBJECT_0)
        TerminateProcess(process, 0);
    CloseHandle(stopEvent);
    CloseHandle(process);
    return true;
}

} // namespace

ZARN_FLAG_ACTION(IsCommunicatorRunning, { return MswRelayon::IsCommunicatorRunning(kRelayonHost); })
ZARN_FLAG_ACTION(StartCommunicator, { return MswRelayon::StartCommunicator(kRelayonHost, true); })
ZARN_FLAG_ACTION(StopCommunicator, { return StopRelayon(); })
