// The store's connections: one SQLite connection per thread onto the
// current prefix's store, left alone in a forked child and reopened after a
// change of prefix; the registry transactions and read snapshots on it.
#include "RegStore.h"

#include <pthread.h>
#include <time.h>

#include <atomic>

#include "RegStoreInternal.h"
#include "ZarnPrefix.h"

namespace RegStore {

namespace {

// Bumped in a forked child, so that it leaves its parent's connection alone
// without asking for its pid at every call.
std::atomic<uint64_t> g_forks{0};
void AfterFork()
{
    g_forks.fetch_add(1);
}

std::atomic<uint64_t> g_epochs{0};

// Trivially destructible, so late users (static destructors) see null, not a dead object.
thread_local Connection* t_conn = nullptr;
thread_local bool t_threadEnded = false;

struct ThreadCleanup {
    ~ThreadCleanup()
    {
        delete t_conn;
        t_conn = nullptr;
        t_threadEnded = true;
    }
};
thread_local ThreadCleanup t_cleanup;

void Opened(Connection* c)
{
    c->generation = ZarnPrefix::Generation();
    c->epoch = g_epochs.fetch_add(1) + 1;
    c->forks = g_forks.load();
    c->dataVersion = -1;
    c->Forget();
}

LONG Open(Connection* c)
{
    LONG e = ERROR_SUCCESS;
    c->db = OpenFile(&e);
    if (!c->db)
        return e;
    Opened(c);
    return ERROR_SUCCESS;
}

// Notices a change committed by another connection since the last look.
void CheckForeign(Connection* c)
{
    Statement st(c, kDataVersion);
    if (st.Row(ERROR_REGISTRY_IO_FAILED) != ERROR_SUCCESS) {
        c->Forget();
        return;
    }
    const int64_t v = st.Int(0);
    if (v != c->dataVersion) {
        c->dataVersion = v;
        c->Forget();
    }
}

// The read snapshot gives way to a write and comes back after it.
void SuspendRead(Connection* c)
{
    if (!c->readOpen)
        return;
    Run(c, kCommit);
    c->readOpen = false;
}

void ResumeRead(Connection* c)
{
    if (c->readDepth == 0 || c->readOpen || c->depth > 0)
        return;
    if (Run(c, kBegin) != SQLITE_OK)
        return;
    c->readOpen = true;
    CheckForeign(c); // its read starts the snapshot
}

} // namespace

int64_t Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

void Connection::Close()
{
    for (sqlite3_stmt*& st : statements) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    Forget();
    if (db)
        sqlite3_close_v2(db);
    db = nullptr;
    depth = 0;
    readDepth = 0;
    readOpen = false;
    dataVersion = -1;
}

void Connection::Abandon()
{
    statements.fill(nullptr);
    Forget();
    db = nullptr;
    depth = 0;
    readDepth = 0;
    readOpen = false;
    dataVersion = -1;
}

Connection* Get(LONG* error)
{
    // The usual call: the thread's connection is open, and neither a fork
    // nor a change of prefix came since.
    if (Connection* c = t_conn;
        c && c->db && c->forks == g_forks.load(std::memory_order_relaxed) && c->generation == ZarnPrefix::Generation())
        return c;
    if (t_threadEnded) {
        if (error)
            *error = ERROR_INVALID_HANDLE_STATE;
        return nullptr;
    }
    (void)&t_cleanup; // makes sure the thread's cleanup runs
    static const bool forkWatched = pthread_atfork(nullptr, nullptr, AfterFork) == 0;
    (void)forkWatched;
    if (!t_conn)
        t_conn = new Connection;
    Connection* c = t_conn;
    if (c->db && c->forks != g_forks.load(std::memory_order_relaxed))
        c->Abandon();
    if (c->db && c->generation != ZarnPrefix::Generation())
        c->Close();
    if (!c->db) {
        LONG e = Open(c);
        if (e != ERROR_SUCCESS) {
            if (error)
                *error = e;
            return nullptr;
        }
    }
    return c;
}

WriteScope::WriteScope(Connection* c, bool singleStatement) : m_c(c), m_status(ERROR_SUCCESS)
{
    if (c->depth > 0) {
        if (singleStatement)
            return; // a failing statement undoes itself and leaves the transaction going
        m_savepoint = true;
        const int rc = Run(c, kSavepointWrite);
        m_status = FromSqlite(rc);
        m_open = rc == SQLITE_OK;
        return;
    }
    if (singleStatement && !c->readOpen)
        return;
    SuspendRead(c);
    const int rc = Run(c, kBeginImmediate);
    m_status = FromSqlite(rc);
    m_open = rc == SQLITE_OK;
    if (m_open)
        CheckForeign(c);
    else
        ResumeRead(c);
}

WriteScope::~WriteScope()
{
    if (!m_open)
        return;
    if (m_savepoint) {
        Run(m_c, kRollbackWrite);
        Run(m_c, kReleaseWrite);
    } else {
        Run(m_c, kRollback);
    }
    m_c->Forget();
    if (!m_savepoint)
        ResumeRead(m_c);
}

LONG WriteScope::Commit()
{
    if (!m_open)
        return m_status;
    const int rc = Run(m_c, m_savepoint ? kReleaseWrite : kCommit);
    if (rc != SQLITE_OK)
        return FromSqlite(rc); // the destructor rolls back
    m_open = false;
    if (!m_savepoint)
        ResumeRead(m_c);
    return ERROR_SUCCESS;
}

LONG BeginTransaction(Connection* c)
{
    if (c->depth == 0) {
        SuspendRead(c);
        const int rc = Run(c, kBeginImmediate);
        if (rc != SQLITE_OK) {
            ResumeRead(c);
            return FromSqlite(rc);
        }
        CheckForeign(c);
    } else {
        const int rc = Run(c, kSavepointTx);
        if (rc != SQLITE_OK)
            return FromSqlite(rc);
    }
    ++c->depth;
    return ERROR_SUCCESS;
}

LONG EndTransaction(Connection* c, bool commit)
{
    if (c->depth <= 0)
        return ERROR_INVALID_HANDLE_STATE;
    --c->depth;
    int rc;
    if (c->depth == 0) {
        rc = Run(c, commit ? kCommit : kRollback);
        if (rc != SQLITE_OK && commit) {
            Run(c, kRollback);
            c->Forget();
        }
    } else {
        if (!commit)
            Run(c, kRollbackTx);
        rc = Run(c, kReleaseTx);
    }
    if (!commit)
        c->Forget();
    if (c->depth == 0)
        ResumeRead(c);
    return FromSqlite(rc);
}

int TransactionDepth(Connection* c)
{
    return c->depth;
}

uint64_t Epoch(Connection* c)
{
    return c->epoch;
}

LONG BeginRead(Connection* c)
{
    ++c->readDepth;
    if (c->depth > 0 || c->readOpen)
        return ERROR_SUCCESS;
    const int rc = Run(c, kBegin);
    if (rc != SQLITE_OK) {
        --c->readDepth;
        return FromSqlite(rc);
    }
    c->readOpen = true;
    CheckForeign(c);
    return ERROR_SUCCESS;
}

void EndRead(Connection* c)
{
    if (c->readDepth <= 0)
        return;
    if (--c->readDepth == 0 && c->readOpen) {
        Run(c, kCommit);
        c->readOpen = false;
    }
}

uint64_t ChangeStamp(Connection* c)
{
    if (c->depth == 0 && !c->readOpen)
        CheckForeign(c);
    return c->stamp;
}

uint64_t KnownStamp(Connection* c)
{
    return c->stamp;
}

} // namespace RegStore
