/*
 * Reads and writes registry keys and values named by one full path text, built on a key layer that
 * works on open HKEY handles. Each path call builds a CRegistryPath, which parses the text and,
 * before any registry call, refuses to open or change what the path may not name; the opened or
 * created key is then handed to the key-layer functions. A test seam, held per thread in t_seam,
 * is checked by every key creation, key tree deletion and value write of the key layer and can
 * fail them from a chosen write on. The seam also reverses subkey lists, declines the combined
 * subkey read, fails commits and counts read snapshots. The last function edits a key's DACL
 * through the named-security calls.
 */
#include "MswRegistry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "MswRegistryTestSeam.h"
#include "MswString.h"
#include "RegPath.h"
#include "UiPort.h"
#include "WinReg.h"

namespace {

// Null unless a test installed one on this thread.
thread_local MswRegistryTestSeam* t_seam = nullptr;

// False when the installed seam fails this write.
bool SeamLetsWrite()
{
    // The counter rises on every call while a seam is installed, even when failFromWrite is 0.
    // Trace with failFromWrite 3: the first two calls raise writes to 1 and 2, both below 3, and
    // pass; the third makes it 3 and fails, as does every later call.
    MswRegistryTestSeam* seam = t_seam;
    return !seam || ++seam->writes < seam->failFromWrite || seam->failFromWrite == 0;
}

// One full registry path, split, with the key it names opened on demand.
class CRegistryPath {
public:
    CRegistryPath(const CString& path, bool namesValue)
    {
        // Full root names only: "HKLM\..." names no hive here. A key path
        // that ends in a backslash names no key; the hive itself is read, never
        // changed, though its values are.
        if (ParseRegPath(path.str(), namesValue ? REG_PATH_VALUE : REG_PATH_KEY, m_path)) {
            m_readable = namesValue || !m_path.trailingBackslash;
            m_writable = m_readable && (namesValue || !m_path.subKey.IsEmpty());
        }
    }

    const CString& ValueName() const { return m_path.valueName; }
    HKEY Key() const { return m_key.Get(); }

