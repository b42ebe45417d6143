/*
 * Implements CDatabase and CRecordset over an OdbcSession connection. During Open, the RFX
 * functions record each exchanged member in m_fields, and Open builds a SELECT of those columns. A
 * snapshot reads every row into m_rows at once, an append-only snapshot reads none, and a
 * forward-only set keeps the cursor and fetches row by row. AddNew or Edit sets m_mode, and Update
 * prepares one Writer per mode and set of written columns, then reuses it for every later row of
 * the same shape. A batched append-only set queues rows in m_pending inside one transaction, sends
 * them as multi-row INSERTs, falls back to one row at a time on failure, and commits in Close.
 */
#include "Records.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "OdbcSession.h"

using OdbcSession::Kind;
using OdbcSession::Value;

namespace {

// Stored as a plain int in Field::kind; the RFX function of each member type picks the value.
enum FieldKind { kText, kLong, kInt, kByte, kDouble, kLongBinary, kBytes };

// The class library's marker of a NULL double.
constexpr double kPseudoNullDouble = -9.123e19;

// Any value past kDouble, which covers both binary kinds, goes to the session as Binary.
Kind CallKind(int kind)
{
    switch (kind) {
    case kText:
        return Kind::Text;
    case kLong:
        return Kind::Int32;
    case kInt:
        return Kind::Int16;
    case kByte:
        return Kind::Byte;
    case kDouble:
        return Kind::Double;
    default:
        return Kind::Binary;
    }
}

// "[Name]" -> "Name".
std::string Bare(const std::string& name)
{
    // Only a name wrapped at both ends is stripped; "[x", "x]" and "" come back unchanged.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        return name.substr(1, name.size() - 2);
    return name;
}

// A parameter marker. PostgreSQL's driver sends binary values only to a
// parameter it knows as bytea, and a domain over bytea does not count.
std::string Mark(const OdbcSession::Connection& c, int kind)
{
    const bool binary = kind == kLongBinary || kind == kBytes;
    return binary && c.GetEngine() == OdbcSession::Engine::PostgreSql ? "CAST(? AS bytea)" : "?";
}

// Every failure in this file reaches the caller through this one exception type.
[[noreturn]] void Throw(const std::string& error)
{
    throw CDBException(CString(error.c_str()));
}

} // namespace

// Added rows sent to one multi-row INSERT, at most, and at most this many
// parameters in it.
constexpr size_t kChunkRows = 100;
// Update derives Writer::chunkRows from these limits; see the worked numbers there.
constexpr size_t kChunkParameters = 20000;
// psqlodbc has the server describe every prepared statement, and libpq takes
// a parameter description of over 30,000 bytes (6 + 4 per parameter) for a
// lost protocol and drops the connection: 7,499 parameters and more (289
// rows of the 26 written columns of the ALC table) never reach the server.
constexpr size_t kPostgreSqlChunkParameters = (30000 - 6) / 4;

// One per distinct id (mode followed by the written-column mask), kept until Close. single is the
// prepared one-row statement. chunkRows is the queue length that triggers a send; it stays 1
// unless the set is batched on a known engine.
struct CRecordset::Writer {
    std::string id;
    std::unique_ptr<OdbcSession::Statement> single;
    std::string head; // "INSERT INTO t (a, b) VALUES "
    std::string group; // "(?, ?)"
    size_t width = 0;
    std::vector<std::unique_ptr<OdbcSession::Statement>> multi; // [n]: n groups, made when first needed
    size_t chunkRows = 1;
};

// An added row waiting in m_pending; its kinds and values are moved in from Update.
struct CRecordset::Pending {
    CRecordset::Writer* writer;
    std::vector<Kind> kinds;
    std::vector<Value> params;
};

// One per exchanged column, in DoFieldExchange order, which is also the SELECT order. member
// points into the derived record class. null records that the column was NULL when loaded or was
// set null. dirty records that SetFieldNull touched it since the last Load or Edit. nullable comes
// from the catalogue and stays 2 when the catalogue is silent.
struct CRecordset::Field {
    std::string name;
    int kind;
    void* member;
    int maxLength;
    bool null = true;
    bool dirty = false;
    int nullable = 2;

