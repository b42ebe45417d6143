/*
 * Sets the stored create result, installs a statement observer under the seam's lock, and reads
 * the open-connection and sessions-opened counters.
 */
#include "AdoTestSeam.h"

namespace AdoTest {

void SetCreateResult(HRESULT hr)
{
    AdoTestSeam::Get().createResult = hr;
}

void SetStatementObserver(StatementObserver observer)
{
    AdoTestSeam& seam = AdoTestSeam::Get();
    std::lock_guard<std::mutex> guard(seam.observerLock);
    seam.observer = std::move(observer);
}

int OpenConnections()
{
    return AdoTestSeam::Get().open;
}

int SessionsOpened()
{
    return AdoTestSeam::Get().sessionsOpened;
}

} // namespace AdoTest
