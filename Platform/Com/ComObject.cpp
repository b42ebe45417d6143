/*
 * Keeps a process-wide map from class identifier to creator function and creates objects through
 * it. CoSetClassCreator edits the map and CoCreateInstance reads it, both under one mutex.
 * CoCreateInstance first requires the class key under HKEY_CLASSES_ROOT\CLSID and only then calls
 * the creator it finds. GuidLess gives the map its order, and GuidToRegistryText builds the name
 * of the key.
 */
#include "ComObject.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "WinReg.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3
        && std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

namespace {

// Strict weak order for std::map, since GUID has no operator<: compares Data1, then Data2, then
// Data3, then the eight Data4 bytes in order.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const
    {
        return std::tie(a.Data1, a.Data2, a.Data3) < std::tie(b.Data1, b.Data2, b.Data3)
            || (std::tie(a.Data1, a.Data2, a.Data3) == std::tie(b.Data1, b.Data2, b.Data3)
                && std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0);
    }
};

// Function-local statics are built on first use, so a CoSetClassCreator called from another file's
// static initialiser finds the mutex and the map ready.
std::mutex& CreatorLock()
{
    static std::mutex lock;
    return lock;
}

std::map<GUID, PFN_COCREATOR, GuidLess>& Creators()
{
    static std::map<GUID, PFN_COCREATOR, GuidLess> creators;
    return creators;
}

CString ClassKey(REFCLSID clsid)
{
    return "CLSID\\" + GuidToRegistryText(clsid);
}

} // namespace

CString GuidToRegistryText(REFGUID g)
{
    char text[40];
    // Data4 is split 2 + 6 to give the 8-4-4-4-12 grouping; %X gives the upper case the registry
    // keeps.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return CString(text);
}

PFN_COCREATOR CoSetClassCreator(REFCLSID clsid, PFN_COCREATOR creator)
{
    std::lock_guard<std::mutex> guard(CreatorLock());
    auto& creators = Creators();
    auto it = creators.find(clsid);
    PFN_COCREATOR previous = it == creators.end() ? nullptr : it->second;
    // Passing null unregisters, so a creator can be removed without installing a replacement.
    if (creator)
        creators[clsid] = creator;
    else if (it != creators.end())
        creators.erase(it);
    return previous;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if ((context & CLSCTX_ALL) == 0)
        return E_INVALIDARG;
    HKEY key = nullptr;
    // The registry check comes first, so a class whose creator is set but whose key is absent
    // still reports REGDB_E_CLASSNOTREG; the key is opened only to test that it exists.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, ClassKey(clsid), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    RegCloseKey(key);
    // The creator is copied out and called after the lock is released, so a creator may itself
    // call CoSetClassCreator or CoCreateInstance without deadlocking on the non-recursive mutex.
    PFN_COCREATOR creator = nullptr;
    {
        std::lock_guard<std::mutex> guard(CreatorLock());
        auto it = Creators().find(clsid);
        if (it != Creators().end())
            creator = it->second;
    }
    if (!creator)
        return CO_E_SERVER_EXEC_FAILURE;
    return creator(riid, object);
}

HRESULT OleRun(LPUNKNOWN unknown)
{
    return unknown ? S_OK : E_INVALIDARG;
}
