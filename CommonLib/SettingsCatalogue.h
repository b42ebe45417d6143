// The product-wide catalogue of named settings and the product mode.
#pragma once

#include "ZarnProperty.h"

// One row per setting, in catalogue order:
// (object name, sub-key selector, value name, remote, default).
#define ZARN_SETTINGS_CATALOGUE(DWORD_ROW, STRING_ROW)                                                                 \
    STRING_ROW(ProductName, 1, "ProductName", false, "Pelloquin")                                                      \
    STRING_ROW(BinDir, 1, "BinDir", false, "")                                                                         \
    STRING_ROW(InstallDir, 1, "InstallDir", false, "")                                                                 \
    DWORD_ROW(ZarnMode, 1, "ZarnMode", false, 0)                                                                       \
    DWORD_ROW(PrevZarnMode, 1, "PrevZarnMode", false, 0)                                                               \
    DWORD_ROW(DiagnosticLevel, 1, "DiagnosticLevel", false, 0)                                                         \
    STRING_ROW(MachineName, 1, "MachineName", false, "")                                                               \
    DWORD_ROW(BrantockStartupPause, 1, "BrantockStartupPause", false, 5000)                                            \
    STRING_ROW(CurrentVersion, 1, "CurrentVersion", false, "")                                                         \
    STRING_ROW(OdbcDSN, 2, "OdbcDSN", true, "Stelmar20_SQL")                                                           \
    STRING_ROW(Instance, 2, "Instance", true, "")                                                                      \
    DWORD_ROW(ConnectMax, 2, "ConnectMax", true, 50)                                                                   \
    DWORD_ROW(ConnectMin, 2, "ConnectMin", true, 10)                                                                   \
    DWORD_ROW(ConnectOp, 2, "ConnectOp", true, 20)                                                                     \
    DWORD_ROW(UseForwardOnlyQuery, 2, "UseForwardOnlyQuery", true, 0)                                                  \
    DWORD_ROW(DebugMode, 2, "DebugMode", true, 0)                                                                      \
    DWORD_ROW(ListenerCache, 2, "ListenerCache", true, 2000)                                                           \
    DWORD_ROW(TimeoutCheck_DB, 2, "TimeoutCheck_DB", true, 60000)                                                      \
    DWORD_ROW(TimeoutCheck_RL, 2, "TimeoutCheck_RL", true, 30000)                                                      \
    DWORD_ROW(TimeoutCheck_ST, 2, "TimeoutCheck_ST", true, 60000)                                                      \
    DWORD_ROW(TimeoutConnect_DB, 2, "TimeoutConnect_DB", true, 120000)                                                 \
    DWORD_ROW(TimeoutConnect_ST, 2, "TimeoutConnect_ST", true, 5000)                                                   \
    DWORD_ROW(UseCriticalSection, 2, "UseCriticalSection", true, 1)                                                    \
    DWORD_ROW(WaitForDbUpdate, 2, "WaitForDbUpdate", true, 3000)                                                       \
    STRING_ROW(brantock, 5, "brantock", false, "")                                                                     \
    STRING_ROW(morl, 5, "morl", false, "")                                                                             \
    DWORD_ROW(TimeoutConnect_API, 2, "TimeoutConnect_API", true, 2000)                                                 \
    DWORD_ROW(EventLogDaysToKeep, 2, "EventLogDaysToKeep", true, 30)                                                   \
    STRING_ROW(Password, 2, "Password", true, "<default>")                                                             \
    STRING_ROW(UserName, 2, "UserName", true, "Stelmar")                                                               \
    DWORD_ROW(KeyCheck, 6, "Key Check", true, 64)                                                                      \
    DWORD_ROW(KeyEncrypted, 6, "Key Encrypted", true, 65535)                                                           \
    DWORD_ROW(KeyIdentifier, 6, "Key Identifier", true, 64)                                                            \
    DWORD_ROW(KeyGenerator, 6, "Key Generator", true, 128)                                                             \
    DWORD_ROW(KeyVersion, 6, "Key Version", true, 24)                                                                  \
    DWORD_ROW(ShowKEKs, 6, "Show KEKs", false, 0)                                                                      \
    STRING_ROW(LastLoadPath, 7, "LastLoadPath", false, "")                                                             \
    DWORD_ROW(MaxEzirkLockSeconds, 1, "MaxEzirkLockSeconds", false, 20)                                                \
    DWORD_ROW(Profiling, 10, "Profiling", false, 0)                                                                    \
    DWORD_ROW(UseXmlAppSpec, 1, "UseXmlAppSpec", false, 0)                                                             \
    DWORD_ROW(ObjectResponseTimeout, 1, "Object Response Timeout", false, 30)                                          \
    STRING_ROW(ombrelFlashFileName, 12, "ombrelFlashFileName", false, "sc/coupler/vxWorks.st")                         \
    STRING_ROW(ombrelSubnetMask, 12, "ombrelSubnetMask", false, "255.255.0.0")                                         \
    STRING_ROW(ombrelScriptName, 12, "ombrelScriptName", false, "zarn/keyReaderFireUp.txt")                            \
    DWORD_ROW(GetInfoTimeout, 1, "GetInfoTimeout", false, 3000)                                                        \
    DWORD_ROW(HsmHeaderLen, 1, "HsmHeaderLen", false, 4)                                                               \
    DWORD_ROW(TestPcscReaderTimeout, 1, "TestPcscReaderTimeout", false, 3000)                                          \
    DWORD_ROW(HideWhenMinimized, 11, "HideWhenMinimized", false, 0)                                                    \
    DWORD_ROW(HideWhenStarted, 11, "HideWhenStarted", false, 0)                                                        \
    DWORD_ROW(AutoPurge, 11, "AutoPurge", false, 0)                                                                    \
    STRING_ROW(ServerList, 13, "ServerList", true, "")                                                                 \
    STRING_ROW(RecentComponent, 13, "RecentComponent", false, "")                                                      \
    STRING_ROW(RecentServer, 13, "RecentServer", false, "")                                                            \
    DWORD_ROW(RecentListenTo, 13, "RecentListenTo", false, 0)                                                          \
    DWORD_ROW(RecentMaxChar, 13, "RecentMaxChar", false, 0)                                                            \
    DWORD_ROW(LogToFile, 3, "LogToFile", false, 0)                                                                     \
    STRING_ROW(ComponentList, 3, "ComponentList", false, "")                                                           \
    STRING_ROW(ApplicationPath, 8, "Application Path", false, "c:\\")                                                  \
    DWORD_ROW(AuditTrailData, 9, "AuditTrail Data", false, 0)                                                          \
    DWORD_ROW(AuditTrailFile, 9, "AuditTrail File", false, 1)                                                          \
    DWORD_ROW(KeyAPort, 9, "KeyA Port", false, 1501)                                                                   \
    DWORD_ROW(PassThroughRecSize, 9, "PassThroughRecSize", false, 2048)                                                \
    STRING_ROW(ZarnIPAddress, 9, "Zarn IPAddress", false, "")                                                          \
    STRING_ROW(EquipmentName, 9, "Equipment Name", false, "")                                                          \
    DWORD_ROW(ContactlessDebugFlag, 9, "ContactlessDebugFlag", false, 0)

