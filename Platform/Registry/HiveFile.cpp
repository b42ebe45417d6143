// RegSaveKey and RegRestoreKey: a key's subtree to and from a regf hive file.
#include <fcntl.h>
#include <hivex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "AfxException.h"
#include "HiveFormat.h"
#include "RegInternal.h"
#include "RegStore.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

struct Node {
    std::string name;
    std::vector<RegStore::Value> values;
    std::vector<Node> children;
};

constexpr int kMaxDepth = 512;

LONG ReadTree(RegStore::Connection* c, int64_t id, Node* node, int depth)
{
    if (depth > kMaxDepth)
        return ERROR_REGISTRY_CORRUPT;
    LONG e = RegStore::Values(c, id, &node->values);
    if (e != ERROR_SUCCESS)
        return e;
    std::vector<std::pair<int64_t, std::string>> kids;
    e = RegStore::Children(c, id, &kids);
    if (e != ERROR_SUCCESS)
        return e;
    for (auto& [kid, name] : kids) {
        Node child;
        child.name = name;
        e = ReadTree(c, kid, &child, depth + 1);
        if (e != ERROR_SUCCESS)
            return e;
        node->children.push_back(std::move(child));
    }
    return ERROR_SUCCESS;
}

struct HiveCloser {
    void operator()(hive_h* h) const { hivex_close(h); }
};
using Hive = std::unique_ptr<hive_h, HiveCloser>;

LONG WriteNode(hive_h* h, hive_node_h node, const Node& n)
{
    std::vector<std::string> names, datas;
    names.reserve(n.values.size());
    datas.reserve(n.values.size());
    std::vector<hive_set_value> vals;
    for (const RegStore::Value& v : n.values) {
        names.push_back(ZarnHive::Latin1ToUtf8(v.name));
        datas.push_back(ZarnHive::IsStringType(v.type) ? ZarnHive::Latin1ToUtf16(v.data) : v.data);
    }
    for (size_t i = 0; i < n.values.size(); ++i) {
        hive_set_value sv;
        sv.key = names[i].data();
        sv.t = static_cast<hive_type>(n.values[i].type);
        sv.len = datas[i].size();
        sv.value = datas[i].data();
        vals.push_back(sv);
    }
    if (!vals.empty() && hivex_node_set_values(h, node, vals.size(), vals.data(), 0) != 0)
        return ERROR_REGISTRY_IO_FAILED;
    for (const Node& child : n.children) {
        const hive_node_h c = hivex_node_add_child(h, node, ZarnHive::Latin1ToUtf8(child.name).c_str());
        if (!c)
            return ERROR_REGISTRY_IO_FAILED;
        LONG e = WriteNode(h, c, child);
        if (e != ERROR_SUCCESS)
            return e;
    }
    return ERROR_SUCCESS;
}

// Reads a hive node into n, checking every name the store would refuse.
LONG ReadNode(hive_h* h, hive_node_h node, Node* n, int depth, std::set<hive_node_h>* seen)
{
    if (depth > kMaxDepth || !seen->insert(node).second)
        return ERROR_REGISTRY_CORRUPT;
    hive_value_h* vals = hivex_node_values(h, node);
    if (!vals)
        return ERROR_REGISTRY_CORRUPT;
    LONG e = ERROR_SUCCESS;
    std::set<std::string> valueNames;
    for (size_t i = 0; vals[i] && e == ERROR_SUCCESS; ++i) {
        char* key = hivex_value_key(h, vals[i]);
        hive_type t;
        size_t len = 0;
        char* data = key ? hivex_value_value(h, vals[i], &t, &len) : nullptr;
        RegStore::Value v;
        if (!key || !data || !ZarnHive::Utf8ToLatin1(key, &v.name) || v.name.size() > ZARN_REG_MAX_VALUE_NAME
            || !valueNames.insert(RegStore::Upper(v.name)).second) {
            e = ERROR_REGISTRY_CORRUPT;
        } else {
            v.type = static_cast<DWORD>(t);
            std::string_view raw(data, len);
            v.data = (ZarnHive::IsStringType(v.type) && len % 2 == 0) ? ZarnHive::Utf16ToLatin1(raw) : std::string(raw);
            n->values.push_back(std::move(v));
        }
        std::free(key);
        std::free(data);
    }
    std::free(vals);
    if (e != ERROR_SUCCESS)
        return e;
    hive_node_h* kids = hivex_node_children(h, node);
    if (!kids)
        return ERROR_REGISTRY_CORRUPT;
    std::set<std::string> childNames;
    for (size_t i = 0; kids[i] && e == ERROR_SUCCESS; ++i) {
        char* name = hivex_node_name(h, kids[i]);
        Node child;
        if (!name || !ZarnHive::Utf8ToLatin1(name, &child.name) || !RegStore::ValidKeyName(child.name)
            || !childNames.insert(RegStore::Upper(child.name)).second)
            e = ERROR_REGISTRY_CORRUPT;
        std::free(name);
        if (e == ERROR_SUCCESS)
            e = ReadNode(h, kids[i], &child, depth + 1, seen);
        if (e == ERROR_SUCCESS)
            n->children.push_back(std::move(child));
    }
    std::free(kids);
    return e;
}

