// The one way tests reach into the registry: the hive format and the store's
// connection. The helpers below are the tests' own (defined in the tests'
// support library).
#pragma once

#include <string>
#include <string_view>

#include "WinTypes.h"

struct sqlite3;

namespace ZarnHive {
// A valid hive of the root key alone (named rootName; "ROOT" when that name
// cannot be stored).
std::string EmptyHive(std::string_view rootName, std::string_view sd);
// Value data from the hive's form to the registry's: string types are
// UTF-16LE in a hive. Bytes that do not convert are kept as they are.
std::string DataFromHive(DWORD type, std::string_view data);
} // namespace ZarnHive

namespace RegStore {
struct Connection;
// The connection's SQLite database (see RegStore::Get).
sqlite3* Db(Connection* c);
// The nesting of the thread's read snapshots (CRegReadTransaction).
int ReadDepth(Connection* c);
} // namespace RegStore
