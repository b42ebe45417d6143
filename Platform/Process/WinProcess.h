// Processes and anonymous pipes with the Win32 call shapes: CreatePipe,
// DuplicateHandle, CreateProcess, ReadFile, TerminateProcess and the waits.
//
// A command line is split as Windows splits it and started directly, never
// through a shell. Every child leads a process group of its own, so that
// TerminateProcess also ends what the child started (a grandchild that holds
// the child's pipe would otherwise keep it open). Closing the last handle of a
// process reaps it, at once or in the background: no child is left a zombie.
#pragma once

#include "Afx.h"
#include "KernelObject.h"
#include "Synch.h"

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u
#define SW_HIDE 0
#define SW_SHOWNORMAL 1

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

#define STILL_ACTIVE 259u

typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;
typedef STARTUPINFOA STARTUPINFO;
typedef LPSTARTUPINFOA LPSTARTUPINFO;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Both ends are kernel handles; the size is accepted for the call shape.
BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD size);
// Pipe ends only, within this process.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, PHANDLE target, DWORD access,
                     BOOL inherit, DWORD options);
// With STARTF_USESTDHANDLES the three handles become the child's standard
// handles; a null standard handle is the null device. The child gets no other
// descriptor of ours. No application name: the first word of the command line
// is the program, searched on PATH when it names no folder. A program that
// cannot be started fails with its Win32 code (ERROR_FILE_NOT_FOUND when missing).
BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                   LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                   LPCSTR currentDirectory, LPSTARTUPINFO startupInfo, LPPROCESS_INFORMATION processInformation);
#define CreateProcessA CreateProcess
// Pipe read ends. The end of the pipe (every write end closed) fails with
// ERROR_BROKEN_PIPE, as an anonymous pipe does.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID overlapped);
// Pipe write ends; a pipe nobody reads fails with ERROR_NO_DATA.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPVOID overlapped);
// TerminateProcess ends a child and its process group at once;
// WaitForSingleObject on a child returns once it has ended (and is reaped).
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// The arguments of a command line as a Windows program receives them (the
// program name first; quotes only group in it). Returns their number.
int CommandLineToArgs(const CString& commandLine, CStringArray& arguments);