    bool OpenRead() { return m_readable && MswRegistry::OpenKey(m_path.root, m_path.subKey, m_key); }
    // KEY_SET_VALUE alone is enough to delete a value; unlike Create, this needs the key to exist
    // already.
    bool OpenSetValue() { return m_writable && MswRegistry::OpenKey(m_path.root, m_path.subKey, m_key, KEY_SET_VALUE); }
    // Goes through MswRegistry::CreateKey, so it creates every missing level and counts as one
    // seam write.
    bool Create() { return m_writable && MswRegistry::CreateKey(m_path.root, m_path.subKey, m_key); }
    bool DeleteTree()
    {
        // Closed first, so this object holds no handle into the tree while it is deleted; it is
        // closed even when the path is not writable.
        m_key.Close();
        return m_writable && MswRegistry::DeleteKeyTree(m_path.root, m_path.subKey);
    }

private:
    RegPath m_path;
    // Both flags stay false when the path does not parse, so every open, create and delete of this
    // path fails without a registry call.
    bool m_readable = false;
    bool m_writable = false;
    CRegKeyHandle m_key;
};

// Reads a value's bytes: into a buffer of a usual size first, and again
// into one of the size the value has when that is too small.
bool ReadBytes(HKEY key, const CString& name, std::vector<BYTE>& out)
{
    std::vector<BYTE> data(256);
    DWORD got = static_cast<DWORD>(data.size());
    LONG result = RegQueryValueEx(key, name, nullptr, nullptr, data.data(), &got);
    // The query repeats because the value can grow between two queries; got then holds the size
    // needed, and a reported 0 still gets a one-byte buffer.
    while (result == ERROR_MORE_DATA) {
        data.resize(got ? got : 1);
        got = static_cast<DWORD>(data.size());
        result = RegQueryValueEx(key, name, nullptr, nullptr, data.data(), &got);
    }
    if (result != ERROR_SUCCESS)
        return false;
    // Shrinks the buffer to the bytes stored: a 3-byte value read into the first buffer keeps 3 of
    // its 256.
    data.resize(got);
    out.swap(data);
    return true;
}

bool Write(const CString& valuePath, DWORD type, const BYTE* data, DWORD size)
{
    // Create makes every missing key on the way to the value. It passes one seam check and the
    // value write a second, so each such set counts as two writes on the seam.
    CRegistryPath path(valuePath, true);
    if (!path.Create() || !SeamLetsWrite())
        return false;
    return RegSetValueEx(path.Key(), path.ValueName(), 0, type, data, size) == ERROR_SUCCESS;
}

bool List(HKEY key, CStringArray& names, bool values)
{
    // Enumerated straight away, without asking for the longest name first: a
    // name that does not fit is read again with room for the longest the
    // registry holds.
    const DWORD longest = values ? 16383 * 3 : 255 * 3;
    std::vector<char> buffer(256);
    CStringArray read;
    LONG result;
    for (DWORD index = 0;;) {
        DWORD cch = static_cast<DWORD>(buffer.size());
        result = values ? RegEnumValue(key, index, buffer.data(), &cch, nullptr, nullptr, nullptr, nullptr)
                        : RegEnumKeyEx(key, index, buffer.data(), &cch, nullptr, nullptr, nullptr, nullptr);
        // The buffer grows once to longest + 1 and the same index is read again. A name that still
        // does not fit ends the enumeration, because the buffer is then larger than longest; the
        // larger buffer is kept for later indices.
        if (result == ERROR_MORE_DATA && buffer.size() <= longest) {
            buffer.resize(longest + 1);
            continue;
        }
        if (result != ERROR_SUCCESS)
            break;
        // cch now holds the name's length without its terminating zero.
        read.vec().emplace_back(buffer.data(), static_cast<int>(cch));
        ++index;
    }
    // A key that cannot be enumerated at all leaves the names as they were.
    if (result != ERROR_NO_MORE_ITEMS && read.IsEmpty())
        return false;
    // The list is reversed only after the whole enumeration, so the seam changes the order and
    // never the content.
    if (!values && t_seam && t_seam->reverseSubkeys)
        std::reverse(read.vec().begin(), read.vec().end());
    names.vec().swap(read.vec());
    return result == ERROR_NO_MORE_ITEMS;
}

bool ListPath(CStringArray& names, const CString& keyPath, bool values)
{
    CRegistryPath path(keyPath, false);
    // OpenRead fails for a path that does not parse and for a key path ending in a backslash;
    // names then stays as it was.
    return path.OpenRead() && List(path.Key(), names, values);
}

} // namespace

namespace MswRegistry {

bool OpenKey(HKEY parent, const CString& subKey, CRegKeyHandle& key, REGSAM access)
{
    return key.Open(parent, subKey, access) == ERROR_SUCCESS;
}

bool CreateKey(HKEY parent, const CString& subKey, CRegKeyHandle& key)
{
    // The seam check comes first, so a write the seam fails makes no registry call and leaves the
    // handle untouched.
    return SeamLetsWrite() && key.Create(parent, subKey, KEY_WRITE | KEY_READ) == ERROR_SUCCESS;
}

bool DeleteKeyTree(HKEY parent, const CString& subKey)
{
    // An empty subKey is refused before the seam check, so it neither counts as a write nor
    // deletes the parent; SHDeleteKey removes the key with all its subkeys and values.
    return !subKey.IsEmpty() && SeamLetsWrite() && SHDeleteKey(parent, subKey) == ERROR_SUCCESS;
}

bool ReadDword(HKEY key, const CString& name, DWORD& value)
{
    // size starts at four: a longer value fails the query and a shorter one fails the size test,
    // and value is left as it was in both cases.
    DWORD read = 0, type = 0, size = sizeof read;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS
        || type != REG_DWORD || size != sizeof read)
        return false;
    value = read;
    return true;
}

