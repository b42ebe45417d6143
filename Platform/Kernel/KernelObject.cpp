/*
 * Keeps a process-wide table from handle numbers to kernel objects, guarded by one mutex.
 * AfxNewKernelHandle takes ownership of an object and files it under a fresh number. Lookups find
 * it there, and CloseHandle removes and deletes it. WaitForSingleObject and TerminateProcess
 * recover their interface by dynamic_cast and fail with ERROR_INVALID_HANDLE when the object lacks
 * it.
 */
#include "KernelObject.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "WinError.h"

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, CKernelObject*> objects;
    // Handles start at 0x1004 and rise by 4 each time, so a closed handle's number is not handed
    // out again.
    uintptr_t next = 0x1000;
};

Table& GetTable()
{
    static Table* table = new Table; // static destructors may still close handles
    return *table;
}

} // namespace

HANDLE AfxNewKernelHandle(CKernelObject* object)
{
    // A null object gets a null handle, and nothing is registered.
    if (!object)
        return nullptr;
    Table& t = GetTable();
    std::lock_guard<std::mutex> guard(t.lock);
    t.next += 4;
    t.objects[t.next] = object;
    return reinterpret_cast<HANDLE>(t.next);
}

CKernelObject* AfxKernelObject(HANDLE handle)
{
    Table& t = GetTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

BOOL CloseHandle(HANDLE handle)
{
    // The pseudo-handle is never in the table, so closing it succeeds and does nothing.
    if (handle == GetCurrentProcess())
        return TRUE;
    CKernelObject* object = nullptr;
    {
        Table& t = GetTable();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it != t.objects.end()) {
            object = it->second;
            t.objects.erase(it);
        }
    }
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Deleted after the lock is released, so a destructor may close or create handles without
    // deadlocking on the table's mutex.
    delete object;
    return TRUE;
}

HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

HLOCAL LocalAlloc(UINT flags, size_t bytes)
{
    // A zero-byte request allocates one byte, so success never returns null.
    void* p = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    if (!p)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto* object = AfxKernelObjectAs<CWaitableObject>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}

BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    auto* p = AfxKernelObjectAs<CTerminableObject>(process);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return p->Terminate(exitCode);
}