    // The member as the class library leaves it for a null: empty, or the
    // pseudo-null number of its type.
    void SetPseudoNull() const;
};

void CRecordset::Field::SetPseudoNull() const
{
    switch (kind) {
    case kText:
        static_cast<CString*>(member)->Empty();
        break;
    case kLong:
        *static_cast<long*>(member) = kPseudoNullLong;
        break;
    case kInt:
        *static_cast<int*>(member) = kPseudoNullInt;
        break;
    case kByte:
        *static_cast<BYTE*>(member) = kPseudoNullByte;
        break;
    case kDouble:
        *static_cast<double*>(member) = kPseudoNullDouble;
        break;
    // Free leaves HasData false, which Current reads as NULL; an empty Set would instead be
    // written as zero bytes.
    case kLongBinary:
        static_cast<CLongBinary*>(member)->Free();
        break;
    case kBytes:
        static_cast<CByteArray*>(member)->RemoveAll();
        break;
    }
}

// --- CDatabase ---

CDatabase::CDatabase() : m_connection(std::make_unique<OdbcSession::Connection>()) {}
CDatabase::~CDatabase()
{
    Close();
}

BOOL CDatabase::OpenEx(const CString& connect, DWORD options)
{
    std::string text = connect.GetString();
    // The prefix is matched case-sensitively; a shorter string simply fails the compare.
    if (text.compare(0, 5, "ODBC;") == 0)
        text.erase(0, 5);
    std::string error;
    // Set before the open attempt, so a failed open still leaves it; record sets read it in Open.
    m_readOnly = (options & openReadOnly) != 0;
    OdbcSession::Options session;
    session.readOnly = m_readOnly;
    session.withStates = true;
    if (!m_connection->Open(text, session, error))
        Throw(error);
    return TRUE;
}

void CDatabase::Close()
{
    m_connection->Close();
}
BOOL CDatabase::IsOpen() const
{
    return m_connection->IsOpen();
}

BOOL CDatabase::BeginTrans()
{
    std::string error;
    // Turning autocommit off is what starts the transaction; CommitTrans turns it back on.
    if (!m_connection->SetAutoCommit(false, error))
        Throw(error);
    return TRUE;
}

BOOL CDatabase::CommitTrans()
{
    // A failed commit is rolled back, and autocommit is restored either way before throwing, so
    // the connection never stays in manual commit. Only the commit's error is reported.
    std::string error, ignored;
    const bool committed = m_connection->EndTransaction(true, error);
    if (!committed)
        m_connection->EndTransaction(false, ignored);
    m_connection->SetAutoCommit(true, ignored);
    if (!committed)
        Throw(error);
    return TRUE;
}

// --- field exchange ---

void RFX_Text(CFieldExchange* fx, const char* name, CString& value, int maxLength, int, short)
{
    // Only records the column; values move later through Load and Current, by the member's
    // address.
    fx->m_set->AddField(name, kText, &value, maxLength);
}
void RFX_Long(CFieldExchange* fx, const char* name, long& value)
{
    fx->m_set->AddField(name, kLong, &value, 0);
}
void RFX_Int(CFieldExchange* fx, const char* name, int& value)
{
    fx->m_set->AddField(name, kInt, &value, 0);
}
void RFX_Byte(CFieldExchange* fx, const char* name, BYTE& value)
{
    fx->m_set->AddField(name, kByte, &value, 0);
}
void RFX_Double(CFieldExchange* fx, const char* name, double& value)
{
    fx->m_set->AddField(name, kDouble, &value, 0);
}
void RFX_LongBinary(CFieldExchange* fx, const char* name, CLongBinary& value)
{
    fx->m_set->AddField(name, kLongBinary, &value, 0);
}
void RFX_Binary(CFieldExchange* fx, const char* name, CByteArray& value, int maxLength)
{
    fx->m_set->AddField(name, kBytes, &value, maxLength);
}

