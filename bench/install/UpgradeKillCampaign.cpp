// Campaign: kill -9 the 1.x upgrade of the SQL Server and Access editions at
// a random moment of its staging and conversion, run the install again as an
// administrator would (the host rolls the killed one back first), and compare
// every value of the product database with the 1.x source: with the rows a
// clean upgrade of the same source gives, and, for the large tables, with the
// 1.x rows themselves by the conversion's rules (read with psql and sqlite3,
// not through the product's layers).
//
// Usage: stress_upgrade_kill [--tries N] [--edition sqlserver|access]... [--events N]
//   --events: the 1.x event log's rows beside the fixture's (default 6000).
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LegacyFixture.h"
#include "OdbcEnvironment.h"
#include "OdbcInstaller.h"
#include "OdbcSession.h"
#include "OdbcTestSeam.h"
#include "PgCluster.h"
#include "TestPrefix.h"
#include "TestProgram.h"
#include "ZarnPrefix.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// g_bin is the directory holding this program and zarnsetup, and g_media is its parent, passed as
// --media. g_scripts holds the <edition>.zss scripts, and g_work is the temporary directory where
// every try's prefix, log and answers file are made. main sets all four before any campaign runs.
std::string g_bin, g_media, g_scripts, g_work;
// main fetches this only when a SQL Server edition is asked for, so only code reached on the
// sqlServer path may dereference it.
ztest::PgCluster* g_pg = nullptr;
// Number of generated 1.x event rows (g runs from 1 to this). It also sets the floor Campaign
// demands of the reference EVENTLOG's row count.
int g_events = 6000;

// Returns the whole file as bytes. A file not yet written gives an empty string, so the log polls
// in Campaign and the offsets in Install work before the setup has written anything.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// sqlServer selects the cluster path (psql, the SQL Server role, an answered database dialog).
// false selects the file database read with sqlite3.
struct Edition {
    const char* name;
    bool sqlServer;
};
// name is both the value accepted by --edition and the script name <name>.zss under g_scripts.
const Edition kEditions[] = {{"sqlserver", true}, {"access", false}};

// Windows path of the Access edition's 1.x database. Native maps it into a prefix, and Query also
// takes it as the database argument for that edition.
const char kLegacyFile[] = "C:\\ZarnOld\\Stelmar.mdb";

// Install tries these answer files in order until the setup stops complaining about them. Campaign
// uses only the first set for the reference and for each killed install. The last set of each
// edition is empty, so no --answers is passed.
std::vector<std::string> AnswerSets(const Edition& e)
{
    if (!e.sqlServer)
        return {"IDYES\n", ""};
    // The dialog line fills the database dialog with the local instance, the cluster's sa password
    // and C:\ZarnData. Every SQL Server set except the empty one begins with it.
    const std::string dialog = std::string("dialog CdlgCreateDatabase instance=(local) userName=sa password=")
        + ztest::PgCluster::kSaPassword + " location=C:\\ZarnData\n";
    // The data folder is asked for on the first install; a run after a kill
    // may be asked about the upgrade or nothing at all.
    return {dialog + "IDYES\nIDOK\n", dialog + "IDOK\n", dialog + "IDYES\n", dialog, ""};
}

// Forks zarnsetup on the prefix and returns without waiting. Output is appended to log, so the
// killed run and every rerun of a try share one file.
pid_t Start(const std::string& prefix, const Edition& edition, const std::string& answers, const std::string& log)
{
    std::vector<std::string> args = {g_bin + "/zarnsetup", "--prefix", prefix, "--media", g_media};
    if (!answers.empty()) {
        // The answers file sits beside the prefix. A later Start overwrites it, and Campaign
        // removes it at the end of each try.
        const std::string file = prefix + ".answers";
        std::ofstream(file) << answers;
        args.insert(args.end(), {"--answers", file});
    }
    args.insert(args.end(), {"--install", g_scripts + "/" + edition.name + ".zss"});
    const pid_t pid = fork();
    if (pid == 0) {
        // Makes the child the leader of its own process group, whose id equals pid. kill(-pid,
        // SIGKILL) in Campaign relies on this to kill the setup and anything it started.
        setpgid(0, 0);
        freopen(log.c_str(), "a", stdout);
        freopen(log.c_str(), "a", stderr);
        // The child gets a new environment, not the parent's: only PATH (with g_bin first), HOME,
        // ZARN_PREFIX and the sanitizer settings reach the setup.
        std::vector<std::string> entries = {std::string("PATH=") + g_bin + ":/usr/bin:/bin",
                                            std::string("HOME=") + (std::getenv("HOME") ? std::getenv("HOME") : "/root"),
                                            "ZARN_PREFIX=" + prefix};
        ztest::AddSanitizerOptions(entries);
        std::vector<char*> env;
        for (std::string& e : entries)
            env.push_back(e.data());
        env.push_back(nullptr);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // execve returns only on failure; the child then exits with 127, which Wait passes on as
        // the exit code.
        execve(argv[0], argv.data(), env.data());
        _exit(127);
    }
    return pid;
}

