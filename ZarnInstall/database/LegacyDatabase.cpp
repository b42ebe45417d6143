// The SQL Server staging into "StelmarTemp", and the actions that detect and
// run the conversion.
#include "LegacyDatabase.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "DatabaseLog.h"
#include "DatabasePassword.h"
#include "DatabaseStatements.h"
#include "DatabaseTestSeam.h"
#include "OdbcInfo.h"
#include "OdbcSession.h"
#include "ProductSchema.h"
#include "SqlServerAdmin.h"
#include "UiPort.h"

namespace {

// The ODBC data source the 1.x product uses, and the database its tables are staged into during an
// upgrade.
constexpr const char* kLegacyDataSource = "Stelmar";
constexpr const char* kTempDatabase = "StelmarTemp";
constexpr int kFetchFirstSystem = 32;

// Every installer box stays on top, takes the foreground and blocks the task's windows; warnings
// add system modality and the warning icon.
constexpr UINT kInstallerBox = MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL;
constexpr UINT kWarningBox = kInstallerBox | MB_SYSTEMMODAL | MB_ICONWARNING;

// g_hookLock guards g_keptLogin, the function SetKeptSqlLogin installs to supply the SQL Server
// login a conversion uses.
std::mutex g_hookLock;
std::function<void(CString&, CString&)> g_keptLogin;

// The tables staged, in order. Copied-only ones are never converted.
struct StagedTable {
    const char* name;
    bool convertedLater;
};
// Staged in this order; the first entry, UserSecurity, is copied on its own before the loop, which
// starts at index 1.
const StagedTable kStaged[] = {
    {"UserSecurity", true},
    {"GeneralKey", true},
    {"EVENTLOG", true},
    {"ADCdata", true},
    {"ALCdata", true},
    {"ALUdata", true},
    {"Application", true},
    {"CONSIGNMENT_ADC", true},
    {"CONSIGNMENT_ALC", true},
    {"CONSIGNMENT_ALU", true},
    {"CONSIGNMENT_MCDID", true},
    {"CONSIGNMENT_MSM", true},
    {"DravikGlobalData", false},
    {"Issuer", true},
    {"ROMID", true},
    {"MCDIDlist", true},
    {"MSMdata", true},
    {"OrbiskJob", false},
    {"OrbiskResult", false},
    {"Tkck_pk", true},
};

void Log(const CString& line)
{
    DatabaseLog(line.GetString());
}

// For "Issuer" this gives "select * into StelmarTemp..Issuer from Stelmar..Issuer", a SQL Server
// statement that creates the target table from the source.
CString CopyStatement(const char* table)
{
    CString s;
    s.Format("select * into StelmarTemp..%s from Stelmar..%s", table, table);
    return s;
}

// An empty user or password adds no entry; each given one is braced by OdbcSession and appended
// after the DSN= part.
std::string Login(const CString& user, const CString& password)
{
    std::string s;
    if (!user.IsEmpty())
        s += ";UID=" + OdbcSession::Braced(user.GetString());
    if (!password.IsEmpty())
        s += ";PWD=" + OdbcSession::Braced(password.GetString());
    return s;
}

// The PostgreSQL stand-in has no statement that copies across databases:
// "select * into StelmarTemp..T from Stelmar..T" runs as a copy through the
// client, with the source's column types, every value bound.
class ClientCopy {
public:
    // Both sessions go through the Stelmar data source with the same login; the target adds
    // DATABASE=StelmarTemp, and the source is read-only. The target is opened only when the source
    // opened, so error holds the first failure.
    bool Open(const CString& user, const CString& password, std::string& error)
    {
        const std::string login = Login(user, password);
        OdbcSession::Options reading, writing;
        reading.readOnly = true;
        reading.withStates = writing.withStates = true;
        return m_source.Open(std::string("DSN=") + kLegacyDataSource + login, reading, error)
            && m_target.Open(std::string("DSN=") + kLegacyDataSource + ";DATABASE=" + kTempDatabase + login, writing,
                             error);
    }
    // Only the source's engine decides whether tables are copied through the client.
    bool IsPostgreSql() const { return m_source.GetEngine() == OdbcSession::Engine::PostgreSql; }

