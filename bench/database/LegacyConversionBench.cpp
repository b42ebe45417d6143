// The 1.x conversion of a database of a site's size: the system's
// table-by-table conversion (both of its runs, base and MULTOS tables) against
// the engine's own INSERT ... SELECT writing the very same rows into a fresh
// product database, one statement per table. On SQLite (Access role) and on
// PostgreSQL (SQL Server role, a private cluster). Also the peak memory of the
// conversion as the database grows.
//
//   bench_legacy_conversion [rows] [runs] [sqlite|postgresql]
//   (default 1000000 rows, 3 runs, both engines)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "DatabaseConverter.h"
#include "DatabaseTestSeam.h"
#include "DriveMap.h"
#include "LegacyDatabase.h"
#include "OdbcEnvironment.h"
#include "OdbcTestSeam.h"
#include "PgCluster.h"
#include "OdbcSession.h"
#include "TestPrefix.h"
#include "UiPort.h"
#include "ZarnPrefix.h"
#include "CatalogReader.h"
#include "LegacyFixture.h"

namespace {

using OdbcSession::Engine;
using OdbcSession::Kind;
using OdbcSession::Value;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The vector is taken by value, so sorting leaves the caller's copy alone. For an even count it
// picks the upper middle: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives 3. An empty vector gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Prints the message and exits with status 1; in a forked child, this exit is what the parent sees
// as a failed measurement.
[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// The process's peak resident size since the last reset, in MiB.
long StatusKb(const char* field)
{
    // Returns the number after the first line that starts with `field`, as the file gives it, in
    // kB. For example, "VmHWM:   123456 kB" gives 123456, because atol skips the spaces and stops
    // before "kB". A field that never appears gives 0.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::char_traits<char>::length(field));
    return 0;
}
// CPU seconds this process has used (user and system).
double CpuSeconds()
{
    // RUSAGE_SELF counts only this process, so the server process's work and the time spent
    // waiting on it are left out. Seconds and microseconds of user and system time are summed
    // separately, then joined.
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void ResetPeak()
{
    // Writing to clear_refs resets the peak resident size that VmHWM reports, so a later VmHWM
    // reading covers only what happened after this call.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// How many rows of each 1.x table a site of `rows` rows holds: cards in
// consignments of 1,000 (a list, MSM and ALU row per card), their keys, a
// few hundred certificates, the event log taking the rest.
struct Spread {
    // These small tables have fixed counts whatever the size.
    long userSecurity = 6, romid = 50, issuer = 20, application = 30;
    long mcdidList, msm, alu, generalKey, alc, adc;
    long mcdidCons, msmCons, aluCons, tkckpk, eventLog;
    explicit Spread(long rows)
    {
        mcdidList = rows / 4;
        msm = rows / 4;
        alu = rows * 22 / 100;
        generalKey = rows / 20;
        alc = std::max(1L, rows / 2000);
        adc = std::max(1L, rows / 5000);
        // Counts are rounded up to whole consignments of 1,000: 250,000 list rows need 250
        // consignments, while 250,001 would need 251.
        mcdidCons = (mcdidList + 999) / 1000;
        msmCons = (msm + 999) / 1000;
        aluCons = (alu + 999) / 1000;
        // There is one key pair row per MSM consignment.
        tkckpk = msmCons;
        // The log takes what is left, so that Converted() adds up to exactly `rows`;
        // Converted(false) does not read eventLog, which is not yet set here. At 1,000,000 rows
        // the other tables hold 772,476 rows and the log holds 227,524.
        eventLog = rows - Converted(false);
    }
    // ALC and ADC each count twice because BuildLegacy writes `count` rows into both their
    // consignment table and their data table.
    long Converted(bool withLog = true) const
    {
        return userSecurity + romid + issuer + application + mcdidList + msm + alu + generalKey + alc * 2 + adc * 2
            + mcdidCons + msmCons + aluCons + tkckpk + (withLog ? eventLog : 0);
    }
};

// SQL texts of the generated rows, for the engine at hand. g is the row
// number (1..n), k the row's consignment.
struct Sql {
    // Chooses the PostgreSQL or the SQLite spelling of each fragment.
    Engine engine;
    // Zero-pads expr to `width` digits after the prefix. For g = 42, Pad("MCD", "g", 9) gives
    // MCD000000042 on both engines: lpad on PostgreSQL, and on SQLite the last `width` characters
    // of 21 zeros followed by the number.
    std::string Pad(const std::string& prefix, const std::string& expr, int width) const
    {
        if (engine == Engine::PostgreSql)
            return "'" + prefix + "' || lpad(CAST((" + expr + ") AS text), " + std::to_string(width) + ", '0')";
        return "'" + prefix + "' || substr('000000000000000000000' || (" + expr + "), -" + std::to_string(width) + ")";
    }
    std::string Text(const std::string& expr) const { return "CAST((" + expr + ") AS " + TextType() + ")"; }
    std::string TextType() const { return engine == Engine::PostgreSql ? "text" : "TEXT"; }
    // Takes one hex digit from expr modulo 16 as a 1-based substr: 26 % 16 = 10, position 11,
    // gives 'A'.
    std::string HexDigit(const std::string& expr) const
    {
        return "substr('0123456789ABCDEF', ((" + expr + ") % 16) + 1, 1)";
    }
    // A parameter marker; on PostgreSQL it is cast to bytea so the parameter is typed as binary.
    std::string Blob() const { return engine == Engine::PostgreSql ? "CAST(? AS bytea)" : "?"; }
    // Produces rows g = 1..n as a table aliased s: generate_series on PostgreSQL, a recursive CTE
    // counting up from 1 on SQLite.
    std::string Series(long n) const
    {
        if (engine == Engine::PostgreSql)
            return "generate_series(1, " + std::to_string(n) + ") AS s(g)";
        return "(WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < " + std::to_string(n)
            + ") SELECT g FROM s) AS s";
    }
};

std::string Bytes(size_t n, int seed)
{
    // Deterministic filler where byte i is (i * 31 + seed) mod 256, so Bytes(4, 1) holds 1, 32,
    // 63, 94; the different seeds give each table a different blob.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed)) & 0xFF);
    return s;
}

void Exec(OdbcSession::Connection& c, const std::string& sql, const std::vector<std::string>& blobs = {})
{
    std::string error;
    auto s = c.NewStatement(error);
    // Each blob is bound as a binary parameter, in order, one for each ? in sql.
    std::vector<Kind> kinds(blobs.size(), Kind::Binary);
    std::vector<Value> values(blobs.size());
    for (size_t i = 0; i < blobs.size(); ++i) {
        values[i].isNull = false;
        values[i].bytes = blobs[i];
    }
    // Without blobs the text runs directly; with blobs it is prepared and executed once with them.
    // A null statement or any failure ends the process, printing the first 200 characters of the
    // statement and the error.
    const bool ok = s
        && (blobs.empty() ? s->ExecDirect(sql, error)
                          : s->Prepare(sql, error) && s->Execute(kinds, values, nullptr, error));
    if (!ok)
        Die(sql.substr(0, 200) + ": " + error);
}

// The 1.x tables (layout 1.2) and their rows.
void BuildLegacy(const std::string& connect, long rows)
{
    OdbcSession::Connection c;
    std::string error;
    if (!c.Open(connect, OdbcSession::Options{}, error))
        Die("open " + error);
    if (!legacy::Build(c, legacy::Layout::V12, error, legacy::Variant{false, false, false, true}))
        Die("tables: " + error);
    // The engine generates every row itself, one INSERT ... SELECT per table over a series of row
    // numbers, so even a million rows cross the driver only once per table.
    const Spread n(rows);
    const Sql q{c.GetEngine()};
    const std::string card = q.Pad("MCD", "g", 9), number = q.Pad("MN", "g", 14);
    // This is row g's consignment: rows 1 to 1000 fall in 1, and row 1001 in 2.
    const std::string k = "((g - 1) / 1000 + 1)";
    // The issuer follows the consignment and ranges over 1 to 20: consignment 1 gives issuer 2,
    // consignment 20 gives issuer 1.
    const std::string issuer = q.Text("(" + k + " % 20) + 1");
    const std::string dates = "'20010101000000', '20020101000000'";
    // Builds one INSERT ... SELECT over `count` generated rows. Each blob is a single parameter,
    // so every row of a table carries the same bytes.
    auto insert = [&](const std::string& table, const std::string& columns, long count,
                      const std::vector<std::string>& blobs = {}) {
        Exec(c, "INSERT INTO " + table + " SELECT " + columns + " FROM " + q.Series(count), blobs);
    };
    insert("UserSecurity",
           "g * 3, CASE g WHEN 1 THEN 'Zarn Admin' WHEN 2 THEN 'Stelm Admin' ELSE 'Site group ' || g END",
           n.userSecurity);
    insert("EVENTLOG",
           "g, g % 7, " + q.Pad("2001", "g", 10) + ", '20300101', 'operator' || (g % 12), 'Card issued ' || g",
           n.eventLog);
    insert("GeneralKey",
           "g, 'IN' || (g % 10), 'CHK' || g, 'HOLD' || (g % 5), 'GEN' || g, '20010101', 'V' || g, '20300101', "
           "'site key', 'ID' || g, 'X1', "
               + q.Blob(),
           n.generalKey, {Bytes(48, 1)});
    insert("ROMID", q.Pad("", "g + 256", 4) + ", '4', 'Platform ' || g", n.romid);
    insert("Application", "16, " + q.Pad("A0000000", "g", 2) + ", 'Application ' || g", n.application);
    insert("Issuer", q.Text("g") + ", 'Issuer ' || g", n.issuer);
    // Consignment tables number their own rows by g, so their issuer is computed from g rather
    // than from k.
    const std::string consignmentIssuer = q.Text("(g % 20) + 1");
    insert("CONSIGNMENT_MCDID",
           "12, 12, 1000, " + q.Pad("CFM", "g", 5) + ", " + consignmentIssuer + ", " + q.HexDigit("g")
               + " || 'A', 'ATR' || g, 'ATR2', 'AMD00001', 'X1', 'Y1', 'IM', 'IT', '20010101000000', 'P1', 'S1', "
                 "'M1', '20010101', '000000', 'mcdid consignment'",
           n.mcdidCons);
    insert("MCDIDlist", card + ", " + issuer + ", " + q.Pad("CFM", k, 5), n.mcdidList);
    insert("CONSIGNMENT_MSM",
           "1000, g % 1000, 64, 128, " + q.Pad("CFS", "g", 5) + ", " + q.Pad("CA", "g", 18) + ", " + consignmentIssuer
               + ", '1B', '0C', " + dates + ", 'P1', 'S1', 'M1', 'BUR00001', '20010101', '000000', 'msm consignment'",
           n.msmCons);
    insert("MSMdata",
           "128, g % 200, " + card + ", " + issuer + ", '1B', '0C', " + number + ", '20020101000000', "
               + q.Pad("CFS", k, 5) + ", " + q.Pad("CA", k, 18) + ", " + q.Blob(),
           n.msm, {Bytes(128, 2)});
    insert("CONSIGNMENT_ALU",
           "16, 1000, g % 1000, 256, " + q.Pad("CFU", "g", 5) + ", " + q.Pad("AP", "g", 18) + ", " + consignmentIssuer
               + ", " + q.Pad("A0000000", "g % 30 + 1", 2) + ", " + dates
               + ", 'P1', 'S1', '20010101', '000000', 'alu consignment'",
           n.aluCons);
    insert("ALUdata",
           "16, 256, g % 9, " + number + ", " + issuer + ", " + q.Pad("A0000000", k + " % 30 + 1", 2)
               + ", '20020101000000', " + q.Pad("CFU", k, 5) + ", " + q.Pad("AP", k, 18) + ", " + q.Blob(),
           n.alu, {Bytes(256, 3)});
    // ALC and ADC follow one pattern. They differ in the count, in where the ROM id sits beside
    // the date in the consignment row, in the fourth data column ('4' or '3') and in the blob.
    for (const char* kind : {"ALC", "ADC"}) {
        const std::string K = kind;
        const long count = K == "ALC" ? n.alc : n.adc;
        const std::string cons = q.Pad("CF" + K.substr(2), "g", 5), ca = q.Pad("CA" + K.substr(0, 1), "g", 17);
        const std::string rom = q.Pad("", "g % 50 + 256", 4);
        insert("CONSIGNMENT_" + K,
               "16, g % 100, 200, " + cons + ", " + ca + ", " + consignmentIssuer + ", "
                   + q.Pad("A0000000", "g % 30 + 1", 2) + ", 'IPIDS', 'MDATES', "
                   + (K == "ALC" ? rom + ", '20010101000000'" : "'20010101000000', " + rom)
                   + ", '20020101000000', 'P3', 'S3', '20010103', '000003', 'certificate consignment'",
               count);
        insert(K + "data",
               "16, 200, g % 100, " + consignmentIssuer + ", 'IPIDS', 'MDATES', " + number + ", "
                   + q.Pad("A0000000", "g % 30 + 1", 2) + ", '" + (K == "ALC" ? "4" : "3") + "', '20020101000000', "
                   + cons + ", " + ca + ", " + q.Blob(),
               count, {K == "ALC" ? legacy::AlcBlob() : Bytes(64, 4)});
    }
    // These tables are filled with a fixed handful of rows and are not part of Spread's count.
    insert("DravikGlobalData", "g, 'Setting ' || g, " + q.Blob(), 20, {Bytes(16, 5)});
    insert("Tkck_pk",
           q.Pad("CFS", "g", 5) + ", '0201', 'P5', 'S5', '20010105', '000005', " + dates + ", 'tkck', " + q.Blob()
               + ", " + q.Blob(),
           n.tkckpk, {Bytes(600, 6), Bytes(300, 7)});
    insert("OrbiskJob", "g, 'Job ' || g, g % 3", 10);
    insert("OrbiskResult", "g, 0, 'done'", 10);
}

// The converted tables, parents first.
const char* const kConverted[] = {
    "USERSECURITY",    "EVENTLOG",          "GENERALKEY", "ROMID",           "Application",
    "ISSUER",          "CONSIGNMENT_MCDID", "MCDIDlist",  "CONSIGNMENT_MSM", "MSMdata",
    "CONSIGNMENT_ALU", "ALUdata",           "ALCdata",    "ADCdata",         "Tkck_pk"};

struct Site {
    Engine engine;
    ztest::PgCluster* pg = nullptr;
    // Each new database takes the next number. main starts the counter at 1000 times the
    // measurement number, so the first child makes bench1001, bench1002 and so on, and the second
    // makes bench2001 onwards.
    int serial = 0;

    std::string Login(const std::string& dsn) const
    {
        // PostgreSQL sources log in as sa with the cluster's password; SQLite sources need only
        // the DSN.
        return engine == Engine::PostgreSql ? "DSN=" + dsn + ";UID=sa;PWD=" + ztest::PgCluster::kSaPassword
                                            : "DSN=" + dsn;
    }
    // A data source on a new database: empty, or the product's fresh one.
    std::string NewSource(const std::string& dsn, bool product)
    {
        // Returns the native file path on SQLite and the database name on PostgreSQL; EngineCopy
        // and Remove take this value back as `converted`.
        const std::string name = "bench" + std::to_string(++serial);
        std::string error;
        if (engine == Engine::Sqlite) {
            const std::string file = name + ".mdb";
            const std::string native = ZarnPrefix::ToNative("C:\\ZarnData\\" + file);
            // copy_file without overwrite would throw on a name already present; the serial keeps
            // every name new.
            if (product)
                std::filesystem::copy_file(std::string(ZARN_SETUP_FILES_DIR) + "/DefaultStelmar.mdb", native);
            if (!catalog::AddDataSource(OdbcEnvironment::kAccessDriver, {"DSN=" + dsn, "DBQ=C:\\ZarnData\\" + file},
                                        &error))
                Die(error);
            return native;
        }
        // The database is reached through the SQL Server driver at (local), which main points at
        // the cluster.
        if (!pg->CreateDatabase(name, ztest::PgCluster::Role::SqlServer, &error))
            Die("database " + name + ": " + error);
        if (!catalog::AddDataSource(OdbcEnvironment::kSqlServerDriver,
                                    {"DSN=" + dsn, "SERVER=(local)", "DATABASE=" + name}, &error))
            Die("data source " + dsn + ": " + error);
        if (product)
            ProductTables(dsn);
        return name;
    }
    void ProductTables(const std::string& dsn)
    {
        // The two setup scripts run in the order listed; any error text they return ends the
        // process.
        catalog::Reader r(Login(dsn));
        if (!r.ok())
            Die(r.error());
        for (const char* f : {"SqlTablesGeneral.sql", "SqlTablesMultos.sql"}) {
            const std::string e = r.Exec(ztest::ReadFile(std::string(ZARN_SETUP_FILES_DIR) + "/" + f));
            if (!e.empty())
                Die(std::string(f) + ": " + e);
        }
    }

    // Both runs of the installer: base tables, then MULTOS tables.
    bool Convert()
    {
        CDatabaseConverter converter;
        converter.SetSqlServer(engine == Engine::PostgreSql);
        // On SQLite the server, login and connect arguments stay empty. On both engines the second
        // run starts only when the first has succeeded, since && stops at the first false.
        if (engine == Engine::Sqlite)
            return converter.Convert(true, false, "", "", "", "") && converter.Convert(false, true, "", "", "", "");
        const std::string to = "ODBC;" + Login("Stelmar20_SQL");
        const CString sa = ztest::PgCluster::kSaPassword;
        return converter.Convert(true, false, "Stelmar", "sa", sa, to.c_str())
            && converter.Convert(false, true, "Stelmar", "sa", sa, to.c_str());
    }

    // The engine writing the converted rows of `converted` into a fresh
    // product database: seconds for the INSERT ... SELECT statements alone.
    double EngineCopy(const std::string& converted)
    {
        OdbcSession::Connection c;
        std::string error;
        // On SQLite, a fresh copy of the product template is made and the converted file is
        // attached to it as src.
        if (engine == Engine::Sqlite) {
            NewSource("Fresh", true);
            if (!c.Open(Login("Fresh"), OdbcSession::Options{}, error))
                Die(error);
            Exec(c, "ATTACH DATABASE '" + converted + "' AS src");
        } else {
            // The converted tables move aside, the product's tables are made
            // again beside them.
            if (!pg->Psql("ALTER SCHEMA dbo RENAME TO src", converted, &error))
                Die(error);
            // ProductTables makes dbo again in the same database, because the target source points
            // at the database that `converted` names.
            ProductTables("Stelmar20_SQL");
            if (!c.Open(Login("Stelmar20_SQL"), OdbcSession::Options{}, error))
                Die(error);
        }
        const std::string target = engine == Engine::Sqlite ? "" : "dbo.";
        // The template's rows are cleared in reverse of kConverted, children before parents, and
        // before the clock starts, so only the copy is timed; the i-- > 0 loop runs from the last
        // index down to 0.
        for (size_t i = std::size(kConverted); i-- > 0;)
            Exec(c, "DELETE FROM " + target + kConverted[i]);
        const auto start = std::chrono::steady_clock::now();
        for (const char* t : kConverted)
            Exec(c, "INSERT INTO " + target + t + " SELECT * FROM src." + t);
        return Seconds(start);
    }

    // The converted database and, on SQLite, the engine's copy beside it.
    void Remove(const std::string& converted)
    {
        // The second file is the last one NewSource made, which is EngineCopy's fresh copy,
        // because serial still holds its number.
        if (engine == Engine::Sqlite) {
            std::filesystem::remove(converted);
            std::filesystem::remove(ZarnPrefix::ToNative("C:\\ZarnData\\bench" + std::to_string(serial) + ".mdb"));
        } else {
            // WITH (FORCE) drops the database even while sessions are still connected to it.
            pg->Psql("DROP DATABASE IF EXISTS " + converted + " WITH (FORCE)");
        }
    }

    long Count(const std::string& dsn, const char* table)
    {
        OdbcSession::Connection c;
        std::string error;
        // The connection is read-only; any failure to open, run, fetch or read ends the process.
        auto s = c.Open(Login(dsn), OdbcSession::Options{.readOnly = true}, error) ? c.NewStatement(error) : nullptr;
        Value v;
        if (!s || !s->ExecDirect(std::string("SELECT COUNT(*) FROM ") + table, error) || !s->Fetch(error)
            || !s->Get(1, Kind::Int32, v, error))
            Die(error);
        return static_cast<long>(v.number);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Each argument is optional and read in order. A third argument other than sqlite or
    // postgresql matches neither engine, so nothing is measured.
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string only = argc > 3 ? argv[3] : "";
    if (rows < 1000 || runs < 1)
        Die("usage: bench_legacy_conversion [rows >= 1000] [runs >= 1]");
    ztest::TempDir dir;
    ZarnPrefix::SetRoot(dir.path() + "/prefix");
    ::setenv("ZARN_PREFIX", (dir.path() + "/prefix").c_str(), 1);
    ZarnRegistry::UseRegistryDriveMap();
    const auto ui = std::make_shared<CScriptedUiPort>();
    UiPort::Install(ui);
    OdbcEnvironment::Prepare();
    LegacyDatabaseHooks::SetStagingWait(0);
    std::filesystem::create_directories(ZarnPrefix::ToNative("C:\\ZarnData"));
    std::string why;
    ztest::PgCluster* pg = ztest::PgCluster::Shared(&why);
    if (!pg)
        Die("no PostgreSQL cluster: " + why);
    OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port());

    if (::getenv("ZARN_BENCH_STEPS")) {
        // Each step's start and end, with the time since the run began.
        static auto begin = std::chrono::steady_clock::now();
        // Prints, with the seconds since `begin`, the lines that do not contain " rows" and those
        // that contain "converted"; `begin` is static so the lambda can use it without a capture.
        ConversionProgress::SetReporter([](const CString& line) {
            const std::string text = line.GetString();
            if (text.find(" rows") == std::string::npos || text.find("converted") != std::string::npos)
                std::printf("    %8.3f %s\n", Seconds(begin), text.c_str());
        });
    }
    std::vector<long> sizes;
    // Measures at a hundredth, a tenth and all of `rows`, skipping sizes under 1,000 and repeats:
    // 1,000,000 gives 10,000, 100,000 and 1,000,000, while 50,000 gives 5,000 and 50,000.
    for (long s : {rows / 100, rows / 10, rows})
        if (s >= 1000 && (sizes.empty() || s != sizes.back()))
            sizes.push_back(s);

    std::printf("1.x conversion, layout 1.2; %ld rows at full size, %d runs (medians)\n", rows, runs);
    int measurement = 0;
    for (Engine engine : {Engine::Sqlite, Engine::PostgreSql}) {
        if (!only.empty() && only != (engine == Engine::Sqlite ? "sqlite" : "postgresql"))
            continue;
        const char* name = engine == Engine::Sqlite ? "SQLite (Access role)" : "PostgreSQL (SQL Server role)";
        std::printf("\n%s\n", name);
        for (long size : sizes) {
            // Each size in a process of its own, so that its peak memory is
            // its own and not what an earlier size left in the heap.
            ++measurement;
            // stdout is flushed before fork so that output buffered in the parent is not written a
            // second time by the child.
            std::fflush(stdout);
            const pid_t child = ::fork();
            if (child < 0)
                Die("fork failed");
            // The parent waits for the child; a child that did not exit with status 0 ends the
            // whole bench with status 1.
            if (child > 0) {
                int status = 0;
                ::waitpid(child, &status, 0);
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    return 1;
                continue;
            }
            // From here on only the child runs: it builds the 1.x database at this size, then
            // converts it round by round.
            Site site{engine, pg, 1000 * measurement};
            site.NewSource("Stelmar", false);
            BuildLegacy(site.Login("Stelmar"), size);
            const Spread spread(size);
            // Only the full size runs `runs` times; the smaller sizes run once each, for the
            // memory figures.
            const int rounds = size == rows ? runs : 1;
            const std::string target = engine == Engine::Sqlite ? "Stelmar20_2000" : "Stelmar20_SQL";
            std::vector<double> system, engineCopy, cpu;
            long peak = 0;
            for (int round = 0; round < rounds; ++round) {
                const std::string converted = site.NewSource(target, true);
                // Memory is measured from the resident size just before the conversion. The
                // increase is VmHWM afterwards minus VmRSS before, in kB, and the largest increase
                // over the rounds is kept.
                const long base = StatusKb("VmRSS:");
                ResetPeak();
                const auto start = std::chrono::steady_clock::now();
                const double cpuStart = CpuSeconds();
                // On failure the last text the scripted UI received is shown, or "(no message)"
                // when there is none.
                if (!site.Convert())
                    Die("the conversion failed: "
                        + (ui->Texts().empty() ? std::string("(no message)") : ui->Texts().back().GetString()));
                system.push_back(Seconds(start));
                cpu.push_back(CpuSeconds() - cpuStart);
                peak = std::max(peak, StatusKb("VmHWM:") - base);
                // The MSMdata count must equal Spread's msm, 250,000 at 1,000,000 rows, or the run
                // stops.
                const long written = site.Count(target, "MSMdata");
                if (written != spread.msm)
                    Die("MSMdata holds " + std::to_string(written) + " rows, not " + std::to_string(spread.msm));
                engineCopy.push_back(site.EngineCopy(converted));
                site.Remove(converted);
            }
            const double s = Median(system), e = Median(engineCopy);
            // Rows per second are Spread's total over the median seconds. The throughput ratio is
            // engine seconds over conversion seconds, so 5 s against 20 s prints 0.25.
            const double converted = static_cast<double>(spread.Converted());
            // The conversion's CPU in this process (record layer and driver)
            // tells it apart from the server's work and the waits.
            std::printf("  %8ld rows: conversion %7.2f s (%7.0f rows/s; %.2f s CPU here), engine %6.2f s (%8.0f "
                        "rows/s), throughput ratio %.2f; conversion peak memory +%.1f MiB\n",
                        size, s, converted / s, Median(cpu), e, converted / e, e / s,
                        static_cast<double>(peak) / 1024.0);
            // _exit ends the child without running destructors, so the temporary directory stays
            // for the parent and for later children; the flush makes sure the line is written
            // first.
            std::fflush(stdout);
            ::_exit(0);
        }
    }
    return 0;
}
