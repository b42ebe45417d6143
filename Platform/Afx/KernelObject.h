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

// The pseudo-handle of the running process (never closed).
HANDLE GetCurrentProcess();

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL memory);
