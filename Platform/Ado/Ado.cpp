/*
 * Implements ADO-style Connection and Recordset objects on top of an ODBC session layer, and
 * reports every failure as a thrown _com_error. Connection::Open builds the connection text and
 * first looks for a kept session with exactly that text; if none is found, it opens a new session
 * and records the driver's engine. Execute translates each statement for that engine, wraps it in
 * a savepoint while a transaction is open, and returns a Recordset positioned at its first row.
 * The connection tracks those recordsets weakly and cuts them off when Release gives up the
 * session. Release either closes the session or, for PostgreSQL while a CConnectionPoolScope
 * lives, parks it in g_kept until the outermost scope ends.
 */
#include "Ado.h"
#include "AdoTestSeam.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "OdbcEnvironment.h"
#include "OdbcSession.h"
#include "OdbcTranslate.h"

namespace {

// Shorthand for the process-wide test seam, which holds the connection counters and the statement
// observer.
AdoTestSeam& Seam()
{
    return AdoTestSeam::Get();
}

// The kept sessions of the pool scopes.
struct Kept {
    // The full connection text, credentials included; Open reuses the entry only on an exact
    // match.
    std::string key;
    std::unique_ptr<OdbcSession::Connection> session;
    std::string driver;
    // The OdbcTranslate::Engine value as an int, restored into m_engine so a reused session is
    // translated as before.
    int engine;
};
// Guards g_poolDepth and g_kept for Release, Open and the scope's constructor and destructor.
std::mutex g_poolLock;
// Counts live CConnectionPoolScope objects; sessions are kept only while it is above zero, so
// nested scopes share one pool.
int g_poolDepth = 0;
std::vector<Kept> g_kept;
// A fifth session released while four are kept is closed instead.
constexpr size_t kMostKept = 4;

// Zeroes each character before clearing, so a password carried in the connection text is
// overwritten.
void Wipe(std::string& text)
{
    for (auto& c : text)
        c = 0;
    text.clear();
}

[[noreturn]] void Throw(HRESULT hr, const std::string& description)
{
    throw _com_error(hr, CString(description.c_str()));
}

[[noreturn]] void ThrowClosed()
{
    Throw(ADODB::adErrObjectClosed, "Operation is not allowed when the object is closed.");
}

// Calls the observer under its lock, so it cannot be swapped mid-call; with none set nothing
// happens.
void Observe(const std::string& given, const std::string& sent, bool ok)
{
    std::lock_guard<std::mutex> guard(Seam().observerLock);
    if (Seam().observer)
        Seam().observer(given, sent, ok);
}

// Text without '=' is a bare data source name: "Sales" becomes "DSN=Sales" in Open.
bool HasKey(const std::string& text)
{
    return text.find('=') != std::string::npos;
}

} // namespace