bool ReadString(HKEY key, const CString& name, CString& text)
{
    // Through room the thread keeps: loads read thousands of strings.
    thread_local std::string room;
    // The room never shrinks: it is sized to its capacity, at least 256, so after one long string
    // the thread reads later ones with a single query.
    room.resize(std::max<size_t>(room.capacity(), 256));
    DWORD got = static_cast<DWORD>(room.size());
    LONG result = RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(room.data()), &got);
    while (result == ERROR_MORE_DATA) {
        room.resize(got ? got : 1);
        got = static_cast<DWORD>(room.size());
        result = RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(room.data()), &got);
    }
    if (result != ERROR_SUCCESS)
        return false;
    // The stored bytes less the terminating zero; an empty value gives "".
    text.str().assign(room.data(), got == 0 ? 0 : got - 1);
    return true;
}

bool ReadValues(HKEY key, const ValueRead* reads, size_t count)
{
    // Through room the thread keeps, as ReadString does.
    thread_local std::string room;
    // entries is also kept per thread. Only the names are set here; the query fills in each
    // entry's type, length and data pointer.
    thread_local std::vector<VALENT> entries;
    entries.resize(count);
    for (size_t i = 0; i < count; ++i)
        entries[i].ve_valuename = const_cast<LPSTR>(reads[i].name);
    room.resize(std::max<size_t>(room.capacity(), 256));
    DWORD size = static_cast<DWORD>(room.size());
    LONG result = RegQueryMultipleValues(key, entries.data(), static_cast<DWORD>(count), room.data(), &size);
    while (result == ERROR_MORE_DATA) {
        // size is the total needed for all the values together.
        room.resize(size);
        size = static_cast<DWORD>(room.size());
        result = RegQueryMultipleValues(key, entries.data(), static_cast<DWORD>(count), room.data(), &size);
    }
    if (result != ERROR_SUCCESS)
        return false;
    // These checks run in a pass of their own before any output is written, so a mismatch in the
    // last entry also leaves the earlier outputs untouched.
    for (size_t i = 0; i < count; ++i)
        if (reads[i].dword && (entries[i].ve_type != REG_DWORD || entries[i].ve_valuelen != sizeof(DWORD)))
            return false;
    for (size_t i = 0; i < count; ++i) {
        const char* data = reinterpret_cast<const char*>(entries[i].ve_valueptr);
        // The data pointers point into room, which the next read on this thread reuses, so every
        // value is copied out here. A 4-byte text value gives 3 characters. An entry with neither
        // dword nor text is read but not stored.
        const DWORD length = entries[i].ve_valuelen;
        if (reads[i].dword)
            std::memcpy(reads[i].dword, data, sizeof(DWORD));
        else if (reads[i].text)
            reads[i].text->str().assign(data ? data : "", length == 0 ? 0 : length - 1);
    }
    return true;
}

bool WriteDword(HKEY key, const CString& name, DWORD value)
{
    return SeamLetsWrite()
        && RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
}

bool WriteString(HKEY key, const CString& name, const CString& text, bool expand)
{
    // The length counts the terminating zero: "abc" is written as 4 bytes.
    return SeamLetsWrite()
        && RegSetValueEx(key, name, 0, expand ? REG_EXPAND_SZ : REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                         static_cast<DWORD>(text.GetLength() + 1))
        == ERROR_SUCCESS;
}

bool ListSubkeys(HKEY key, CStringArray& names)
{
    return List(key, names, false);
}

bool ListValues(HKEY key, CStringArray& names)
{
    return List(key, names, true);
}

bool ReadSubkeysWithValues(HKEY key, CRegSubkeyValues& subkeys)
{
    // The output is cleared just as on a failed read, so callers take the same key-by-key walk.
    if (t_seam && t_seam->noReadAtOnce) {
        subkeys.Clear();
        return false;
    }
    return RegReadSubkeysWithValues(key, &subkeys) == ERROR_SUCCESS;
}

