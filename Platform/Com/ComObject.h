// COM objects: IUnknown, class and interface identifiers, and creation of a
// class through its registration in the prefix's HKEY_CLASSES_ROOT\CLSID.
// Servers here are in-process: a server's code registers a creator for its
// class; a class is created only when it is registered in the registry too,
// so that a machine without the registration sees "Class not registered".
#pragma once

#include "ComBase.h"

typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}
#define IsEqualGUID(a, b) ((a) == (b))
#define IsEqualIID(a, b) ((a) == (b))
#define IsEqualCLSID(a, b) ((a) == (b))

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;
extern const IID IID_IUnknown;

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define CO_E_SERVER_EXEC_FAILURE static_cast<HRESULT>(0x80080005u)
#define CLASS_E_NOAGGREGATION static_cast<HRESULT>(0x80040110u)
#define CO_E_CLASSSTRING static_cast<HRESULT>(0x800401F3u)

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, as the registry keeps it.
CString GuidToRegistryText(REFGUID guid);

// Creates the object of a class in-process: the server's creator.
typedef HRESULT (*PFN_COCREATOR)(REFIID riid, void** object);
// Sets the creator of a class for this process and returns the one it
// replaces (null when there was none); a null creator removes it.
PFN_COCREATOR CoSetClassCreator(REFCLSID clsid, PFN_COCREATOR creator);

// REGDB_E_CLASSNOTREG when HKEY_CLASSES_ROOT\CLSID\{clsid} is missing;
// CO_E_SERVER_EXEC_FAILURE when registered but no server code is present.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, void** object);
// Puts a created object into its running state; in-process objects already are.
HRESULT OleRun(LPUNKNOWN unknown);