    // exists: false when the source has no such table.
    bool Copy(const char* table, bool& exists, std::string& error)
    {
        using OdbcSession::Kind;
        using OdbcSession::Value;
        // The catalogue query lists the table's live columns in order, each with a readable type,
        // its NOT NULL flag and whether the type is bytea or a domain over it.
        exists = false;
        std::vector<Value> name(1);
        name[0].isNull = false;
        name[0].bytes = table;
        struct Col {
            std::string name, type;
            bool notNull, binary;
        };
        std::vector<Col> cols;
        {
            auto q = m_source.NewStatement(error);
            if (!q
                || !q->Prepare("SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull::int, "
                               "(t.typname = 'bytea' OR t.typbasetype = 'bytea'::regtype)::int "
                               "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                               "WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped "
                               "ORDER BY a.attnum",
                               error))
                return false;
            // to_regclass gives null for an unknown table name, so a missing table yields no rows
            // rather than an error.
            if (!q->ExecuteOpen({Kind::Text}, name, error))
                return false;
            while (q->Fetch(error)) {
                Value n, t, nn, b;
                if (!q->Get(1, Kind::Text, n, error) || !q->Get(2, Kind::Text, t, error)
                    || !q->Get(3, Kind::Int32, nn, error) || !q->Get(4, Kind::Int32, b, error))
                    return false;
                cols.push_back({n.bytes, t.bytes, nn.number != 0, b.number != 0});
            }
            // Fetch returns false both after the last row and on a failure; only a filled error
            // tells a failed read from the end.
            if (!error.empty())
                return false;
        }
        // No columns means no such table: true with exists false, so the caller can tell an absent
        // table from a failed copy.
        if (cols.empty())
            return true;
        exists = true;
        std::string create = std::string("CREATE TABLE ") + table + " (";
        std::string select = "SELECT ";
        std::string insert = std::string("INSERT INTO ") + table + " VALUES (";
        std::vector<Kind> kinds;
        // For columns id integer NOT NULL and data bytea this builds CREATE TABLE T ("id" integer
        // NOT NULL, "data" bytea), SELECT "id", "data" FROM T and INSERT INTO T VALUES (CAST(? AS
        // integer), CAST(? AS bytea)), with kinds Text and Binary.
        for (size_t i = 0; i < cols.size(); ++i) {
            const std::string sep = i ? ", " : "";
            const std::string quoted = "\"" + cols[i].name + "\"";
            create += sep + quoted + " " + cols[i].type + (cols[i].notNull ? " NOT NULL" : "");
            select += sep + quoted;
            // Every non-binary value travels as text, and the cast turns it back into the column's
            // type on the target.
            insert += sep + (cols[i].binary ? std::string("CAST(? AS bytea)") : "CAST(? AS " + cols[i].type + ")");
            kinds.push_back(cols[i].binary ? Kind::Binary : Kind::Text);
        }
        create += ")";
        select += std::string(" FROM ") + table;
        insert += ")";
        auto ddl = m_target.NewStatement(error);
        // The table is created in the target before any row is read, so a failed copy can leave an
        // empty or partial table in StelmarTemp.
        if (!ddl || !ddl->ExecDirect(create, error))
            return false;
        auto reader = m_source.NewStatement(error);
        auto writer = m_target.NewStatement(error);
        if (!reader || !writer || !reader->ExecDirect(select, error) || !writer->Prepare(insert, error))
            return false;
        // One row buffer serves every fetched row; each Get overwrites its column before the
        // insert runs.
        std::vector<Value> row(cols.size());
        while (reader->Fetch(error)) {
            for (size_t i = 0; i < cols.size(); ++i)
                if (!reader->Get(static_cast<int>(i + 1), kinds[i], row[i], error))
                    return false;
            if (!writer->Execute(kinds, row, nullptr, error))
                return false;
        }
        // Same rule as the column query: a row loop that ended on a failure leaves its text in
        // error.
        return error.empty();
    }

private:
    OdbcSession::Connection m_source;
    OdbcSession::Connection m_target;
};

} // namespace

namespace LegacyDatabaseHooks {
// The function is swapped under the lock; RunConversion takes a copy under the same lock and calls
// it outside.
void SetKeptSqlLogin(std::function<void(CString&, CString&)> source)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_keptLogin = std::move(source);
}
} // namespace LegacyDatabaseHooks

void PumpMessages()
{
    // The toolkits here paint from their own event loops: no message waits
    // for this thread.
}

// Detection with an empty user and password, answering only yes or no.
bool IsLegacyDatabase()
{
    CDatabaseConverter converter;
    return converter.DetectLegacyDatabase("", "");
}

