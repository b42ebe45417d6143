#include "AccountsTestSeam.h"

namespace ZarnAccounts {

void SetEffectiveUidForTesting(std::optional<unsigned> uid)
{
    AccountsTestSeam& seam = AccountsTestSeam::Get();
    std::lock_guard<std::mutex> g(seam.lock);
    seam.effectiveUid = uid;
}

} // namespace ZarnAccounts
