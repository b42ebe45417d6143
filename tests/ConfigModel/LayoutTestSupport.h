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
    int reads = 0; // read snapshots begun

    bool OpenSubkey(HKEY p, const CString& s, CRegKeyHandle& k) override { return m_inner.OpenSubkey(p, s, k); }
    bool CreateSubkey(HKEY p, const CString& s, CRegKeyHandle& k) override
    {
        return Write() && m_inner.CreateSubkey(p, s, k);
    }
    bool DeleteSubkeyTree(HKEY p, const CString& s) override { return Write() && m_inner.DeleteSubkeyTree(p, s); }
    bool ListSubkeysOf(HKEY k, CStringArray& n) override { return m_inner.ListSubkeysOf(k, n); }
    bool ListValuesOf(HKEY k, CStringArray& n) override { return m_inner.ListValuesOf(k, n); }
    bool ReadDword(HKEY k, const CString& n, DWORD& v) override { return m_inner.ReadDword(k, n, v); }
    bool ReadString(HKEY k, const CString& n, CString& t) override { return m_inner.ReadString(k, n, t); }
    bool ReadValues(HKEY k, const MswRegistry::ValueRead* r, size_t n) override { return m_inner.ReadValues(k, r, n); }
    bool WriteDword(HKEY k, const CString& n, DWORD v) override { return Write() && m_inner.WriteDword(k, n, v); }
    bool WriteString(HKEY k, const CString& n, const CString& t) override
    {
        return Write() && m_inner.WriteString(k, n, t);
    }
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
    bool BeginRead() override
    {
        ++reads;
        return m_inner.BeginRead();
    }
    void EndRead() override { m_inner.EndRead(); }

private:
    bool Write() { return ++writes < failAt || failAt == 0; }
    ILayoutRegistry& m_inner;
};

// The key tree below a full key path, one line per key and value, in the
// registry's enumeration order: "[relative key]" then "  name = TYPE:data".
std::string DumpKey(const CString& keyPath);

} // namespace ztest