// Blocks until pid ends. A normal exit gives its status; death by a signal gives 128 plus the
// signal number, so a SIGKILL gives 137.
int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An install answered as its boxes ask, as the install kill campaign does it.
int Install(const std::string& prefix, const Edition& edition, const std::string& log)
{
    int rc = 0;
    for (const std::string& answers : AnswerSets(edition)) {
        // Only this run's own output is checked: from is the log's length before the run, so
        // complaints written by earlier runs into the same log are skipped.
        const size_t from = Read(log).size();
        rc = Wait(Start(prefix, edition, answers, log));
        const std::string said = Read(log).substr(from);
        // Only exit code 2 together with one of the setup's answer complaints moves on to the next
        // set. Any other result, success or failure, is final. If every set is refused, the last
        // set's 2 is returned.
        if (rc != 2 || (said.find("answers do not fit") == std::string::npos
                        && said.find("an answer that was not used") == std::string::npos))
            break;
    }
    return rc;
}

// Changes the process-wide prefix root as a side effect, then maps the Windows path into that
// prefix's file tree.
std::string Native(const std::string& prefix, const std::string& windowsPath)
{
    ZarnPrefix::SetRoot(prefix);
    return ZarnPrefix::ToNative(windowsPath);
}

// The 1.x machine: the data source "Stelmar" and its database with the
// fixture's rows and a large event log, key table and MCD list. Made in a
// child process, so that its ODBC environment is the prefix's alone.
bool MakeLegacyMachine(const std::string& prefix, const Edition& edition)
{
    // The cluster is shared by all tries, so Stelmar and the three other names listed are dropped
    // first. FORCE ends any sessions still open on them, for instance from a killed setup.
    if (edition.sqlServer) {
        for (const char* database : {"Stelmar", "stelmar", "StelmarTemp", "Stelmar$new"})
            if (!g_pg->Psql(std::string("DROP DATABASE IF EXISTS \"") + database + "\" WITH (FORCE)"))
                return false;
        std::string error;
        if (!g_pg->CreateDatabase("Stelmar", ztest::PgCluster::Role::SqlServer, &error)) {
            std::printf("no 1.x database: %s\n", error.c_str());
            return false;
        }
    }
    // The rest runs in a child because the prefix root and the ODBC environment are process-wide.
    // The parent learns only the exit code: 3 to 6 name the step that failed, 0 means success.
    const pid_t pid = fork();
    if (pid == 0) {
        ZarnPrefix::SetRoot(prefix);
        setenv("ZARN_PREFIX", prefix.c_str(), 1);
        OdbcEnvironment::Prepare();
        std::string error, list, connect;
        if (edition.sqlServer) {
            if (!OdbcEnvironment::SetInstance("(local)", g_pg->Host(), g_pg->Port()))
                _exit(3);
            // Attribute list in the double-null form: each pair ends in an embedded '\0', which
            // std::string keeps. The final '\0' plus the string's own terminator close the list.
            list = std::string("DSN=Stelmar") + '\0' + "SERVER=(local)" + '\0' + "DATABASE=Stelmar" + '\0';
            connect = std::string("DSN=Stelmar;UID=sa;PWD=") + ztest::PgCluster::kSaPassword;
        } else {
            fs::create_directories(ZarnPrefix::ToNative("C:\\ZarnOld"));
            list = std::string("DSN=Stelmar") + '\0' + "DBQ=" + kLegacyFile + '\0';
            connect = "DSN=Stelmar";
        }
        if (!OdbcInstaller::ConfigDataSource(OdbcInstaller::kAddSystemDsn,
                                             edition.sqlServer ? OdbcEnvironment::kSqlServerDriver
                                                               : OdbcEnvironment::kAccessDriver,
                                             list, error)) {
            std::fprintf(stderr, "data source: %s\n", error.c_str());
            _exit(4);
        }
        OdbcSession::Connection c;
        // Build with Layout::V12 creates the 1.x tables and the fixture's rows. The large rows
        // below go in through the same connection.
        if (!c.Open(connect, OdbcSession::Options{}, error) || !legacy::Build(c, legacy::Layout::V12, error)) {
            std::fprintf(stderr, "1.x database: %s\n", error.c_str());
            _exit(5);
        }
        // Rows whose texts, NULLs and blob sizes vary from row to row.
        auto run = [&](const std::string& sql) {
            auto s = c.NewStatement(error);
            return s && s->ExecDirect(sql, error);
        };
        // Source of g from 1 to g_events: generate_series on the cluster, a recursive CTE in
        // SQLite. Each INSERT below derives its values from g.
        const std::string series = edition.sqlServer
            ? "generate_series(1, " + std::to_string(g_events) + ") AS s(g)"
            : "(WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < " + std::to_string(g_events)
                + ") SELECT g FROM s) AS s";
        // A blob whose size depends on g % 700: empty when g is a multiple of 700 and larger
        // otherwise. Both RuleDifferences and Source compare only its length.
        const std::string blob = edition.sqlServer ? "decode(repeat('ab', g % 700), 'hex')"
                                                   : "CAST(substr(hex(zeroblob(g % 700)), 1, (g % 700) * 2) AS BLOB)";
        const std::string text = edition.sqlServer ? "CAST(g AS varchar)" : "CAST(g AS TEXT)";
        // The last n characters of what; SQLite does this with a negative start. For example n=4
        // on '0000'||'37' = '000037' gives '0037'.
        auto right = [&](const std::string& what, int n) {
            return edition.sqlServer ? "right(" + what + ", " + std::to_string(n) + ")"
                                     : "substr(" + what + ", -" + std::to_string(n) + ", " + std::to_string(n) + ")";
        };
        const std::string mod1000 = edition.sqlServer ? "CAST(g % 1000 AS varchar)" : "CAST(g % 1000 AS TEXT)";
        // EVENTLOG ids are g+10, so g=1 gives 11. Source is NULL on each 7th row and g-3000
        // otherwise, which is negative below 3000. The date is '2001020304' plus g padded to four
        // digits (g=37 gives '20010203040037'). Username is NULL on each 5th row. The event text
        // carries an é and two trailing spaces, and starts with 'Event ', which the later filters
        // select.
        const bool ok =
            run("INSERT INTO EVENTLOG SELECT g + 10, CASE WHEN g % 7 = 0 THEN NULL ELSE g - 3000 END, "
                "'2001020304' || " + right("'0000' || " + text, 4) + ", '20020203', CASE WHEN g % 5 = 0 THEN NULL "
                "ELSE 'user ' || " + text + " END, 'Event \xC3\xA9 ' || " + text + " || '  ' FROM " + series)
            && run("INSERT INTO GeneralKey SELECT g + 10, 'I' || " + mod1000 + ", 'C' || " + text + ", 'H', 'G' || "
                   + text + ", '20010101', 'V' || " + text + ", '20300101', CASE WHEN g % 3 = 0 THEN NULL ELSE "
                   "'comment' END, 'K' || " + text + ", 'X', CASE WHEN g % 11 = 0 THEN NULL ELSE " + blob
                   + " END FROM " + series + " WHERE g <= 2000")
            && run("INSERT INTO MCDIDlist SELECT 'M' || " + right("'00000000000' || " + text, 11) + ", '0012', "
                   "'CFM00001' FROM " + series + " WHERE g <= 3000");
        if (!ok) {
            std::fprintf(stderr, "1.x rows: %s\n", error.c_str());
            _exit(6);
        }
        _exit(0);
    }
    return Wait(pid) == 0;
}

