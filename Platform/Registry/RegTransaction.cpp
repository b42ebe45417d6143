/*
 * Implements the write and read scopes over the calling thread's RegStore connection. Each
 * constructor begins its transaction and, only when that succeeds, sets m_active and records the
 * connection's epoch, and for writes the depth it reached. Commit, Rollback and the read
 * destructor fetch the connection again and act only while its epoch still matches, so a
 * connection replaced meanwhile is left untouched.
 */
#include "RegTransaction.h"

#include "RegStore.h"
#include "WinError.h"

CRegTransaction::CRegTransaction()
{
    m_status = ERROR_SUCCESS;
    RegStore::Connection* c = RegStore::Get(&m_status);
    if (!c)
        return;
    m_status = RegStore::BeginTransaction(c);
    if (m_status != ERROR_SUCCESS)
        return;
    m_active = true;
    m_epoch = RegStore::Epoch(c);
    m_depth = RegStore::TransactionDepth(c);
}

CRegTransaction::~CRegTransaction()
{
    Rollback();
}

namespace {

// The thread's connection, when it is still the one this scope began on.
RegStore::Connection* Same(uint64_t epoch, int depth)
{
    LONG e;
    RegStore::Connection* c = RegStore::Get(&e);
    // A depth below the recorded one means this scope's level has already ended.
    if (!c || RegStore::Epoch(c) != epoch || RegStore::TransactionDepth(c) < depth)
        return nullptr;
    return c;
}

} // namespace

LONG CRegTransaction::Commit()
{
    if (!m_active)
        return m_status != ERROR_SUCCESS ? m_status : ERROR_INVALID_HANDLE_STATE;
    // Cleared first, so after any Commit the destructor's Rollback does nothing.
    m_active = false;
    RegStore::Connection* c = Same(m_epoch, m_depth);
    if (!c)
        return ERROR_INVALID_HANDLE_STATE; // the prefix changed under the transaction
    if (RegStore::TransactionDepth(c) > m_depth) {
        // An inner scope is still open: nothing of this transaction may land.
        while (RegStore::TransactionDepth(c) >= m_depth)
            RegStore::EndTransaction(c, false);
        return ERROR_INVALID_HANDLE_STATE;
    }
    return RegStore::EndTransaction(c, true);
}

void CRegTransaction::Rollback()
{
    if (!m_active)
        return;
    m_active = false;
    // Ends every level from this scope's inward, inner scopes still open included.
    if (RegStore::Connection* c = Same(m_epoch, m_depth))
        while (RegStore::TransactionDepth(c) >= m_depth)
            RegStore::EndTransaction(c, false);
}

CRegReadTransaction::CRegReadTransaction()
{
    m_status = ERROR_SUCCESS;
    RegStore::Connection* c = RegStore::Get(&m_status);
    if (!c)
        return;
    m_status = RegStore::BeginRead(c);
    if (m_status != ERROR_SUCCESS)
        return;
    m_active = true;
    m_epoch = RegStore::Epoch(c);
}

CRegReadTransaction::~CRegReadTransaction()
{
    if (!m_active)
        return;
    LONG e;
    RegStore::Connection* c = RegStore::Get(&e);
    if (c && RegStore::Epoch(c) == m_epoch)
        RegStore::EndRead(c);
}