namespace ZarnSettings {

// Expands a DWORD row into an extern declaration. Only the object name is used; the other columns
// serve the definitions in SettingsCatalogue.cpp.
#define ZARN_DECLARE_DWORD_SETTING(object, subKey, name, remote, def) extern VantrellZarn::CZarnDwordProperty object;
// Same for string rows, so each row yields exactly one extern of the property type that matches
// its row macro.
#define ZARN_DECLARE_STRING_SETTING(object, subKey, name, remote, def) extern VantrellZarn::CZarnStringProperty object;
// Adding a row declares and defines its object in one step, provided it keeps the five columns
// both expansions expect. Object names must be unique within ZarnSettings, or the expansion fails
// to compile.
ZARN_SETTINGS_CATALOGUE(ZARN_DECLARE_DWORD_SETTING, ZARN_DECLARE_STRING_SETTING)
#undef ZARN_DECLARE_DWORD_SETTING
#undef ZARN_DECLARE_STRING_SETTING

} // namespace ZarnSettings

// The product mode: ZarnMode as read once per process (a stored 0xFFFFFFFF,
// which reads as -1, is taken again on every call).
int GetZarnMode();
// Shares the cached mode, so a change to the stored ZarnMode later in the process is not seen once
// a mode other than -1 has been cached.
bool IsZarnMode0Or2();
