// The one way tests reach into the accounts stand-in: it consults the seam,
// the setter and the readers below are the tests' own (defined in the tests'
// support library; the readers look at the accounts' registry keys).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct AccountsTestSeam {
    std::mutex lock;
    std::optional<unsigned> effectiveUid; // stands in for the process's effective user id

    static AccountsTestSeam& Get();
};

namespace ZarnAccounts {
// Tests stand in another effective user id; nullopt gives the real one back.
void SetEffectiveUidForTesting(std::optional<unsigned> uid);

// Checks a password against the stored hash (what a logon would do).
bool CheckPassword(const char* userName, const char* password);
// A local group's comment; nullopt when there is no such group.
std::optional<std::string> GroupComment(const char* groupName);
// A local group's members as "COMPUTER\user", in the order the registry lists them.
std::vector<std::string> GroupMembers(const char* groupName);
} // namespace ZarnAccounts
