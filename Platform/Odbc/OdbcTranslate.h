// The one place where statements are rewritten for the stand-in engines. The
// system writes its SQL for DB2, SQL Server and Access; PostgreSQL stands in
// for the first two and runs what it can as written. Each rule below rewrites
// one construct PostgreSQL cannot run; a construct without a rule reaches the
// engine as written and fails there, as any failing statement does. SQLite
// (the Access stand-in) has rules of its own for what Access runs and it
// refuses.
#pragma once

#include <string>
#include <vector>

namespace OdbcTranslate {

enum class Engine { Other, PostgreSql, Sqlite };

struct Rule {
    const char* name;
    const char* construct; // what the rule rewrites, as the system writes it
    const char* becomes; // what the engine is sent instead
};

// The rules, in the order they are applied.
const std::vector<Rule>& PostgreSqlRules();
const std::vector<Rule>& SqliteRules();

// The statement as the engine is sent it. Text inside '...' literals is never
// touched. applied, when given, receives the names of the rules that changed
// something.
std::string Translate(Engine engine, const std::string& statement, std::vector<std::string>* applied = nullptr);

// The engine behind an ODBC driver file name (SQL_DRIVER_NAME).
Engine EngineOfDriver(const std::string& driverFile);

} // namespace OdbcTranslate