// --- CRecordset ---

CRecordset::CRecordset(CDatabase* database) : m_pDatabase(database) {}
CRecordset::~CRecordset()
{
    try {
        Close();
    } catch (const CDBException&) {
        // The rows up to the failing one are written; the caller that wants
        // to know closes the set itself.
    }
}

void CRecordset::AddField(const char* name, int kind, void* member, int maxLength)
{
    // Brackets are stripped so that Quote applies the engine's own quoting; the call order sets
    // the 1-based column index used by ReadRow.
    Field f;
    f.name = Bare(name);
    f.kind = kind;
    f.member = member;
    f.maxLength = maxLength;
    m_fields.push_back(f);
}

CRecordset::Field* CRecordset::Find(const void* member)
{
    // A linear search by address; a member that was never exchanged gives nullptr, which
    // IsFieldNull reads as not null and SetFieldNull ignores.
    for (auto& f : m_fields)
        if (f.member == member)
            return &f;
    return nullptr;
}

const CRecordset::Field* CRecordset::Find(const void* member) const
{
    for (const auto& f : m_fields)
        if (f.member == member)
            return &f;
    return nullptr;
}

std::string CRecordset::Table() const
{
    // GetDefaultSQL is a non-const virtual, hence the cast; its text is used as a bare table name.
    return Bare(const_cast<CRecordset*>(this)->GetDefaultSQL().GetString());
}

BOOL CRecordset::Open(UINT openType, const char* sql, DWORD options)
{
    // Closing first commits any rows still queued from a previous open, and can throw on their
    // account.
    Close();
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        Throw("The record set has no open database connection");
    OdbcSession::Connection& c = m_pDatabase->Connection();
    if (openType == AFX_DB_USE_DEFAULT_TYPE)
        openType = m_nDefaultType;
    if (openType != snapshot && openType != forwardOnly)
        Throw("Only snapshot and forward-only record sets are supported");
    // Cleared so that a second Open does not exchange each column twice.
    m_fields.clear();
    CFieldExchange fx(this);
    DoFieldExchange(&fx);
    m_snapshot = openType == snapshot;
    m_readOnly = (options & readOnly) != 0 || m_pDatabase->IsReadOnly();
    // Only a writable append-only snapshot batches; every other set writes each row as Update
    // runs.
    m_batched = m_snapshot && (options & appendOnly) && !m_readOnly;

    // The sql argument is taken as a table name, not a statement; null or empty falls back to
    // GetDefaultSQL.
    std::string table = sql && *sql ? Bare(sql) : Table();
    std::string text = "SELECT ";
    for (size_t i = 0; i < m_fields.size(); ++i)
        text += (i ? ", " : "") + c.Quote(m_fields[i].name);
    text += " FROM " + c.Quote(table);
    std::string error;
    m_select = c.NewStatement(error);
    if (!m_select || !m_select->ExecDirect(text, error))
        Throw(error);
    // Names are compared case-insensitively; a column the catalogue does not list keeps nullable
    // 2.
    if (!m_readOnly) {
        // Which numbers may be written as NULL: the catalogue knows, the
        // result set's description often does not.
        for (const OdbcSession::Column& col : c.TableColumns(table))
            for (Field& f : m_fields)
                if (strcasecmp(f.name.c_str(), col.name.c_str()) == 0)
                    f.nullable = col.nullable;
    }
    m_open = true;
    m_mode = 0;
    // This also holds for a read-only append-only snapshot, which then has no rows and cannot
    // write any.
    if (m_snapshot && (options & appendOnly)) {
        // Rows are only added: none is read.
        m_select.reset();
        m_position = 0;
        m_bof = m_eof = true;
        LoadNulls();
    } else if (m_snapshot) {
        Row row;
        // The whole result is read before Open returns, and the statement is then freed, so a
        // snapshot holds no cursor. row is reused after each move; ReadRow resizes it again.
        while (m_select->Fetch(error)) {
            ReadRow(row);
            m_rows.push_back(std::move(row));
        }
        if (!error.empty())
            Throw(error);
        m_select.reset();
        m_position = 0;
        m_bof = m_eof = m_rows.empty();
        if (!m_rows.empty())
            Load(m_rows[0]);
        else
            LoadNulls();
    } else {
        // The cursor stays open; an empty result leaves both flags true with every member
        // pseudo-null.
        m_bof = m_eof = !FetchForward();
    }
    return TRUE;
}