// Only a failed connection is reported, in the log and in a box; Legacy and NotLegacy are returned
// without a word.
LegacyDetection ProbeLegacyDatabase()
{
    CDatabaseConverter converter;
    CString error;
    const LegacyDetection found = converter.Detect("", "", &error);
    if (found == LegacyDetection::NoConnection) {
        const CString text = "The installation could not connect to the existing database through the data "
                             "source \"Stelmar\", so it cannot tell whether it must be upgraded.\n"
            + error;
        Log(text);
        MessageBox(nullptr, text.GetString(), "Zarn Install", kInstallerBox | MB_ICONERROR);
    }
    return found;
}

namespace {

// The match against "Stelmar" is exact and case-sensitive; a list that cannot be read counts as no
// data source.
bool HasLegacyDataSource()
{
    MswLib::OdbcInfo info(nullptr, false);
    CStringList sources;
    if (!info.GetDataSourceList(sources, kFetchFirstSystem, false))
        return false;
    for (POSITION p = sources.GetHeadPosition(); p;)
        if (sources.GetNext(p) == kLegacyDataSource)
            return true;
    return false;
}

void ShowUpgradeStopped(const CString& text)
{
    Log(text);
    MessageBox(nullptr, text.GetString(), "Zarn Install", kInstallerBox | MB_ICONERROR);
}

} // namespace

// Nothing is resumed unless both the Stelmar data source and StelmarTemp exist. A whole 1.x old
// database means the staging was cut short, and StelmarTemp is dropped. A 1.x StelmarTemp means
// the staging finished, and the result is StagedAndBegun when the old database also exists. Any
// database that cannot be read stops the upgrade as Unresolved.
InterruptedUpgrade FindInterruptedUpgrade(const CString& server, const CString& user, const CString& password)
{
    if (!HasLegacyDataSource() || !SqlDatabaseExists(server, user, password, kTempDatabase))
        return InterruptedUpgrade::None;
    CDatabaseConverter converter;
    converter.SetConnection(server, user, password);
    CString why;
    const bool oldThere = SqlDatabaseExists(server, user, password, kProductDatabaseName);
    if (oldThere) {
        // The data source is pointed at the old database first, since Detect reads through the
        // data source.
        converter.ConfigureSqlServerDsn(kLegacyDataSource, kProductDatabaseName);
        switch (converter.Detect(user, password, &why)) {
        case LegacyDetection::Legacy:
            // The old database is whole: the copy beside it was cut short.
            Log("StelmarTemp beside a 1.x Stelmar is what an earlier staging left; it is removed");
            if (!DropSqlDatabase(server, user, password, kTempDatabase)) {
                ShowUpgradeStopped("The temporary database \"StelmarTemp\" that an earlier upgrade left could not be "
                                   "removed. The Zarn 1.x data is in the database \"Stelmar\".");
                return InterruptedUpgrade::Unresolved;
            }
            return InterruptedUpgrade::None;
        case LegacyDetection::NoConnection:
            ShowUpgradeStopped("The installation could not read the database \"Stelmar\" to tell whether an earlier "
                               "upgrade finished. The Zarn 1.x data is in \"Stelmar\" or in the temporary database "
                               "\"StelmarTemp\".\n"
                               + why);
            return InterruptedUpgrade::Unresolved;
        case LegacyDetection::NotLegacy:
            break;
        }
    }
    // Reached when the old database is absent or is not 1.x; from here the data source names
    // StelmarTemp.
    converter.ConfigureSqlServerDsn(kLegacyDataSource, kTempDatabase);
    switch (converter.Detect(user, password, &why)) {
    case LegacyDetection::Legacy:
        Log(CString("An earlier upgrade left the 1.x data in StelmarTemp") + (oldThere ? " and began Stelmar" : "")
            + "; it is converted again");
        return oldThere ? InterruptedUpgrade::StagedAndBegun : InterruptedUpgrade::Staged;
    case LegacyDetection::NoConnection:
        ShowUpgradeStopped("The installation could not read the temporary database \"StelmarTemp\", where an earlier "
                           "upgrade keeps the Zarn 1.x data.\n"
                           + why);
        return InterruptedUpgrade::Unresolved;
    case LegacyDetection::NotLegacy:
        break;
    }
    // Not a 1.x copy: the data source names the old database again.
    if (oldThere)
        converter.ConfigureSqlServerDsn(kLegacyDataSource, kProductDatabaseName);
    return InterruptedUpgrade::None;
}

