// Creating the product database through the system's creators: the DB2 role on
// PostgreSQL against the same statements run by psql in one session, and the
// Access role's version 3.3 step on the template against the sqlite3 tool
// running the same statements. Prints the best of a few rounds of each and
// their ratios (target: at most 1.2).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Ado.h"
#include "AdoTestSeam.h"
#include "OdbcEnvironment.h"
#include "OdbcTestSeam.h"
#include "OdbcTranslate.h"
#include "PgCluster.h"
#include "SchemaCreators.h"
#include "TestPrefix.h"
#include "UiPort.h"
#include "ZarnPrefix.h"
#include "CatalogReader.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main()
{
    // Everything the run creates lives under this temporary root, so no round meets files left by
    // an earlier run.
    ztest::TempDir prefix;
    ZarnPrefix::SetRoot(prefix.path());
    auto ui = std::make_shared<CScriptedUiPort>();
    UiPort::Install(ui);
    OdbcEnvironment::Prepare();
    std::string why;
    // When there is no cluster, `why` holds the reason and the bench stops with exit status 1.
    ztest::PgCluster* pg = ztest::PgCluster::Shared(&why);
    if (!pg) {
        std::fprintf(stderr, "no PostgreSQL cluster: %s\n", why.c_str());
        return 1;
    }
    OdbcEnvironment::SetInstance("DB2", pg->Host(), pg->Port());
    const CString pwd = ztest::PgCluster::kStelmarPassword;
    // Both start at 1e9 so that the first round's time always replaces them; each then keeps the
    // best of the five rounds.
    double system = 1e9, client = 1e9;
    std::vector<std::string> sent;
    for (int round = 0; round < 5; ++round) {
        // Each round gets its own database, bench0 to bench4, so every creation starts on an empty
        // one.
        const std::string db = "bench" + std::to_string(round);
        pg->CreateDatabase(db, ztest::PgCluster::Role::Db2);
        std::string error;
        if (!catalog::AddDataSource(OdbcEnvironment::kDb2Driver, {"DSN=Bench" + std::to_string(round), "DBALIAS=" + db},
                                    &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const CString dsn = ("Bench" + std::to_string(round)).c_str();
        // The observer is installed only in round 0 and removed after every round, so `sent` holds
        // the successful statements of one round once rather than five times; failed statements
        // never reach the psql script.
        if (round == 0)
            AdoTest::SetStatementObserver([&](const std::string&, const std::string& s, bool ok) {
                if (ok)
                    sent.push_back(s);
            });
        const auto start = std::chrono::steady_clock::now();
        // As the DB2 set-up runs them: in one pool scope.
        ADODB::CConnectionPoolScope sessions;
        // The && chain stops at the first creator that fails. The pool scope ends only at the end
        // of the iteration, after the time is taken, so closing its sessions is not timed.
        const bool ok = CreateZarnTables(dsn, "Stelmar", pwd, true) && CreateMULTOSTables(dsn, "Stelmar", pwd, true)
            && CreateMULTOSTablesFor33(dsn, "Stelmar", pwd, true, 2);
        system = std::min(system, Seconds(start));
        AdoTest::SetStatementObserver(nullptr);
        if (!ok) {
            std::fprintf(stderr, "creation failed\n");
            return 1;
        }
    }
    // The statements that ran, as PostgreSQL was sent them, through psql.
    std::string script = "SET ROLE \"Stelmar\"; SET search_path = stelmar;\n";
    // Each statement is ended by a semicolon on its own line, so psql runs them one after another
    // in the single session that the SET ROLE and search_path line opens.
    for (const std::string& s : sent)
        script += s + ";\n";
    for (int round = 0; round < 5; ++round) {
        // Separate databases client0 to client4 are made with the same role as the bench ones, so
        // psql starts from the same empty state.
        const std::string db = "client" + std::to_string(round);
        pg->CreateDatabase(db, ztest::PgCluster::Role::Db2);
        const auto start = std::chrono::steady_clock::now();
        pg->Psql(script, db);
        client = std::min(client, Seconds(start));
    }
    // The Access role: the template copied, then the version 3.3 step, against
    // the sqlite3 tool running the same statements on a copy of the template.
    const std::string folder = ZarnPrefix::ToNative("C:\\ZarnData");
    // The folder is made before the first copy, because copy_file does not create missing folders.
    std::filesystem::create_directories(folder);
    const std::string templateFile = std::string(ZARN_SETUP_FILES_DIR) + "/DefaultStelmar.mdb";
    double accessSystem = 1e9, accessClient = 1e9;
    std::vector<std::string> accessSent;
    for (int round = 0; round < 5; ++round) {
        const std::string name = "access" + std::to_string(round) + ".mdb";
        std::string error;
        // overwrite_existing lets a rerun in the same prefix replace an earlier copy instead of
        // throwing.
        std::filesystem::copy_file(templateFile, folder + "/" + name, std::filesystem::copy_options::overwrite_existing);
        if (!catalog::AddDataSource(OdbcEnvironment::kAccessDriver,
                                    {"DSN=Access" + std::to_string(round), "DBQ=C:\\ZarnData\\" + name}, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (round == 0)
            AdoTest::SetStatementObserver([&](const std::string&, const std::string& s, bool ok) {
                if (ok)
                    accessSent.push_back(s);
            });
        const auto start = std::chrono::steady_clock::now();
        // Only the 3.3 step is timed; the template copy and the data source setup above run before
        // the clock starts.
        const bool ok = CreateMULTOSTablesFor33(("Access" + std::to_string(round)).c_str(), "", "", false, 1);
        accessSystem = std::min(accessSystem, Seconds(start));
        AdoTest::SetStatementObserver(nullptr);
        if (!ok) {
            std::fprintf(stderr, "Access creation failed\n");
            return 1;
        }
    }
    std::string accessScript;
    for (const std::string& s : accessSent)
        accessScript += s + ";\n";
    // access.sql holds round 0's statements, each ended by a semicolon on its own line, for the
    // sqlite3 tool to read from standard input.
    ztest::WriteFile(folder + "/access.sql", accessScript);
    for (int round = 0; round < 5; ++round) {
        const std::string file = folder + "/client" + std::to_string(round) + ".mdb";
        std::filesystem::copy_file(templateFile, file, std::filesystem::copy_options::overwrite_existing);
        const auto start = std::chrono::steady_clock::now();
        // The paths are single-quoted for the shell and the tool's output is discarded; any
        // nonzero exit of the shell ends the bench with status 1.
        const std::string command = "sqlite3 '" + file + "' < '" + folder + "/access.sql' > /dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "sqlite3 failed\n");
            return 1;
        }
        accessClient = std::min(accessClient, Seconds(start));
    }
    // The ratio is the system's best time over the tool's: 0.60 s against 0.50 s prints 1.20,
    // exactly at the target.
    std::printf("Access: statements: %zu\nsystem (ODBC): %.3f s\nsqlite3: %.3f s\nratio: %.2f (target <= 1.2)\n",
                accessSent.size(), accessSystem, accessClient, accessSystem / accessClient);

    // Each recorded DB2 statement is translated to PostgreSQL again and the result discarded; this
    // shows the part of the system time that translation alone takes.
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& s : sent)
        OdbcTranslate::Translate(OdbcTranslate::Engine::PostgreSql, s);
    std::printf("translation alone: %.3f s\n", Seconds(t0));
    std::printf("DB2: statements: %zu\nsystem (ODBC): %.3f s\npsql: %.3f s\nratio: %.2f (target <= 1.2)\n", sent.size(),
                system, client, system / client);
    pg->Stop();
    return 0;
}
