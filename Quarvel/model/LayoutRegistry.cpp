/*
 * Implements the layout registry over the Windows registry, addressing every key and value by a
 * full path that starts with a hive name. Each call splits the path, opens or creates the key
 * through CKey, which closes the handle when it goes out of scope, and makes one registry call.
 * Begin, Commit and Rollback keep a stack of CRegTransaction objects; Commit and Rollback act on
 * the most recently begun one and drop it. SystemLayoutRegistry hands out one instance per thread.
 */
#include "LayoutRegistry.h"

#include <memory>
#include <vector>

#include "RegTransaction.h"
#include "WinReg.h"

namespace {

// Splits a full registry path into its hive and the rest; false for an unknown hive.
bool SplitPath(const CString& path, HKEY& hive, CString& rest)
{
    // Hive names match regardless of case: "hkey_current_user\A\B" gives HKEY_CURRENT_USER and
    // "A\B".
    static const struct {
        const char* name;
        HKEY hive;
    } hives[] = {
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKEY_USERS", HKEY_USERS},
        {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    };
    int at = path.Find('\\');
    CString first = at < 0 ? path : path.Left(at);
    rest = at < 0 ? CString() : path.Mid(at + 1);
    for (const auto& h : hives)
        if (first.CompareNoCase(h.name) == 0) {
            hive = h.hive;
            return true;
        }
    return false;
}

// A value path: key part and value name.
bool SplitValuePath(const CString& path, HKEY& hive, CString& key, CString& value)
{
    CString rest;
    if (!SplitPath(path, hive, rest))
        return false;
    // The last backslash separates key from value: "X\Y\Type" gives key "X\Y" and value "Type".
    // With no backslash, the key is empty and the whole rest is the value name.
    int at = rest.ReverseFind('\\');
    key = at < 0 ? CString() : rest.Left(at);
    value = at < 0 ? rest : rest.Mid(at + 1);
    return true;
}

class CKey {
public:
    ~CKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    bool Open(HKEY hive, const CString& path, REGSAM access)
    {
        return RegOpenKeyEx(hive, path, 0, access, &m_key) == ERROR_SUCCESS;
    }
    // Creates or opens the key with write access only.
    bool Create(HKEY hive, const CString& path)
    {
        DWORD disposition = 0;
        return RegCreateKeyEx(hive, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &m_key, &disposition)
            == ERROR_SUCCESS;
    }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// Lists subkey or value names. names is cleared only after the key opens, so if opening fails it
// keeps its old contents; an enumeration error partway through leaves the names read so far.
bool ListNames(CStringArray& names, const CString& keyPath, bool values)
{
    HKEY hive;
    CString rest;
    CKey key;
    if (!SplitPath(keyPath, hive, rest) || !key.Open(hive, rest, KEY_READ))
        return false;
    DWORD maxSubkey = 0, maxValue = 0;
    if (RegQueryInfoKey(key.Get(), nullptr, nullptr, nullptr, nullptr, &maxSubkey, nullptr, nullptr, &maxValue, nullptr,
                        nullptr, nullptr)
        != ERROR_SUCCESS)
        return false;
    names.RemoveAll();
    // Sized from the longest name the key reports, plus one for the terminator. length goes in as
    // the buffer size and comes back as the name's length.
    std::vector<char> buffer((values ? maxValue : maxSubkey) + 1);
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(buffer.size());
        LONG result = values
            ? RegEnumValue(key.Get(), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr)
            : RegEnumKeyEx(key.Get(), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            return true;
        if (result != ERROR_SUCCESS)
            return false;
        names.Add(CString(buffer.data(), static_cast<int>(length)));
    }
}

bool SetValue(const CString& valuePath, DWORD type, const BYTE* data, DWORD size)
{
    HKEY hive;
    CString keyPath, name;
    CKey key;
    // The key is created if needed, so setting a value also creates any missing keys on its path.
    if (!SplitValuePath(valuePath, hive, keyPath, name) || !key.Create(hive, keyPath))
        return false;
    return RegSetValueEx(key.Get(), name, 0, type, data, size) == ERROR_SUCCESS;
}

class CSystemLayoutRegistry : public ILayoutRegistry {
public:
    bool KeyExists(const CString& keyPath) override
    {
        HKEY hive;
        CString rest;
        CKey key;
        // The hive root on its own counts as not existing.
        return SplitPath(keyPath, hive, rest) && !rest.IsEmpty() && key.Open(hive, rest, KEY_READ);
    }
    bool ListSubkeys(CStringArray& names, const CString& keyPath) override { return ListNames(names, keyPath, false); }
    bool ListValues(CStringArray& names, const CString& keyPath) override { return ListNames(names, keyPath, true); }

    bool GetDword(DWORD& value, const CString& valuePath) override
    {
        HKEY hive;
        CString keyPath, name;
        CKey key;
        if (!SplitValuePath(valuePath, hive, keyPath, name) || !key.Open(hive, keyPath, KEY_READ))
            return false;
        // Only a REG_DWORD of exactly four bytes is accepted.
        DWORD type = 0, data = 0, size = sizeof data;
        if (RegQueryValueEx(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS
            || type != REG_DWORD || size != sizeof data)
            return false;
        value = data;
        return true;
    }

    bool GetString(CString& text, const CString& valuePath) override
    {
        HKEY hive;
        CString keyPath, name;
        CKey key;
        if (!SplitValuePath(valuePath, hive, keyPath, name) || !key.Open(hive, keyPath, KEY_READ))
            return false;
        DWORD type = 0, size = 0;
        // The first query only learns the size; the buffer gets one extra zero byte so the text is
        // terminated.
        if (RegQueryValueEx(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        std::vector<BYTE> data(size + 1);
        if (RegQueryValueEx(key.Get(), name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            return false;
        // size counts the stored terminator, which is dropped: "abc" stored as 4 bytes gives three
        // characters.
        text = CString(reinterpret_cast<const char*>(data.data()), size > 0 ? static_cast<int>(size) - 1 : 0);
        return true;
    }

    bool CreateKey(const CString& keyPath) override
    {
        HKEY hive;
        CString rest;
        CKey key;
        return SplitPath(keyPath, hive, rest) && !rest.IsEmpty() && key.Create(hive, rest);
    }

    bool DeleteKeyTree(const CString& keyPath) override
    {
        HKEY hive;
        CString rest;
        // Never a hive root or a parent reached through an empty last part.
        if (!SplitPath(keyPath, hive, rest) || rest.IsEmpty() || rest.Right(1) == "\\")
            return false;
        return SHDeleteKey(hive, rest) == ERROR_SUCCESS;
    }

    bool SetDword(const CString& valuePath, DWORD value) override
    {
        return SetValue(valuePath, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }

    bool SetString(const CString& valuePath, const CString& text) override
    {
        // The size includes the terminating zero.
        return SetValue(valuePath, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                        static_cast<DWORD>(text.GetLength() + 1));
    }

    // Nothing is pushed when the transaction fails to start, so a failed Begin leaves nothing to
    // roll back.
    bool Begin() override
    {
        auto transaction = std::make_unique<CRegTransaction>();
        if (transaction->Status() != ERROR_SUCCESS)
            return false;
        m_open.push_back(std::move(transaction));
        return true;
    }
    bool Commit() override
    {
        if (m_open.empty())
            return false;
        // The transaction leaves the stack whether or not its commit succeeded.
        LONG result = m_open.back()->Commit();
        m_open.pop_back();
        return result == ERROR_SUCCESS;
    }
    void Rollback() override
    {
        if (m_open.empty())
            return;
        m_open.back()->Rollback();
        m_open.pop_back();
    }

private:
    std::vector<std::unique_ptr<CRegTransaction>> m_open;
};

} // namespace

ILayoutRegistry& SystemLayoutRegistry()
{
    // Transactions belong to the calling thread, so each thread has its own.
    thread_local CSystemLayoutRegistry registry;
    return registry;
}
