// The one way tests reach into the accounts stand-in: it consults the seam,
// the setter below is the tests' own (defined in the tests' support library).
#pragma once

#include <mutex>
#include <optional>

struct AccountsTestSeam {
    std::mutex lock;
    std::optional<unsigned> effectiveUid; // stands in for the process's effective user id

    static AccountsTestSeam& Get();
};

namespace ZarnAccounts {
// Tests stand in another effective user id; nullopt gives the real one back.
void SetEffectiveUidForTesting(std::optional<unsigned> uid);
} // namespace ZarnAccounts
