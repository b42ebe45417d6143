/*
 * Opens a SQLite database, settings.db in <prefix>/Kestrin, the first time Get or Set is called,
 * and keeps the connection in m_db until the store is destroyed. Before it creates or opens
 * anything, it checks the folder's and file's permission bits against the effective user. Get and
 * Set find rows by path with case ignored. Each row stores its kind beside the value as a blob, so
 * a read that asks for another kind gets its own status rather than the bytes.
 */
#include "KestrinStore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ZarnPrefix.h"

namespace {

// Get returns this when a row exists but was stored under a different kind from the one asked for.
const MorlApiStatus kSettingTypeMismatch = static_cast<MorlApiStatus>(-234);

// The rights the permission bits give the effective user, root included.
bool Grants(const struct stat& st, mode_t ownerBits)
{
    // Picks one class of bits: owner when the effective uid owns the path, else group when the
    // path's group is the effective gid (supplementary groups are not checked), else other. For
    // mode 0750 and a caller in the group, bits is 5, so asking for 7 is refused.
    mode_t bits;
    if (st.st_uid == geteuid())
        bits = (st.st_mode >> 6) & 7;
    else if (st.st_gid == getegid())
        bits = (st.st_mode >> 3) & 7;
    else
        bits = st.st_mode & 7;
    // Every requested bit must be present, not just one of them.
    return (bits & ownerBits) == ownerBits;
}

// 0 when the path may be used with the given rights (or does not exist yet).
MorlApiStatus CheckAccess(const std::string& path, mode_t rights)
{
    struct stat st;
    // A missing path passes so that Open can create it, while EACCES means a parent folder blocks
    // the lookup.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? MORL_SUCCESS : (errno == EACCES ? MORL_ACCESS_DENIED : MORL_SERVICE_UNREACHABLE);
    return Grants(st, rights) ? MORL_SUCCESS : MORL_ACCESS_DENIED;
}

} // namespace

CKestrinStore::~CKestrinStore()
{
    if (m_db)
        sqlite3_close(m_db);
}

std::string CKestrinStore::Folder()
{
    return ZarnPrefix::Root() + "/Kestrin";
}

MorlApiStatus CKestrinStore::Open()
{
    if (m_db)
        return MORL_SUCCESS;
    const std::string folder = Folder();
    const std::string file = folder + "/settings.db";

    // The folder needs read, write and search (7), and the file needs read and write (6).
    MorlApiStatus status = CheckAccess(folder, 7);
    if (status != MORL_SUCCESS)
        return status;
    // EEXIST is accepted because the folder may already have been made by an earlier run or
    // another process.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno == EACCES || errno == EROFS ? MORL_ACCESS_DENIED : MORL_SERVICE_UNREACHABLE;
    status = CheckAccess(file, 6);
    if (status != MORL_SUCCESS)
        return status;

    sqlite3* db = nullptr;
    // SQLITE_OPEN_NOFOLLOW makes the open fail when the file path is a symbolic link.
    int rc =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when the open fails, so it is closed here.
        sqlite3_close(db);
        return rc == SQLITE_PERM || rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN ? MORL_ACCESS_DENIED
                                                                                   : MORL_SERVICE_UNREACHABLE;
    }
    // Other processes of the prefix share the file, so a locked database is retried for up to ten
    // seconds before a statement fails.
    sqlite3_busy_timeout(db, 10000);
    rc = sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL;"
                      "CREATE TABLE IF NOT EXISTS setting("
                      " path TEXT PRIMARY KEY COLLATE NOCASE,"
                      " kind INTEGER NOT NULL,"
                      " value BLOB NOT NULL)",
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return rc == SQLITE_READONLY || rc == SQLITE_PERM || rc == SQLITE_AUTH ? MORL_ACCESS_DENIED
                                                                               : MORL_SERVICE_UNREACHABLE;
    }
    // m_db is set only after the table exists, so a failed Open leaves it null and the next Get or
    // Set tries again.
    m_db = db;
    return MORL_SUCCESS;
}

MorlApiStatus CKestrinStore::Get(const std::string& key, Kind kind, std::string& value)
{
    MorlApiStatus status = Open();
    if (status != MORL_SUCCESS)
        return status;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT kind, value FROM setting WHERE path = ?1", -1, &stmt, nullptr) != SQLITE_OK)
        return MORL_SETTING_READ_FAILED;
    // Keys are bound as text so that the NOCASE collation applies.
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_int(stmt, 0) != kind) {
            status = kSettingTypeMismatch;
        } else {
            // A zero-length blob comes back as a null pointer, hence the empty-string fallback.
            const void* data = sqlite3_column_blob(stmt, 1);
            int size = sqlite3_column_bytes(stmt, 1);
            value.assign(static_cast<const char*>(data ? data : ""), static_cast<size_t>(size));
            status = MORL_SUCCESS;
        }
    } else {
        // No row means the setting was never written.
        status = rc == SQLITE_DONE ? MORL_SETTING_MISSING : MORL_SETTING_READ_FAILED;
    }
    sqlite3_finalize(stmt);
    return status;
}

MorlApiStatus CKestrinStore::Set(const std::string& key, Kind kind, const std::string& value)
{
    MorlApiStatus status = Open();
    if (status != MORL_SUCCESS)
        return status;
    sqlite3_stmt* stmt = nullptr;
    // The upsert replaces the kind as well, so a Set of another kind changes what later Gets must
    // ask for.
    if (sqlite3_prepare_v2(m_db,
                           "INSERT INTO setting(path, kind, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(path) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                           -1, &stmt, nullptr)
        != SQLITE_OK)
        return MORL_SETTING_WRITE_FAILED;
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 2, kind);
    sqlite3_bind_blob(stmt, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_DONE)
        return MORL_SUCCESS;
    return rc == SQLITE_READONLY ? MORL_ACCESS_DENIED : MORL_SETTING_WRITE_FAILED;
}
