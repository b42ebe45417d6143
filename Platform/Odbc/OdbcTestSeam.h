// The one way tests reach into the ODBC layer: the helpers below are the
// tests' own (defined in the tests' support library).
#pragma once

#include <string>
#include <vector>

#include "OdbcTranslateRules.h"

namespace OdbcEnvironment {
// Maps a SQL Server instance text to a PostgreSQL server of a test in the
// prefix's instance map (see LookupInstance); false for an empty name or host
// or a port outside 1..65535.
bool SetInstance(const std::string& instance, const std::string& host, int port);
} // namespace OdbcEnvironment

namespace OdbcTranslate {
// The rules of each engine, in the order they are applied.
const std::vector<Rule>& PostgreSqlRules();
const std::vector<Rule>& SqliteRules();
} // namespace OdbcTranslate
