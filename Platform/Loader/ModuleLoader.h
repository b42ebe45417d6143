// Loading of application modules with the Win32 call shapes. Modules are ELF
// shared objects that keep their ".dll" names; paths are Windows-form and go
// through the prefix's path boundary.
#pragma once

#include "WinTypes.h"

typedef INT_PTR (*FARPROC)();

// LoadLibraryEx flags.
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u

// Null on failure with the last error set: ERROR_MOD_NOT_FOUND (126) for a
// missing file or a missing dependency, ERROR_BAD_EXE_FORMAT (193) for a file
// that is not a loadable module, ERROR_PROC_NOT_FOUND (127) for an import the
// module's dependencies do not provide. A name without an extension gets
// ".dll". Loading a module that is loaded already returns the same handle and
// counts one more reference. A name without a folder is looked for in the
// program's folder, the current folder, then the absolute folders of PATH.
// With LOAD_WITH_ALTERED_SEARCH_PATH and a path that names a folder, the
// module's own folder is searched first for the modules it depends on.
HMODULE LoadLibraryEx(LPCSTR fileName, HANDLE reserved, DWORD flags);

// Null with ERROR_PROC_NOT_FOUND when the module does not export the name;
// ERROR_INVALID_HANDLE for a handle that is not a loaded module.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// Drops one reference; the last one unloads the module (and the dependencies
// that were loaded from its folder for it).
BOOL FreeLibrary(HMODULE module);

// Casts an export to the function type the caller knows it to have.
template <typename F>
inline F ProcAs(FARPROC proc)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(proc));
}
