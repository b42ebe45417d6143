// The product schema is the same on the three roles after each step of the
// set-up: the DB2 creators, the SQL Server scripts (both on PostgreSQL) and the
// Access template (SQLite), then the version 3.3 step of each. Compared through
// the ODBC catalog calls: tables, columns in order with their kinds and
// nullability, primary and foreign keys, unique constraints and indexes. Only
// the differences the engines force (type names, the case of names, the names
// engines give keys of their own) and those the version 3.3 step makes by role
// are allowed.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>

#include "DatabaseTestSupport.h"
#include "OdbcTestSeam.h"
#include "SchemaCreators.h"
#include "ZarnPrefix.h"

namespace {

// ODBC's type and rule codes (the ODBC headers clash with the class library's).
constexpr int kInteger = 4, kSmallInt = 5, kBigInt = -5, kChar = 1, kWChar = -8, kVarChar = 12, kWVarChar = -9,
              kBinary = -2, kVarBinary = -3, kLongVarBinary = -4;
constexpr int kCascade = 0;

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), ::toupper);
    return s;
}

std::string Join(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : ",") + Upper(n);
    return out;
}

// The column's type in the kinds the three roles share.
std::string Kind(const catalog::ColumnInfo& c)
{
    const std::string tn = dbtest::Lower(c.typeName);
    // By name first: SQLite's driver reports IMAGE as varchar.
    if (tn == "bytea" || tn == "blob" || tn == "image")
        return "binary";
    if (c.dataType == kInteger)
        return "integer";
    if (c.dataType == kSmallInt)
        return "smallint";
    if (c.dataType == kBigInt)
        return "bigint";
    // SQLite's driver reports CHAR(n) as varchar; its type name tells.
    if (c.dataType == kChar || c.dataType == kWChar || tn.rfind("char", 0) == 0)
        return "char(" + std::to_string(c.size) + ")";
    if (c.dataType == kVarChar || c.dataType == kWVarChar)
        return "varchar(" + std::to_string(c.size) + ")";
    if (c.dataType == kBinary || c.dataType == kVarBinary || c.dataType == kLongVarBinary)
        return "binary";
    return tn + "/" + std::to_string(c.dataType);
}

using Schema = std::set<std::string>;

Schema Read(catalog::Reader& r, const std::string& schema)
{
    Schema lines;
    std::map<std::string, std::vector<std::string>> keys;
    std::vector<std::string> tables;
    for (const std::string& table : r.Tables(schema))
        if (Upper(table).rfind("SQLITE_", 0) != 0)
            tables.push_back(table);
    for (const std::string& table : tables) {
        const std::string t = Upper(table);
        const auto columns = r.Columns(schema, table);
        for (size_t i = 0; i < columns.size(); ++i) {
            char position[24];
            std::snprintf(position, sizeof position, "%02zu", i + 1);
            lines.insert(t + " column " + position + " " + Upper(columns[i].name) + " " + Kind(columns[i])
                         + (columns[i].nullable ? "" : " not null"));
        }
        std::vector<std::string> key = r.PrimaryKey(schema, table);
        const auto sorted = [](std::vector<std::string> v) {
            for (auto& n : v)
                n = Upper(n);
            std::sort(v.begin(), v.end());
            return v;
        };
        for (const auto& index : r.IndexList(schema, table)) {
            // The key's own index, where the engine makes one, gives the key's
            // order (SQLite's driver numbers key columns in table order).
            if (index.unique && !key.empty() && sorted(index.columns) == sorted(key)) {
                key = index.columns;
                continue;
            }
            // Unique constraints get the engines' own index names; created indexes keep theirs.
            lines.insert(t + (index.unique ? " unique (" : " index " + Upper(index.name) + " (") + Join(index.columns)
                         + ")");
        }
        if (!key.empty())
            lines.insert(t + " primary key (" + Join(key) + ")");
        keys[t] = key;
    }
    for (const std::string& table : tables)
        for (const auto& fk : r.ForeignKeys(schema, table)) {
            // A key that names the table only refers to its primary key
            // (SQLite's driver then gives no referenced columns).
            const auto referenced = fk.referencedColumns.empty() || fk.referencedColumns.front().empty()
                ? keys[Upper(fk.referenced)]
                : fk.referencedColumns;
            lines.insert(Upper(table) + " foreign key (" + Join(fk.columns) + ") references " + Upper(fk.referenced)
                         + " (" + Join(referenced) + ")" + (fk.deleteRule == kCascade ? " on delete cascade" : ""));
        }
    return lines;
}

std::string Difference(const Schema& a, const Schema& b, const char* nameA, const char* nameB)
{
    std::string out;
    for (const auto& line : a)
        if (!b.count(line))
            out += std::string("only ") + nameA + ": " + line + "\n";
    for (const auto& line : b)
        if (!a.count(line))
            out += std::string("only ") + nameB + ": " + line + "\n";
    return out;
}

std::set<std::string> Tables(const Schema& s)
{
    std::set<std::string> tables;
    for (const auto& line : s)
        tables.insert(line.substr(0, line.find(' ')));
    return tables;
}

