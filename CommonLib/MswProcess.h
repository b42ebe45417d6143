// Starting programs: a command line run and waited for, services started and
// stopped through the product's own `net` tool, and programs run with their
// install, uninstall, service and unregister switches.
//
// Command lines are split as Windows splits them and started directly, never
// through a shell. `net`, `netsh` and `DB2CMD` named without a folder run the
// project's tools from ZarnProcess::ToolsFolder(), never programs of the host.
#pragma once

#include "Afx.h"

struct _SECURITY_ATTRIBUTES;

#ifndef CREATE_NO_WINDOW
#define CREATE_NO_WINDOW 0x08000000u
#endif

namespace MswProcess {

// Starts the command line; 0 when the process was started, else the Win32
// error of the failed start (ERROR_FILE_NOT_FOUND for a missing program).
// With wait set it returns when the process has ended and, when exitCode is
// given, stores its exit code there. CREATE_NO_WINDOW gives the child no
// terminal: its standard handles are the null device. Without inheritHandles
// the child gets no descriptors but its standard handles. The security
// attributes are accepted for the call shape and not used.
DWORD Run(CString commandLine, bool wait, _SECURITY_ATTRIBUTES* processAttributes = nullptr,
          _SECURITY_ATTRIBUTES* threadAttributes = nullptr, BOOL inheritHandles = FALSE, DWORD creationFlags = 0,
          DWORD* exitCode = nullptr);

// Runs the command line without a window and without our handles, in the
// given folder (empty: ours), and waits for its end. 0 once it has started,
// else the error of its start; its exit code goes to exitCode, when given
// (1 when it cannot be read).
DWORD RunHidden(const CString& commandLine, const CString& folder = CString(), DWORD* exitCode = nullptr);

// Starts the command line, its window hidden, with its standard output and
// standard error on one new pipe and no standard input. The caller reads
// readEnd until it breaks (the child has ended) and closes readEnd and
// process. 0, or the error of the failed step with nothing left open;
// pipeMade tells whether the pipe was made, so that the child's start was the
// step that failed.
DWORD StartRedirected(const CString& commandLine, HANDLE& readEnd, HANDLE& process, bool* pipeMade = nullptr);

// "net start <name>" and "net stop <name>", waited for, without a window.
// 0 once net has started, else the error of its start: net's exit code is
// not a system error code and is not looked at.
DWORD NetStart(const CString& serviceName);
DWORD NetStop(const CString& serviceName);

// Run the program with " -i", " -u", " /service" or " /unregserver", waited for,
// without a window. The command line run is handed back for messages (a path
// with blanks is quoted). 0 once the program has started, else the error of
// its start; the program's exit code goes to exitCode, when given.
DWORD RunInstallSwitch(const CString& programPath, CString& commandLine, DWORD* exitCode = nullptr);
DWORD RunUninstallSwitch(const CString& programPath, CString& commandLine, DWORD* exitCode = nullptr);
DWORD RunServiceSwitch(const CString& programPath, CString& commandLine, DWORD* exitCode = nullptr);
DWORD RunUnregServerSwitch(const CString& programPath, CString& commandLine, DWORD* exitCode = nullptr);

// One argument quoted so that the started program receives it unchanged
// (unchanged when it needs no quotes).
CString QuoteArgument(const CString& argument);

} // namespace MswProcess