// Logs in through the data source with the user name Stelmar and the database password, and counts
// UserSecurity's columns. The database counts as current only when that number equals the column
// count of ProductSchema's USERSECURITY entry.
bool LegacySourceHoldsCurrentDatabase()
{
    MswLib::OdbcInfo info(nullptr, false);
    CStringArray columns;
    return info.GetColumnList("Stelmar", GetDatabasePassword(), kLegacyDataSource, "UserSecurity", columns, false)
        && columns.GetSize() == static_cast<INT_PTR>(ProductSchema::Find("USERSECURITY").columns.size());
}

bool ConvertLegacyDatabase(MSIHANDLE, bool sqlServer, bool baseTables)
{
    // Without the Stelmar data source there is nothing to convert, which counts as success.
    if (!HasLegacyDataSource())
        return true;
    return baseTables ? ConvertLegacyBaseTables(sqlServer) : ConvertLegacyMultosTables(sqlServer);
}

namespace {

bool RunConversion(bool sqlServer, bool baseTables)
{
    CDatabaseConverter converter;
    converter.SetSqlServer(sqlServer);
    // Outside SQL Server the conversion gets empty names and an empty login.
    if (!sqlServer)
        return converter.Convert(baseTables, !baseTables, "", "", "", "");
    CString user, password;
    {
        // The hook is copied under the lock and called after the lock is released, so a hook that
        // itself takes the lock cannot deadlock; without a hook the login stays empty.
        std::function<void(CString&, CString&)> source;
        {
            std::lock_guard<std::mutex> lock(g_hookLock);
            source = g_keptLogin;
        }
        if (source)
            source(user, password);
    }
    return converter.Convert(baseTables, !baseTables, kLegacyDataSource, user, password, "");
}

} // namespace

bool ConvertLegacyBaseTables(bool sqlServer)
{
    return RunConversion(sqlServer, true);
}
bool ConvertLegacyMultosTables(bool sqlServer)
{
    return RunConversion(sqlServer, false);
}

