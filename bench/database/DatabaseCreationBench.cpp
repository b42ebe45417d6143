// Creating the product database (DB2 role on PostgreSQL) through the system's
// creators, against the same statements run by psql in one session. Prints the
// best of a few rounds of each and their ratio (target: at most 1.2).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Ado.h"
#include "OdbcEnvironment.h"
#include "OdbcTranslate.h"
#include "PgCluster.h"
#include "SchemaCreators.h"
#include "TestPrefix.h"
#include "UiPort.h"
#include "ZarnPrefix.h"
#include "../../tests/ZarnInstall/database/CatalogReader.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main()
{
    ztest::TempDir prefix;
    ZarnPrefix::SetRoot(prefix.path());
    auto ui = std::make_shared<CScriptedUiPort>();
    UiPort::Install(ui);
    OdbcEnvironment::Prepare();
    std::string why;
    ztest::PgCluster* pg = ztest::PgCluster::Shared(&why);
    if (!pg) {
        std::fprintf(stderr, "no PostgreSQL cluster: %s\n", why.c_str());
        return 1;
    }
    OdbcEnvironment::SetInstance("DB2", pg->Host(), pg->Port());
    const CString pwd = ztest::PgCluster::kStelmarPassword;
    double system = 1e9, client = 1e9;
    std::vector<std::string> sent;
    for (int round = 0; round < 5; ++round) {
        const std::string db = "bench" + std::to_string(round);
        pg->CreateDatabase(db, ztest::PgCluster::Role::Db2);
        std::string error;
        if (!catalog::AddDataSource(OdbcEnvironment::kDb2Driver, {"DSN=Bench" + std::to_string(round), "DBALIAS=" + db},
                                    &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const CString dsn = ("Bench" + std::to_string(round)).c_str();
        if (round == 0)
            AdoTest::SetStatementObserver([&](const std::string&, const std::string& s, bool ok) {
                if (ok)
                    sent.push_back(s);
            });
        const auto start = std::chrono::steady_clock::now();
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
    for (const std::string& s : sent)
        script += s + ";\n";
    for (int round = 0; round < 5; ++round) {
        const std::string db = "client" + std::to_string(round);
        pg->CreateDatabase(db, ztest::PgCluster::Role::Db2);
        const auto start = std::chrono::steady_clock::now();
        pg->Psql(script, db);
        client = std::min(client, Seconds(start));
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& s : sent)
        OdbcTranslate::Translate(OdbcTranslate::Engine::PostgreSql, s);
    std::printf("translation alone: %.3f s\n", Seconds(t0));
    std::printf("statements: %zu\nsystem (ODBC): %.3f s\npsql: %.3f s\nratio: %.2f (target <= 1.2)\n", sent.size(),
                system, client, system / client);
    pg->Stop();
    return 0;
}
