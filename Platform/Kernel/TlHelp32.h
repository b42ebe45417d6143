// Process and module snapshots of the emulated machine, taken from /proc.
// Only processes of this prefix are seen (those whose environment names this
// prefix in ZARN_PREFIX): a process of another prefix, or of none, is never
// listed, opened or signalled.
#pragma once

#include "WinTypes.h"

#define TH32CS_SNAPPROCESS 0x00000002u
#define TH32CS_SNAPMODULE 0x00000008u

struct PROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    CHAR szExeFile[MAX_PATH]; // the executable's file name
};

struct MODULEENTRY32 {
    DWORD dwSize;
    DWORD th32ModuleID;
    DWORD th32ProcessID;
    DWORD GlblcntUsage;
    DWORD ProccntUsage;
    BYTE* modBaseAddr;
    DWORD modBaseSize;
    HMODULE hModule;
    char szModule[256]; // the file name
    char szExePath[MAX_PATH]; // the full path, in Windows form
};

// Process snapshots list this prefix's processes by ascending id; a module
// snapshot of a process holds its main executable (the only module a process
// of this machine reports). INVALID_HANDLE_VALUE when it cannot be taken.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Module32First(HANDLE snapshot, MODULEENTRY32* entry);
BOOL Module32Next(HANDLE snapshot, MODULEENTRY32* entry);
