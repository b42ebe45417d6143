// The service control manager of the emulated machine. Service entries live
// in the prefix's registry at HKLM\SYSTEM\CurrentControlSet\Services, as on
// Windows; whether a service runs or is starting (its process and that
// process's start time) is kept beside the registry and does not outlive a restart of the machine.
// Services are started as programs of this prefix and stopped with SIGTERM,
// then SIGKILL; the host's own services are never touched.
#pragma once

#include "WinTypes.h"

struct SC_HANDLE__;
typedef SC_HANDLE__* SC_HANDLE;

#define SC_MANAGER_CONNECT 0x0001u
#define SC_MANAGER_CREATE_SERVICE 0x0002u
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004u
#define SC_MANAGER_ALL_ACCESS 0xF003Fu

#define SERVICE_QUERY_STATUS 0x0004u
#define SERVICE_START 0x0010u
#define SERVICE_STOP 0x0020u
#define SERVICE_ALL_ACCESS 0xF01FFu
#define DELETE_ACCESS 0x00010000u

#define SERVICE_WIN32_OWN_PROCESS 0x00000010u
#define SERVICE_AUTO_START 0x00000002u
#define SERVICE_DEMAND_START 0x00000003u
#define SERVICE_ERROR_NORMAL 0x00000001u

#define SERVICE_STOPPED 0x00000001u
#define SERVICE_START_PENDING 0x00000002u
#define SERVICE_STOP_PENDING 0x00000003u
#define SERVICE_RUNNING 0x00000004u

#define SERVICE_CONTROL_STOP 0x00000001u

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};

// Only the local machine (a null or empty name) has a manager.
SC_HANDLE OpenSCManager(LPCSTR machineName, LPCSTR databaseName, DWORD access);
// Writes the entry: ImagePath (REG_EXPAND_SZ), DisplayName, Type, Start,
// ErrorControl and ObjectName ("LocalSystem" without an account). Fails with
// 1073 when the service exists, 87 for an invalid name.
SC_HANDLE CreateService(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName, DWORD access, DWORD serviceType,
                        DWORD startType, DWORD errorControl, LPCSTR binaryPathName, LPCSTR loadOrderGroup,
                        LPDWORD tagId, LPCSTR dependencies, LPCSTR serviceStartName, LPCSTR password);
// 1060 when the service does not exist.
SC_HANDLE OpenService(SC_HANDLE manager, LPCSTR serviceName, DWORD access);
// Removes the entry; a running service is not stopped by it (as on Windows,
// it goes once it has stopped). 1072 when already marked.
BOOL DeleteService(SC_HANDLE service);
BOOL CloseServiceHandle(SC_HANDLE handle);
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// Starts the ImagePath program detached, as a process of this prefix, and
// waits until it reports running (ZarnServiceReportRunning); meanwhile the
// service is start-pending, and a start whose starter ends first is undone.
// One start or stop of a service at a time per prefix. 1056 when it
// runs already; 1053 when it does not report in time; 1067 when it ends
// before it reports; the start error of the program otherwise.
BOOL StartService(SC_HANDLE service, DWORD argc, LPCSTR* argv);
// SERVICE_CONTROL_STOP: SIGTERM, then SIGKILL when the service has not ended
// in time. 1062 when it is not running.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);

// The names (key names) and display names of the services, sorted as the
// registry lists them; running ones only when runningOnly is set.
struct ZarnServiceInfo {
    char name[257];
    char displayName[257];
    DWORD state;
};
DWORD ZarnEnumServices(bool runningOnly, ZarnServiceInfo* services, DWORD capacity);
// The display name of a service, or of a service whose display name is given
// instead (net accepts both); false when there is none.
bool ZarnFindService(LPCSTR nameOrDisplayName, char (&name)[257], char (&displayName)[257]);

// ---- The service program's side ----

// True when this process was started by the service manager (it then runs as
// the service named in *name when given).
bool ZarnIsServiceProcess(char (*name)[257] = nullptr);
// The same for another process of this machine.
bool ZarnRunsAsService(DWORD processId);
// Tells the manager that the service runs; StartService returns then. False
// when the start it answers is no longer waited for (its starter ended): the
// service is not recorded as running and should end.
bool ZarnServiceReportRunning();