void CRecordset::Close()
{
    // A commit error is held back so that all the cleanup below still runs, then thrown at the
    // end.
    std::string failure;
    try {
        Commit();
    } catch (const CDBException& e) {
        failure = e.m_strError.GetString();
    }
    // A successful Commit leaves m_inTransaction set, so this is where autocommit comes back on.
    if (m_inTransaction && m_pDatabase->IsOpen()) {
        std::string ignored;
        m_pDatabase->Connection().SetAutoCommit(true, ignored);
    }
    m_inTransaction = false;
    m_batched = false;
    m_select.reset();
    // Frees every prepared INSERT and UPDATE; the next Open prepares them again.
    m_writers.clear();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_open = false;
    m_position = -1;
    m_bof = m_eof = true;
    m_mode = 0;
    if (!failure.empty())
        Throw(failure);
}

void CRecordset::WriteBatched(Writer* writer, std::vector<Kind>& kinds, std::vector<Value>& params)
{
    // The first queued row starts the set's own transaction, apart from BeginTrans.
    if (!m_inTransaction) {
        std::string error;
        if (!m_pDatabase->Connection().SetAutoCommit(false, error))
            Throw(error);
        m_inTransaction = true;
    }
    // Rows go out in the order they were added.
    if (!m_pending.empty() && m_pending.back().writer != writer)
        SendRows();
    // The caller's kinds and params are moved out and left empty.
    m_pending.push_back({writer, std::move(kinds), std::move(params)});
    if (m_pending.size() >= writer->chunkRows)
        SendRows();
}

void CRecordset::SendRows()
{
    // Every queued row shares one writer, because WriteBatched flushes the queue whenever the
    // writer changes. One row uses single; n rows use multi[n], each size prepared once. For
    // example, with chunkRows 100, full chunks reuse multi[100], and a remainder of 37 left for
    // Commit prepares multi[37].
    const size_t count = m_pending.size();
    if (count == 0)
        return;
    Writer* w = m_pending.front().writer;
    OdbcSession::Connection& c = m_pDatabase->Connection();
    std::string error;
    OdbcSession::Statement* s = w->single.get();
    if (count > 1) {
        // Grows so that index count exists; it never shrinks.
        if (w->multi.size() <= count)
            w->multi.resize(count + 1);
        if (!w->multi[count]) {
            // sqliteodbc keeps a compiled statement between executions only
            // when the statement reads like a query; any other it compiles
            // again on every execution, which for a multi-row INSERT costs
            // several times the insert itself. A leading WITH clause makes it
            // a query to the driver and changes nothing for the engine.
            std::string sql = c.GetEngine() == OdbcSession::Engine::Sqlite ? "WITH zarn_once(x) AS (SELECT 1) " : "";
            sql += w->head;
            for (size_t i = 0; i < count; ++i)
                sql += (i ? ", " : "") + w->group;
            auto prepared = c.NewStatement(error);
            if (!prepared || !prepared->Prepare(sql, error)) {
                // A chunk that cannot be prepared is still written, row by row.
                SendOneByOne(error);
                return;
            }
            w->multi[count] = std::move(prepared);
        }
        s = w->multi[count].get();
    }
    // These pointers stay valid because m_pending is not changed until ExecuteRows returns.
    std::vector<const std::vector<Value>*> rows;
    rows.reserve(count);
    for (const Pending& p : m_pending)
        rows.push_back(&p.params);
    // All rows of one writer have the same mask, so the front row's kinds describe every group.
    if (!s->ExecuteRows(m_pending.front().kinds, rows, error)) {
        SendOneByOne(error);
        return;
    }
    // Cleared only on success; the failure paths swap the queue out in SendOneByOne.
    m_pending.clear();
}

