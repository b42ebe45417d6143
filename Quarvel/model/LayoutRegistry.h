// The registry calls the configuration and catalog stores make, by full registry
// path. The system instance goes to MswRegistry; tests put a failing one in front.
#pragma once

#include "Afx.h"

class ILayoutRegistry {
public:
    virtual ~ILayoutRegistry() = default;

    virtual bool KeyExists(const CString& keyPath) = 0;
    virtual bool ListSubkeys(CStringArray& names, const CString& keyPath) = 0;
    // Value names in creation order.
    virtual bool ListValues(CStringArray& names, const CString& keyPath) = 0;
    virtual bool GetDword(DWORD& value, const CString& valuePath) = 0;
    virtual bool GetString(CString& text, const CString& valuePath) = 0;
    virtual bool CreateKey(const CString& keyPath) = 0;
    virtual bool DeleteKeyTree(const CString& keyPath) = 0;
    virtual bool SetDword(const CString& valuePath, DWORD value) = 0;
    virtual bool SetString(const CString& valuePath, const CString& text) = 0;

    // Every write between Begin and Commit lands together or not at all;
    // Rollback drops them.
    virtual bool Begin() = 0;
    virtual bool Commit() = 0;
    virtual void Rollback() = 0;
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
