// The custom actions ZarnInstall exports, with their calling shapes. The
// setup binds each by name; every one returns 1 (true) for success and 0
// (false) for failure. This header is the one list of the exported set: the
// linker version script and the symbol-table test follow it.
#pragma once

#include "Msi.h"

// X(name) for each export, in one list, by shape:
//   HANDLE(name):   UINT WINAPI name(MSIHANDLE)
//   FLAG(name):     bool name()
//   DATABASE(name): UINT WINAPI name(MSIHANDLE, bool* converted, bool allowUpgrade)
//   NOTES(name):    UINT WINAPI name(DWORD, LPCSTR sourceFolder, DWORD, LPCSTR targetFolder, DWORD)
#define ZARN_INSTALL_EXPORTS(HANDLE, FLAG, DATABASE, NOTES)                                                            \
    HANDLE(ServicesInstall)                                                                                            \
    HANDLE(ServicesUninstall)                                                                                          \
    FLAG(IsCommunicatorRunning)                                                                                        \
    FLAG(StopCommunicator)                                                                                             \
    FLAG(StartCommunicator)                                                                                            \
    FLAG(ZarnUserGroupsAdd)                                                                                            \
    FLAG(ZarnUserGroupsRemove)                                                                                         \
    HANDLE(CheckAdministrator)                                                                                         \
    FLAG(ZarnSetRegTreeUserRights)                                                                                     \
    DATABASE(InstallDatabase)                                                                                          \
    HANDLE(InstallMultos)                                                                                              \
    HANDLE(ServicesInstallAccessBrisvald)                                                                              \
    HANDLE(ServicesInstallSQLBrisvald)                                                                                 \
    HANDLE(ServicesUninstallBrisvald)                                                                                  \
    HANDLE(CheckMULTOSRequirements)                                                                                    \
    HANDLE(InstallMultosAccess)                                                                                        \
    HANDLE(InstallMultosSQL)                                                                                           \
    HANDLE(CheckSDKRequirements)                                                                                       \
    HANDLE(ZarnSDKInstall)                                                                                             \
    HANDLE(ZarnSDKUnInstall)                                                                                           \
    HANDLE(DetectZarn1_X)                                                                                              \
    HANDLE(CheckSQLServer)                                                                                             \
    HANDLE(InstallMultosForZarnBase)                                                                                   \
    HANDLE(UninstallMultos)                                                                                            \
    HANDLE(ServicesInstallDB2)                                                                                         \
    NOTES(InstallReleaseNotes)                                                                                         \
    HANDLE(SetKeldorRoot)                                                                                              \
    HANDLE(HotFixInstall)                                                                                              \
    HANDLE(HotFixUninstall)                                                                                            \
    HANDLE(ShouldInstallContinue)                                                                                      \
    HANDLE(HotFix3_3_C_Install)                                                                                        \
    HANDLE(HotFix3_3_C_Uninstall)                                                                                      \
    HANDLE(HotFix3_3_D_Install)                                                                                        \
    HANDLE(HotFix3_3_D_Uninstall)                                                                                      \
    HANDLE(HotFix3_3_DX1_Install)                                                                                      \
    HANDLE(HotFix3_3_DX1_Uninstall)                                                                                    \
    HANDLE(ShouldUninstallContinue)                                                                                    \
    HANDLE(HotFix3_3_F_Install)                                                                                        \
    HANDLE(HotFix3_3_F_Uninstall)

// The four calling shapes.
typedef UINT(WINAPI* ZarnHandleAction)(MSIHANDLE hInstall);
// Unlike the other three shapes, this one takes no arguments, returns bool rather than UINT and
// has no WINAPI calling convention, so a FLAG export must be called through this type and not
// through ZarnHandleAction.
typedef bool (*ZarnFlagAction)();
// The out-pointer comes before the plain flag. An export bound with this type must match that
// order, because a call through a mismatched pointer type passes its arguments in the wrong
// places.
typedef UINT(WINAPI* ZarnDatabaseAction)(MSIHANDLE hInstall, bool* pbConverted, bool bAllowUpgrade);
// Three unnamed DWORDs interleave with the two folder strings: DWORD, source, DWORD, target,
// DWORD. A caller has to pass all five in exactly that order.
typedef UINT(WINAPI* ZarnReleaseNotesAction)(DWORD, LPCSTR sourceFolder, DWORD, LPCSTR targetFolder, DWORD);

// There is one enumerator per macro parameter of ZARN_INSTALL_EXPORTS, and the order matches the
// four typedefs above. An entry's shape tells a caller which typedef to cast the bound symbol to.
enum class ZarnExportShape { Handle, Flag, Database, ReleaseNotes };

// This is one row of the export table. Its name is the stringized identifier from the list, so it
// is a string literal with static storage and needs no ownership.
struct ZarnExportInfo {
    const char* name;
    ZarnExportShape shape;
};

// Each info macro stringizes its argument and emits one braced initializer with a trailing comma.
// For example, HANDLE(ServicesInstall) becomes {"ServicesInstall", ZarnExportShape::Handle}, and
// the comma after the last entry is allowed in an array initializer.
#define ZARN_EXPORT_INFO_HANDLE(name) {#name, ZarnExportShape::Handle},
#define ZARN_EXPORT_INFO_FLAG(name) {#name, ZarnExportShape::Flag},
#define ZARN_EXPORT_INFO_DATABASE(name) {#name, ZarnExportShape::Database},
#define ZARN_EXPORT_INFO_NOTES(name) {#name, ZarnExportShape::ReleaseNotes},
// The array expands the same list as the declarations below, so it holds all 39 exports in list
// order: 31 handle, 6 flag, 1 database and 1 release-notes. Because the table and the prototypes
// come from one list, adding or renaming a name there changes both together. Being inline
// constexpr, it can be included in many translation units without a duplicate-definition error.
inline constexpr ZarnExportInfo kZarnInstallExports[] = {ZARN_INSTALL_EXPORTS(
    ZARN_EXPORT_INFO_HANDLE, ZARN_EXPORT_INFO_FLAG, ZARN_EXPORT_INFO_DATABASE, ZARN_EXPORT_INFO_NOTES)};
#undef ZARN_EXPORT_INFO_HANDLE
#undef ZARN_EXPORT_INFO_FLAG
#undef ZARN_EXPORT_INFO_DATABASE
#undef ZARN_EXPORT_INFO_NOTES

// Each declare macro repeats the parameter list of its typedef instead of deriving it from the
// typedef. Changing a shape therefore means editing both the typedef and its macro here.
#define ZARN_DECLARE_HANDLE(name) UINT WINAPI name(MSIHANDLE hInstall);
#define ZARN_DECLARE_FLAG(name) bool name();
#define ZARN_DECLARE_DATABASE(name) UINT WINAPI name(MSIHANDLE hInstall, bool* pbConverted, bool bAllowUpgrade);
#define ZARN_DECLARE_NOTES(name) UINT WINAPI name(DWORD, LPCSTR sourceFolder, DWORD, LPCSTR targetFolder, DWORD);
extern "C" {
// The declarations are inside extern "C", so the exported symbols get C linkage without C++ name
// mangling. The identifiers the setup binds by name are then the same text as the names in
// kZarnInstallExports.
ZARN_INSTALL_EXPORTS(ZARN_DECLARE_HANDLE, ZARN_DECLARE_FLAG, ZARN_DECLARE_DATABASE, ZARN_DECLARE_NOTES)
}
#undef ZARN_DECLARE_HANDLE
#undef ZARN_DECLARE_FLAG
#undef ZARN_DECLARE_DATABASE
#undef ZARN_DECLARE_NOTES
