// The setup library of the product's drivers: unixODBC's SQLConfigDataSource
// loads it (Setup= of the driver's entry) and calls ConfigDSN. It maps the
// Windows drivers' attributes onto those of the stand-in drivers.
#include <odbcinst.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "OdbcIni.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// "KEY=value\0KEY=value\0\0"
Attributes Parse(LPCSTR block)
{
    // Fields are split at the first '=' only, so a value may itself hold '='. An item without '='
    // is kept as a key with an empty value: "A=1\0B\0\0" gives (A, "1") and (B, "").
    Attributes out;
    if (!block)
        return out;
    // Each step moves past the item and its terminating null. The loop stops at the empty item
    // that the block's final extra null forms.
    for (const char* p = block; *p; p += std::char_traits<char>::length(p) + 1) {
        const std::string item(p);
        const size_t eq = item.find('=');
        if (eq == std::string::npos)
            out.emplace_back(item, std::string());
        else
            out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return out;
}

// Returns the first pair whose key matches ignoring case, so a later duplicate of a key is never
// seen. Returns null when none matches. The pointer points into a and is valid only while that
// list lives.
const std::string* Find(const Attributes& a, const char* key)
{
    for (const auto& kv : a)
        if (OdbcIni::EqualNoCase(kv.first, key))
            return &kv.second;
    return nullptr;
}

// The prefix's ODBC folder (ODBCSYSINI may name a link to it).
std::string OdbcFolder()
{
    // An unset or empty variable gives "". NativePath then finds no slash and leaves C: paths as
    // written.
    const char* sys = ::getenv("ODBCSYSINI");
    if (!sys || !*sys)
        return std::string();
    char resolved[4096];
    // realpath resolves links so that the folder's parent is the real prefix folder. When it
    // fails, the variable's text is used as given.
    return ::realpath(sys, resolved) ? std::string(resolved) : std::string(sys);
}

// Windows path to native: C: is the prefix's drive_c, Z: is /.
std::string NativePath(const std::string& path)
{
    // Anything not of the form X:... comes back unchanged, such as a native /path or a bare file
    // name.
    if (path.size() < 2 || path[1] != ':' || path.front() == '/')
        return path;
    // Clearing that bit turns a lowercase ASCII letter into uppercase, so c: and C: are treated
    // alike.
    const char drive = static_cast<char>(path[0] & ~0x20);
    std::string rest = path.substr(2);
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    // Z: is the native root: Z:\data\x.mdb gives /data/x.mdb, and a bare Z: gives /.
    if (drive == 'Z')
        return rest.empty() ? "/" : rest;
    const std::string folder = OdbcFolder();
    const size_t slash = folder.rfind('/');
    // Only C: is mapped, and only when the ODBC folder has a parent. Every other drive letter
    // comes back as the caller wrote it.
    if (drive != 'C' || slash == std::string::npos)
        return path;
    // The prefix is the ODBC folder's parent. With the folder /p/odbc, C:\db\a.mdb becomes
    // /p/drive_c/db/a.mdb, and C:a.mdb gets the missing slash and becomes /p/drive_c/a.mdb.
    return folder.substr(0, slash) + "/drive_c" + (rest.empty() || rest[0] != '/' ? "/" : "") + rest;
}

// Posts the installer error and returns false, so callers can return its result directly as
// ConfigDSN's BOOL 0.
bool Fail(DWORD code, const std::string& text)
{
    SQLPostInstallerError(code, text.c_str());
    return false;
}

bool Address(const std::string& instance, std::string& host, int& port)
{
    // The instance map is the instances.ini file in the same ODBC folder that NativePath uses to
    // find drive C:.
    return OdbcIni::LookupInstance(OdbcFolder() + "/instances.ini", instance, host, port);
}

// The entries written for one data source of a driver, or false with the
// installer error posted.
bool Map(const std::string& driver, const Attributes& in, Attributes& out)
{
    // Driver names are compared ignoring case. For a driver that is none of these three, the
    // attributes are copied through except for the keys dropped below.
    const bool sqlServer = OdbcIni::EqualNoCase(driver, "SQL Server");
    const bool db2 = OdbcIni::EqualNoCase(driver, "IBM DB2 ODBC DRIVER");
    const bool access = OdbcIni::EqualNoCase(driver, "Microsoft Access Driver (*.mdb)");
    for (const auto& kv : in) {
        const std::string& k = kv.first;
        // These are not written as entries: the DSN names the section, and an add writes the
        // driver through SQLWriteDSNToIni.
        if (OdbcIni::EqualNoCase(k, "DSN") || OdbcIni::EqualNoCase(k, "Driver"))
            continue;
        // A password is never kept in the ini files.
        if (OdbcIni::EqualNoCase(k, "PWD") || OdbcIni::EqualNoCase(k, "Password"))
            continue;
        // A SQL Server instance becomes the host and port of its PostgreSQL server, and SERVER
        // keeps the instance text. An instance missing from the map fails the whole request before
        // anything is written, because ConfigDSN writes only after Map succeeds.
        if (sqlServer && OdbcIni::EqualNoCase(k, "SERVER")) {
            std::string host;
            int port = 0;
            if (!Address(kv.second, host, port))
                return Fail(ODBC_ERROR_INVALID_KEYWORD_VALUE, "Unknown SQL Server instance: " + kv.second);
            out.emplace_back("Servername", host);
            out.emplace_back("Port", std::to_string(port));
            out.emplace_back("SERVER", kv.second);
            continue;
        }
        // The DB2 alias becomes the database name and is also kept under its own key.
        if (db2 && OdbcIni::EqualNoCase(k, "DBALIAS")) {
            out.emplace_back("Database", kv.second);
            out.emplace_back("DBALIAS", kv.second);
            continue;
        }
        // The Access file's Windows path becomes the native database path, and DBQ keeps the text
        // as given.
        if (access && OdbcIni::EqualNoCase(k, "DBQ")) {
            out.emplace_back("Database", NativePath(kv.second));
            out.emplace_back("DBQ", kv.second);
            continue;
        }
        out.emplace_back(k, kv.second);
    }
    // A DB2 source without a server takes one from the map: the DB2 entry first, then (local).
    // Find searches out, so a Servername the caller gave (copied through above) also counts.
    if (db2 && !Find(out, "Servername")) {
        std::string host;
        int port = 0;
        if (!Address("DB2", host, port) && !Address("(local)", host, port))
            return Fail(ODBC_ERROR_REQUEST_FAILED, "No DB2 server is configured in the instance map");
        out.emplace_back("Servername", host);
        out.emplace_back("Port", std::to_string(port));
    }
    // The system's unquoted mixed-case names ("UserSecurity") reach the
    // catalog calls as PostgreSQL folds them.
    if (sqlServer && !Find(out, "LowerCaseIdentifier"))
        out.emplace_back("LowerCaseIdentifier", "1");
    // As with LowerCaseIdentifier, the entry is added only when the caller gave none, so an
    // explicit value wins.
    if (access && !Find(out, "FKSupport"))
        out.emplace_back("FKSupport", "1");
    return true;
}

// A data source counts as present when its odbc.ini section has a non-empty Driver entry. The
// small buffer only has to show that something was read.
bool Exists(const std::string& dsn)
{
    char buffer[16] = "";
    return SQLGetPrivateProfileString(dsn.c_str(), "Driver", "", buffer, sizeof buffer, "odbc.ini") > 0;
}

} // namespace

