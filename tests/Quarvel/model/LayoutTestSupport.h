// Test support for the configuration stores: a registry that fails on request,
// and a dump of a key tree in enumeration order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LayoutRegistry.h"

namespace ztest {

// Passes every call on; the write numbered failAt (1 = the first) and all writes
// after it fail, as does Commit when failCommit is set.
class CFailingRegistry : public ILayoutRegistry {
public:
    explicit CFailingRegistry(ILayoutRegistry& inner) : m_inner(inner) {}
    int failAt = 0;
    bool failCommit = false;
    int writes = 0;

    bool KeyExists(const CString& k) override { return m_inner.KeyExists(k); }
    bool ListSubkeys(CStringArray& n, const CString& k) override { return m_inner.ListSubkeys(n, k); }
    bool ListValues(CStringArray& n, const CString& k) override { return m_inner.ListValues(n, k); }
    bool GetDword(DWORD& v, const CString& p) override { return m_inner.GetDword(v, p); }
    bool GetString(CString& t, const CString& p) override { return m_inner.GetString(t, p); }
    bool CreateKey(const CString& k) override { return Write() && m_inner.CreateKey(k); }
    bool DeleteKeyTree(const CString& k) override { return Write() && m_inner.DeleteKeyTree(k); }
    bool SetDword(const CString& p, DWORD v) override { return Write() && m_inner.SetDword(p, v); }
    bool SetString(const CString& p, const CString& t) override { return Write() && m_inner.SetString(p, t); }
    bool Begin() override { return m_inner.Begin(); }
    bool Commit() override
    {
        if (failCommit) {
            m_inner.Rollback();
            return false;
        }
        return m_inner.Commit();
    }
    void Rollback() override { m_inner.Rollback(); }

private:
    bool Write() { return ++writes < failAt || failAt == 0; }
    ILayoutRegistry& m_inner;
};

// The key tree below a full key path, one line per key and value, in the
// registry's enumeration order: "[relative key]" then "  name = TYPE:data".
std::string DumpKey(const CString& keyPath);

} // namespace ztest
