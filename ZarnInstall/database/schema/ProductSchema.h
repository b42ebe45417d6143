// The product database's schema, described once: the DB2 creators, the SQL
// Server-role scripts and the Access template are all composed from it.
#pragma once

#include <string>
#include <vector>

namespace ProductSchema {

enum class Kind { Integer, SmallInt, Char, VarChar, Binary };
enum class Group { Base, Multos, Version33 };

struct Column {
    const char* name;
    Kind kind;
    int length; // Char and VarChar
    bool notNull;
};

struct Constraint {
    const char* name;
    std::vector<const char*> columns;
    const char* references; // foreign keys: the referenced table
};

struct Table {
    const char* name;
    Group group;
    std::vector<Column> columns;
    // The primary key: on the column when pkName is null and one column is named.
    const char* pkName;
    std::vector<const char*> pkColumns;
    const char* identity; // the identity column of the base tables, or null
    std::vector<Constraint> uniques;
    std::vector<Constraint> foreignKeys;
};

struct IndexColumn {
    const char* name;
    bool ascWritten; // "ASC" is written after the name
};

struct Index {
    const char* name;
    const char* table;
    Group group;
    std::vector<IndexColumn> columns;
};

// One reference row: its column list and values as the statements write them,
// for example "(ROM_id, MULTOS_version, Platform)" and "(1, 3, 'H8/3112')".
struct Row {
    const char* table;
    std::string columns;
    std::string values;
};

const std::vector<Table>& Tables();
const std::vector<Index>& Indexes();
// USERSECURITY's groups, ROMID's and CertMethod's rows of the base and
// MULTOS schema, in insertion order.
const std::vector<Row>& Rows();
// The version 3.3 reference rows.
const std::vector<Row>& Rows33();
const Table& Find(const char* name);

// A text as an SQL literal: quoted, apostrophes doubled.
std::string Literal(const char* text);

// --- The statements of the DB2 creators, as the database set-up sends them.
std::string Db2BaseCreate(const Table& table);
std::string Db2MultosCreate(const Table& table);
std::string Db2MultosIndex(const Index& index);
std::string Db2Insert(const Row& row);

// --- The version 3.3 statements: dialect 0 SQL Server, 1 Access, 2 DB2.
std::string Create33(const Table& table, int dialect);
std::string Index33(const Index& index, int dialect);
std::string Insert33(const Row& row);

// --- The setup's support files.
// PostgreSQL text of SqlTablesGeneral.sql (base) or the MULTOS scripts; each
// statement ends in ";\n" and every one can run again without failing.
std::string SqlServerScript(Group group);
// SQLite statements of the Access template (base and MULTOS), one per entry.
std::vector<std::string> AccessTemplateStatements();

} // namespace ProductSchema
