/*
 * Creates the product's database tables over ADO connection steps, with one function per table set
 * and statements built by ProductSchema. CreateZarnTables and CreateMULTOSTables first probe one
 * table with a quiet select and return true at once if it answers. Otherwise a first create runs
 * alone and its failure ends the call. The rest go into a CStatementRun, which sends every
 * statement whatever fails, and only chosen creates decide the result. CreateMULTOSTablesFor33
 * instead skips each block whose table already answers, and ends with one batch of settings and
 * reference rows.
 */
#include "SchemaCreators.h"

#include <strings.h>

#include "DatabasePassword.h"
#include "DatabaseStatements.h"
#include "ProductSchema.h"
#include "UiPort.h"

namespace {

using ProductSchema::Group;

CString Text(const std::string& s)
{
    return CString(s.c_str());
}

// The COM error box of the connection steps: description, the caller's
// words, message.
void ShowComError(const _com_error& e, const char* words)
{
    AfxMessageBox(ComErrorDescription(e) + words + ComErrorMessage(e));
}

// Goes through the connection steps; false (with its box) on a failure.
bool Connect(CAdoConnectionSteps& steps, const CString& dataSource, const CString& user, const CString& password,
             bool show, const char* createWords, const char* openWords)
{
    // A failure in Create is shown only when show is set.
    try {
        steps.Create();
    } catch (const _com_error& e) {
        if (show)
            ShowComError(e, createWords);
        return false;
    }
    try {
        steps.Open(dataSource, user, password);
    } catch (const _com_error& e) {
        ShowComError(e, openWords);
        return false;
    }
    return true;
}

// The existence probes pass quiet as true, since their failure is the expected outcome when a
// table is missing.
bool Run(CAdoConnectionSteps& steps, const std::string& statement, bool quiet = false)
{
    return ExecuteStatement(steps.Connection(), Text(statement), quiet);
}

// Statements run in order without stopping at a failure (sent together
// where the engine allows it); each one's outcome.
class CStatementRun {
public:
    // Its index among the run's statements.
    size_t Add(const std::string& statement, bool quiet = false)
    {
        // Statements are only collected here; nothing reaches the database until Run.
        m_steps.push_back({Text(statement), quiet});
        return m_steps.size() - 1;
    }
    void Run(CAdoConnectionSteps& steps) { m_ran = ExecuteStatements(steps.Connection(), m_steps); }
    // An index beyond the recorded outcomes counts as not run, so Ran returns false for every
    // index until Run has been called.
    bool Ran(size_t index) const { return index < m_ran.size() && m_ran[index]; }

private:
    std::vector<StatementStep> m_steps;
    std::vector<bool> m_ran;
};

bool Is(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

const ProductSchema::Index& IndexNamed(const char* name)
{
    // Names are matched case-insensitively. An unknown name throws std::invalid_argument carrying
    // that name, and nothing in this file catches it.
    for (const auto& i : ProductSchema::Indexes())
        if (Is(i.name, name))
            return i;
    throw std::invalid_argument(name);
}

// The reference rows of the base (USERSECURITY) or MULTOS tables, then
// "COMMIT WORK". Only the first row decides.
bool InsertRows(CAdoConnectionSteps& steps, bool base)
{
    // With base true only USERSECURITY rows are selected, otherwise the rows of every other table.
    // The first selected row runs alone, and its failure returns false with nothing else sent.
    // Later rows and the closing COMMIT WORK are batched and their outcomes are ignored. If no row
    // is selected, only the COMMIT runs and true is returned.
    bool first = true;
    CStatementRun others;
    for (const auto& row : ProductSchema::Rows()) {
        if (Is(row.table, "USERSECURITY") != base)
            continue;
        if (first && !Run(steps, ProductSchema::Db2Insert(row)))
            return false;
        if (!first)
            others.Add(ProductSchema::Db2Insert(row));
        first = false;
    }
    others.Add("COMMIT WORK");
    others.Run(steps);
    return true;
}

} // namespace

bool CreateZarnTables(const CString& dataSource, const CString& user, const CString& password, bool show)
{
    CAdoConnectionSteps steps;
    if (!Connect(steps, dataSource, user, password, show, "\n ADO Failed in CreateZarnTables",
                 "\n ADO Connection Failed Failed\n"))
        return false;
    // A working select on UserSecurity means the tables exist. Nothing is created or inserted, and
    // true is returned.
    if (Run(steps, "select * from UserSecurity", true))
        return true;
    const auto& eventLog = ProductSchema::Find("EVENTLOG");
    // EVENTLOG is created alone as the gate; if it fails, nothing else is tried.
    if (!Run(steps, ProductSchema::Db2BaseCreate(eventLog)))
        return false;
    CStatementRun run;
    run.Add("ALTER TABLE \"STELMAR\".\"EVENTLOG\" ADD PRIMARY KEY (\"ID\")");
    const size_t generalKey = run.Add(ProductSchema::Db2BaseCreate(ProductSchema::Find("GENERALKEY")));
    run.Add("CREATE INDEX \"STELMAR\".\"IDXKEYID\" ON "
            "\"STELMAR\".\"GENERALKEY\"(\"KEYIDENT\" ASC,\"KEYGEN\" ASC,\"KEYVER\" ASC)");
    run.Add("ALTER TABLE \"STELMAR\".\"GENERALKEY\" ADD PRIMARY KEY (\"KEYNUM\")");
    const size_t userSecurity = run.Add(ProductSchema::Db2BaseCreate(ProductSchema::Find("USERSECURITY")));
    run.Add("ALTER TABLE \"STELMAR\".\"USERSECURITY\" ADD PRIMARY KEY (\"ID\")");
    run.Add("ALTER TABLE \"STELMAR\".\"USERSECURITY\" ADD CONSTRAINT \"IXUSERSEC\" UNIQUE (\"GROUPNAME\")");
    run.Add("COMMIT WORK");
    run.Run(steps);
    // Only the GENERALKEY and USERSECURITY creates decide the result. Key, index and constraint
    // statements may fail without changing it.
    const bool created = run.Ran(generalKey) && run.Ran(userSecurity);
    // InsertRows is called before created is checked, so the rows are inserted even when a create
    // failed.
    return InsertRows(steps, true) && created;
}

bool CreateMULTOSTables(const CString& dataSource, const CString& user, const CString& password, bool show)
{
    CAdoConnectionSteps steps;
    if (!Connect(steps, dataSource, user, password, show, "\n ADO Failed in CreateMULTOSTables", "\n ADO Failed"))
        return false;
    // An existing ISSUER table ends the call with true. Otherwise ISSUER alone is the gate, as
    // EVENTLOG is in CreateZarnTables.
    if (Run(steps, "select * from ISSUER", true))
        return true;
    if (!Run(steps, ProductSchema::Db2MultosCreate(ProductSchema::Find("ISSUER"))))
        return false;
    // Tables in their order, each index right after its table.
    CStatementRun run;
    std::vector<size_t> tables;
    for (const auto& t : ProductSchema::Tables()) {
        // ISSUER is skipped because it was created above. Tables of other groups are not touched.
        if (t.group != Group::Multos || Is(t.name, "ISSUER"))
            continue;
        tables.push_back(run.Add(ProductSchema::Db2MultosCreate(t)));
        for (const auto& i : ProductSchema::Indexes())
            if (i.group == Group::Multos && Is(i.table, t.name))
                run.Add(ProductSchema::Db2MultosIndex(i));
    }
    run.Add("COMMIT WORK");
    run.Run(steps);
    bool created = true;
    // Every table create must have run; index outcomes are not counted. Ran is evaluated for each
    // table before it is combined with created.
    for (size_t t : tables)
        created = run.Ran(t) && created;
    return InsertRows(steps, false) && created;
}

bool CreateMULTOSTablesFor33(const CString& dataSource, const CString& user, const CString& password, bool show,
                             int dialect, bool createdThisRun)
{
    // An empty password is replaced by the one from GetDatabasePassword for the whole connection.
    const CString usedPassword = password.IsEmpty() ? GetDatabasePassword() : password;
    CAdoConnectionSteps steps;
    if (!Connect(steps, dataSource, user, usedPassword, show, "\n ADO Failed in CreateMULTOSTablesFor33",
                 "\n ADO Failed"))
        return false;
    // Only dialects 0, 1 and 2 create tables. Any other value skips blocks 1 and 2 and adds no
    // dialect statements in block 3, but the 3.3 rows are still inserted and true is returned.
    const bool known = dialect >= 0 && dialect <= 2;
    bool result = true;

    // Block 1: the hash modulus table.
    if (!Run(steps, "select * from HASH_MODULUS", true) && known) {
        CStatementRun run;
        const size_t key = run.Add(ProductSchema::Create33(ProductSchema::Find("HASH_MODULUS"), dialect));
        if (dialect == 0) {
            run.Add(ProductSchema::Index33(IndexNamed("hmLookup"), 0));
            run.Add("GRANT  REFERENCES ,  SELECT ,  INSERT ,  DELETE ,  UPDATE  ON HASH_MODULUS  TO Stelmar");
        } else if (dialect == 2) {
            run.Add(ProductSchema::Index33(IndexNamed("hmLookup"), 2));
            run.Add("COMMIT WORK");
        }
        run.Run(steps);
        // Only the HASH_MODULUS create decides. Dialect 1 adds nothing after it, and the index,
        // grant and commit of the others may fail.
        result = result && run.Ran(key);
    }

    // Block 2: the S1 tables.
    if (!Run(steps, "select * from ALCS1CONSIGNMENT", true) && known) {
        CStatementRun run;
        run.Add(ProductSchema::Create33(ProductSchema::Find("ALCS1CONSIGNMENT"), dialect));
        // Only this create is kept for checking. The other three creates are not counted, and the
        // two lookup indexes run quietly.
        const size_t key = run.Add(ProductSchema::Create33(ProductSchema::Find("ADCS1CONSIGNMENT"), dialect));
        run.Add(ProductSchema::Create33(ProductSchema::Find("ALCS1DATA"), dialect));
        run.Add(ProductSchema::Index33(IndexNamed("ALCS1Lookup"), dialect), true);
        run.Add(ProductSchema::Create33(ProductSchema::Find("ADCS1DATA"), dialect));
        run.Add(ProductSchema::Index33(IndexNamed("ADCS1Lookup"), dialect), true);
        if (dialect == 0) {
            // Several constraint names are tried quietly, each drop failing where no constraint of
            // that name exists. An index on MCD_ID is then created.
            run.Add("ALTER TABLE dbo.MSMdata DROP CONSTRAINT PK__MSMdata__0EA330E9", true);
            run.Add("ALTER TABLE dbo.MSMdata DROP CONSTRAINT PK__MSMdata__267ABA7A", true);
            run.Add("ALTER TABLE dbo.MSMdata DROP CONSTRAINT PK_MSMdata", true);
            run.Add("CREATE INDEX idx_MCD_ID ON dbo.MSMdata(MCD_ID)", true);
            for (const char* table : {"ALCS1CONSIGNMENT", "ADCS1CONSIGNMENT", "ALCS1DATA", "ADCS1DATA"})
                run.Add(std::string("GRANT  REFERENCES ,  SELECT ,  INSERT ,  DELETE ,  UPDATE  ON ") + table
                        + "  TO Stelmar");
        } else if (dialect == 1) {
            run.Add("ALTER TABLE MSMdata DROP CONSTRAINT Index_19FB6AF8_0AB3_48DC", true);
            run.Add("CREATE INDEX idx_MCD_ID ON MSMdata(MCD_ID)", true);
        } else {
            run.Add("ALTER TABLE STELMAR.MSMDATA DROP PRIMARY KEY", true);
            run.Add("CREATE INDEX idx_MCD_ID ON STELMAR.MSMdata(MCD_ID)");
            run.Add("COMMIT WORK");
        }
        run.Run(steps);
        result = result && run.Ran(key);
    }

    // Block 3: keys and settings; never changes the result. Block 4 follows
    // in the same run: the version 3.3 reference rows.
    const bool hasMsmKey = Run(steps, "select MSMPK from dbo.MSMdata", true);
    CStatementRun run;
    if (dialect == 0) {
        if (!hasMsmKey) {
            run.Add("ALTER TABLE dbo.MSMdata ADD MSMPK numeric(16, 0) IDENTITY (1, 1) NOT NULL", true);
            run.Add("ALTER TABLE dbo.MSMdata ADD CONSTRAINT PK_MSMPK PRIMARY KEY (MSMPK)", true);
            run.Add("ALTER TABLE dbo.ALCS1DATA ADD ALCS1PK numeric(16, 0) IDENTITY (1, 1) NOT NULL", true);
            run.Add("ALTER TABLE dbo.ALCS1DATA ADD CONSTRAINT PK_ALCS1PK PRIMARY KEY (ALCS1PK)", true);
            run.Add("ALTER TABLE dbo.ADCS1DATA ADD ADCS1PK numeric(16, 0) IDENTITY (1, 1) NOT NULL", true);
            run.Add("ALTER TABLE dbo.ADCS1DATA ADD CONSTRAINT PK_ADCS1PK PRIMARY KEY (ADCS1PK)", true);
        }
        // Switching an existing database out of full recovery would break
        // its log backups: only a database this installation made.
        if (createdThisRun)
            run.Add("ALTER DATABASE Stelmar SET RECOVERY SIMPLE", true);
    } else if (dialect == 1) {
        run.Add("alter table HASH_MODULUS alter column HASH_METHOD_ID INTEGER", true);
    } else if (dialect == 2) {
        run.Add("ALTER TABLE \"STELMAR\".\"GENERALKEY\" ADD CONSTRAINT \"IX_GKey_1__11\" UNIQUE "
                "(\"KEYIDENT\",\"KEYGEN\",\"KEYVER\")",
                true);
    }
    // Every 3.3 reference row is added quietly, whatever the dialect, and runs in the same batch
    // as the block 3 statements.
    for (const auto& row : ProductSchema::Rows33())
        run.Add(ProductSchema::Insert33(row), true);
    run.Run(steps);
    // The result comes from blocks 1 and 2 alone. It stays true when both tables already answered
    // or the dialect is unknown.
    return result;
}