bool CTransaction::Commit()
{
    if (!m_open)
        return false;
    // Closed before committing, so a second Commit returns false whatever the first one returned.
    m_open = false;
    if (t_seam && t_seam->failCommit) {
        m_transaction.Rollback();
        return false;
    }
    return m_transaction.Commit() == ERROR_SUCCESS;
}

CReadSnapshot::CReadSnapshot()
{
    // Counted at construction, without looking at whether the snapshot member was taken.
    if (t_seam)
        ++t_seam->readSnapshots;
}

BOOL KeyExists(CString keyPath)
{
    // Existence is tested by opening with KEY_READ, so a key that exists but cannot be read also
    // gives FALSE.
    CRegistryPath path(keyPath, false);
    return path.OpenRead();
}

BOOL GetDword(DWORD& value, CString valuePath)
{
    CRegistryPath path(valuePath, true);
    return path.OpenRead() && ReadDword(path.Key(), path.ValueName(), value);
}

DWORD GetDwordValue(CString valuePath)
{
    // Returns 0 on any failure, so a missing value and a stored 0 read the same.
    DWORD value = 0;
    return GetDword(value, valuePath) ? value : 0;
}

BOOL GetString(CString& text, CString valuePath)
{
    CRegistryPath path(valuePath, true);
    return path.OpenRead() && ReadString(path.Key(), path.ValueName(), text);
}

CString GetStringValue(CString valuePath)
{
    CString text;
    return GetString(text, valuePath) ? text : CString();
}

BOOL GetBinary(CByteArray& bytes, CString valuePath)
{
    CRegistryPath path(valuePath, true);
    std::vector<BYTE> data;
    if (!path.OpenRead() || !ReadBytes(path.Key(), path.ValueName(), data))
        return FALSE;
    bytes.SetSize(static_cast<INT_PTR>(data.size()));
    for (size_t i = 0; i < data.size(); ++i)
        bytes[static_cast<INT_PTR>(i)] = data[i];
    bytes.FreeExtra();
    return TRUE;
}

BOOL ListValues(CStringArray& names, CString keyPath)
{
    return ListPath(names, keyPath, true);
}
BOOL ListSubkeys(CStringArray& names, CString keyPath)
{
    return ListPath(names, keyPath, false);
}

BOOL DeleteValue(CString valuePath)
{
    // The key must already exist. This delete makes no seam check, so it does not raise the write
    // count and failFromWrite cannot fail it.
    CRegistryPath path(valuePath, true);
    if (!path.OpenSetValue())
        return FALSE;
    return RegDeleteValue(path.Key(), path.ValueName()) == ERROR_SUCCESS;
}

BOOL SetDword(CString valuePath, DWORD value)
{
    return Write(valuePath, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

BOOL SetString(CString valuePath, CString text, bool expand)
{
    return Write(valuePath, expand ? REG_EXPAND_SZ : REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                 static_cast<DWORD>(text.GetLength() + 1));
}

BOOL SetBinary(CString valuePath, const CByteArray& bytes)
{
    // Writes GetSize() bytes with no terminator added; an empty array writes an empty value.
    return Write(valuePath, REG_BINARY, bytes.GetData(), static_cast<DWORD>(bytes.GetSize()));
}

BOOL CreateKey(CString keyPath)
{
    CRegistryPath path(keyPath, false);
    // A key path with an empty subkey or a trailing backslash is refused before any registry call.
    return path.Create();
}

BOOL DeleteKeyTree(CString keyPath)
{
    CRegistryPath path(keyPath, false);
    return path.DeleteTree();
}

} // namespace MswRegistry

MswRegistryTestSeam*& MswRegistryTestSeam::Installed()
{
    // Returns a reference to the thread's pointer, so a seam can be put in place and the previous
    // one restored; every seam check in this file reads this variable.
    return t_seam;
}

namespace {

void ShowError(bool show, const CString& text)
{
    // Nothing is shown when show is false; MB_SYSTEMMODAL keeps the box above other windows.
    if (show)
        MessageBox(nullptr, text, "MswRegistry", MB_OK | MB_SYSTEMMODAL);
}

bool IsAdminOrSystem(PSID sid)
{
    // Both SIDs are built into stack buffers of the maximum SID size, so nothing has to be freed.
    BYTE admins[SECURITY_MAX_SID_SIZE], system[SECURITY_MAX_SID_SIZE];
    DWORD cbAdmins = sizeof admins, cbSystem = sizeof system;
    CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &cbAdmins);
    CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &cbSystem);
    return EqualSid(sid, admins) || EqualSid(sid, system);
}

} // namespace

