// Writes the setup's database support files from the product schema:
// SqlTablesGeneral.sql, SqlTablesMultos.sql and Sql7TablesMultos.sql (for the
// PostgreSQL server that stands in for SQL Server) and DefaultStelmar.mdb, the
// Access template (a SQLite file).
#include <cstdio>
#include <string>

#include "ProductSchema.h"
#include "SetupFileWriter.h"

using SetupFiles::WriteDatabase;
using SetupFiles::WriteText;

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
        && WriteDatabase(folder + "/DefaultStelmar.mdb", ProductSchema::AccessTemplateStatements());
    return ok ? 0 : 1;
}
