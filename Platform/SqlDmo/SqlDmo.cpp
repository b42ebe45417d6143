/*
 * Provides SQL-DMO style application, server and database objects over a PostgreSQL server reached
 * through ODBC sessions, recording each failure as thread-local error text. A SQLServer must
 * Connect first: it looks the instance up in the instance map, opens a session on the maintenance
 * database, and keeps host, port, login and password so later calls can open sessions into single
 * databases. Scripts are split on GO lines and each batch is translated before it runs. A new
 * database gets its files on disk first, is built under a suffixed name guarded by a
 * keyring-backed undo note, and is then renamed; UndoCreation drops a building database left
 * behind.
 */
#include "SqlDmo.h"

#include <fcntl.h>
#include <linux/keyctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <sstream>

#include "MsiUndo.h"
#include "OdbcEnvironment.h"
#include "OdbcIni.h"
#include "OdbcSession.h"
#include "OdbcTranslate.h"
#include "ProcessApi.h"
#include "SqlDmoTestSeam.h"
#include "ZarnPrefix.h"

namespace SQLDMO {

namespace {

// Set by SetErrorInfo and cleared by TakeErrorInfo; being per thread, each thread reads only the
// failure of its own last call.
thread_local bool t_hasError = false;
thread_local std::string t_error;

// Connect and UndoCreation open their sessions here, before any target database is chosen.
constexpr const char* kMaintenanceDatabase = "postgres";
// Prefix of the database comment that CreateDatabase writes and DatabasesRemove reads back to
// learn which files to delete, e.g. files:C:\a.mdf|C:\a.ldf.
constexpr const char* kFilesComment = "files:";

// Goes through unsigned char so bytes above 127 never reach tolower as negative values.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Doubles each embedded double quote, so a"b becomes "a""b" and any name is sent as one
// identifier.
std::string QuoteIdentifier(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// Same scheme for string literals: O'Neil becomes 'O''Neil'.
std::string QuoteLiteral(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// Serves both the maintenance session and sessions into one database; only the database argument
// differs.
std::string ConnectionString(const std::string& host, int port, const std::string& database, const CString& login,
                             const CString& password)
{
    std::string s = std::string("Driver={") + OdbcEnvironment::kSqlServerDriver + "};Server="
        + OdbcSession::Braced(host) + ";Port=" + std::to_string(port) + ";Database=" + OdbcSession::Braced(database);
    s += ";UID=" + OdbcSession::Braced(login.GetString());
    s += ";PWD=" + OdbcSession::Braced(password.GetString());
    return s;
}

// A script's batches: a line reading GO (any case, blanks around) ends one.
std::vector<std::string> Batches(const std::string& script)
{
    std::vector<std::string> out;
    std::istringstream in(script);
    std::string line, batch;
    while (std::getline(in, line)) {
        // Only this trimmed copy is compared; the batch keeps the line exactly as read.
        std::string t = line;
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
            t.pop_back();
        size_t b = 0;
        while (b < t.size() && std::isspace(static_cast<unsigned char>(t[b])))
            ++b;
        // A line such as '  Go ' ends the batch; 'GO 5' or 'go;' do not match and stay in the
        // batch as text.
        if (Lower(t.substr(b)) == "go") {
            out.push_back(batch);
            batch.clear();
            continue;
        }
        batch += line;
        batch += '\n';
    }
    // Text after the last GO, or the whole script when it has none, is the final batch.
    out.push_back(batch);
    // Batches holding only blanks are dropped, so 'GO\nGO' sends nothing and an empty script
    // yields no batches at all.
    std::vector<std::string> kept;
    for (auto& b : out)
        if (b.find_first_not_of(" \t\r\n") != std::string::npos)
            kept.push_back(b);
    return kept;
}

// The one statement SQL Server creates a database with its files by:
// CREATE DATABASE n ON (NAME=a, FILENAME='p', SIZE=nMB) LOG ON (NAME=b, ...).
bool ParseCreateDatabase(const std::string& text, Database& database)
{
    // Matches, ignoring case, exactly one data file and one log file, names of word characters,
    // paths in single quotes with '' for a quote, sizes of one to nine digits in MB and an
    // optional semicolon; any other text returns false.
    static const std::regex form(
        R"(^\s*CREATE\s+DATABASE\s+(\w+)\s+ON\s*\(\s*NAME\s*=\s*(\w+)\s*,\s*FILENAME\s*=\s*'((?:[^']|'')*)'\s*,\s*SIZE\s*=\s*(\d{1,9})\s*MB\s*\)\s*LOG\s+ON\s*\(\s*NAME\s*=\s*(\w+)\s*,\s*FILENAME\s*=\s*'((?:[^']|'')*)'\s*,\s*SIZE\s*=\s*(\d{1,9})\s*MB\s*\)\s*;?\s*$)",
        std::regex::icase);
    std::smatch m;
    if (!std::regex_match(text, m, form))
        return false;
    // Turns each doubled quote back into one: a captured path C:\O''Neil.mdf yields C:\O'Neil.mdf.
    auto unquote = [](std::string s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            out += s[i];
            if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'')
                ++i;
        }
        return out;
    };
    database.Name = m[1].str().c_str();
    DBFile data;
    data.Name = m[2].str().c_str();
    data.PhysicalName = unquote(m[3].str()).c_str();
    data.PrimaryFile = true;
    // Nine digits at most stay below 2^31, so stol cannot overflow a long here.
    data.Size = std::stol(m[4].str());
    // The statement carries no growth, so both files record a fixed 10 percent.
    data.FileGrowthType = SQLDMOGrowth_Percent;
    data.FileGrowth = 10;
    LogFile log;
    log.Name = m[5].str().c_str();
    log.PhysicalName = unquote(m[6].str()).c_str();
    log.Size = std::stol(m[7].str());
    log.FileGrowthType = SQLDMOGrowth_Percent;
    log.FileGrowth = 10;
    database.PrimaryFiles = {data};
    database.LogFiles = {log};
    return true;
}

std::string NativeOf(const CString& path)
{
    return ZarnPrefix::ToNative(path.GetString());
}

// Parent folder of a native path: /a/b.mdf gives /a, /b.mdf gives /, and a bare b.mdf gives the
// current folder.
std::string FolderOf(const std::string& native)
{
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : native.substr(0, slash);
}

// ---- The undo note of a building database ----
// The login's password waits for the undo in the kernel's user keyring, never
// on disk: possessor all, the user's other processes (the next setup run)
// view, read, search and set its expiry (a day).
constexpr long kKeyPermissions = 0x3f000000L | 0x00010000L | 0x00020000L | 0x00080000L | 0x00200000L;
// One day in seconds (86400); after it the kernel drops the key and UndoCreation finds nothing.
constexpr long kKeyLifetime = 24 * 60 * 60;
// Appended to a name while its database is built; UndoCreation refuses any name that lacks it.
constexpr const char* kBuildingSuffix = "$new";
// One byte put before the password in the key payload; UndoCreation checks it and strips it.
constexpr char kKeyMark[] = "p";

// Calls keyctl through syscall, padding unused arguments with zero; like any syscall it returns -1
// and sets errno on failure.
long KeyCtl(int operation, long a, long b = 0, long c = 0)
{
    return ::syscall(SYS_keyctl, operation, a, b, c, 0L);
}

// Looks for a key of type user with this exact description; a negative result means none is there.
long FindKey(const std::string& description)
{
    return KeyCtl(KEYCTL_SEARCH, KEY_SPEC_USER_KEYRING, reinterpret_cast<long>("user"),
                  reinterpret_cast<long>(description.c_str()));
}

// A negative id, the no-key value, is skipped, so a failed add or search can be passed straight
// in.
void ForgetKey(long id)
{
    if (id >= 0)
        KeyCtl(KEYCTL_UNLINK, id, KEY_SPEC_USER_KEYRING);
}

// Adds an argument to a command line, in double quotes when it has blanks.
// False for one that would need escapes (a double quote, a backslash at its
// end), which no login or database name the installer uses has.
bool AddArgument(std::string& line, const std::string& a)
{
    if (a.empty() || a.find('"') != std::string::npos || a.back() == '\\')
        return false;
    // Each argument gets a leading space, which is why the caller drops the finished line's first
    // character.
    line += a.find_first_of(" \t") == std::string::npos ? " " + a : " \"" + a + "\"";
    return true;
}

// While a database is being built, an install killed before its rename
// leaves it on the server; the install's undo note drops it. Outside an
// install, where the keyring cannot be used, or for a name the note's command
// line cannot carry, no note is written and a leftover waits for the next
// creation of the name, which drops it first.
// The key goes with this object: the creation went through or undid itself.
class BuildingUndo {
public:
    // False, with nothing kept, when the note could not be written.
    bool Note(const std::string& host, int port, const CString& login, const CString& password,
              const std::string& building)
    {
        // No undo variable means no install is running: success with no key, and the creation goes
        // ahead unguarded.
        const char* notes = std::getenv(ZMsi::kUndoVariable);
        if (!notes || !*notes)
            return true;
        // A random nonce makes each key description distinct, so creations of the same name do not
        // share a key.
        std::random_device random;
        char nonce[17];
        // Two 32-bit values printed as at least eight hex digits each fill the 17-byte buffer with
        // its terminator.
        std::snprintf(nonce, sizeof nonce, "%08x%08x", random(), random());
        const std::string description = std::string("zarn-sqldmo-undo:") + notes + ":" + building + ":" + nonce;
        // A mark first: the keyring takes no empty payload, and a login may have no password.
        const std::string secret = std::string(kKeyMark) + password.GetString();
        // The key id is kept in m_key so the destructor can unlink it.
        m_key = ::syscall(SYS_add_key, "user", description.c_str(), secret.data(), secret.size(),
                          static_cast<long>(KEY_SPEC_USER_KEYRING));
        // A keyring that refuses the key is treated as having no install: success with no note.
        if (m_key < 0)
            return true;
        std::string line;
        // Permissions, lifetime and then each argument in turn; the first failing step stops the
        // chain and leaves kept false.
        const bool kept = KeyCtl(KEYCTL_SETPERM, m_key, kKeyPermissions) == 0
            && KeyCtl(KEYCTL_SET_TIMEOUT, m_key, kKeyLifetime) == 0
            && AddArgument(line, ZarnProcess::ToolsFolder() + "/sqldmo") && AddArgument(line, "undo-create")
            && AddArgument(line, host) && AddArgument(line, std::to_string(port))
            && AddArgument(line, login.GetString()) && AddArgument(line, building) && AddArgument(line, description);
        // Strips the leading space before the tool path; the key stays only once ZMsi::NoteUndo
        // has written the note.
        if (kept && ZMsi::NoteUndo(line.substr(1)))
            return true;
        // errno from the failing step is saved across the unlink so the caller's message names the
        // first cause.
        const int code = errno;
        ForgetKey(m_key);
        m_key = -1;
        errno = code;
        // A failed step before the note gives true with no key, as outside an install; a failure
        // of the note itself gives false.
        return !kept;
    }
    // Runs whenever CreateDatabase returns, by any path, so UndoCreation afterwards finds no key
    // and reports nothing to undo.
    ~BuildingUndo() { ForgetKey(m_key); }

private:
    // -1 means no key is held.
    long m_key = -1;
};

} // namespace

bool TakeErrorInfo(CString& description)
{
    if (!t_hasError)
        return false;
    description = t_error.c_str();
    t_hasError = false;
    t_error.clear();
    return true;
}

// Overwrites any unread description; only the last failure on the thread is kept.
void SetErrorInfo(const CString& description)
{
    t_hasError = true;
    t_error = description.GetString();
}

} // namespace SQLDMO

