// Shared set-up of the database tests: a prefix with the product's drivers,
// data sources on the program's PostgreSQL cluster or on SQLite files, and the
// catalogue check against the hand-written fixture.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "CatalogReader.h"
#include "OdbcEnvironment.h"
#include "PgCluster.h"
#include "SchemaFixture.h"
#include "TestPrefix.h"

namespace dbtest {

// Lower-cases byte by byte; the catalogue lookups below try this form first, because PostgreSQL
// folds unquoted names to lower case.
inline std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), ::tolower);
    return s;
}

// Differences between the catalogue and the fixture, one line each.
inline std::string CompareTable(catalog::Reader& reader, const std::string& schema, const fixture::TableText& table)
{
    // If the lowered name finds no columns, the name as written is tried; when both come back
    // empty, every fixture column is reported missing.
    std::vector<catalog::ColumnInfo> actual = reader.Columns(schema, Lower(table.name));
    if (actual.empty())
        actual = reader.Columns(schema, table.name);
    std::ostringstream diff;
    // Each comma-separated item reads as name, type and nullability, e.g. "Name C32 N": kind C,
    // length 32, and "N" meaning NOT NULL. Columns are matched by position, not by name.
    std::istringstream columns(table.columns);
    std::string item;
    size_t i = 0;
    while (std::getline(columns, item, ',')) {
        std::istringstream parts(item);
        std::string name, type, nn;
        parts >> name >> type >> nn;
        // There are fewer catalogue columns than fixture items; i still advances, so the
        // extra-columns check at the end cannot fire.
        if (i >= actual.size()) {
            diff << table.name << ": missing " << name << "\n";
            ++i;
            continue;
        }
        const catalog::ColumnInfo& c = actual[i++];
        // i has already been incremented, so the position in the message counts from 1.
        if (Lower(c.name) != Lower(name))
            diff << table.name << ": column " << i << " is " << c.name << ", not " << name << "\n";
        const bool wantNotNull = nn == "N";
        // A nullable column where NOT NULL is wanted, or the reverse, makes the two flags equal.
        if (c.nullable == wantNotNull)
            diff << table.name << "." << name << ": nullability\n";
        const char kind = type[0];
        const long length = type.size() > 1 ? std::stol(type.substr(1)) : 0;
        const std::string tn = Lower(c.typeName);
        bool ok = false;
        // The numbers are ODBC SQL type codes: 4 INTEGER, 5 SMALLINT, 1 CHAR, -8 WCHAR, 12
        // VARCHAR, -9 WVARCHAR, and -2, -3, -4 the binary types. A kind letter not listed leaves
        // ok false and is reported.
        switch (kind) {
        case 'I':
            ok = c.dataType == 4;
            break;
        case 'S':
            ok = c.dataType == 5;
            break;
        case 'C':
            // SQLite's driver reports CHAR(n) as varchar; its type name tells.
            ok = (c.dataType == 1 || c.dataType == -8 || tn.rfind("char", 0) == 0) && c.size == length;
            break;
        case 'V':
            ok = (c.dataType == 12 || c.dataType == -9) && c.size == length;
            break;
        case 'B':
            ok = tn == "bytea" || tn == "blob" || tn == "image" || c.dataType == -2 || c.dataType == -3
                || c.dataType == -4;
            break;
        }
        if (!ok)
            diff << table.name << "." << name << ": type " << c.typeName << "(" << c.dataType << ", " << c.size
                 << "), wanted " << type << "\n";
    }
    // Catalogue columns past the last fixture item are counted, not named.
    if (actual.size() > i)
        diff << table.name << ": " << actual.size() - i << " extra columns\n";
    return diff.str();
}

inline std::string CompareTables(catalog::Reader& reader, const std::string& schema,
                                 const std::vector<fixture::TableText>& tables)
{
    std::string all;
    for (const auto& t : tables)
        all += CompareTable(reader, schema, t);
    return all;
}

// Each named fixture index must appear under its exact name among its table's indexes; the table
// is looked up lowered first, then as written.
inline std::string CheckNamedIndexes(catalog::Reader& reader, const std::string& schema)
{
    std::string all;
    for (const auto& i : fixture::NamedIndexes()) {
        std::vector<std::string> names = reader.Indexes(schema, Lower(i.table));
        if (names.empty())
            names = reader.Indexes(schema, i.table);
        if (std::find(names.begin(), names.end(), i.index) == names.end())
            all += std::string("no index ") + i.index + " on " + i.table + "\n";
    }
    return all;
}

} // namespace dbtest