BOOL GiveAllUserRightstToRegistryTree(CString keyName, bool showErrors)
{
    if (keyName.IsEmpty()) {
        ShowError(showErrors, "No Registry Key to set access for everyone was provided!");
        return FALSE;
    }
    CString name = keyName;
    PACL oldDacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // oldDacl points into the memory of sd, so sd is freed only after the new DACL has been built
    // from it.
    DWORD result = GetNamedSecurityInfo(name, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldDacl,
                                        nullptr, &sd);
    if (result != ERROR_SUCCESS) {
        ShowError(showErrors,
                  MswString::Format("Error from GiveAllUserRightstToRegistryTree::GetNamedSecurityInfo():\n\n%s",
                                    MswString::FormatSystemError(result).GetString()));
        return FALSE;
    }
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
        ShowError(showErrors,
                  MswString::Format("Error from GiveAllUserRightstToRegistryTree::AllocateAndInitializeSid():\n\n%s",
                                    MswString::FormatSystemError(GetLastError()).GetString()));
        LocalFree(sd);
        return FALSE;
    }

    // Read, write and delete for everyone, inherited (a configuration save
    // deletes and rewrites its key); changing permissions or the owner stays
    // with administrators and the system.
    EXPLICIT_ACCESS access{};
    access.grfAccessPermissions = KEY_READ | KEY_WRITE | DELETE;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    // With TRUSTEE_IS_SID the name field carries the SID pointer, which is why the cast is needed.
    access.Trustee.ptstrName = static_cast<LPSTR>(everyone);
    PACL newDacl = nullptr;
    // SET_ACCESS replaces any explicit entries Everyone already had; the old DACL's other entries
    // are copied into the new one.
    result = SetEntriesInAcl(1, &access, oldDacl, &newDacl);
    if (result != ERROR_SUCCESS) {
        ShowError(showErrors,
                  MswString::Format("Error from GiveAllUserRightstToRegistryTree::SetEntriesInAcl():\n\n%s",
                                    MswString::FormatSystemError(result).GetString()));
        FreeSid(everyone);
        LocalFree(sd);
        return FALSE;
    }
    // Each allowed entry that is not for administrators or the system, including the new Everyone
    // entry, is trimmed. Trace: a mask of GENERIC_ALL becomes KEY_ALL_ACCESS without WRITE_DAC and
    // WRITE_OWNER. Any other mask only loses those two rights where it had them.
    for (DWORD i = 0; i < newDacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(newDacl, i, reinterpret_cast<LPVOID*>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        if (!IsAdminOrSystem(&ace->SidStart)) {
            if (ace->Mask & GENERIC_ALL)
                ace->Mask = (ace->Mask & ~GENERIC_ALL) | KEY_ALL_ACCESS;
            ace->Mask &= ~(WRITE_DAC | WRITE_OWNER);
        }
    }
    result = SetNamedSecurityInfo(name.GetBuffer(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  newDacl, nullptr);
    name.ReleaseBuffer();
    // All three allocations are freed before the result is checked, so the failure path below has
    // nothing left to free.
    FreeSid(everyone);
    LocalFree(sd);
    LocalFree(newDacl);
    if (result != ERROR_SUCCESS) {
        ShowError(showErrors,
                  MswString::Format("Error from GiveAllUserRightstToRegistryTree::SetNamedSecurityInfo():\n\n%s",
                                    MswString::FormatSystemError(result).GetString()));
        return FALSE;
    }
    return TRUE;
}