LONG StoreNode(RegStore::Connection* c, int64_t id, const Node& n)
{
    for (const RegStore::Value& v : n.values) {
        LONG e = RegStore::SetValue(c, id, v.name, v.type, v.data);
        if (e != ERROR_SUCCESS)
            return e;
    }
    for (const Node& child : n.children) {
        int64_t kid;
        LONG e = RegStore::CreateChild(c, id, child.name, &kid);
        if (e == ERROR_SUCCESS)
            e = StoreNode(c, kid, child);
        if (e != ERROR_SUCCESS)
            return e;
    }
    return ERROR_SUCCESS;
}

// A read of the whole subtree sees one state of the store.
class ReadSnapshot {
public:
    explicit ReadSnapshot(RegStore::Connection* c) : m_c(c)
    {
        if (RegStore::TransactionDepth(c) == 0)
            m_open = sqlite3_exec(RegStore::Db(c), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ReadSnapshot()
    {
        if (m_open)
            sqlite3_exec(RegStore::Db(m_c), "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    RegStore::Connection* m_c;
    bool m_open = false;
};

} // namespace

LONG RegSaveKey(HKEY key, LPCSTR file, const SECURITY_ATTRIBUTES* security)
{
    if (!file || !*file)
        return ERROR_INVALID_PARAMETER;
    if (!ZarnSecurity::PrivilegeEnabled(SE_BACKUP_NAME))
        return ERROR_PRIVILEGE_NOT_HELD;
    RegStore::Connection* c;
    int64_t id;
    LONG e = RegInternal::Resolve(key, 0, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    Node root;
    std::string sd, name;
    {
        ReadSnapshot snapshot(c);
        e = ReadTree(c, id, &root, 0);
        if (e == ERROR_SUCCESS)
            e = RegInternal::EffectiveSecurity(c, id, &sd);
        if (e == ERROR_SUCCESS)
            e = RegStore::KeyName(c, id, &name);
    }
    if (e != ERROR_SUCCESS)
        return e;

    const std::string path = ZarnPrefix::ToNative(file);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? ERROR_ALREADY_EXISTS : static_cast<LONG>(Win32ErrorFromErrno(errno));
    const std::string empty = ZarnHive::EmptyHive(name, sd);
    const bool written = ::write(fd, empty.data(), empty.size()) == static_cast<ssize_t>(empty.size());
    ::close(fd);
    e = written ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    if (e == ERROR_SUCCESS) {
        Hive h(hivex_open(path.c_str(), HIVEX_OPEN_WRITE));
        if (!h)
            e = ERROR_REGISTRY_IO_FAILED;
        if (e == ERROR_SUCCESS)
            e = WriteNode(h.get(), hivex_root(h.get()), root);
        if (e == ERROR_SUCCESS && hivex_commit(h.get(), nullptr, 0) != 0)
            e = ERROR_WRITE_FAULT;
    }
    if (e != ERROR_SUCCESS)
        ::unlink(path.c_str());
    return e;
}

LONG RegRestoreKey(HKEY key, LPCSTR file, DWORD flags)
{
    if (!file || !*file)
        return ERROR_INVALID_PARAMETER;
    if (!ZarnSecurity::PrivilegeEnabled(SE_RESTORE_NAME))
        return ERROR_PRIVILEGE_NOT_HELD;
    RegStore::Connection* c;
    int64_t id;
    LONG e = RegInternal::Resolve(key, 0, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;

    const std::string path = ZarnPrefix::ToNative(file);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return static_cast<LONG>(Win32ErrorFromErrno(errno));
    if (!S_ISREG(st.st_mode))
        return ERROR_ACCESS_DENIED;
    {
        // Anything that is not at least a base block and one bin is not a hive.
        char magic[4] = {};
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return static_cast<LONG>(Win32ErrorFromErrno(errno));
        const bool ok = ::read(fd, magic, 4) == 4;
        ::close(fd);
        if (!ok || st.st_size < 0x2000 || std::string_view(magic, 4) != "regf")
            return ERROR_NOT_REGISTRY_FILE;
    }
    Node root;
    {
        Hive h(hivex_open(path.c_str(), 0));
        if (!h)
            return ERROR_REGISTRY_CORRUPT;
        const hive_node_h r = hivex_root(h.get());
        if (!r)
            return ERROR_REGISTRY_CORRUPT;
        std::set<hive_node_h> seen;
        e = ReadNode(h.get(), r, &root, 0, &seen);
        if (e != ERROR_SUCCESS)
            return e;
    }

    RegStore::WriteScope w(c);
    if (w.Status() != ERROR_SUCCESS)
        return w.Status();
    e = RegStore::DeleteTree(c, id, true);
    if (e == ERROR_SUCCESS)
        e = StoreNode(c, id, root);
    if (e != ERROR_SUCCESS)
        return e;
    return w.Commit();
}
