// Writes the setup's database support files from the product schema:
// SqlTablesGeneral.sql, SqlTablesMultos.sql and Sql7TablesMultos.sql (for the
// PostgreSQL server that stands in for SQL Server) and DefaultStelmar.mdb, the
// Access template (a SQLite file).
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ProductSchema.h"

namespace {

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

bool WriteTemplate(const std::string& path)
{
    const std::string temp = path + ".tmp";
    std::remove(temp.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(temp.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s\n", temp.c_str());
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const std::string& s : ProductSchema::AccessTemplateStatements()) {
        char* error = nullptr;
        if (ok && sqlite3_exec(db, s.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n  in: %s\n", error ? error : "error", s.c_str());
            ok = false;
        }
        sqlite3_free(error);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::string multos = ProductSchema::SqlServerScript(ProductSchema::Group::Multos);
    const bool ok =
        WriteText(folder + "/SqlTablesGeneral.sql", ProductSchema::SqlServerScript(ProductSchema::Group::Base))
        && WriteText(folder + "/SqlTablesMultos.sql", multos) && WriteText(folder + "/Sql7TablesMultos.sql", multos)
        && WriteTemplate(folder + "/DefaultStelmar.mdb");
    return ok ? 0 : 1;
}