namespace ADODB {

// ---- Recordset ----

Recordset::~Recordset() = default;

// A recordset with no result, either never given one or cut off by its connection's Release,
// counts as closed.
void Recordset::CheckOpen() const
{
    if (!m_result)
        ThrowClosed();
}

// Case-insensitive linear search; the first of two names differing only in case wins.
long Recordset::IndexOf(const char* name) const
{
    const CString wanted(name);
    for (size_t i = 0; i < m_names.size(); ++i)
        if (wanted.CompareNoCase(CString(m_names[i].c_str())) == 0)
            return static_cast<long>(i);
    Throw(adErrItemNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

// Checks in order: closed, index range, then EOF, so a closed recordset reports closed even for a
// bad index.
CString Recordset::GetText(long index, bool* isNull)
{
    CheckOpen();
    if (index < 0 || index >= FieldCount())
        Throw(adErrItemNotFound,
              "Item cannot be found in the collection corresponding to the requested name or ordinal.");
    // m_eof comes from Execute's first Fetch, so any read of an empty result throws here.
    if (m_eof)
        Throw(static_cast<HRESULT>(0x800A0BCDu), "Either BOF or EOF is True, or the current record has been deleted.");
    std::string text, error;
    bool null = false;
    if (!m_result->Get(static_cast<size_t>(index), text, null, error))
        Throw(E_FAIL, error);
    if (isNull)
        *isNull = null;
    // Passing the size keeps embedded zero bytes in the field text.
    return CString(text.data(), static_cast<int>(text.size()));
}

// IndexOf runs before CheckOpen, so an unknown name on a closed recordset reports
// adErrItemNotFound.
CString Recordset::GetText(const char* name, bool* isNull)
{
    return GetText(IndexOf(name), isNull);
}

// ---- Connection ----

Connection::Connection() = default;

// Only an open connection is released; the key is wiped in both cases.
Connection::~Connection()
{
    if (IsOpen())
        Release();
    Wipe(m_key);
}

// The order matters: recordsets are cut first, so none keeps a statement of a session that is
// closed or handed to another connection. The rollback comes next, and then the session is moved
// out, leaving IsOpen false on every path.
void Connection::Release()
{
    // What a transaction left open did not happen; a session that cannot
    // say so is not kept.
    for (const std::weak_ptr<Recordset>& open : m_recordsets)
        if (const _RecordsetPtr records = open.lock())
            records->m_result.reset();
    m_recordsets.clear();
    bool clean = true;
    if (m_inTransaction) {
        m_inTransaction = false;
        std::string ignored;
        // A failed ROLLBACK leaves clean false, so the session is closed rather than kept.
        clean = m_session->Execute("ROLLBACK", m_commandTimeout, nullptr, nullptr, ignored);
    }
    std::unique_ptr<OdbcSession::Connection> session = std::move(m_session);
    // The open count drops whether the session is kept or closed, so kept sessions are not
    // counted.
    --Seam().open;
    if (clean && static_cast<OdbcTranslate::Engine>(m_engine) == OdbcTranslate::Engine::PostgreSql) {
        std::lock_guard<std::mutex> guard(g_poolLock);
        // With no live scope, or four sessions already kept, it falls through to Close.
        if (g_poolDepth > 0 && g_kept.size() < kMostKept) {
            // The key is copied into the entry before the member is wiped.
            g_kept.push_back({m_key, std::move(session), m_driver, m_engine});
            Wipe(m_key);
            return;
        }
    }
    session->Close();
    Wipe(m_key);
}

bool Connection::IsOpen() const
{
    return m_session && m_session->IsOpen();
}

// Options are ignored. For example, "Pg" with user u and password p becomes "DSN=Pg;UID=" +
// Braced(u) + ";PWD=" + Braced(p) + ";Protocol=7.4-0", and that final text is the pool key.
void Connection::Open(const CString& connectionString, const CString& user, const CString& password, long)
{
    // A second Open throws instead of replacing the live session.
    if (IsOpen())
        Throw(adErrObjectOpen, "Operation is not allowed when the object is open.");
    OdbcEnvironment::Prepare();
    std::string text = connectionString.GetString();
    if (!HasKey(text))
        text = "DSN=" + text;
    if (!user.IsEmpty())
        text += ";UID=" + OdbcSession::Braced(user.GetString());
    if (!password.IsEmpty())
        text += ";PWD=" + OdbcSession::Braced(password.GetString());
    // The PostgreSQL driver does not roll back on its own after an error in a
    // transaction (it would undo all of it on a statement it cannot parse):
    // BeginTrans's savepoints do that, statement by statement. Other drivers
    // ignore the entry.
    text += ";Protocol=7.4-0";
    {
        // A kept session matching the text is taken under the lock. It gets no driver query, and
        // sessionsOpened is not bumped, so tests can tell reuse from a new session.
        std::lock_guard<std::mutex> guard(g_poolLock);
        for (auto it = g_kept.begin(); it != g_kept.end(); ++it)
            if (it->key == text) {
                m_session = std::move(it->session);
                m_driver = it->driver;
                m_engine = it->engine;
                Wipe(it->key);
                g_kept.erase(it);
                m_key = std::move(text);
                ++Seam().open;
                return;
            }
    }
    auto session = std::make_unique<OdbcSession::Connection>();
    std::string error;
    // Uses m_connectionTimeout, which is 15 seconds unless changed.
    const bool ok = session->Open(text, m_connectionTimeout, error);
    // The text may hold the password, so it is wiped before throwing; m_session stays null and the
    // connection stays closed.
    if (!ok) {
        Wipe(text);
        Throw(E_FAIL, error);
    }
    ++Seam().sessionsOpened;
    m_driver = session->DriverName();
    // The engine is derived once, from the driver name, and decides translation, pooling and
    // transaction support.
    m_engine = static_cast<int>(OdbcTranslate::EngineOfDriver(m_driver));
    m_session = std::move(session);
    m_key = std::move(text);
    ++Seam().open;
}

namespace {

// The SQLite rebuild of a table without one of its constraints, in one
// transaction; false with the engine's error, nothing changed.
bool RebuildWithoutConstraint(OdbcSession::Connection& session, const std::string& table,
                              const std::string& constraint, std::string& sent, std::string& error)
{
    // Doubles single quotes, so O'Neil becomes 'O''Neil'.
    auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    };
    // Collects column 0 of every row. Fetch returning false with an empty error ends normally; any
    // failure leaves its text in the shared error.
    auto rows = [&](const std::string& query, std::vector<std::string>& values) {
        std::unique_ptr<OdbcSession::Result> result;
        if (!session.Execute(query, 0, nullptr, &result, error))
            return false;
        std::string value;
        bool isNull = false;
        while (result && result->Fetch(error)) {
            if (!result->Get(0, value, isNull, error))
                return false;
            values.push_back(value);
        }
        return error.empty();
    };
    std::vector<std::string> created, others;
    if (!rows("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = " + quoted(table) + " COLLATE NOCASE",
              created))
        return false;
    std::string without;
    // No match, several matches, or no such constraint in the CREATE text all report "no such
    // constraint".
    if (created.size() != 1 || !OdbcTranslate::WithoutConstraint(created[0], constraint, without)) {
        error = "no such constraint: " + constraint;
        return false;
    }
    // Indexes and triggers are collected so RebuildStatements can recreate them; automatic indexes
    // have NULL sql and are skipped.
    if (!rows("SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND sql IS NOT NULL AND tbl_name = "
                  + quoted(table) + " COLLATE NOCASE",
              others))
        return false;
    std::string realName;
    {
        std::vector<std::string> names;
        // The stored name is used because the caller's spelling may differ in case.
        if (!rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name = " + quoted(table) + " COLLATE NOCASE",
                  names)
            || names.size() != 1)
            return false;
        realName = names[0];
    }
    // Foreign keys stay off for the rebuild: dropping the old table would
    // delete through them. Every row is copied, so no key can break.
    std::vector<std::string> keysOn;
    if (!rows("PRAGMA foreign_keys", keysOn))
        return false;
    const bool restoreKeys = !keysOn.empty() && keysOn[0] == "1";
    if (restoreKeys && !session.Execute("PRAGMA foreign_keys = OFF", 0, nullptr, nullptr, error))
        return false;
    // On failure, rolls back to the savepoint and releases it, so the table stays as it was;
    // errors here go to a separate string and leave the first error in place.
    auto done = [&](bool ok) {
        std::string ignored;
        if (!ok) {
            session.Execute("ROLLBACK TO rebuild", 0, nullptr, nullptr, ignored);
            session.Execute("RELEASE rebuild", 0, nullptr, nullptr, ignored);
        }
        if (restoreKeys)
            session.Execute("PRAGMA foreign_keys = ON", 0, nullptr, nullptr, ignored);
        return ok;
    };
    if (!session.Execute("SAVEPOINT rebuild", 0, nullptr, nullptr, error))
        return done(false);
    for (const std::string& s : OdbcTranslate::RebuildStatements(realName, without, others)) {
        if (!session.Execute(s, 0, nullptr, nullptr, error))
            return done(false);
        // Collects the statements run, joined by ";\n", for the observer.
        sent += (sent.empty() ? "" : ";\n") + s;
    }
    // Releasing the outer savepoint commits the rebuild; its result is the outcome.
    return done(session.Execute("RELEASE rebuild", 0, nullptr, nullptr, error));
}

} // namespace

// Options are ignored. There are three paths: the SQLite DROP CONSTRAINT rebuild, a COMMIT inside
// a transaction, and the normal run. Each path reports to the observer before it returns or
// throws.
_RecordsetPtr Connection::Execute(const CString& commandText, long* recordsAffected, long)
{
    const std::string given = commandText.GetString();
    if (!IsOpen()) {
        // The observer hears even a call on a closed connection, with an empty sent text.
        Observe(given, std::string(), false);
        ThrowClosed();
    }
    std::string table, constraint;
    if (static_cast<OdbcTranslate::Engine>(m_engine) == OdbcTranslate::Engine::Sqlite
        && OdbcTranslate::IsDropConstraint(given, table, constraint)) {
        std::string error, sent;
        const bool ok = RebuildWithoutConstraint(*m_session, table, constraint, sent, error);
        Observe(given, sent, ok);
        if (!ok)
            Throw(E_FAIL, error);
        if (recordsAffected)
            *recordsAffected = 0;
        return _RecordsetPtr(new Recordset);
    }
    const std::string sent = OdbcTranslate::Translate(static_cast<OdbcTranslate::Engine>(m_engine), given);
    std::unique_ptr<OdbcSession::Result> result;
    std::string error, ignored;
    // The value stays -1 unless the driver reports a count.
    long affected = -1;
    // A committing statement becomes COMMIT followed by BEGIN, so a transaction carries on. If
    // either step fails, m_inTransaction goes false.
    if (m_inTransaction && OdbcTranslate::Commits(given)) {
        const bool ok = m_session->Execute("COMMIT", m_commandTimeout, nullptr, nullptr, error)
            && m_session->Execute("BEGIN", m_commandTimeout, nullptr, nullptr, error);
        m_inTransaction = ok;
        Observe(given, "COMMIT", ok);
        if (!ok)
            Throw(E_FAIL, error);
        if (recordsAffected)
            *recordsAffected = 0;
        return _RecordsetPtr(new Recordset);
    }
    // Inside a transaction, each statement runs under a savepoint; failing to set it throws before
    // the statement runs.
    const bool saved = m_inTransaction
        && m_session->Execute("SAVEPOINT zarn_statement", m_commandTimeout, nullptr, nullptr, error);
    if (m_inTransaction && !saved)
        Throw(E_FAIL, error);
    const bool ok = m_session->Execute(sent, m_commandTimeout, &affected, &result, error);
    // The savepoint is released on success and rolled back on failure, so only this statement is
    // undone; errors of this step are ignored.
    if (saved)
        m_session->Execute(ok ? "RELEASE SAVEPOINT zarn_statement" : "ROLLBACK TO SAVEPOINT zarn_statement",
                           m_commandTimeout, nullptr, nullptr, ignored);
    Observe(given, sent, ok);
    if (!ok)
        Throw(E_FAIL, error);
    if (recordsAffected)
        *recordsAffected = affected;
    // A recordset is always returned; without a result set it stays closed and IsEOF is true.
    _RecordsetPtr records(new Recordset);
    if (result) {
        records->m_names = result->Columns();
        records->m_result = std::move(result);
        std::string fetchError;
        // The first Fetch positions the recordset at row one; false means the result is empty.
        records->m_eof = !records->m_result->Fetch(fetchError);
        if (!fetchError.empty())
            Throw(E_FAIL, fetchError);
        // Expired entries are pruned before adding, so dropped recordsets do not pile up.
        m_recordsets.erase(std::remove_if(m_recordsets.begin(), m_recordsets.end(),
                                          [](const std::weak_ptr<Recordset>& r) { return r.expired(); }),
                           m_recordsets.end());
        m_recordsets.push_back(records);
    }
    return records;
}

// Returns false without running anything on a closed connection, on fewer than two statements, or
// on another engine. Each statement must pass MayBatch, with the last flagged, and its translation
// must be complete. Three statements a, b and c go out as "a\n;\nb\n;\nc". The observer hears of
// them only on success, each with its own translation.
bool Connection::ExecuteBatch(const std::vector<CString>& statements)
{
    if (!IsOpen() || statements.size() < 2
        || static_cast<OdbcTranslate::Engine>(m_engine) != OdbcTranslate::Engine::PostgreSql)
        return false;
    std::vector<std::string> sent;
    std::string batch;
    for (size_t i = 0; i < statements.size(); ++i) {
        const std::string given = statements[i].GetString();
        if (!OdbcTranslate::MayBatch(given, i + 1 == statements.size()))
            return false;
        sent.push_back(OdbcTranslate::Translate(OdbcTranslate::Engine::PostgreSql, given));
        if (!OdbcTranslate::IsComplete(sent.back()))
            return false;
        batch += (batch.empty() ? "" : "\n;\n") + sent.back();
    }
    std::string error;
    if (!m_session->Execute(batch, m_commandTimeout, nullptr, nullptr, error))
        return false;
    for (size_t i = 0; i < statements.size(); ++i)
        Observe(statements[i].GetString(), sent[i], true);
    return true;
}

// Checks in order: closed, engine, already in a transaction. Nesting throws, so the level is
// always 1.
long Connection::BeginTrans()
{
    if (!IsOpen())
        ThrowClosed();
    if (static_cast<OdbcTranslate::Engine>(m_engine) != OdbcTranslate::Engine::PostgreSql)
        Throw(adErrFeatureNotAvailable, "The provider does not support transactions on this connection.");
    std::string error;
    if (m_inTransaction || !m_session->Execute("BEGIN", m_commandTimeout, nullptr, nullptr, error))
        Throw(E_FAIL, m_inTransaction ? "A transaction is already open on this connection." : error);
    m_inTransaction = true;
    return 1;
}

void Connection::CommitTrans()
{
    if (!IsOpen())
        ThrowClosed();
    std::string error;
    const bool open = m_inTransaction;
    // The flag is cleared before COMMIT runs, so after a failed COMMIT, Release does not roll
    // back.
    m_inTransaction = false;
    if (!open || !m_session->Execute("COMMIT", m_commandTimeout, nullptr, nullptr, error))
        Throw(E_FAIL, open ? error : "No transaction is open on this connection.");
}

// Closing a closed connection throws; Release may keep the session rather than close it.
void Connection::Close()
{
    if (!IsOpen())
        ThrowClosed();
    Release();
}

CConnectionPoolScope::CConnectionPoolScope()
{
    std::lock_guard<std::mutex> guard(g_poolLock);
    ++g_poolDepth;
}

// An inner scope only decrements. The outermost swaps the kept list out under the lock and closes
// the sessions after the lock is released, so slow closes do not block Open or Release on other
// threads.
CConnectionPoolScope::~CConnectionPoolScope()
{
    std::vector<Kept> closing;
    {
        std::lock_guard<std::mutex> guard(g_poolLock);
        if (--g_poolDepth > 0)
            return;
        closing.swap(g_kept);
    }
    for (Kept& k : closing) {
        k.session->Close();
        Wipe(k.key);
    }
}

} // namespace ADODB

// m_p is reset first, so any failure leaves the pointer empty. Checks in order: COM
// initialisation, the injected seam result, then a case-insensitive progId comparison.
HRESULT _ConnectionPtr::CreateInstance(const char* progId)
{
    m_p.reset();
    if (CoInitializeCount() <= 0)
        return CO_E_NOTINITIALIZED;
    const HRESULT injected = Seam().createResult;
    if (FAILED(injected))
        return injected;
    if (!progId || CString(progId).CompareNoCase("ADODB.Connection") != 0)
        return REGDB_E_CLASSNOTREG;
    m_p = std::make_shared<ADODB::Connection>();
    return S_OK;
}

ADODB::Connection* _ConnectionPtr::operator->() const
{
    // A null pointer throws E_POINTER instead of being dereferenced.
    if (!m_p)
        throw _com_error(E_POINTER);
    return m_p.get();
}

AdoTestSeam& AdoTestSeam::Get()
{
    // A function-local static, created on first use with thread-safe initialisation.
    static AdoTestSeam seam;
    return seam;
}