// The rows of a query, sorted, columns joined by '|'.
std::vector<std::string> Query(const std::string& prefix, const Edition& edition, const char* database,
                               const std::string& sql)
{
    // On the cluster each output line of psql is taken as one row. A failed psql gives a single
    // marker row, which then counts as a difference instead of stopping the campaign.
    std::vector<std::string> rows;
    if (edition.sqlServer) {
        std::string out;
        // The product's tables are in the schema of the SQL Server role.
        if (!g_pg->Psql("SET search_path = dbo, public; " + sql, database, &out))
            return {"<cannot read " + std::string(database) + ">"};
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            rows.push_back(line);
    } else {
        sqlite3* db = nullptr;
        const std::string file = Native(prefix, database);
        // For Access, database is a Windows path mapped into the prefix and opened read-only. The
        // handle is closed even when the open fails, since SQLite may allocate one anyway.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return {"<cannot read " + file + ">"};
        }
        sqlite3_stmt* s = nullptr;
        // A prepare error, such as a missing table, becomes one row holding SQLite's message, so
        // it is counted as a difference like a wrong value.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            rows.push_back(std::string("<") + sqlite3_errmsg(db) + ">");
        } else {
            while (sqlite3_step(s) == SQLITE_ROW) {
                std::string row;
                for (int i = 0; i < sqlite3_column_count(s); ++i) {
                    const unsigned char* v = sqlite3_column_text(s, i);
                    // NULL and empty text both become an empty field, so the comparisons cannot
                    // tell them apart.
                    row += (i ? "|" : "") + (v ? std::string(reinterpret_cast<const char*>(v)) : std::string());
                }
                rows.push_back(row);
            }
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    // Sorted so that the set_symmetric_difference calls in Differences and RuleDifferences can
    // walk the rows in order. Duplicate rows are kept, and each one counts.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Every converted table, its identity columns left out, as text.
std::map<std::string, std::vector<std::string>> Converted(const std::string& prefix, const Edition& edition)
{
    const bool pg = edition.sqlServer;
    // Blobs are compared by digest on the cluster and as hex in SQLite. coalesce gives NULL its
    // own digest, since md5 of NULL is NULL. For example b("DETAIL") gives "md5(coalesce(DETAIL,
    // 'null'::bytea))".
    const std::string blob = pg ? "md5(coalesce(%s, 'null'::bytea))" : "hex(%s)";
    auto b = [&](const char* column) {
        // 128 bytes holds the longest expansion here, the one for TKCK_PK's TKCKPK_DATA.
        char text[128];
        std::snprintf(text, sizeof text, blob.c_str(), column);
        return std::string(text);
    };
    const std::map<std::string, std::string> tables = {
        {"USERSECURITY", "GROUPNAME, ACCESSRIGHTS, ZARNVERSION, RECORDVERSION"},
        {"EVENTLOG", "DATETIME, KEEPTO, COMPONENTID, USERNAME, EVENT, ZARNVERSION, MACHINENAME, MACHINEIP, " + b("DETAIL")},
        {"GENERALKEY", "KEYIDENT, KEYGEN, KEYVER, KEYINJ, KEYCHK, KEYHOLD, ENTDATE, EXPDATE, COMMENT, KEYXFORM, "
                       "ZARNVERSION, RECORDVERSION, " + b("KEYBLOB")},
        {"ROMID", "ROM_ID, MULTOS_VERSION, PLATFORM"},
        {"APPLICATION", "*"},
        {"ISSUER", "*"},
        {"CONSIGNMENT_MCDID", "*"},
        {"MCDIDLIST", "*"},
        {"CONSIGNMENT_MSM", "*"},
        {"MSMDATA", "MCD_ID, ISSUER_ID, ISSUER_PRODUCT_ID, MSM_DATA_DATE, MCD_NUMBER, ACCESS_LOG, LAST_ACCESSED, "
                    "CONSIGNMENT_FILE_ID, CA_CONSIGNMENT_ID, " + b("MSM_DATA")},
        {"CONSIGNMENT_ALU", "*"},
        {"ALUDATA", "MCD_NUMBER, ISSUER_ID, AID, APP_VARIANT, ACCESS_COUNT, LAST_ACCESSED, CONSIGNMENT_FILE_ID, "
                    "AP_CONSIGNMENT_ID, " + b("ALU_DATA")},
        {"ALCDATA", "ISSUER_ID, MCD_NUMBER, CERT_METHOD_ID, HASH_METHOD_ID, ROM_IDENTIFIER, APP_CODE_SIZE, "
                    "APP_CODE_HASH, ACCESS_COUNT, LOADING_TIME, CONSIGNMENT_FILE_ID, COMMENT, " + b("ALC_DATA")},
        {"ADCDATA", "ISSUER_ID, MCD_NUMBER, CERT_METHOD_ID, HASH_METHOD_ID, ROM_IDENTIFIER, ACCESS_COUNT, "
                    "LOADING_TIME, CONSIGNMENT_FILE_ID, COMMENT, " + b("ADC_DATA")},
        {"TKCK_PK", "CONSIGNMENT_FILE_ID, MKD_CERT_METHOD_ID, FILE_PROTECTION_ID, LOADING_TIME, COMMENT, "
                    + b("TKCKPK_DATA")},
    };
    std::map<std::string, std::vector<std::string>> out;
    // The converted tables are read from the same database the 1.x machine was built in: Stelmar
    // on the cluster, or kLegacyFile inside the prefix.
    const char* database = pg ? "Stelmar" : kLegacyFile;
    for (const auto& [table, columns] : tables)
        out[table] = Query(prefix, edition, database, "SELECT " + columns + " FROM " + table);
    return out;
}

// The large tables against their 1.x rows by the conversion's rules: a
// NULL number becomes the 32-bit marker, texts and blobs as they were.
size_t RuleDifferences(const std::map<std::string, std::vector<std::string>>& source, const std::string& prefix,
                       const Edition& edition, std::string* first = nullptr)
{
    const bool pg = edition.sqlServer;
    const char* database = pg ? "Stelmar" : kLegacyFile;
    // The date columns are right-trimmed on the cluster and taken as stored in SQLite. Source
    // reads its rows with the same columns, order and filters, so a correct conversion gives
    // identical sorted lists.
    const std::string trim = pg ? "rtrim(%s)" : "%s";
    auto t = [&](const char* column) {
        char text[64];
        std::snprintf(text, sizeof text, trim.c_str(), column);
        return std::string(text);
    };
    const auto events = Query(prefix, edition, database,
                              "SELECT " + t("DATETIME") + ", " + t("KEEPTO") + ", COMPONENTID, USERNAME, EVENT FROM "
                                  "EVENTLOG WHERE EVENT LIKE 'Event %'");
    const auto keys = Query(prefix, edition, database,
                            "SELECT KEYINJ, KEYCHK, KEYGEN, KEYVER, COMMENT, KEYIDENT, length(KEYBLOB) FROM GENERALKEY "
                            "WHERE " + t("KEYHOLD") + " = 'H'");
    const auto list = Query(prefix, edition, database, "SELECT MCD_ID, ISSUER_ID, " + t("CONSIGNMENT_FILE_ID")
                                                           + " FROM MCDIDLIST WHERE MCD_ID LIKE 'M0%'");
    size_t differences = 0;
    // Counts every row found in only one of the two lists, so one changed row counts 2: the
    // expected row missing plus the unexpected one. first is set only while the caller's string is
    // still empty, so a difference already reported by Differences keeps its place.
    auto compare = [&](const std::vector<std::string>& expected, const std::vector<std::string>& got) {
        std::vector<std::string> a = expected, b = got, d;
        std::sort(a.begin(), a.end());
        std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
        if (!d.empty() && first && first->empty())
            *first = d.front();
        differences += d.size();
    };
    compare(source.at("EVENTLOG"), events);
    compare(source.at("GENERALKEY"), keys);
    compare(source.at("MCDIDLIST"), list);
    return differences;
}

// The 1.x rows of the large tables, in the form their conversion takes.
std::map<std::string, std::vector<std::string>> Source(const std::string& prefix, const Edition& edition)
{
    const bool pg = edition.sqlServer;
    const char* database = pg ? "Stelmar" : kLegacyFile;
    const std::string trim = pg ? "rtrim(%s)" : "%s";
    auto t = [&](const char* column) {
        char text[64];
        std::snprintf(text, sizeof text, trim.c_str(), column);
        return std::string(text);
    };
    std::map<std::string, std::vector<std::string>> s;
    // A NULL Source is expected to come out as the marker number in COMPONENTID. Filtering on
    // 'Event %' keeps only the generated rows and none of the fixture's.
    s["EVENTLOG"] = Query(prefix, edition, database,
                          "SELECT " + t("Date_and_time") + ", " + t("Keep_to")
                              + ", coalesce(Source, 1246576928), Username, Event FROM EVENTLOG WHERE Event LIKE "
                                "'Event %'");
    // A NULL KEYBLOB is expected as an empty blob (length 0) after conversion, not as NULL.
    s["GENERALKEY"] = Query(prefix, edition, database,
                            "SELECT KEYINJ, KEYCHK, KEYGEN, KEYVER, COMMENT, KEYIDENT, coalesce(length(KEYBLOB), 0) "
                            "FROM GeneralKey WHERE " + t("KEYHOLD") + " = 'H'");
    // The issuer is expected as the number 12, converted from the stored text '0012'.
    s["MCDIDLIST"] = Query(prefix, edition, database, "SELECT MCD_ID, 12, " + t("Consignment_file_id")
                                                          + " FROM MCDIDlist WHERE MCD_ID LIKE 'M0%'");
    return s;
}

// The setup's database log in the prefix's temporary folder. Campaign polls it for phase lines.
// Like Native, this resets the global prefix root.
std::string DatabaseLog(const std::string& prefix)
{
    ZarnPrefix::SetRoot(prefix);
    return ZarnPrefix::TempFolderNative() + "/ZarnInstallDatabase.log";
}

// Totals for one edition's campaign. window is in seconds, from the reference's first upgrade line
// to its second "Conversion done". conversionWindow is measured from "Staging done" instead, and
// stays 0 except on SQL Server.
struct Figures {
    int tries = 0, killedInUpgrade = 0, rerunFailed = 0, successWithDataLeftBehind = 0, finishedBeforeKill = 0;
    size_t valuesLostOrChanged = 0, ruleDifferences = 0;
    double window = 0, conversionWindow = 0;
    std::map<std::string, int> killedIn;
};

// The values of the result against the reference: each row missing or extra counts.
size_t Differences(const std::map<std::string, std::vector<std::string>>& reference,
                   const std::map<std::string, std::vector<std::string>>& got, std::string* first)
{
    // Both maps come from Converted, so got has every table of reference and at() finds each one.
    // first is prefixed with the table name.
    size_t n = 0;
    for (const auto& [table, rows] : reference) {
        std::vector<std::string> d;
        const auto& other = got.at(table);
        std::set_symmetric_difference(rows.begin(), rows.end(), other.begin(), other.end(), std::back_inserter(d));
        if (!d.empty() && first && first->empty())
            *first = table + ": " + d.front();
        n += d.size();
    }
    return n;
}

bool Campaign(const Edition& edition, int tries, std::mt19937& rng, Figures& f)
{
    // The reference: a clean upgrade of the same source, itself checked by the rules.
    const std::string marker = edition.sqlServer ? "Staging the 1.x tables" : "Converting the 1.x";
    // On SQL Server the staging takes most of the window: every other try
    // draws its kill from the end of the staging, so the conversion gets its share.
    const std::string staged = "Staging done";
    std::map<std::string, std::vector<std::string>> reference;
    {
        const std::string prefix = g_work + "/" + edition.name + "-reference", log = prefix + ".log";
        if (!MakeLegacyMachine(prefix, edition))
            return false;
        const auto source = Source(prefix, edition);
        const pid_t pid = Start(prefix, edition, AnswerSets(edition).front(), log);
        // The window: from the upgrade's first line to its second conversion's end.
        Clock::time_point begun{}, stagingDone{}, converted{};
        // Polls every 5 ms until the setup exits. Each time point is when a line was first
        // noticed, so it can lag by up to one poll.
        for (int status = 0; waitpid(pid, &status, WNOHANG) == 0;) {
            const std::string said = Read(DatabaseLog(prefix));
            if (begun == Clock::time_point{} && said.find(marker) != std::string::npos)
                begun = Clock::now();
            if (stagingDone == Clock::time_point{} && said.find(staged) != std::string::npos)
                stagingDone = Clock::now();
            // The window ends at the second "Conversion done"; the search from first + 1 looks for
            // that second occurrence.
            const size_t first = said.find("Conversion done");
            if (converted == Clock::time_point{} && first != std::string::npos
                && said.find("Conversion done", first + 1) != std::string::npos)
                converted = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // If two "Conversion done" lines never appeared, the window runs to the setup's exit.
        if (converted == Clock::time_point{})
            converted = Clock::now();
        f.window = std::chrono::duration<double>(converted - begun).count();
        if (edition.sqlServer && stagingDone != Clock::time_point{})
            f.conversionWindow = std::chrono::duration<double>(converted - stagingDone).count();
        reference = Converted(prefix, edition);
        std::string first;
        const size_t rules = RuleDifferences(source, prefix, edition, &first);
        // An unset begun means the upgrade's first line never appeared. A short EVENTLOG means the
        // generated rows were not carried over.
        if (begun == Clock::time_point{} || rules != 0 || reference["EVENTLOG"].size() < static_cast<size_t>(g_events)) {
            std::printf("%s: the clean upgrade did not convert as the rules say (%zu differences, first %s); see %s\n",
                        edition.name, rules, first.c_str(), log.c_str());
            return false;
        }
        // Programs the install left running under the prefix are ended before its tree is removed.
        ztest::EndProgramsUnder(prefix);
        fs::remove_all(prefix);
        fs::remove(log);
    }
    // The windows are converted to whole microseconds for the random draw; 2.5 s gives 2500000.
    const int window = static_cast<int>(f.window * 1e6);
    const int conversionWindow = static_cast<int>(f.conversionWindow * 1e6);
    for (int i = 0; i < tries; ++i) {
        // With a measured staging (SQL Server only), odd tries start their draw at "Staging done"
        // and use the shorter conversionWindow. All other tries start at the upgrade's first line.
        const bool fromStaged = conversionWindow > 0 && i % 2 == 1;
        const std::string& from = fromStaged ? staged : marker;
        const std::string prefix = g_work + "/" + edition.name + "-" + std::to_string(i), log = prefix + ".log";
        if (!MakeLegacyMachine(prefix, edition))
            return false;
        const auto source = Source(prefix, edition);
        ++f.tries;
        const pid_t pid = Start(prefix, edition, AnswerSets(edition).front(), log);
        bool ended = false;
        // Waits for the start line or for the setup's exit, polling every 2 ms.
        for (int status = 0;;) {
            if (waitpid(pid, &status, WNOHANG) != 0) {
                ended = true;
                break;
            }
            if (Read(DatabaseLog(prefix)).find(from) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!ended) {
            const int upTo = fromStaged ? conversionWindow : window;
            // The kill lands a uniform random delay of 0 to upTo microseconds after the start line
            // was noticed.
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, upTo)(rng)));
            // A setup that exits during the delay is not killed and counts in finishedBeforeKill.
            ended = waitpid(pid, nullptr, WNOHANG) != 0;
            if (!ended) {
                kill(-pid, SIGKILL);
                Wait(pid);
            }
        }
        // Where the kill came: the staging, the base tables, the MULTOS tables, after.
        const std::string said = Read(DatabaseLog(prefix));
        int done = 0;
        // Counts the "Conversion done" lines; ++at starts each search just past the last match.
        for (size_t at = 0; (at = said.find("Conversion done", at)) != std::string::npos; ++at)
            ++done;
        const bool staging = edition.sqlServer && said.find("Staging done") == std::string::npos;
        // For example, a SQL Server log with "Staging done" and one "Conversion done" puts the
        // kill in "MULTOS tables". A setup that ended by itself is "none".
        const char* phase = ended ? "none" : staging ? "staging" : done == 0 ? "base tables" : done == 1 ? "MULTOS tables" : "after";
        // A kill after both conversions counts as neither in the upgrade nor finished; main prints
        // these as the tries minus both counts.
        const bool inUpgrade = !ended && done < 2;
        f.killedInUpgrade += inUpgrade;
        f.finishedBeforeKill += ended;
        ++f.killedIn[phase];
        // The marker separates the killed run's output from the rerun's in the same log.
        std::ofstream(log, std::ios::app) << "\n---- killed in " << phase << "\n";
        const int rc = Install(prefix, edition, log);
        std::string first;
        // Differences runs first, so when both checks disagree, first holds its row with the table
        // name.
        const size_t lost = Differences(reference, Converted(prefix, edition), &first);
        const size_t rules = RuleDifferences(source, prefix, edition, &first);
        bool bad = false;
        if (rc != 0) {
            ++f.rerunFailed;
            bad = true;
            std::printf("%s try %d: the next install failed (%d); see %s\n", edition.name, i, rc, log.c_str());
        } else if (lost || rules) {
            ++f.successWithDataLeftBehind;
            f.valuesLostOrChanged += lost;
            f.ruleDifferences += rules;
            bad = true;
            std::printf("%s try %d: reported done with %zu rows unlike the clean upgrade's (first %s), %zu unlike "
                        "the 1.x rows; see %s\n",
                        edition.name, i, lost, first.c_str(), rules, log.c_str());
        }
        // The installed services go with the try; a kept prefix is for reading.
        ztest::EndProgramsUnder(prefix);
        // Prefixes and logs of bad tries stay under g_work. main then keeps g_work and prints
        // where it is.
        if (!bad) {
            fs::remove_all(prefix);
            fs::remove(log);
        }
        fs::remove(prefix + ".answers");
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Line buffering makes each result line appear at once even when stdout is piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int tries = 30;
    std::vector<std::string> editions;
    g_bin = fs::absolute(argv[0]).parent_path().string();
    // The media path is the parent of the directory that holds the binaries.
    g_media = fs::path(g_bin).parent_path().string();
    g_scripts = ZARN_SETUP_SCRIPTS;
    // Options are read in pairs, so a trailing option without a value is ignored. atoi turns a
    // non-number into 0, so --tries x runs only the reference.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--tries")
            tries = std::atoi(argv[i + 1]);
        else if (a == "--edition")
            editions.push_back(argv[i + 1]);
        else if (a == "--events")
            g_events = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: stress_upgrade_kill [--tries N] [--edition sqlserver|access]... [--events N]\n");
            return 2;
        }
    }
    if (editions.empty())
        editions = {"sqlserver", "access"};
    char templ[] = "/tmp/zarn-upgrade-kill-XXXXXX";
    g_work = mkdtemp(templ);
    // Seeded from the random device, so each run draws different kill moments.
    std::mt19937 rng(std::random_device{}());
    bool ok = true;
    for (const std::string& name : editions) {
        const Edition* edition = nullptr;
        for (const Edition& e : kEditions)
            if (name == e.name)
                edition = &e;
        if (!edition) {
            std::fprintf(stderr, "stress_upgrade_kill: no edition %s\n", name.c_str());
            return 2;
        }
        // The cluster is fetched once and shared by every SQL Server campaign that follows.
        if (edition->sqlServer && !g_pg) {
            std::string why;
            g_pg = ztest::PgCluster::Shared(&why);
            if (!g_pg) {
                std::fprintf(stderr, "stress_upgrade_kill: no PostgreSQL cluster: %s\n", why.c_str());
                return 2;
            }
        }
        Figures f;
        const auto t0 = Clock::now();
        // A failed campaign fails the whole run but does not stop the other editions.
        if (!Campaign(*edition, tries, rng, f)) {
            ok = false;
            continue;
        }
        if (f.conversionWindow > 0)
            std::printf("%s: every other kill drawn within the %.2f s from the end of the staging to the end of the "
                        "conversion\n",
                        edition->name, f.conversionWindow);
        // The count killed after the upgrade was done is derived: tries minus the kills in the
        // upgrade minus the installs that ended first.
        std::printf("%s: %d kills within the %.2f s of a clean upgrade's staging and conversion (%d in the upgrade, "
                    "%d after it was done, %d installs ended before the kill); next install failed %d; reported "
                    "done with data left behind %d (%zu rows unlike a clean upgrade's, %zu unlike the 1.x rows) "
                    "(%.0f s)\n",
                    edition->name, f.tries, f.window, f.killedInUpgrade, f.tries - f.killedInUpgrade - f.finishedBeforeKill,
                    f.finishedBeforeKill, f.rerunFailed, f.successWithDataLeftBehind, f.valuesLostOrChanged,
                    f.ruleDifferences, std::chrono::duration<double>(Clock::now() - t0).count());
        std::printf("  killed in:");
        for (const auto& [phase, n] : f.killedIn)
            std::printf(" %s %d,", phase.c_str(), n);
        std::printf("\n");
        // Only failed reruns and reruns that reported success with wrong data fail the run. Kills
        // that missed the upgrade are reported but do not fail it.
        ok = ok && f.rerunFailed == 0 && f.successWithDataLeftBehind == 0;
    }
    if (ok)
        fs::remove_all(g_work);
    else
        std::printf("the prefixes and logs of the failed tries are in %s\n", g_work.c_str());
    std::printf("%s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}