void CRecordset::SendOneByOne(const std::string& chunkError)
{
    // The engine undid the failed statement alone (SQLite by its statement
    // atomicity, psqlodbc by the savepoint it sets around every statement
    // in a transaction): the rows sent before it stand. The chunk's rows go
    // again one by one; the rows before a failing one are committed, so
    // that the table holds exactly the rows before it, as if each row had
    // been written on its own.
    std::vector<Pending> rows;
    // Emptying the queue first means nothing stays queued once this throws.
    rows.swap(m_pending);
    // Holds the first failing row's error; each success clears it, and the rows after a failure
    // are dropped.
    std::string failure;
    for (Pending& p : rows) {
        if (!p.writer->single->Execute(p.kinds, p.params, nullptr, failure))
            break;
        failure.clear();
    }
    if (failure.empty())
        return; // each row went in on its own
    // A transaction the engine dropped with the statement (no savepoint) is
    // lost whole; the chunk's own error then tells why.
    if (failure.compare(0, 5, "25P02") == 0)
        failure = chunkError;
    OdbcSession::Connection& c = m_pDatabase->Connection();
    std::string error;
    // If the commit fails, a rollback follows, but the thrown error is still the row's.
    if (!c.EndTransaction(true, error)) {
        std::string ignored;
        c.EndTransaction(false, ignored);
    }
    std::string ignored;
    c.SetAutoCommit(true, ignored);
    m_inTransaction = false;
    Throw(failure);
}

void CRecordset::Commit()
{
    // Reached only from Close; a set that never queued a row has nothing to commit.
    if (!m_inTransaction)
        return;
    if (!m_pDatabase->IsOpen()) {
        // The queued rows are discarded; nothing can reach a closed connection.
        m_pending.clear();
        m_inTransaction = false;
        Throw("The database was closed before the added rows were committed");
    }
    // Sends the last, partial chunk. A failing row throws from SendOneByOne, which has already
    // ended the transaction.
    SendRows();
    OdbcSession::Connection& c = m_pDatabase->Connection();
    std::string error;
    if (!c.EndTransaction(true, error)) {
        // Nothing of the table's transaction stays half-written.
        std::string ignored;
        c.EndTransaction(false, ignored);
        c.SetAutoCommit(true, ignored);
        m_inTransaction = false;
        Throw(error);
    }
}

bool CRecordset::FetchForward()
{
    std::string error;
    // At the end, members are set to pseudo-null so they do not keep the last row's values.
    if (!m_select->Fetch(error)) {
        if (!error.empty())
            Throw(error);
        LoadNulls();
        return false;
    }
    ReadRow(m_current);
    Load(m_current);
    return true;
}

void CRecordset::ReadRow(Row& row)
{
    // Resizing keeps each Value's buffers, which lets m_current reuse them from row to row.
    row.resize(m_fields.size());
    std::string error;
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (!m_select->Get(static_cast<int>(i + 1), CallKind(m_fields[i].kind), row[i], error))
            Throw(error);
}

