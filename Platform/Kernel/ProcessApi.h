// Starting and waiting for programs, with the Win32 call shapes.
//
// Command lines are split as Windows splits them and the program is started
// directly, never through a shell. `net`, `netsh` and `DB2CMD` named without
// a folder are the project's tools (ZarnProcess::ToolsFolder()), never programs of the
// host; other names without a folder are searched on PATH (never in the
// current folder), with ".exe" completed or dropped as needed.
#pragma once

#include <string>

#include "KernelObject.h"
#include "WinTypes.h"

#define CREATE_NO_WINDOW 0x08000000u
#define STILL_ACTIVE 259u

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u
#define SW_HIDE 0
#define SW_SHOWNORMAL 1

typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;
typedef STARTUPINFOA STARTUPINFO;
typedef LPSTARTUPINFOA LPSTARTUPINFO;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// The application name must be null (the program is the command line's first
// argument); the environment is the caller's. CREATE_NO_WINDOW gives the child
// no terminal: its standard handles are the null device. With
// STARTF_USESTDHANDLES and inheritHandles the three handles (files or pipe
// ends) become the child's standard handles, a null one the null device.
// The child gets no other descriptor of ours. Every child leads a process
// group of its own, so that TerminateProcess also ends what it started (a
// grandchild holding the child's pipe would keep it open). hThread is null.
// A process handle closed before the process ends lets it run on; no child is
// left a zombie.
BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                   LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                   LPCSTR currentDirectory, LPSTARTUPINFO startupInfo, LPPROCESS_INFORMATION processInformation);
#define CreateProcessA CreateProcess
// WaitForSingleObject (KernelObject.h) waits for a started process to end;
// TerminateProcess ends it and its process group at once.
// STILL_ACTIVE while it runs; a process ended by a signal gives ERROR_PROCESS_ABORTED.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// The native file of a module (null: the running program). Returns its length,
// or the buffer size when it was cut (ERROR_INSUFFICIENT_BUFFER); 0 on failure.
DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size);

namespace ZarnProcess {

// The native folder of the running program (no trailing slash).
std::string ProgramFolder();

// The native folder of the project's tools (net, netsh, db2cmd): the folder the
// environment variable ZARN_TOOLS_DIR names; else the program's folder when it
// holds the tool; else the build's bin folder.
std::string ToolsFolder();

} // namespace ZarnProcess