// Function-local static created on first use and shared by all threads; its fields are atomics the
// tests set.
SqlDmoTestSeam& SqlDmoTestSeam::Get()
{
    static SqlDmoTestSeam seam;
    return seam;
}

namespace SQLDMO {

namespace {

// haveMap tells a missing Instances section from an empty one; entries named DB2, in any case, are
// skipped, so a map with only that entry yields no names.
std::vector<CString> MapInstances(bool& haveMap)
{
    OdbcEnvironment::Prepare();
    const OdbcIni::File map = OdbcIni::Read(OdbcEnvironment::InstanceMapPath());
    const OdbcIni::Section* s = map.Find("Instances");
    haveMap = s != nullptr;
    std::vector<CString> names;
    if (s)
        for (const auto& [name, address] : s->entries)
            if (!OdbcIni::EqualNoCase(name, "DB2"))
                names.emplace_back(name.c_str());
    return names;
}

// Checks, in order, COM initialized on the thread, then the seam's injected failure, then at least
// one listed instance.
HRESULT CheckFactory()
{
    if (CoInitializeCount() == 0)
        return CO_E_NOTINITIALIZED;
    const HRESULT injected = SqlDmoTestSeam::Get().createResult;
    if (FAILED(injected))
        return injected;
    bool haveMap = false;
    if (MapInstances(haveMap).empty())
        return REGDB_E_CLASSNOTREG;
    return S_OK;
}

} // namespace

// The out pointer is set only on success; on failure it is left as it was.
HRESULT CreateApplication(std::shared_ptr<Application>& application)
{
    const HRESULT hr = CheckFactory();
    if (SUCCEEDED(hr))
        application = std::make_shared<Application>();
    return hr;
}

HRESULT CreateServer(SQLServerPtr& server)
{
    const HRESULT hr = CheckFactory();
    if (SUCCEEDED(hr))
        server = std::make_shared<SQLServer>();
    return hr;
}

// A missing map gives E_FAIL, and the injected code is returned only when a map exists; an empty
// map still succeeds with no names, unlike the factory.
HRESULT Application::ListAvailableSQLServers(std::vector<CString>& names)
{
    bool haveMap = false;
    std::vector<CString> found = MapInstances(haveMap);
    const HRESULT injected = SqlDmoTestSeam::Get().listResult;
    if (!haveMap || FAILED(injected)) {
        SetErrorInfo("[SQL-DMO]The list of available servers could not be read.");
        return haveMap ? injected : E_FAIL;
    }
    names = std::move(found);
    return S_OK;
}

SQLServer::SQLServer() = default;
SQLServer::~SQLServer() = default;

// Records the description as the thread's error and passes hr through, so a failing path is a
// single return statement.
HRESULT SQLServer::Fail(HRESULT hr, const std::string& description)
{
    SetErrorInfo(description.c_str());
    return hr;
}

// Requires both a session object and an open one; after DisConnect the pointer is null.
bool SQLServer::IsConnected() const
{
    return m_connection && m_connection->IsOpen();
}

HRESULT SQLServer::Connect(const CString& instance, const CString& login, const CString& password)
{
    // Any earlier session is closed first, so a failed Connect leaves the object disconnected.
    DisConnect();
    std::string host;
    int port = 0;
    OdbcEnvironment::Prepare();
    if (instance.IsEmpty() || !OdbcEnvironment::LookupInstance(instance.GetString(), host, port))
        return Fail(SQLDMO_E_LOGIN,
                    std::string("[Microsoft][ODBC SQL Server Driver][DBNETLIB]SQL Server does not "
                                "exist or access denied. (instance ")
                        + instance.GetString() + ")");
    // Opened in a local and moved in only on success, so m_connection is either null or an opened
    // session.
    auto connection = std::make_unique<OdbcSession::Connection>();
    std::string error;
    if (!connection->Open(ConnectionString(host, port, kMaintenanceDatabase, login, password), m_loginTimeout, error))
        return Fail(SQLDMO_E_LOGIN, error);
    // These are kept so CreateDatabase and Database::ExecuteImmediate can open sessions into
    // single databases later.
    m_connection = std::move(connection);
    m_host = host;
    m_port = port;
    m_login = login;
    m_password = password;
    return S_OK;
}

void SQLServer::DisConnect()
{
    // Host, port and login stay; only the password is cleared.
    m_connection.reset();
    m_password.Empty();
}

// Each batch is translated and executed in order; the first failure stops the rest, and batches
// already run stay run.
HRESULT SQLServer::RunBatch(OdbcSession::Connection& connection, const std::string& text)
{
    for (const std::string& batch : Batches(text)) {
        const std::string sent = OdbcTranslate::Translate(OdbcTranslate::Engine::PostgreSql, batch);
        std::string error;
        if (!connection.Execute(sent, 0, nullptr, nullptr, error))
            return Fail(SQLDMO_E_SERVER, error);
    }
    return S_OK;
}

HRESULT SQLServer::ExecuteImmediate(const CString& command)
{
    if (!IsConnected())
        return Fail(SQLDMO_E_NOTCONNECTED, "[SQL-DMO]The object is not connected to a server.");
    Database database;
    // Only text matching the two-file CREATE DATABASE form goes to CreateDatabase; any other
    // statement, other CREATE DATABASE forms included, runs as batches.
    if (ParseCreateDatabase(command.GetString(), database))
        return CreateDatabase(database);
    return RunBatch(*m_connection, command.GetString());
}

// Finds the stored name equal ignoring case; ordering by the exact comparison descending puts an
// exact match first, so with Shop and shop both present, asking for shop gives shop.
bool SQLServer::RealName(const CString& name, std::string& real, std::string& error)
{
    std::unique_ptr<OdbcSession::Result> result;
    const std::string query = "SELECT datname FROM pg_database WHERE lower(datname) = lower("
        + QuoteLiteral(name.GetString()) + ") ORDER BY datname = " + QuoteLiteral(name.GetString()) + " DESC";
    if (!m_connection->Execute(query, 0, nullptr, &result, error))
        return false;
    bool isNull = false;
    if (!result || !result->Fetch(error) || !result->Get(0, real, isNull, error)) {
        // An empty error means no row came back rather than a driver failure.
        if (error.empty())
            error = std::string("[SQL-DMO]The name '") + name.GetString()
                + "' was not found in the Databases "
                  "collection.";
        return false;
    }
    return true;
}

// The returned object holds a raw pointer to this server, which its ExecuteImmediate uses for
// credentials.
HRESULT SQLServer::DatabasesItem(const CString& name, DatabasePtr& database)
{
    if (!IsConnected())
        return Fail(SQLDMO_E_NOTCONNECTED, "[SQL-DMO]The object is not connected to a server.");
    std::string real, error;
    if (!RealName(name, real, error))
        return Fail(SQLDMO_E_NOTFOUND, error);
    database = std::make_shared<Database>();
    database->Name = real.c_str();
    database->m_server = this;
    return S_OK;
}

HRESULT SQLServer::DatabasesAdd(Database& database)
{
    if (!IsConnected())
        return Fail(SQLDMO_E_NOTCONNECTED, "[SQL-DMO]The object is not connected to a server.");
    const HRESULT hr = CreateDatabase(database);
    // The description is tied to this server only when the creation succeeded.
    if (SUCCEEDED(hr))
        database.m_server = this;
    return hr;
}

HRESULT SQLServer::CreateDatabase(const Database& database)
{
    const std::string name = database.Name.GetString();
    if (name.empty())
        return Fail(SQLDMO_E_SERVER, "[SQL-DMO]The database has no name.");
    std::string real, error;
    // A name that exists in any case is refused before any file is touched.
    if (RealName(database.Name, real, error))
        return Fail(SQLDMO_E_SERVER,
                    "[Microsoft][ODBC SQL Server Driver][SQL Server]Database '" + name + "' already exists.");

    // The files first, as SQL Server refuses a missing folder or a file already there.
    std::vector<DBFile> files = database.PrimaryFiles;
    // Data and log files are handled alike from here on.
    files.insert(files.end(), database.LogFiles.begin(), database.LogFiles.end());
    std::vector<std::string> created;
    // Removes only files this call created; O_EXCL below guarantees a file that already existed is
    // never on the list.
    auto removeCreated = [&created] {
        for (const auto& p : created)
            ::unlink(p.c_str());
    };
    for (const DBFile& f : files) {
        // A file with no path is skipped here and left out of the comment's list.
        if (f.PhysicalName.IsEmpty())
            continue;
        const std::string native = NativeOf(f.PhysicalName);
        // A path that ZarnPrefix::IsOwnFile claims is refused with an access-denied error, and
        // files already made are removed.
        if (ZarnPrefix::IsOwnFile(native)) {
            removeCreated();
            return Fail(SQLDMO_E_SERVER,
                        std::string("[Microsoft][ODBC SQL Server Driver][SQL Server]CREATE FILE encountered "
                                    "operating system error 5(Access is denied.) while attempting to open or create "
                                    "the physical file '")
                            + f.PhysicalName.GetString() + "': it lies among the machine's own files.");
        }
        struct stat st {};
        // The parent folder must already exist; none is created.
        if (::stat(FolderOf(native).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            removeCreated();
            return Fail(SQLDMO_E_SERVER,
                        std::string("[Microsoft][ODBC SQL Server Driver][SQL Server]Directory lookup "
                                    "for the file \"")
                            + f.PhysicalName.GetString()
                            + "\" failed with the operating system error 3(The system cannot find "
                              "the path specified.).");
        }
        // O_EXCL refuses an existing file and O_NOFOLLOW a symbolic link as the final name, so
        // each path is created fresh or the call fails.
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            const int code = errno;
            removeCreated();
            if (code == EEXIST)
                return Fail(SQLDMO_E_SERVER,
                            std::string("[Microsoft][ODBC SQL Server Driver][SQL Server]Cannot create "
                                        "file '")
                                + f.PhysicalName.GetString() + "' because it already exists.");
            return Fail(SQLDMO_E_SERVER,
                        std::string("[Microsoft][ODBC SQL Server Driver][SQL Server]CREATE FILE encountered "
                                    "operating system error ")
                            + std::to_string(code) + "(" + std::strerror(code)
                            + ") while attempting to open or create the physical file '" + f.PhysicalName.GetString()
                            + "'.");
        }
        // Sparse: the size is there for space checks without taking the disk.
        const bool sized = ::ftruncate(fd, static_cast<off_t>(f.Size < 0 ? 0 : f.Size) * 1024 * 1024) == 0;
        ::close(fd);
        // Listed even when sizing failed, so removeCreated deletes this file as well.
        created.push_back(native);
        if (!sized) {
            removeCreated();
            return Fail(SQLDMO_E_SERVER, std::string("Could not allocate the file ") + f.PhysicalName.GetString());
        }
    }

    // Made under a name of its own and renamed once whole: a run cut short
    // never leaves a half-made database under the real name, which a later
    // run would take for the one it made.
    const std::string building = name + kBuildingSuffix;
    std::string ignored;
    // A leftover building database from a cut-short run is dropped first with its sessions forced
    // closed; its result is ignored, so an absent one is no error.
    m_connection->Execute("DROP DATABASE IF EXISTS " + QuoteIdentifier(building) + " WITH (FORCE)", 0, nullptr,
                          nullptr, ignored);
    // Declared here so the key lives through every later step and is unlinked when this method
    // returns.
    BuildingUndo undo;
    if (!undo.Note(m_host, m_port, m_login, m_password, building)) {
        // errno is read before the unlinks in removeCreated can change it.
        const int code = errno;
        removeCreated();
        return Fail(SQLDMO_E_SERVER, std::string("[SQL-DMO]The install's undo note cannot be written (")
                                         + std::strerror(code) + ").");
    }
    // The statement names no files; the paths made above are only recorded in the database's
    // comment.
    if (!m_connection->Execute("CREATE DATABASE " + QuoteIdentifier(building), 0, nullptr, nullptr, error)) {
        removeCreated();
        return Fail(SQLDMO_E_SERVER, error);
    }
    // Paths are joined with '|', e.g. C:\a.mdf|C:\a.ldf, which DatabasesRemove splits again.
    std::string list;
    for (const DBFile& f : files)
        if (!f.PhysicalName.IsEmpty())
            list += std::string(list.empty() ? "" : "|") + f.PhysicalName.GetString();
    OdbcSession::Connection inDatabase;
    // Run inside the new database: the files comment, a dbo schema with an image domain over
    // bytea, schema usage for the stelmar role when that role exists, and dbo as the default
    // search path.
    const std::string prepare = "COMMENT ON DATABASE " + QuoteIdentifier(building) + " IS "
        + QuoteLiteral(kFilesComment + list) + ";"
        + "CREATE SCHEMA dbo; CREATE DOMAIN dbo.image AS bytea;"
          " DO $$BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'stelmar') THEN"
          " GRANT USAGE ON SCHEMA dbo TO stelmar; END IF; END$$;"
          " ALTER DATABASE "
        + QuoteIdentifier(building) + " SET search_path = dbo;";
    // A session into the building database itself is needed, as schema and domain are created in
    // the database a session is connected to.
    const bool prepared =
        inDatabase.Open(ConnectionString(m_host, m_port, building, m_login, m_password), m_loginTimeout, error)
        && inDatabase.Execute(prepare, 0, nullptr, nullptr, error);
    // Closed before the rename, because PostgreSQL refuses to rename a database that has other
    // open sessions.
    inDatabase.Close();
    // Test hook that lets a test cut the run between creation and rename.
    if (void (*cut)() = SqlDmoTestSeam::Get().beforeRename)
        cut();
    // A failed preparation skips the rename; either failure drops the building database and the
    // files, and error holds the failing step's message.
    if (!prepared
        || !m_connection->Execute("ALTER DATABASE " + QuoteIdentifier(building) + " RENAME TO " + QuoteIdentifier(name),
                                  0, nullptr, nullptr, error)) {
        m_connection->Execute("DROP DATABASE " + QuoteIdentifier(building), 0, nullptr, nullptr, ignored);
        removeCreated();
        return Fail(SQLDMO_E_SERVER, error);
    }
    return S_OK;
}

HRESULT SQLServer::DatabasesRemove(const CString& name)
{
    if (!IsConnected())
        return Fail(SQLDMO_E_NOTCONNECTED, "[SQL-DMO]The object is not connected to a server.");
    std::string real, error;
    if (!RealName(name, real, error))
        return Fail(SQLDMO_E_NOTFOUND, error);
    // The file list is read before the drop, since the comment goes away with the database.
    std::string comment;
    {
        std::unique_ptr<OdbcSession::Result> result;
        bool isNull = false;
        // A failed read leaves comment empty; the drop still goes ahead, just without deleting
        // files.
        if (m_connection->Execute("SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname = "
                                      + QuoteLiteral(real),
                                  0, nullptr, &result, error)
            && result && result->Fetch(error))
            result->Get(0, comment, isNull, error);
    }
    // PostgreSQL refuses while sessions are open, as SQL Server refuses a database in use.
    if (!m_connection->Execute("DROP DATABASE " + QuoteIdentifier(real), 0, nullptr, nullptr, error))
        return Fail(SQLDMO_E_SERVER, error);
    // Only a comment starting with the files prefix is taken as a list; each path is mapped to its
    // native form and unlinked, unlink failures ignored.
    if (comment.rfind(kFilesComment, 0) == 0) {
        std::istringstream files(comment.substr(std::string(kFilesComment).size()));
        std::string path;
        while (std::getline(files, path, '|'))
            if (!path.empty())
                ::unlink(NativeOf(path.c_str()).c_str());
    }
    return S_OK;
}

int UndoCreation(const std::string& host, int port, const std::string& login, const std::string& database,
                 const std::string& key, std::string& message)
{
    // The name must end in the suffix and be longer than it: shop$new passes, $new and shop are
    // refused.
    if (database.size() <= std::strlen(kBuildingSuffix)
        || database.compare(database.size() - std::strlen(kBuildingSuffix), std::string::npos, kBuildingSuffix) != 0) {
        message = "[SQL-DMO]Only a database being built is dropped here, not '" + database + "'.";
        return 1;
    }
    const long id = FindKey(key);
    if (id < 0) {
        message = "[SQL-DMO]No login is kept for the undo of '" + database
            + "' (its creation went through, or the undo expired): nothing was done.";
        return 0;
    }
    // KEYCTL_READ returns the payload's full length even when it exceeds the buffer, which the
    // size check below catches.
    std::string password(4096, '\0');
    const long size = KeyCtl(KEYCTL_READ, id, reinterpret_cast<long>(password.data()), static_cast<long>(password.size()));
    // The payload must hold at least the mark and begin with it: p followed by secret yields the
    // password secret, and p alone an empty password.
    if (size < 1 || static_cast<size_t>(size) > password.size() || password.compare(0, 1, kKeyMark) != 0) {
        message = std::string("[SQL-DMO]The kept login cannot be read (")
            + (size < 0 ? std::strerror(errno) : "not a login of this undo") + ").";
        return 1;
    }
    password = password.substr(1, static_cast<size_t>(size) - 1);
    OdbcEnvironment::Prepare();
    OdbcSession::Connection connection;
    std::string error;
    std::unique_ptr<OdbcSession::Result> result;
    // 60 seconds, the same as a SQLServer's default login timeout.
    if (!connection.Open(ConnectionString(host, port, kMaintenanceDatabase, login.c_str(), password.c_str()), 60, error)
        || !connection.Execute("SELECT datname FROM pg_database WHERE datname = " + QuoteLiteral(database), 0, nullptr,
                               &result, error)) {
        message = error;
        return 1;
    }
    // A row means the database is there; no row with an empty error means it is gone already.
    const bool there = result && result->Fetch(error);
    result.reset();
    if ((!there && !error.empty())
        || (there
            && !connection.Execute("DROP DATABASE " + QuoteIdentifier(database) + " WITH (FORCE)", 0, nullptr, nullptr,
                               error))) {
        message = error;
        return 1;
    }
    // Unlinked only once the database is dropped or confirmed absent, so a failed undo can be run
    // again with the same key.
    ForgetKey(id);
    message = there ? "[SQL-DMO]Dropped the database '" + database + "'."
                    : "[SQL-DMO]The database '" + database + "' is gone already.";
    return 0;
}

// A description never added has no server and fails as not connected; otherwise a session into
// this database, opened with the server's kept credentials, lives only for this call.
HRESULT Database::ExecuteImmediate(const CString& script)
{
    if (!m_server || !m_server->IsConnected()) {
        SetErrorInfo("[SQL-DMO]The object is not connected to a server.");
        return SQLDMO_E_NOTCONNECTED;
    }
    OdbcSession::Connection connection;
    std::string error;
    if (!connection.Open(ConnectionString(m_server->m_host, m_server->m_port, Name.GetString(), m_server->m_login,
                                          m_server->m_password),
                         m_server->m_loginTimeout, error))
        return m_server->Fail(SQLDMO_E_SERVER, error);
    return m_server->RunBatch(connection, script.GetString());
}

} // namespace SQLDMO
