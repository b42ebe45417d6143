// The one place where statements are rewritten for the stand-in engines. The
// system writes its SQL for DB2, SQL Server and Access; PostgreSQL stands in
// for the first two and runs what it can as written. Each rule (listed in
// OdbcTranslate.cpp) rewrites one construct PostgreSQL cannot run; a construct without a rule reaches the
// engine as written and fails there, as any failing statement does. SQLite
// (the Access stand-in) has rules of its own for what Access runs and it
// refuses.
#pragma once

#include <string>
#include <vector>

namespace OdbcTranslate {

enum class Engine { Other, PostgreSql, Sqlite };

// The statement as the engine is sent it. Text inside '...' literals is never
// touched. applied, when given, receives the names of the rules that changed
// something.
std::string Translate(Engine engine, const std::string& statement, std::vector<std::string>* applied = nullptr);

// A table name of a catalog call (SQLTables) as it was created: the table's
// comment when it spells the same name (the PostgreSQL translation keeps it
// there), else the name as the catalog gives it.
std::string CreatedName(const std::string& name, const std::string& remarks);

// SQLite cannot drop a constraint: ALTER TABLE T DROP CONSTRAINT C is done
// by rebuilding the table (SQLite's documented procedure). True when the
// statement is that form, with the table's and the constraint's names.
bool IsDropConstraint(const std::string& statement, std::string& table, std::string& constraint);
// A CREATE TABLE text without its named constraint; false when it has none
// of that name.
bool WithoutConstraint(const std::string& createTable, const std::string& constraint, std::string& result);
// The statements of the rebuild of table (its CREATE TABLE text without the
// constraint given as created), its indexes and triggers made again.
std::vector<std::string> RebuildStatements(const std::string& table, const std::string& created,
                                           const std::vector<std::string>& indexesAndTriggers);

// Whether a statement may go in a batch that PostgreSQL runs as one
// transaction and undoes whole when one fails: no transaction control (but a
// COMMIT as the last), nothing that cannot run in a transaction (database,
// tablespace, VACUUM, ALTER SYSTEM, CONCURRENTLY).
bool MayBatch(const std::string& statement, bool last);
// True for a COMMIT (COMMIT WORK, END).
bool Commits(const std::string& statement);
// True when a PostgreSQL text ends outside any literal, quoted name,
// dollar-quoted text or block comment, so that another statement can follow.
bool IsComplete(const std::string& statement);

// The engine behind an ODBC driver file name (SQL_DRIVER_NAME).
Engine EngineOfDriver(const std::string& driverFile);

} // namespace OdbcTranslate