void CRecordset::Load(const Row& row)
{
    // Each load clears dirty, and null follows the value, so Update and IsFieldNull see the row as
    // read.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        Field& f = m_fields[i];
        const Value& v = row[i];
        f.null = v.isNull;
        f.dirty = false;
        if (v.isNull) {
            f.SetPseudoNull();
            continue;
        }
        switch (f.kind) {
        case kText:
            // Copies through c_str, so an embedded zero byte ends the text.
            static_cast<CString*>(f.member)->str().assign(v.bytes.c_str());
            break;
        case kLong:
            *static_cast<long*>(f.member) = static_cast<int32_t>(v.number);
            break;
        case kInt:
            *static_cast<int*>(f.member) = static_cast<int16_t>(v.number);
            break;
        case kByte:
            *static_cast<BYTE*>(f.member) = static_cast<BYTE>(v.number);
            break;
        case kDouble:
            *static_cast<double*>(f.member) = v.real;
            break;
        case kLongBinary:
            static_cast<CLongBinary*>(f.member)->Set(std::vector<BYTE>(v.bytes.begin(), v.bytes.end()));
            break;
        case kBytes: {
            auto* a = static_cast<CByteArray*>(f.member);
            // An empty value leaves the array at size 0 with no copy.
            a->SetSize(static_cast<INT_PTR>(v.bytes.size()));
            if (!v.bytes.empty())
                std::memcpy(a->GetData(), v.bytes.data(), v.bytes.size());
            break;
        }
        }
    }
}

void CRecordset::LoadNulls()
{
    // Default Values are all NULL, so every member gets its pseudo-null and every null flag is
    // set.
    Row nulls(m_fields.size());
    Load(nulls);
}

Value CRecordset::Current(const Field& f) const
{
    Value v;
    v.isNull = false;
    switch (f.kind) {
    case kText:
        v.bytes = static_cast<const CString*>(f.member)->GetString();
        v.isNull = v.bytes.empty();
        break;
    case kLong:
        v.number = static_cast<int32_t>(*static_cast<const long*>(f.member));
        break;
    case kInt:
        v.number = static_cast<int16_t>(*static_cast<const int*>(f.member));
        break;
    case kByte:
        v.number = *static_cast<const BYTE*>(f.member);
        break;
    case kDouble:
        v.real = *static_cast<const double*>(f.member);
        break;
    case kLongBinary: {
        const auto* lb = static_cast<const CLongBinary*>(f.member);
        v.isNull = !lb->HasData();
        v.bytes.assign(lb->Data().begin(), lb->Data().end());
        break;
    }
    case kBytes: {
        const auto* a = static_cast<const CByteArray*>(f.member);
        v.bytes.assign(reinterpret_cast<const char*>(a->GetData()), static_cast<size_t>(a->GetSize()));
        break;
    }
    }
    return v;
}

bool CRecordset::IsNullValue(const Field& f) const
{
    // True when the member holds its type's marker. A real number equal to the marker also
    // matches, which is why callers check Field::null as well.
    switch (f.kind) {
    case kText:
        return static_cast<const CString*>(f.member)->IsEmpty();
    case kLong:
        return *static_cast<const long*>(f.member) == kPseudoNullLong;
    case kInt:
        return *static_cast<const int*>(f.member) == kPseudoNullInt;
    case kByte:
        return *static_cast<const BYTE*>(f.member) == kPseudoNullByte;
    case kDouble:
        return *static_cast<const double*>(f.member) == kPseudoNullDouble;
    case kLongBinary:
        return !static_cast<const CLongBinary*>(f.member)->HasData();
    default:
        return static_cast<const CByteArray*>(f.member)->IsEmpty();
    }
}

BOOL CRecordset::IsBOF() const
{
    return m_bof;
}
BOOL CRecordset::IsEOF() const
{
    return m_eof;
}

void CRecordset::MoveNext()
{
    // Moving past the end throws; the first move clears BOF.
    if (!m_open || m_eof)
        Throw("Attempt to move past the end of the record set");
    m_mode = 0;
    m_bof = false;
    if (!m_snapshot) {
        m_eof = !FetchForward();
        return;
    }
    ++m_position;
    // Going past the last cached row sets EOF and loads pseudo-nulls.
    m_eof = m_position >= static_cast<long>(m_rows.size());
    if (m_eof)
        LoadNulls();
    else
        Load(m_rows[static_cast<size_t>(m_position)]);
}

