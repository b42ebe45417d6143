#include "LayoutRegistry.h"

#include <memory>
#include <vector>

#include "MswRegistry.h"
#include "RegPath.h"
#include "RegTransaction.h"

namespace {

// A full path of a key below a hive (full hive names only), never the hive
// itself: layouts keep nothing at a hive's root.
bool SplitBelowHive(const CString& path, unsigned form, RegPath& parts)
{
    return ParseRegPath(path.str(), form, parts) && !parts.subKey.IsEmpty();
}

class CSystemLayoutRegistry : public ILayoutRegistry {
public:
    bool OpenSubkey(HKEY parent, const CString& subKey, CRegKeyHandle& key) override
    {
        return MswRegistry::OpenKey(parent, subKey, key);
    }
    bool CreateSubkey(HKEY parent, const CString& subKey, CRegKeyHandle& key) override
    {
        return MswRegistry::CreateKey(parent, subKey, key);
    }
    bool DeleteSubkeyTree(HKEY parent, const CString& subKey) override
    {
        return MswRegistry::DeleteKeyTree(parent, subKey);
    }
    bool ListSubkeysOf(HKEY key, CStringArray& names) override { return MswRegistry::ListSubkeys(key, names); }
    bool ListValuesOf(HKEY key, CStringArray& names) override { return MswRegistry::ListValues(key, names); }
    bool ReadDword(HKEY key, const CString& name, DWORD& value) override
    {
        return MswRegistry::ReadDword(key, name, value);
    }
    bool ReadString(HKEY key, const CString& name, CString& text) override
    {
        return MswRegistry::ReadString(key, name, text);
    }
    bool ReadValues(HKEY key, const MswRegistry::ValueRead* reads, size_t count) override
    {
        return MswRegistry::ReadValues(key, reads, count);
    }
    bool ReadSubkeysWithValues(HKEY key, CRegSubkeyValues& subkeys) override
    {
        return RegReadSubkeysWithValues(key, &subkeys) == ERROR_SUCCESS;
    }
    bool WriteDword(HKEY key, const CString& name, DWORD value) override
    {
        return MswRegistry::WriteDword(key, name, value);
    }
    bool WriteString(HKEY key, const CString& name, const CString& text) override
    {
        return MswRegistry::WriteString(key, name, text);
    }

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
    bool BeginRead() override
    {
        // Reads work without a snapshot, so one that cannot be taken still counts.
        m_reads.push_back(std::make_unique<CRegReadTransaction>());
        return true;
    }
    void EndRead() override
    {
        if (!m_reads.empty())
            m_reads.pop_back();
    }

private:
    std::vector<std::unique_ptr<CRegTransaction>> m_open;
    std::vector<std::unique_ptr<CRegReadTransaction>> m_reads;
};

} // namespace

bool ILayoutRegistry::ReadValues(HKEY key, const MswRegistry::ValueRead* reads, size_t count)
{
    std::vector<DWORD> dwords(count);
    std::vector<CString> texts(count);
    for (size_t i = 0; i < count; ++i)
        if (reads[i].dword ? !ReadDword(key, reads[i].name, dwords[i])
                           : reads[i].text && !ReadString(key, reads[i].name, texts[i]))
            return false;
    for (size_t i = 0; i < count; ++i) {
        if (reads[i].dword)
            *reads[i].dword = dwords[i];
        else if (reads[i].text)
            reads[i].text->str().swap(texts[i].str());
    }
    return true;
}

bool ILayoutRegistry::ReadSubkeysWithValues(HKEY, CRegSubkeyValues& subkeys)
{
    subkeys.Clear();
    return false;
}

bool ILayoutRegistry::OpenKey(const CString& keyPath, CRegKeyHandle& key)
{
    RegPath path;
    return SplitBelowHive(keyPath, REG_PATH_KEY, path) && OpenSubkey(path.root, path.subKey, key);
}

bool ILayoutRegistry::CreateKey(const CString& keyPath, CRegKeyHandle& key)
{
    RegPath path;
    return SplitBelowHive(keyPath, REG_PATH_KEY, path) && CreateSubkey(path.root, path.subKey, key);
}

bool ILayoutRegistry::KeyExists(const CString& keyPath)
{
    CRegKeyHandle key;
    return OpenKey(keyPath, key);
}

bool ILayoutRegistry::ListSubkeys(CStringArray& names, const CString& keyPath)
{
    CRegKeyHandle key;
    return OpenKey(keyPath, key) && ListSubkeysOf(key.Get(), names);
}

bool ILayoutRegistry::ListValues(CStringArray& names, const CString& keyPath)
{
    CRegKeyHandle key;
    return OpenKey(keyPath, key) && ListValuesOf(key.Get(), names);
}

bool ILayoutRegistry::GetDword(DWORD& value, const CString& valuePath)
{
    RegPath path;
    CRegKeyHandle key;
    return SplitBelowHive(valuePath, REG_PATH_VALUE, path) && OpenSubkey(path.root, path.subKey, key)
        && ReadDword(key.Get(), path.valueName, value);
}

bool ILayoutRegistry::GetString(CString& text, const CString& valuePath)
{
    RegPath path;
    CRegKeyHandle key;
    return SplitBelowHive(valuePath, REG_PATH_VALUE, path) && OpenSubkey(path.root, path.subKey, key)
        && ReadString(key.Get(), path.valueName, text);
}

bool ILayoutRegistry::CreateKey(const CString& keyPath)
{
    CRegKeyHandle key;
    return CreateKey(keyPath, key);
}

bool ILayoutRegistry::DeleteKeyTree(const CString& keyPath)
{
    RegPath path;
    // Never a parent reached through an empty last part.
    return SplitBelowHive(keyPath, REG_PATH_KEY, path) && !path.trailingBackslash
        && DeleteSubkeyTree(path.root, path.subKey);
}

bool ILayoutRegistry::SetDword(const CString& valuePath, DWORD value)
{
    RegPath path;
    CRegKeyHandle key;
    return SplitBelowHive(valuePath, REG_PATH_VALUE, path) && CreateSubkey(path.root, path.subKey, key)
        && WriteDword(key.Get(), path.valueName, value);
}

bool ILayoutRegistry::SetString(const CString& valuePath, const CString& text)
{
    RegPath path;
    CRegKeyHandle key;
    return SplitBelowHive(valuePath, REG_PATH_VALUE, path) && CreateSubkey(path.root, path.subKey, key)
        && WriteString(key.Get(), path.valueName, text);
}

ILayoutRegistry& SystemLayoutRegistry()
{
    // Transactions belong to the calling thread, so each thread has its own.
    thread_local CSystemLayoutRegistry registry;
    return registry;
}

bool SaveInTransaction(ILayoutRegistry& registry, CString& message, const CString& beginFailed,
                       const CString& commitFailed, const std::function<bool(CString& message)>& writes)
{
    CLayoutTransaction transaction(registry);
    if (!transaction.IsOpen()) {
        message = beginFailed;
        return false;
    }
    message.Empty();
    if (!writes(message))
        return false;
    if (!transaction.Commit()) {
        message = commitFailed;
        return false;
    }
    message.Empty();
    return true;
}