bool CopyLegacyTablesToTemp(MSIHANDLE, const CString& server, const CString& user, const CString& password,
                            const CString& folder)
{
    // A failure here stops the staging before anything is copied.
    if (!CreateTempDatabase(server, user, password, folder)) {
        AfxMessageBox("The installation failed to upgrade the 1.x database: Could not create temp database.");
        return false;
    }
    CDatabaseConverter converter;
    converter.SetConnection(server, user, password);
    Log("Staging the 1.x tables into StelmarTemp");

    // Which tables the source has: only an absent one is skipped quietly.
    CStringList present;
    {
        // The table names read here are compared later without regard to case.
        MswLib::OdbcInfo info(nullptr, false);
        info.GetTableList(user, password, kLegacyDataSource, present, false);
    }
    auto inSource = [&present](const char* table) {
        for (POSITION p = present.GetHeadPosition(); p;)
            if (present.GetNext(p).CompareNoCase(table) == 0)
                return true;
        return false;
    };

    bool result = false;
    {
        // Closing this block releases the ADO connection and the client sessions before any
        // database below is dropped.
        CAdoConnectionSteps steps;
        ClientCopy client;
        try {
            steps.Create();
            steps.Open("DSN=Stelmar", user, password);
            std::string error;
            // Copies go through the client only when it opens and reaches PostgreSQL; otherwise
            // each one runs as a select into on the ADO connection.
            const bool viaClient = client.Open(user, password, error) && client.IsPostgreSql();
            // One copy: true when it was copied, or (quiet) the table is absent.
            auto copy = [&](const char* table, bool quiet) {
                const CString statement = CopyStatement(table);
                if (!viaClient)
                    return ExecuteStatement(steps.Connection(), statement, quiet);
                bool exists = false;
                std::string why;
                if (client.Copy(table, exists, why) && exists)
                    return true;
                // The client reports an absent table as success with exists false; here that
                // becomes a failure with its own reason.
                if (!exists && why.empty())
                    why = "The table does not exist";
                if (!quiet) {
                    CString text;
                    text.Format("Database Update failed: %s\nReason: %s", statement.GetString(), why.c_str());
                    AfxMessageBox(text.GetString());
                }
                Log(statement + ": " + why.c_str());
                return false;
            };
            bool bulkCopy = false;
            // UserSecurity is tried quietly first. On failure the select into/bulkcopy option is
            // switched on for StelmarTemp and the copy is retried with a box, and bulkCopy records
            // that the option must be switched off again.
            bool ok = copy("UserSecurity", true);
            if (!ok) {
                ExecuteStatement(steps.Connection(), "sp_dboption StelmarTemp,'select into/bulkcopy',true", true);
                bulkCopy = true;
                ok = copy("UserSecurity", false);
                if (!ok)
                    AfxMessageBox("The installation failed to upgrade the 1.x database: Could not copy data to "
                                  "temp database.");
            }
            if (ok) {
                // A command timeout of 0 lets each copy run as long as it needs.
                steps.Connection()->PutCommandTimeout(0);
                for (size_t i = 1; i < sizeof kStaged / sizeof kStaged[0]; ++i) {
                    const char* table = kStaged[i].name;
                    // A table the 1.x database does not have is skipped without a
                    // word; one it has must arrive, or its data would be lost
                    // with the old database.
                    if (!inSource(table)) {
                        Log(CString(table) + " is not in the 1.x database; not copied");
                        continue;
                    }
                    // The copy comes before && so that one failed table does not stop the rest
                    // from being tried, while ok keeps the failure.
                    ok = copy(table, false) && ok;
                }
                if (bulkCopy)
                    ExecuteStatement(steps.Connection(), "sp_dboption StelmarTemp,'select into/bulkcopy',false", true);
            }
            result = ok;
        } catch (const _com_error& e) {
            // A COM error from opening or copying fails the staging as a whole.
            CString text = ComErrorDescription(e) + "\n Failed to copy SQL data to temp database" + ComErrorMessage(e);
            MessageBox(nullptr, text.GetString(), "Zarn Install", kWarningBox);
            result = false;
        }
    }

    // Removes StelmarTemp after a failure; the drop's result is not checked, as the old database
    // still holds the data.
    auto dropTemp = [&] {
        try {
            DropSqlDatabase(server, user, password, kTempDatabase);
        } catch (const DatabaseException&) {
            // Shown by the drop itself.
        }
    };
    if (!result) {
        Log("Staging failed; StelmarTemp is removed, Stelmar stays");
        dropTemp();
        return false;
    }

    // The data source must reach the copy before the old database goes.
    CString why;
    // The data source is re-pointed and must read the copy as 1.x before the old database is
    // dropped. Otherwise it names the old database again and the copy is dropped.
    const bool pointed = converter.ConfigureSqlServerDsn(kLegacyDataSource, kTempDatabase);
    if (!pointed || converter.Detect(user, password, &why) != LegacyDetection::Legacy) {
        Log("The data source Stelmar does not reach the 1.x copy; StelmarTemp is removed, Stelmar stays. " + why);
        converter.ConfigureSqlServerDsn(kLegacyDataSource, kProductDatabaseName);
        dropTemp();
        // A failed re-point has shown its own box; a copy that does not read
        // as 1.x would otherwise fail without a word.
        if (pointed)
            AfxMessageBox("The installation failed to upgrade the 1.x database: The data source Stelmar does not "
                          "reach the copy in StelmarTemp.");
        return false;
    }
    try {
        // Dropping the old database is the last step that can fail; a false result and an
        // exception both leave the old database and StelmarTemp in place.
        result = DropSqlDatabase(server, user, password, kProductDatabaseName);
    } catch (const DatabaseException& e) {
        MessageBox(nullptr, ("Could not remove old database during upgrade.\n" + e.Message()).GetString(),
                   "Zarn Install", kInstallerBox | MB_ICONERROR);
        result = false;
    }
    if (!result) {
        // Both databases stay; the data source names the old one again.
        converter.ConfigureSqlServerDsn(kLegacyDataSource, kProductDatabaseName);
        Log("The old database Stelmar was not removed; the data source Stelmar names it again");
        return false;
    }
    // The pause, 10000 ms unless a test shortens it through the seam, follows the drop before
    // success is reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(DatabaseTestSeam::Get().stagingWait.load()));
    Log("Staging done: the data source Stelmar reaches StelmarTemp");
    return true;
}

// A function-local static, built on first use and shared by every caller in the process; C++11
// makes its initialisation thread-safe.
DatabaseTestSeam& DatabaseTestSeam::Get()
{
    static DatabaseTestSeam seam;
    return seam;
}