void CRecordset::MoveFirst()
{
    if (!m_open || !m_snapshot)
        Throw("MoveFirst needs an open snapshot");
    m_mode = 0;
    m_position = 0;
    // An empty snapshot keeps both flags true.
    m_bof = m_eof = m_rows.empty();
    if (m_rows.empty())
        LoadNulls();
    else
        Load(m_rows[0]);
}

void CRecordset::AddNew()
{
    if (!m_open || m_readOnly)
        Throw("The record set is read-only");
    // Starts every member at pseudo-null with dirty clear, so only the columns the caller fills in
    // or passes to SetFieldNull are written.
    LoadNulls();
    m_mode = 1;
}

void CRecordset::Edit()
{
    if (!m_open || m_readOnly)
        Throw("The record set is read-only");
    if (!m_snapshot || m_eof)
        Throw("No current record to edit");
    if (!KeyField())
        Throw("The record set has no key to edit by");
    // A copy of the row as loaded; Update compares against it and takes the key's old value from
    // it.
    m_before = m_rows[static_cast<size_t>(m_position)];
    for (auto& f : m_fields)
        f.dirty = false;
    m_mode = 2;
}

BOOL CRecordset::Update()
{
    if (m_mode == 0)
        Throw("Update without AddNew or Edit");
    OdbcSession::Connection& c = m_pDatabase->Connection();
    std::vector<Kind> kinds;
    std::vector<Value> params;
    kinds.reserve(m_fields.size() + 1);
    params.reserve(m_fields.size() + 1);
    // One character per field, '1' when the column is written; together with the mode it names the
    // Writer.
    std::string mask(m_fields.size(), '0');
    // The row as the set holds it afterwards: only an edited row or a keyed
    // snapshot keeps it.
    const bool keepImage = m_mode == 2 || (m_snapshot && KeyField());
    Row image(keepImage ? m_fields.size() : 0);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        Field& f = m_fields[i];
        Value v = Current(f);
        // A number, or an empty byte array, counts as NULL only while it is both flagged null and
        // still holds the marker. Setting a member to a real value after a NULL load therefore
        // writes that value.
        if (f.kind != kText && f.kind != kLongBinary && f.null && IsNullValue(f))
            v.isNull = true;
        if (f.kind == kLongBinary && v.isNull && f.dirty && !f.null)
            v.isNull = false; // moved from a NULL: written as empty
        bool write;
        if (m_mode == 1)
            write = f.dirty || !IsNullValue(f);
        else {
            const Value& b = m_before[i];
            // An edit writes a column that was touched or differs in any part from its loaded
            // value.
            write = f.dirty || b.isNull != v.isNull || b.number != v.number || b.real != v.real || b.bytes != v.bytes;
        }
        if (write) {
            mask[i] = '1';
            kinds.push_back(CallKind(f.kind));
            if (keepImage)
                params.push_back(v);
            else
                params.push_back(std::move(v));
        }
        if (keepImage)
            image[i] = std::move(v);
    }
    const Field* key = m_mode == 2 ? Find(KeyField()) : nullptr;
    size_t keyIndex = 0;
    if (key) {
        keyIndex = static_cast<size_t>(key - m_fields.data());
        kinds.push_back(CallKind(key->kind));
        // The key comes last, with its loaded value, so the WHERE still finds the row even when
        // the key itself was edited.
        params.push_back(m_before[keyIndex]);
    }
    // Only the key parameter is present: the row is unchanged, and no statement runs.
    if (m_mode == 2 && kinds.size() == 1) {
        // Nothing changed.
        m_rows[static_cast<size_t>(m_position)] = image;
        m_mode = 0;
        return TRUE;
    }
    // For example, with four fields of which the first and third are written, the mask is "1010";
    // an add gets id "11010" and an edit gets "21010".
    const std::string id = std::to_string(m_mode) + mask;
    Writer* writer = nullptr;
    for (auto& w : m_writers)
        if (w->id == id)
            writer = w.get();
    std::string error;
    if (!writer) {
        auto w = std::make_unique<Writer>();
        w->id = id;
        std::string sql;
        if (m_mode == 1) {
            std::string names, marks;
            for (size_t i = 0; i < m_fields.size(); ++i)
                if (mask[i] == '1') {
                    names += (names.empty() ? "" : ", ") + c.Quote(m_fields[i].name);
                    marks += (marks.empty() ? "" : ", ") + Mark(c, m_fields[i].kind);
                }
            w->head = "INSERT INTO " + c.Quote(Table()) + " (" + names + ") VALUES ";
            w->group = "(" + marks + ")";
            w->width = kinds.size();
            sql = w->head + w->group;
            // Engines that take several rows in one INSERT get them in chunks.
            if (m_batched && c.GetEngine() != OdbcSession::Engine::Other && w->width > 0) {
                const size_t parameters =
                    c.GetEngine() == OdbcSession::Engine::PostgreSql ? kPostgreSqlChunkParameters : kChunkParameters;
                // For example, 26 columns on PostgreSQL give 7498 / 26 = 288, capped at 100 rows;
                // 300 columns give 24 rows on PostgreSQL and 66 elsewhere. Over 7498 columns the
                // quotient is 0, and the max makes it 1.
                w->chunkRows = std::max<size_t>(1, std::min(kChunkRows, parameters / w->width));
            }
        } else {
            std::string sets;
            for (size_t i = 0; i < m_fields.size(); ++i)
                if (mask[i] == '1')
                    sets += (sets.empty() ? "" : ", ") + c.Quote(m_fields[i].name) + " = " + Mark(c, m_fields[i].kind);
            sql = "UPDATE " + c.Quote(Table()) + " SET " + sets + " WHERE " + c.Quote(key->name) + " = ?";
        }
        w->single = c.NewStatement(error);
        if (!w->single || !w->single->Prepare(sql, error)) {
            // Clearing the mode means another Update needs a fresh AddNew or Edit.
            m_mode = 0;
            Throw(error);
        }
        writer = w.get();
        m_writers.push_back(std::move(w));
    }
    long affected = 0;
    const int mode = m_mode;
    // Cleared before writing, so a failed write also ends the add or edit.
    m_mode = 0;
    // A batched row is only queued; its errors surface in a later send or in Close, and affected
    // stays 0.
    if (mode == 1 && m_batched)
        WriteBatched(writer, kinds, params);
    else if (!writer->single->Execute(kinds, params, &affected, error))
        Throw(error);
    if (mode == 2) {
        // Zero rows means the key was not found, and more than one means the key is not unique;
        // either throws after the write has run.
        if (affected != 1)
            Throw("The edited record was not found by its key (" + std::to_string(affected) + " rows)");
        m_rows[static_cast<size_t>(m_position)] = image;
    } else if (m_snapshot && KeyField()) {
        m_rows.push_back(image);
    }
    // AddNew overwrote the members, so the current row is loaded back.
    if (m_snapshot && !m_eof && m_position >= 0 && m_position < static_cast<long>(m_rows.size()))
        Load(m_rows[static_cast<size_t>(m_position)]);
    else if (m_snapshot && m_eof && !m_rows.empty() && mode == 1 && KeyField()) {
        // A row added to an empty or finished set: the set now holds it.
        m_eof = false;
        m_bof = false;
        m_position = static_cast<long>(m_rows.size()) - 1;
        Load(m_rows.back());
    } else
        LoadNulls();
    return TRUE;
}

BOOL CRecordset::IsFieldNull(const void* member) const
{
    const Field* f = Find(member);
    // Both the flag and the marker must hold; a member changed after a NULL load reads as not
    // null.
    return f && f->null && IsNullValue(*f);
}

void CRecordset::SetFieldNull(const void* member, BOOL null)
{
    Field* f = Find(member);
    if (!f)
        return;
    // Marking it dirty makes Update write the column even when it is NULL. Passing FALSE clears
    // only the flag, so a number left on its marker is then written as that number.
    f->null = null != FALSE;
    f->dirty = true;
    if (f->null)
        f->SetPseudoNull();
}
