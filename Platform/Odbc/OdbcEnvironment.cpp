#include "OdbcEnvironment.h"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "OdbcIni.h"
#include "OdbcRegistryView.h"
#include "ZarnPrefix.h"

// Kept apart from the class-library headers: the ODBC headers declare Windows
// type names of their own.
#include <odbcinst.h>
#include <sql.h>

#ifndef ZARN_ODBC_SETUP_LIBRARY
#define ZARN_ODBC_SETUP_LIBRARY "libzarnodbcsetup.so"
#endif

namespace OdbcEnvironment {

namespace {

// One driver section for odbcinst.ini: its name, its Description, and the shared object written as
// Driver.
struct DriverEntry {
    const char* name;
    const char* description;
    const char* driver;
};

// psqlodbc's ANSI driver passes the system's UTF-8 bytes through unchanged.
const DriverEntry kDrivers[] = {
    {kSqlServerDriver, "SQL Server (PostgreSQL stand-in)", "psqlodbca.so"},
    {kDb2Driver, "IBM DB2 (PostgreSQL stand-in)", "psqlodbca.so"},
    {kAccessDriver, "Microsoft Access (SQLite stand-in)", "libsqlite3odbc.so"},
};

// Serialises Prepare, so one thread at a time changes the link, the variables and the driver file.
std::mutex g_lock;
// Holds the prefix generation plus one after a full Prepare. 0 means never prepared, so generation
// 0, stored as 1, is still told apart from no preparation.
uint64_t g_preparedGeneration = 0;

} // namespace

std::string SystemIniPath()
{
    return ZarnPrefix::OdbcFolder() + "/odbc.ini";
}

std::string DriverIniPath()
{
    return ZarnPrefix::OdbcFolder() + "/odbcinst.ini";
}

std::string InstanceMapPath()
{
    return ZarnPrefix::OdbcFolder() + "/instances.ini";
}

std::string SetupLibraryPath()
{
    // A non-empty ZARN_ODBC_SETUP replaces the library name fixed at build time.
    const char* over = ::getenv("ZARN_ODBC_SETUP");
    return over && *over ? over : ZARN_ODBC_SETUP_LIBRARY;
}

// The folders of processes that are gone: "zarn-odbc-<pid>.XXXXXX" of this
// user, holding no more than the link (and its replacement being made).
void SweepStale(const std::string& base)
{
    DIR* d = ::opendir(base.c_str());
    if (!d)
        return;
    const std::string prefix = "zarn-odbc-";
    while (struct dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // For "zarn-odbc-123.Ab12Cd", the digits between the prefix and the first dot give pid
        // 123. A name with no dot yields empty text and is skipped, and more than ten digits are
        // rejected.
        const size_t dot = name.find('.', prefix.size());
        const std::string pidText = name.substr(prefix.size(), dot == std::string::npos ? 0 : dot - prefix.size());
        if (pidText.empty() || pidText.size() > 10 || pidText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long pid = std::strtol(pidText.c_str(), nullptr, 10);
        // Only a probe that fails with ESRCH shows the process is gone. A live process, a process
        // of another user (EPERM) and this process's own id all keep their folders.
        if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string folder = base + "/" + name;
        struct stat st;
        // lstat does not follow a symbolic link that bears a folder's name, and the owner check
        // leaves other users' folders alone.
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // Only entries that are symbolic links are unlinked; a regular file of either name stays.
        for (const char* entry : {"/odbc", "/odbc.new"}) {
            const std::string path = folder + entry;
            if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                ::unlink(path.c_str());
        }
        ::rmdir(folder.c_str()); // anything else in it keeps it
    }
    ::closedir(d);
}

// This process's folder, removed with its link when the process ends (never
// by a forked child, which shares the name but not the folder's use).
struct ProcessFolder {
    std::string folder, link;
    pid_t owner = 0;
    // Runs when statics are destroyed at exit. Each unlink and the rmdir simply fail when their
    // target is already gone.
    ~ProcessFolder()
    {
        if (folder.empty() || ::getpid() != owner)
            return;
        ::unlink(link.c_str());
        ::unlink((link + ".new").c_str());
        ::rmdir(folder.c_str());
    }
};

// unixODBC reads ODBCSYSINI once per process. It names a link of this
// process's own, pointed at the current prefix's ODBC folder, so that a
// process that moves to another prefix reaches that prefix's files.
std::string ProcessLink()
{
    static ProcessFolder process;
    static std::once_flag once;
    // The first call sweeps stale folders and makes this process's own. If mkdtemp fails, the link
    // stays empty and Prepare falls back to the prefix folder itself.
    std::call_once(once, [] {
        const char* tmp = ::getenv("TMPDIR");
        const std::string base = tmp && *tmp ? tmp : "/tmp";
        SweepStale(base);
        std::string templ = base + "/zarn-odbc-" + std::to_string(::getpid()) + ".XXXXXX";
        // mkdtemp fills in the six X's in place, so templ then names the created folder.
        if (!::mkdtemp(templ.data()))
            return;
        process.folder = templ;
        process.link = templ + "/odbc";
        process.owner = ::getpid();
    });
    return process.link;
}

void PointLink(const std::string& link, const std::string& folder)
{
    char current[4096];
    // readlink does not add a NUL, so exactly n bytes are compared. n is -1 while the link does
    // not exist yet, and a target longer than the buffer never compares equal, so the link is
    // remade.
    const ssize_t n = ::readlink(link.c_str(), current, sizeof current - 1);
    if (n > 0 && std::string(current, static_cast<size_t>(n)) == folder)
        return;
    // The new link is made beside the old one and renamed over it, so a reader resolving the link
    // finds either the old target or the new one.
    const std::string temp = link + ".new";
    ::unlink(temp.c_str());
    if (::symlink(folder.c_str(), temp.c_str()) == 0)
        ::rename(temp.c_str(), link.c_str());
}

void Prepare()
{
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string folder = ZarnPrefix::OdbcFolder();
    const std::string link = ProcessLink();
    if (!link.empty())
        PointLink(link, folder);
    // Without a private link, the variables name the prefix folder directly, and unixODBC keeps
    // that path for the rest of the process.
    const std::string iniFolder = link.empty() ? folder : link;
    ::setenv("ODBCSYSINI", iniFolder.c_str(), 1);
    ::setenv("ODBCINI", (iniFolder + "/odbc.ini").c_str(), 1);
    // The link and the variables are refreshed on every call; the file work below runs once per
    // prefix generation.
    if (g_preparedGeneration == ZarnPrefix::Generation() + 1)
        return;
    OdbcIni::File drivers = OdbcIni::Read(DriverIniPath());
    bool changed = false;
    // A driver already listed under that name, in any letter case, is left exactly as found.
    for (const DriverEntry& d : kDrivers) {
        if (drivers.Find(d.name))
            continue;
        OdbcIni::Section& s = drivers.Add(d.name);
        s.Set("Description", d.description);
        s.Set("Driver", d.driver);
        s.Set("Setup", SetupLibraryPath());
        s.Set("DontDLClose", "1");
        s.Set("FileUsage", "1");
        changed = true;
    }
    if (changed)
        OdbcIni::Write(DriverIniPath(), drivers);
    // unixODBC writes data sources only into an existing file.
    struct stat st;
    if (::stat(SystemIniPath().c_str(), &st) != 0)
        OdbcIni::Write(SystemIniPath(), OdbcIni::File());
    OdbcRegistryView::Install();
    g_preparedGeneration = ZarnPrefix::Generation() + 1;
}

namespace {

// The value of key in a connection string ("k=v;k={v;w}"), or nullptr.
bool ConnectValue(const std::string& connect, const char* key, std::string& value)
{
    // For "DSN=a;PWD={x;y}" with key "PWD", the first pass reads name "DSN", value "a" and moves
    // past the ';'. The second pass reads name "PWD" and value "x;y" and returns true.
    size_t at = 0;
    while (at < connect.size()) {
        const size_t eq = connect.find('=', at);
        if (eq == std::string::npos)
            return false;
        std::string name = connect.substr(at, eq - at);
        while (!name.empty() && name.front() == ' ')
            name.erase(0, 1);
        size_t end;
        // A braced value ends at the first '}', with no doubling rule, and any text after it up to
        // the next ';' is skipped.
        if (eq + 1 < connect.size() && connect[eq + 1] == '{') {
            const size_t close = connect.find('}', eq + 2);
            end = close == std::string::npos ? connect.size() : close + 1;
            value = connect.substr(eq + 2, (close == std::string::npos ? connect.size() : close) - eq - 2);
            end = connect.find(';', end);
        } else {
            end = connect.find(';', eq + 1);
            value = connect.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
        }
        // Names are matched ignoring case once leading spaces are dropped, and the first match
        // wins. On false, value still holds the last entry scanned.
        if (OdbcIni::EqualNoCase(name, key))
            return true;
        if (end == std::string::npos)
            return false;
        at = end + 1;
    }
    return false;
}

} // namespace

std::string WithDriver(const std::string& connect)
{
    std::string dsn, driver;
    // With no DSN, or with a DRIVER already given, the DSN file is not read and only the login is
    // rewritten.
    if (!ConnectValue(connect, "DSN", dsn) || ConnectValue(connect, "DRIVER", driver))
        return LoginAsTyped(connect);
    const OdbcIni::File sources = OdbcIni::Read(SystemIniPath());
    const OdbcIni::Section* section = sources.Find(dsn);
    const std::string* name = section ? section->Find("Driver") : nullptr;
    // A Driver value that is missing or holds a brace cannot be put in braces, so the string goes
    // back as it came, skipping the login rewrite as well.
    if (!name || name->empty() || name->find_first_of("{}") != std::string::npos)
        return connect;
    // With [Sales] Driver=X, "DSN=Sales;UID={a}" becomes "DRIVER={X};DSN=Sales;UID={a}" before the
    // login step.
    return LoginAsTyped("DRIVER={" + *name + "};" + connect);
}

std::string LoginAsTyped(const std::string& connect)
{
    // psqlodbc undoes the braces of PWD but keeps those of UID as part of the
    // name; a braced login goes through its pqopt entry, as a libpq value.
    struct Entry {
        // raw keeps the value as written, braces and doubled '}' included, so entries that are not
        // rewritten go back byte for byte.
        std::string key, raw;
    };
    std::vector<Entry> entries;
    size_t at = 0;
    while (at < connect.size()) {
        const size_t eq = connect.find('=', at);
        if (eq == std::string::npos)
            return connect;
        size_t end = eq + 1;
        // Inside braces, "}}" is an escaped '}' and only a single '}' closes. An unclosed brace,
        // or a segment without '=', returns the input unchanged.
        if (end < connect.size() && connect[end] == '{') {
            for (++end; end < connect.size(); ++end)
                if (connect[end] == '}') {
                    if (end + 1 < connect.size() && connect[end + 1] == '}')
                        ++end;
                    else
                        break;
                }
            if (end >= connect.size())
                return connect;
            ++end;
        }
        end = connect.find(';', end);
        const size_t stop = end == std::string::npos ? connect.size() : end;
        entries.push_back({connect.substr(at, eq - at), connect.substr(eq + 1, stop - eq - 1)});
        at = stop + 1;
    }
    std::string driver;
    Entry* login = nullptr;
    // The last UID or UserName entry is the one rewritten, and any existing pqopt entry returns
    // the input unchanged.
    for (Entry& e : entries) {
        if (OdbcIni::EqualNoCase(e.key, "DRIVER"))
            driver = e.raw;
        else if (OdbcIni::EqualNoCase(e.key, "UID") || OdbcIni::EqualNoCase(e.key, "UserName"))
            login = &e;
        else if (OdbcIni::EqualNoCase(e.key, "pqopt"))
            return connect;
    }
    if (driver.size() >= 2 && driver.front() == '{')
        driver = driver.substr(1, driver.size() - 2);
    const bool postgres = OdbcIni::EqualNoCase(driver, kSqlServerDriver) || OdbcIni::EqualNoCase(driver, kDb2Driver)
        || driver.find("psqlodbc") != std::string::npos;
    if (!postgres || !login || login->raw.size() < 2 || login->raw.front() != '{')
        return connect;
    std::string name;
    // Undoes the brace escaping: "{o'}}k}" gives o'}k.
    for (size_t i = 1; i + 1 < login->raw.size(); ++i) {
        name += login->raw[i];
        if (login->raw[i] == '}')
            ++i;
    }
    // Quotes the name as a libpq value by escaping backslash and quote, so o'}k becomes
    // user='o\'}k'. The braces are then escaped again for ODBC, giving {user='o\'}}k'}.
    std::string value = "user='";
    for (char c : name) {
        if (c == '\\' || c == '\'')
            value += '\\';
        value += c;
    }
    value += "'";
    std::string braced = "{";
    for (char c : value) {
        braced += c;
        if (c == '}')
            braced += '}';
    }
    braced += "}";
    std::string out;
    // Entries are rejoined in order with ';', and pqopt takes the login's place; a trailing ';' in
    // the input is not kept.
    for (const Entry& e : entries) {
        if (!out.empty())
            out += ';';
        if (&e == login)
            out += "pqopt=" + braced;
        else
            out += e.key + "=" + e.raw;
    }
    // Clears the local copy of the login name before its buffer is released.
    for (auto& c : name)
        c = 0;
    return out;
}

std::string ForStreamingReads(const std::string& connect)
{
    const std::string text = WithDriver(connect);
    std::string driver;
    if (!ConnectValue(text, "DRIVER", driver))
        return text;
    const std::string sep = !text.empty() && text.back() == ';' ? "" : ";";
    if (OdbcIni::EqualNoCase(driver, kAccessDriver))
        return text + sep + "StepAPI=1";
    if (OdbcIni::EqualNoCase(driver, kSqlServerDriver) || OdbcIni::EqualNoCase(driver, kDb2Driver))
        return text + sep + "UseDeclareFetch=1;Fetch=2000";
    return text;
}

bool LookupInstance(const std::string& instance, std::string& host, int& port)
{
    return OdbcIni::LookupInstance(InstanceMapPath(), instance, host, port);
}

} // namespace OdbcEnvironment

// unixODBC fixes its ini paths on its first call, whoever makes it. Every
// program that links this library reaches unixODBC's entry points through
// these (the library's link option --wrap), so the prefix is prepared before
// the first environment or installer call, in whatever order callers go.
extern "C" {

// The linker's --wrap binds each __real_ name to unixODBC's own function and sends callers of the
// plain name to the __wrap_ one.
SQLRETURN __real_SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output);
SQLRETURN __real_SQLAllocEnv(SQLHENV* env);
BOOL __real_SQLConfigDataSource(HWND parent, WORD request, LPCSTR driver, LPCSTR attributes);
BOOL __real_SQLRemoveDSNFromIni(LPCSTR dsn);
int __real_SQLGetPrivateProfileString(LPCSTR section, LPCSTR entry, LPCSTR fallback, LPSTR buffer, int size,
                                      LPCSTR file);
BOOL __real_SQLWritePrivateProfileString(LPCSTR section, LPCSTR entry, LPCSTR value, LPCSTR file);

SQLRETURN __wrap_SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output)
{
    // Only environment handles need the call, because connection and statement handles are
    // allocated from an environment that has already come through here.
    if (type == SQL_HANDLE_ENV)
        OdbcEnvironment::Prepare();
    return __real_SQLAllocHandle(type, input, output);
}

SQLRETURN __wrap_SQLAllocEnv(SQLHENV* env)
{
    OdbcEnvironment::Prepare();
    return __real_SQLAllocEnv(env);
}

BOOL __wrap_SQLConfigDataSource(HWND parent, WORD request, LPCSTR driver, LPCSTR attributes)
{
    OdbcEnvironment::Prepare();
    return __real_SQLConfigDataSource(parent, request, driver, attributes);
}

BOOL __wrap_SQLRemoveDSNFromIni(LPCSTR dsn)
{
    OdbcEnvironment::Prepare();
    return __real_SQLRemoveDSNFromIni(dsn);
}

int __wrap_SQLGetPrivateProfileString(LPCSTR section, LPCSTR entry, LPCSTR fallback, LPSTR buffer, int size,
                                      LPCSTR file)
{
    OdbcEnvironment::Prepare();
    return __real_SQLGetPrivateProfileString(section, entry, fallback, buffer, size, file);
}

BOOL __wrap_SQLWritePrivateProfileString(LPCSTR section, LPCSTR entry, LPCSTR value, LPCSTR file)
{
    OdbcEnvironment::Prepare();
    return __real_SQLWritePrivateProfileString(section, entry, value, file);
}

} // extern "C"
