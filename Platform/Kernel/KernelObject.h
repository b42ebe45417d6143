// Kernel handles: every stand-in object that callers release with CloseHandle
// derives from CKernelObject and is handed out through AfxNewKernelHandle.
#pragma once

#include <cstddef>

#include "WinTypes.h"

class CKernelObject {
public:
    virtual ~CKernelObject() = default;
};

// Registers the object and returns its handle; CloseHandle deletes it.
HANDLE AfxNewKernelHandle(CKernelObject* object);
// The live object of a handle, or nullptr (also for pseudo-handles).
CKernelObject* AfxKernelObject(HANDLE handle);

template <typename T>
T* AfxKernelObjectAs(HANDLE handle)
{
    return dynamic_cast<T*>(AfxKernelObject(handle));
}

BOOL CloseHandle(HANDLE handle);

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// A kernel object that WaitForSingleObject can wait on (processes, events).
class CWaitableObject : public CKernelObject {
public:
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// A process handle that TerminateProcess can end: opened processes and the
// children that CreateProcess starts.
class CTerminableObject : public CWaitableObject {
public:
    virtual BOOL Terminate(UINT exitCode) = 0;
};

BOOL TerminateProcess(HANDLE process, UINT exitCode);

// The pseudo-handle of the running process (never closed).
HANDLE GetCurrentProcess();

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL memory);
