// The registry calls the configuration and catalog stores make. The system
// instance goes to MswRegistry's key layer; tests put one in front that fails
// on request or lists in another order.
#pragma once

#include <functional>

#include "Afx.h"
#include "MswRegistry.h"
#include "RegKey.h"
#include "RegSubkeyRead.h"

class ILayoutRegistry {
public:
    virtual ~ILayoutRegistry() = default;

    // Keys below an open key (or a hive); an empty subkey is the parent itself.
    virtual bool OpenSubkey(HKEY parent, const CString& subKey, CRegKeyHandle& key) = 0;
    // Creates every missing level; the key is open for reading and writing.
    virtual bool CreateSubkey(HKEY parent, const CString& subKey, CRegKeyHandle& key) = 0;
    virtual bool DeleteSubkeyTree(HKEY parent, const CString& subKey) = 0;
    virtual bool ListSubkeysOf(HKEY key, CStringArray& names) = 0;
    // Value names in creation order.
    virtual bool ListValuesOf(HKEY key, CStringArray& names) = 0;
    virtual bool ReadDword(HKEY key, const CString& name, DWORD& value) = 0;
    virtual bool ReadString(HKEY key, const CString& name, CString& text) = 0;
    // Several values of the key at once, each read as the two calls above
    // read it; nothing is written unless all of them are read. By default
    // made of those calls.
    virtual bool ReadValues(HKEY key, const MswRegistry::ValueRead* reads, size_t count);
    // The key's subkeys, each with its values, at once and as one state: what
    // ListSubkeysOf, ListValuesOf and a read of every value would give. False
    // when this registry cannot (the default) or the read failed: the caller
    // then walks the keys one by one.
    virtual bool ReadSubkeysWithValues(HKEY key, CRegSubkeyValues& subkeys);
    virtual bool WriteDword(HKEY key, const CString& name, DWORD value) = 0;
    virtual bool WriteString(HKEY key, const CString& name, const CString& text) = 0;

    // Every write between Begin and Commit lands together or not at all;
    // Rollback drops them.
    virtual bool Begin() = 0;
    virtual bool Commit() = 0;
    virtual void Rollback() = 0;
    // Every read between BeginRead and EndRead sees the registry as it was at
    // one moment, whatever other processes write meanwhile.
    virtual bool BeginRead() = 0;
    virtual void EndRead() = 0;

    // The same by full registry path ("HKEY_LOCAL_MACHINE\..."), made of the
    // calls above. A key path names no hive root here.
    bool OpenKey(const CString& keyPath, CRegKeyHandle& key);
    bool CreateKey(const CString& keyPath, CRegKeyHandle& key);
    bool KeyExists(const CString& keyPath);
    bool ListSubkeys(CStringArray& names, const CString& keyPath);
    bool ListValues(CStringArray& names, const CString& keyPath);
    bool GetDword(DWORD& value, const CString& valuePath);
    bool GetString(CString& text, const CString& valuePath);
    bool CreateKey(const CString& keyPath);
    bool DeleteKeyTree(const CString& keyPath);
    bool SetDword(const CString& valuePath, DWORD value);
    bool SetString(const CString& valuePath, const CString& text);
};

// The machine's registry.
ILayoutRegistry& SystemLayoutRegistry();

// Runs Begin on construction and Rollback on destruction unless committed.
class CLayoutTransaction {
public:
    explicit CLayoutTransaction(ILayoutRegistry& registry) : m_registry(registry), m_open(registry.Begin()) {}
    ~CLayoutTransaction()
    {
        if (m_open)
            m_registry.Rollback();
    }
    CLayoutTransaction(const CLayoutTransaction&) = delete;
    CLayoutTransaction& operator=(const CLayoutTransaction&) = delete;

    bool IsOpen() const { return m_open; }
    bool Commit()
    {
        if (!m_open)
            return false;
        m_open = false;
        return m_registry.Commit();
    }

private:
    ILayoutRegistry& m_registry;
    bool m_open;
};

// One read snapshot for the scope's length.
class CLayoutReadScope {
public:
    explicit CLayoutReadScope(ILayoutRegistry& registry) : m_registry(registry), m_open(registry.BeginRead()) {}
    ~CLayoutReadScope()
    {
        if (m_open)
            m_registry.EndRead();
    }
    CLayoutReadScope(const CLayoutReadScope&) = delete;
    CLayoutReadScope& operator=(const CLayoutReadScope&) = delete;

private:
    ILayoutRegistry& m_registry;
    bool m_open;
};

// Runs the writes in one registry transaction. True when they and the commit
// succeeded; otherwise nothing of them stays and the message is the writes'
// own, beginFailed when no transaction could be started, or commitFailed when
// the commit failed.
bool SaveInTransaction(ILayoutRegistry& registry, CString& message, const CString& beginFailed,
                       const CString& commitFailed, const std::function<bool(CString& message)>& writes);