extern "C" BOOL INSTAPI ConfigDSN(HWND, WORD request, LPCSTR driver, LPCSTR attributes)
{
    // Every request needs a DSN attribute that passes SQLValidDSN. Removal returns before the
    // driver is checked, so removing a source needs no driver name.
    const Attributes in = Parse(attributes);
    const std::string* dsn = Find(in, "DSN");
    if (!dsn || dsn->empty())
        return Fail(ODBC_ERROR_INVALID_DSN, "No data source name was given");
    if (!SQLValidDSN(dsn->c_str()))
        return Fail(ODBC_ERROR_INVALID_DSN, "Invalid data source name: " + *dsn);
    switch (request) {
    case ODBC_REMOVE_DSN:
    case ODBC_REMOVE_SYS_DSN:
        // Removing or configuring a source that does not exist is an error, not a no-op.
        if (!Exists(*dsn))
            return Fail(ODBC_ERROR_INVALID_DSN, "No data source of that name: " + *dsn);
        if (!SQLRemoveDSNFromIni(dsn->c_str()))
            return Fail(ODBC_ERROR_REMOVE_DSN_FAILED, "Cannot remove " + *dsn);
        return 1;
    case ODBC_CONFIG_DSN:
    case ODBC_CONFIG_SYS_DSN:
        if (!Exists(*dsn))
            return Fail(ODBC_ERROR_INVALID_DSN, "No data source of that name: " + *dsn);
        break;
    case ODBC_ADD_DSN:
    case ODBC_ADD_SYS_DSN:
        break;
    default:
        return Fail(ODBC_ERROR_INVALID_REQUEST_TYPE, "Unknown request");
    }
    if (!driver || !*driver)
        return Fail(ODBC_ERROR_INVALID_NAME, "No driver was given");
    Attributes out;
    // Map has already posted its own error, so only 0 is returned here.
    if (!Map(driver, in, out))
        return 0;
    // Only an add creates the section with its driver line. A configure writes the mapped entries
    // into the existing section, replacing entries of the same key.
    if ((request == ODBC_ADD_DSN || request == ODBC_ADD_SYS_DSN) && !SQLWriteDSNToIni(dsn->c_str(), driver))
        return Fail(ODBC_ERROR_CREATE_DSN_FAILED, "Cannot write the data source " + *dsn);
    for (const auto& kv : out)
        if (!SQLWritePrivateProfileString(dsn->c_str(), kv.first.c_str(), kv.second.c_str(), "odbc.ini"))
            return Fail(ODBC_ERROR_WRITING_SYSINFO_FAILED, "Cannot write " + kv.first + " of " + *dsn);
    return 1;
}