// What the version 3.3 step makes differently by role: SQL Server gets
// identity keys on three tables, DB2 the unique key identity of GENERALKEY,
// and Access no index on HASH_MODULUS.
Schema As33Leaves(Schema s, int dialect)
{
    const Schema sqlServerOnly = {
        "MSMDATA column 11 MSMPK bigint not null",         "MSMDATA primary key (MSMPK)",
        "ALCS1DATA column 17 ALCS1PK bigint not null",     "ALCS1DATA primary key (ALCS1PK)",
        "ADCS1DATA column 12 ADCS1PK bigint not null",     "ADCS1DATA primary key (ADCS1PK)",
    };
    const Schema db2Only = {"GENERALKEY unique (KEYIDENT,KEYGEN,KEYVER)"};
    const Schema notOnAccess = {"HASH_MODULUS index HMLOOKUP (HASH_METHOD_ID)"};
    const Schema& changed = dialect == 0 ? sqlServerOnly : dialect == 2 ? db2Only : notOnAccess;
    for (const auto& line : changed) {
        if (dialect == 1) {
            EXPECT_TRUE(s.insert(line).second) << "Access has " << line;
        } else {
            EXPECT_EQ(1u, s.erase(line)) << "role " << dialect << " lacks " << line;
        }
    }
    return s;
}

std::string UniqueName(const char* stem)
{
    static std::atomic<int> counter{0};
    return std::string(stem) + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

class SchemaRolesTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        OdbcEnvironment::Prepare();
    }
    void TearDown() override
    {
        EXPECT_TRUE(Ui().Texts().empty()) << Ui().Texts().front().GetString();
        PrefixTest::TearDown();
    }
};

} // namespace

TEST_F(SchemaRolesTest, TheThreeRolesHaveOneSchemaAfterEachStep)
{
    ZARN_REQUIRE_PG(pg);
    std::string error;
    const std::string db2 = UniqueName("roles_db2_"), sql = UniqueName("roles_sql_");
    ASSERT_TRUE(pg->CreateDatabase(db2, ztest::PgCluster::Role::Db2, &error)) << error;
    ASSERT_TRUE(pg->CreateDatabase(sql, ztest::PgCluster::Role::SqlServer, &error)) << error;
    ASSERT_TRUE(OdbcEnvironment::SetInstance("DB2", pg->Host(), pg->Port()));
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
    ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kDb2Driver, {"DSN=Db2Role", "DBALIAS=" + db2}, &error))
        << error;
    ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kSqlServerDriver,
                                       {"DSN=SqlRole", "SERVER=(local)", "DATABASE=" + sql}, &error))
        << error;
    const std::string file = ZarnPrefix::OdbcFolder() + "/roles.mdb";
    std::filesystem::copy_file(std::string(ZARN_SETUP_FILES_DIR) + "/DefaultStelmar.mdb", file);
    ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kAccessDriver, {"DSN=AccessRole", "DBQ=" + file}, &error))
        << error;

    // Base and MULTOS tables: the DB2 creators, the SQL Server scripts, the template.
    const CString pwd = ztest::PgCluster::kStelmarPassword;
    ASSERT_TRUE(CreateZarnTables("Db2Role", "Stelmar", pwd, true));
    ASSERT_TRUE(CreateMULTOSTables("Db2Role", "Stelmar", pwd, true));
    const std::string saLogin = std::string("DSN=SqlRole;UID=sa;PWD=") + ztest::PgCluster::kSaPassword;
    {
        catalog::Reader r(saLogin);
        ASSERT_TRUE(r.ok()) << r.error();
        for (const char* script : {"SqlTablesGeneral.sql", "SqlTablesMultos.sql"})
            ASSERT_EQ("", r.Exec(ztest::ReadFile(std::string(ZARN_SETUP_FILES_DIR) + "/" + script))) << script;
    }
    auto readAll = [&](Schema& onDb2, Schema& onSql, Schema& onAccess) {
        catalog::Reader d(std::string("DSN=Db2Role;UID=Stelmar;PWD=") + ztest::PgCluster::kStelmarPassword);
        catalog::Reader s(saLogin);
        catalog::Reader a("DSN=AccessRole");
        ASSERT_TRUE(d.ok() && s.ok() && a.ok()) << d.error() << s.error() << a.error();
        onDb2 = Read(d, "stelmar");
        onSql = Read(s, "dbo");
        onAccess = Read(a, "");
    };
    Schema onDb2, onSql, onAccess;
    readAll(onDb2, onSql, onAccess);
    EXPECT_EQ(16u, Tables(onDb2).size()); // 3 base and 13 MULTOS tables
    EXPECT_EQ("", Difference(onDb2, onSql, "DB2", "SQL Server"));
    EXPECT_EQ("", Difference(onDb2, onAccess, "DB2", "Access"));

    // The version 3.3 step of each role, twice: the second changes nothing.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(CreateMULTOSTablesFor33("Db2Role", "Stelmar", pwd, true, 2));
        EXPECT_TRUE(CreateMULTOSTablesFor33("SqlRole", "sa", ztest::PgCluster::kSaPassword, false, 0));
        EXPECT_TRUE(CreateMULTOSTablesFor33("AccessRole", "", "", false, 1));
        readAll(onDb2, onSql, onAccess);
        EXPECT_EQ(21u, Tables(onDb2).size());
        const Schema db2Common = As33Leaves(onDb2, 2);
        EXPECT_EQ("", Difference(db2Common, As33Leaves(onSql, 0), "DB2", "SQL Server"));
        EXPECT_EQ("", Difference(db2Common, As33Leaves(onAccess, 1), "DB2", "Access"));
    }
}
