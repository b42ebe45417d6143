// Test support: a private PostgreSQL cluster on a free loopback port, started
// once per test program and stopped when it ends. Logins over TCP use scram
// passwords, so a wrong password really fails. When the cluster cannot be
// started, Start() says why and the tests that need it fail.
#pragma once

#include <string>

namespace ztest {

class PgCluster {
public:
    // The roles every cluster has: "sa" (the SQL Server administrator, may
    // create databases), the group "stelmar" and its login "Stelmar".
    static constexpr const char* kSaPassword = "Sa-Test-1";
    static constexpr const char* kStelmarPassword = "Hollowbriant";
    // The cluster's superuser "postgres" (the DB2 role's administrator).
    static constexpr const char* kSuperuserPassword = "postgres-test";

    enum class Role { SqlServer, Db2 };

    // The program's cluster, started on first use; nullptr with why set when it
    // cannot be started.
    static PgCluster* Shared(std::string* why = nullptr);

    int Port() const { return m_port; }
    const std::string& Host() const { return m_host; }

    // Runs SQL as the superuser; false with the output in error.
    bool Psql(const std::string& sql, const std::string& database = "postgres", std::string* output = nullptr);

    // A fresh database prepared for a role: SQL Server (owner sa, schema dbo,
    // domain image, search path dbo) or DB2 (schema stelmar owned by
    // "Stelmar", domain blob, search path stelmar). Dropped first if it exists.
    bool CreateDatabase(const std::string& name, Role role, std::string* error = nullptr);

    void Stop();
    ~PgCluster();

private:
    PgCluster() = default;
    bool Start(std::string& why);

    std::string m_bin;
    std::string m_dir;
    std::string m_host = "127.0.0.1";
    int m_port = 0;
    bool m_running = false;
    bool m_asPostgres = false;
};

// The program's cluster or a test failure that says why.
#define ZARN_REQUIRE_PG(cluster)                                                                                       \
    std::string zarnPgWhy;                                                                                             \
    ::ztest::PgCluster* cluster = ::ztest::PgCluster::Shared(&zarnPgWhy);                                              \
    if (!cluster)                                                                                                      \
    FAIL() << "no PostgreSQL cluster: " << zarnPgWhy

} // namespace ztest
