// Process handles and named events of the emulated machine. Process handles
// are pidfds (they stay bound to the process they were opened on); named
// events are POSIX named semaphores whose names carry the prefix, so two
// prefixes never share an event.
#pragma once

#include <string>

#include "KernelObject.h"
#include "WinTypes.h"

#define SYNCHRONIZE 0x00100000u
#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u

struct _SECURITY_ATTRIBUTES;

// Fails with 87 for a process that does not exist or is not of this prefix
// (as Windows answers for an id that names no process).
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);

// A named event is created, or opened when it exists (the last error is then
// 183). An auto-reset event lets one waiter through per SetEvent.
HANDLE CreateEventA(_SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
#define CreateEvent CreateEventA

// ---- Processes of this prefix ----

// Asks the process to end (SIGTERM), as a service manager's stop does.
BOOL ZarnAskProcessToEnd(HANDLE process);

// True when the process runs and its environment names this prefix.
bool ZarnIsPrefixProcess(DWORD processId);
// A variable of the environment the process started with; false when it has none.
bool ZarnProcessVariable(DWORD processId, const char* name, std::string* value);
// The process's start time in clock ticks since boot (0 when it is gone), so
// that a recorded id is never taken for a later process with the same id.
unsigned long long ZarnProcessStartTime(DWORD processId);
// The boot's identity: run-time state recorded under another boot is stale.
const char* ZarnBootId();
