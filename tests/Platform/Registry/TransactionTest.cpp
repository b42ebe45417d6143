// Registry transactions, several processes on one prefix, and a crash in the
// middle of a transaction.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestRegistry.h"
#include "RegTransaction.h"
#include "TestPrefix.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

using namespace ztest::reg;

namespace {

// Reports whether a key under HKEY_LOCAL_MACHINE opens for reading; the handle is closed at once,
// so a check leaves no handle open.
bool KeyThere(const char* path)
{
    HKEY k;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// Reads a DWORD from root\path. 0xFFFFFFFF is returned both when the key will not open and when
// the value cannot be read, so an expectation of it covers either case. An empty path opens root
// itself.
DWORD ReadDword(HKEY root, const char* path, const char* name)
{
    HKEY k;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    DWORD v = 0, size = sizeof v;
    if (RegQueryValueEx(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS)
        v = 0xFFFFFFFF;
    RegCloseKey(k);
    return v;
}

using TransactionTest = PrefixTest;

TEST_F(TransactionTest, CommitLandsEverythingAndNoCommitLandsNothing)
{
    {
        CRegTransaction tx;
        ASSERT_EQ(tx.Status(), ERROR_SUCCESS);
        HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tx\\Kept");
        ASSERT_EQ(SetDword(k, "a", 1), ERROR_SUCCESS);
        RegCloseKey(k);
        EXPECT_TRUE(KeyThere("SOFTWARE\\Tx\\Kept")); // the thread sees its own writes
        EXPECT_EQ(tx.Commit(), ERROR_SUCCESS);
        // A second Commit on the same object is refused with ERROR_INVALID_HANDLE_STATE, so a
        // finished transaction cannot land twice.
        EXPECT_EQ(tx.Commit(), ERROR_INVALID_HANDLE_STATE);
    }
    // This read happens after the scope has ended, outside any transaction, so it sees only what
    // was committed.
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tx\\Kept", "a"), 1u);

    // The transaction is destroyed without Commit while the exception unwinds. That must undo both
    // the new key two levels deep and the deletion of Kept, as the two checks after the call
    // verify.
    auto failingSave = [] {
        CRegTransaction tx;
        HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tx\\Lost\\Deep");
        SetDword(k, "b", 2);
        RegCloseKey(k);
        SHDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tx\\Kept");
        throw std::runtime_error("save failed");
    };
    EXPECT_THROW(failingSave(), std::runtime_error);
    EXPECT_FALSE(KeyThere("SOFTWARE\\Tx\\Lost"));
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tx\\Kept", "a"), 1u);

    {
        CRegTransaction tx;
        RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tx\\RolledBack"));
        // Rollback undoes the key at once, before the object is destroyed.
        tx.Rollback();
        EXPECT_FALSE(KeyThere("SOFTWARE\\Tx\\RolledBack"));
        // Writes after the rollback are ordinary writes again.
        RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tx\\After"));
    }
    // The key written after Rollback survives the destruction of the uncommitted object, which
    // shows that the rollback ended the transaction.
    EXPECT_TRUE(KeyThere("SOFTWARE\\Tx\\After"));
}

TEST_F(TransactionTest, NestedScopes)
{
    {
        CRegTransaction outer;
        RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\N\\Outer"));
        {
            // This inner scope ends without Commit, so only its own key is undone; the outer
            // scope's key stays.
            CRegTransaction inner;
            RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\N\\InnerLost"));
        }
        {
            CRegTransaction inner;
            RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\N\\InnerKept"));
            // An inner Commit passes its writes on to the outer transaction; they reach the store
            // only when the outer one commits.
            EXPECT_EQ(inner.Commit(), ERROR_SUCCESS);
        }
        EXPECT_EQ(outer.Commit(), ERROR_SUCCESS);
    }
    EXPECT_TRUE(KeyThere("SOFTWARE\\N\\Outer"));
    EXPECT_TRUE(KeyThere("SOFTWARE\\N\\InnerKept"));
    EXPECT_FALSE(KeyThere("SOFTWARE\\N\\InnerLost"));

    {
        CRegTransaction outer;
        {
            CRegTransaction inner;
            RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\N\\CommittedInner"));
            EXPECT_EQ(inner.Commit(), ERROR_SUCCESS);
        }
    } // the outer scope rolls back the committed inner one too
    EXPECT_FALSE(KeyThere("SOFTWARE\\N\\CommittedInner"));
}

TEST_F(TransactionTest, OtherThreadsDoNotSeeUncommittedWrites)
{
    CRegTransaction tx;
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Hidden");
    ASSERT_EQ(SetDword(k, "v", 5), ERROR_SUCCESS);
    RegCloseKey(k);
    // Starts as true, so the expectation of false holds only if the reader thread really ran and
    // found no key.
    bool seen = true;
    // A new thread takes no part in this thread's transaction, so it sees only the committed
    // store.
    std::thread reader([&] { seen = KeyThere("SOFTWARE\\Hidden"); });
    reader.join();
    EXPECT_FALSE(seen);
    ASSERT_EQ(tx.Commit(), ERROR_SUCCESS);
    // After Commit, a fresh thread sees the key.
    std::thread after([&] { seen = KeyThere("SOFTWARE\\Hidden"); });
    after.join();
    EXPECT_TRUE(seen);
}

// A small set of the store's rules, checked in a subtree of its own; returns
// the number of failed checks (children report it as their exit code).
int CheckRulesIn(const std::string& base, int rounds)
{
    int failures = 0;
    for (int r = 0; r < rounds; ++r) {
        const std::string path = base + "\\Round" + std::to_string(r);
        HKEY k = Create(HKEY_LOCAL_MACHINE, path.c_str());
        // 100 marks a key that could not be created, kept apart from the small counts of failed
        // checks.
        if (!k)
            return 100;
        for (const char* n : {"Zeta", "alpha", "Mid"})
            failures += SetSz(k, n, n) != ERROR_SUCCESS;
        // "ZETA" names the existing "Zeta" value because names compare without case. The call
        // overwrites its data and keeps the name as first written, which the next check expects.
        failures += SetSz(k, "ZETA", "again") != ERROR_SUCCESS;
        // Values list in creation order, not sorted: Zeta, alpha, Mid.
        failures += ValueNames(k) != std::vector<std::string>{"Zeta", "alpha", "Mid"};
        for (const char* n : {"b", "A", "_c"})
            RegCloseKey(Create(k, n));
        // Subkeys list sorted without regard to case. The expected order matches names folded to
        // upper case: 'A' (0x41) < 'B' (0x42) < '_' (0x5F). Folding to lower case would put _c
        // first instead.
        failures += Subkeys(k) != std::vector<std::string>{"A", "b", "_c"};
        // The lower-case lookup finds the value. Get's result keeps the terminating zero, so
        // "again" compares as six bytes.
        failures += Get(k, "zeta") != std::string("again", 6);
        RegCloseKey(k);
        // A read-modify-write of a shared counter, serialized by transactions.
        CRegTransaction tx;
        HKEY c = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared");
        DWORD v = 0, size = sizeof v;
        // The result is ignored: on the very first round no Counter exists yet, so v stays 0.
        RegQueryValueEx(c, "Counter", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
        failures += SetDword(c, "Counter", v + 1) != ERROR_SUCCESS;
        RegCloseKey(c);
        failures += tx.Commit() != ERROR_SUCCESS;
    }
    return failures;
}

TEST_F(TransactionTest, TwoProcessesWriteTheSamePrefixAtOnce)
{
    constexpr int kRounds = 15;
    std::vector<pid_t> children;
    // Two forked children and the parent each run the checks in a subtree of their own, and all
    // three share the one counter.
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            _exit(std::min(CheckRulesIn("SOFTWARE\\Proc" + std::to_string(i), kRounds), 120));
        children.push_back(pid);
    }
    const int mine = CheckRulesIn("SOFTWARE\\Parent", kRounds);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(mine, 0);
    // Three processes times 15 rounds: the counter must read 45, so no increment was lost.
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "Counter"), 3u * kRounds);
}

TEST_F(TransactionTest, ProcessKilledInTheMiddleOfATransactionLeavesNothingOfIt)
{
    // Before=1 is committed before the fork, and it is the value that must survive the crash.
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Crash");
    ASSERT_EQ(SetDword(k, "Before", 1), ERROR_SUCCESS);
    RegCloseKey(k);

    // The pipe tells the parent that the child has made all its writes and is still inside its
    // transaction.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        CRegTransaction tx;
        // Inside the transaction the child overwrites Before, adds 300 subkeys of 500 bytes each
        // and deletes one of them again. The kill therefore lands on a large, mixed transaction.
        HKEY c = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Crash");
        SetDword(c, "Before", 99);
        for (int i = 0; i < 300; ++i) {
            HKEY sub = Create(c, ("Key" + std::to_string(i)).c_str());
            SetSz(sub, "Data", std::string(500, 'x'));
            RegCloseKey(sub);
        }
        SHDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Crash\\Key1");
        const char ready = 'r';
        // If the write fails, the child exits with 2, and the parent's read then fails its
        // assertion instead of hanging.
        if (write(fds[1], &ready, 1) != 1)
            _exit(2);
        // pause waits for the SIGKILL, so the transaction is never committed and never destroyed.
        pause();
        _exit(0);
    }
    // The parent closes its own write end, so a child that dies early gives read an end of file
    // rather than blocking it.
    close(fds[1]);
    char ready = 0;
    ASSERT_EQ(read(fds[0], &ready, 1), 1);
    close(fds[0]);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The child must have died by the signal, not by reaching _exit.
    ASSERT_TRUE(WIFSIGNALED(status));

    // None of the child's writes remain: Before keeps its old value, and neither the first nor the
    // last new subkey exists.
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Crash", "Before"), 1u);
    EXPECT_FALSE(KeyThere("SOFTWARE\\Crash\\Key0"));
    EXPECT_FALSE(KeyThere("SOFTWARE\\Crash\\Key299"));

    // The store's database file under the prefix root is opened read-only, and SQLite's
    // integrity_check must return the single row "ok".
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((ZarnPrefix::Root() + "/registry.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);

    // The store takes writes again at once.
    k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Crash\\AfterCrash");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(SetDword(k, "x", 1), ERROR_SUCCESS);
    RegCloseKey(k);
}

} // namespace

// Inside a read snapshot a key's listing also reads its subkeys' values at
// once; each subkey must still give back all its values, in creation order.
TEST_F(TransactionTest, ValuesOfListedSubkeysReadInASnapshotAreWholeAndInOrder)
{
    struct Case {
        const char* key;
        int values;
    };
    // Zero, three, twelve and 300 values, each set in a subkey of its own.
    const Case cases[] = {{"Empty", 0}, {"Few", 3}, {"Some", 12}, {"Many", 300}};
    for (const Case& c : cases) {
        HKEY k = Create(HKEY_LOCAL_MACHINE, (std::string("SOFTWARE\\Snap\\") + c.key).c_str());
        for (int i = c.values - 1; i >= 0; --i) // names sort against creation order
            ASSERT_EQ(SetDword(k, ("v" + std::to_string(i)).c_str(), static_cast<DWORD>(i)), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    // The snapshot is held for all the reads below, so listing SOFTWARE\Snap reads the subkeys'
    // values in one go.
    CRegReadTransaction snapshot;
    HKEY parent;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Snap", 0, KEY_READ, &parent), ERROR_SUCCESS);
    char name[64];
    DWORD cch = sizeof name;
    // Enumerating the parent's first subkey is what triggers the listing; the returned name is not
    // checked.
    ASSERT_EQ(RegEnumKeyEx(parent, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        HKEY k;
        ASSERT_EQ(RegOpenKeyEx(parent, c.key, 0, KEY_READ, &k), ERROR_SUCCESS);
        // 99 matches none of the counts, so a call that left count unwritten would fail every
        // case.
        DWORD count = 99;
        ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                  nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(count, static_cast<DWORD>(c.values));
        for (int i = 0; i < c.values; ++i) {
            cch = sizeof name;
            DWORD v = 0, size = sizeof v;
            ASSERT_EQ(RegEnumValue(k, static_cast<DWORD>(i), name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&v),
                                   &size),
                      ERROR_SUCCESS);
            // Values were written from the highest index down, so index i in creation order holds
            // values-1-i. For Few, index 0 is v2, holding 2.
            EXPECT_EQ(v, static_cast<DWORD>(c.values - 1 - i));
        }
        for (int i = 0; i < c.values; ++i) // found by name, whatever the creation order
            EXPECT_EQ(ReadDword(k, "", ("V" + std::to_string(i)).c_str()), static_cast<DWORD>(i));
        // For Empty there is no v0, so the sentinel comes back.
        EXPECT_EQ(ReadDword(k, "", "v0"), c.values ? 0u : 0xFFFFFFFF);
        EXPECT_EQ(ReadDword(k, "", "missing"), 0xFFFFFFFF);
        RegCloseKey(k);
    }
    RegCloseKey(parent);
}

// Inside a transaction keys are made level by level or several levels at
// once, below keys that exist or were just made; each lands with the
// transaction, and a refused one leaves it going.
TEST_F(TransactionTest, KeysMadeInATransactionLandWithItOrNotAtAll)
{
    // Base exists before any transaction, so it must survive a rollback.
    HKEY base = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Made\\Base");
    RegCloseKey(base);
    struct Case {
        const char* path;
        DWORD disposition;
    };
    // The mixed-case path opens the key made two entries earlier in the same transaction. Four is
    // made two levels at once below Two. Other\Deep makes Other as well.
    const Case cases[] = {
        {"SOFTWARE\\Made\\Base", REG_OPENED_EXISTING_KEY},
        {"SOFTWARE\\Made\\Base\\One", REG_CREATED_NEW_KEY},
        {"SOFTWARE\\Made\\Base\\One\\Two", REG_CREATED_NEW_KEY},
        {"SOFTWARE\\Made\\Base\\One\\Two\\Three\\Four", REG_CREATED_NEW_KEY},
        {"software\\made\\base\\ONE\\two", REG_OPENED_EXISTING_KEY},
        {"SOFTWARE\\Made\\Other\\Deep", REG_CREATED_NEW_KEY},
    };
    // The rolled-back pass runs first, so the committed pass creates the same keys afresh.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        {
            CRegTransaction tx;
            ASSERT_EQ(tx.Status(), ERROR_SUCCESS);
            for (const Case& c : cases) {
                HKEY k = nullptr;
                DWORD disposition = 0;
                ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                         &disposition),
                          ERROR_SUCCESS)
                    << c.path;
                EXPECT_EQ(disposition, c.disposition) << c.path;
                // Every key gets a value inside the transaction, Base included, so a rollback must
                // also remove the value from Base.
                EXPECT_EQ(SetDword(k, "at", 7), ERROR_SUCCESS);
                RegCloseKey(k);
            }
            HKEY same = nullptr, refused = nullptr;
            EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Made\\Base\\One\\Two\\Three\\Four\\", 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &same, nullptr),
                      ERROR_SUCCESS); // a trailing backslash names the same key
            RegCloseKey(same);
            // The doubled backslash gives an empty path component. It is refused, and nothing of
            // the path stays.
            EXPECT_NE(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Made\\Base\\Bad\\\\Name", 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &refused, nullptr),
                      ERROR_SUCCESS);
            EXPECT_FALSE(KeyThere("SOFTWARE\\Made\\Base\\Bad"));
            // In the rolled-back pass the scope ends without Commit.
            if (commit) {
                EXPECT_EQ(tx.Commit(), ERROR_SUCCESS);
            }
        }
        for (const Case& c : cases) {
            // After a rollback only Base exists, and even its value written in the transaction is
            // gone (0xFFFFFFFF).
            const bool base = std::string(c.path) == "SOFTWARE\\Made\\Base";
            EXPECT_EQ(KeyThere(c.path), commit || base) << c.path;
            EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, c.path, "at"), commit ? 7u : 0xFFFFFFFF) << c.path;
        }
        // Other was made only as a middle level of Other\Deep, and it shares that key's fate.
        EXPECT_EQ(KeyThere("SOFTWARE\\Made\\Other"), commit);
    }
}

// Handles closed and opened again in numbers stay distinct, and a closed one
// is refused.
TEST_F(TransactionTest, ManyHandlesOpenedAndClosedStayDistinct)
{
    // k stays open throughout, so its handle is never among the closed ones.
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Handles");
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(SetDword(k, ("v" + std::to_string(i)).c_str(), static_cast<DWORD>(i)), ERROR_SUCCESS);
    std::vector<HKEY> closed;
    // Three rounds of 100 opens and closes. Each new handle is compared with every handle closed
    // in earlier rounds, up to 200 of them.
    for (int round = 0; round < 3; ++round) {
        std::vector<HKEY> open;
        for (int i = 0; i < 100; ++i) {
            HKEY h = nullptr;
            ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Handles", 0, KEY_READ, &h), ERROR_SUCCESS);
            for (HKEY c : closed) {
                ASSERT_NE(h, c);
            }
            // Each handle's enumeration starts afresh, whatever the handles closed before did.
            char name[16];
            DWORD cch = sizeof name, v = 0, size = sizeof v;
            // Index i on a fresh handle gives vi, because values list in creation order and vi was
            // written i-th.
            ASSERT_EQ(RegEnumValue(h, static_cast<DWORD>(i), name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&v),
                                   &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(v, static_cast<DWORD>(i));
            open.push_back(h);
        }
        for (HKEY h : open) {
            EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
            // The second close of the same handle is refused.
            EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
            closed.push_back(h);
        }
    }
    DWORD v = 0, size = sizeof v;
    // The first handle closed is still refused after 300 further opens.
    EXPECT_EQ(RegQueryValueEx(closed.front(), "v1", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
              ERROR_INVALID_HANDLE);
    RegCloseKey(k);
}

// A handle that is not open, whether closed (its slot now serving another
// key), one off a real one or made up, is refused by every call, and the
// open handles beside it keep working.
TEST_F(TransactionTest, HandlesThatAreNotOpenAreRefusedByEveryCall)
{
    HKEY base = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Refused\\Sub");
    ASSERT_EQ(SetDword(base, "v", 7), ERROR_SUCCESS);
    RegCloseKey(base);
    HKEY closed;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Refused", 0, KEY_ALL_ACCESS, &closed), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    HKEY open; // mostly in the closed handle's place
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Refused\\Sub", 0, KEY_ALL_ACCESS, &open), ERROR_SUCCESS);
    ASSERT_NE(open, closed);
    // The raw value of the open handle, from which the nearby fake handles below are derived.
    const uintptr_t h = reinterpret_cast<uintptr_t>(open);
    struct Case {
        const char* what;
        HKEY key;
    };
    // The cases: h+1 and h+2 are not a multiple of four away from open; h+4 is the next step; the
    // two 1<<34 cases keep open's low 34 bits and differ above them. The small and large values
    // were never returned by any open.
    const Case cases[] = {
        {"closed", closed},
        {"null", nullptr},
        {"one off", reinterpret_cast<HKEY>(h + 1)},
        {"two off", reinterpret_cast<HKEY>(h + 2)},
        {"next one", reinterpret_cast<HKEY>(h + 4)},
        {"an earlier use", reinterpret_cast<HKEY>(h - (uintptr_t(1) << 34))},
        {"a later use", reinterpret_cast<HKEY>(h + (uintptr_t(1) << 34))},
        {"small", reinterpret_cast<HKEY>(uintptr_t(0x10004))},
        {"large", reinterpret_cast<HKEY>(~uintptr_t(3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD v = 0, size = sizeof v;
        EXPECT_EQ(RegQueryValueEx(c.key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(SetDword(c.key, "w", 1), ERROR_INVALID_HANDLE);
        char name[16];
        DWORD cch = sizeof name;
        EXPECT_EQ(RegEnumKeyEx(c.key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        cch = sizeof name;
        EXPECT_EQ(RegEnumValue(c.key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        HKEY sub = nullptr;
        EXPECT_EQ(RegOpenKeyEx(c.key, "", 0, KEY_READ, &sub), ERROR_INVALID_HANDLE);
        // A refused open leaves the output handle null.
        EXPECT_EQ(sub, nullptr);
        EXPECT_EQ(RegCloseKey(c.key), ERROR_INVALID_HANDLE);
    }
    // The open handle still reads v=7 after all the refused calls.
    EXPECT_EQ(ReadDword(open, "", "v"), 7u);
    // Error 2 is ERROR_FILE_NOT_FOUND. No SetDword through a refused handle wrote w into the open
    // key, including the handles only a few steps away from it.
    EXPECT_EQ(Get(open, "w"), "<error 2>");
    EXPECT_EQ(RegCloseKey(open), ERROR_SUCCESS);
}

// Values of every shape come back byte for byte and in creation order,
// whether the key's values were listed on their own or with its siblings'
// inside a read snapshot, and among few values or many.
TEST_F(TransactionTest, ValuesOfEveryShapeReadBackFromTheListings)
{
    struct Value {
        std::string name, lookup; // lookup: the name in another case
        DWORD type;
        std::string data;
    };
    // The shapes are: the default value (empty name), empty data, data with embedded zero bytes,
    // 70000 bytes, a non-ASCII name looked up with its first letter in the other case, a
    // multi-string, and a type no constant names.
    const std::vector<Value> shapes = {
        {"", "", REG_SZ, std::string("default\0", 8)},
        {"Empty", "EMPTY", REG_BINARY, ""},
        {"Zeros", "zeros", REG_BINARY, std::string("\0a\0\0b", 5)},
        {"Long", "lONG", REG_BINARY, std::string(70000, 'x')},
        {"\xC3\x84rger", "\xC3\xA4RGER", REG_SZ, std::string("\xC3\xA4\0", 3)},
        {"Multi", "MULTI", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
        {"Typed", "typed", 0x12345678, "odd"},
    };
    for (const size_t padding : {size_t(0), size_t(20)}) {
        std::vector<Value> values = shapes;
        for (size_t i = 0; i < padding; ++i) // enough to be searched by an index
            values.push_back(
                Value{"pad" + std::to_string(i), "PAD" + std::to_string(i), REG_DWORD, std::string(4, 'p')});
        const std::string path = "SOFTWARE\\Shapes\\Of" + std::to_string(padding);
        HKEY k = Create(HKEY_LOCAL_MACHINE, path.c_str());
        for (const Value& v : values)
            ASSERT_EQ(RegSetValueEx(k, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                                    static_cast<DWORD>(v.data.size())),
                      ERROR_SUCCESS);
        RegCloseKey(k);
        // Each key is read twice: once on its own, and once after its siblings were listed inside
        // a snapshot.
        for (const bool inSnapshot : {false, true}) {
            SCOPED_TRACE(path + (inSnapshot ? " in a snapshot" : " alone"));
            // Declared inside the loop, so a snapshot lives only for its pass and ends before the
            // next key is written.
            std::unique_ptr<CRegReadTransaction> snapshot;
            if (inSnapshot) {
                snapshot = std::make_unique<CRegReadTransaction>();
                HKEY parent;
                ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shapes", 0, KEY_READ, &parent), ERROR_SUCCESS);
                EXPECT_FALSE(Subkeys(parent).empty()); // lists the siblings' values
                RegCloseKey(parent);
            }
            ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
            for (const Value& v : values) {
                DWORD type = 0;
                EXPECT_EQ(Get(k, v.lookup.c_str(), &type), v.data) << v.name;
                EXPECT_EQ(type, v.type) << v.name;
            }
            EXPECT_EQ(Get(k, "missing"), "<error 2>");
            // The 80000-byte buffer exceeds the 70000-byte value, so no read is cut short; names
            // may be up to 63 characters.
            std::vector<char> name(64), data(80000);
            // The loop runs one step past the last value, to check that enumeration then ends with
            // ERROR_NO_MORE_ITEMS.
            for (size_t i = 0; i <= values.size(); ++i) {
                DWORD cch = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
                const LONG e = RegEnumValue(k, static_cast<DWORD>(i), name.data(), &cch, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data.data()), &size);
                if (i == values.size()) {
                    EXPECT_EQ(e, ERROR_NO_MORE_ITEMS);
                    break;
                }
                ASSERT_EQ(e, ERROR_SUCCESS) << i;
                // cch comes back as the name's length without its zero, so the default value gives
                // an empty name.
                EXPECT_EQ(std::string(name.data(), cch), values[i].name);
                EXPECT_EQ(type, values[i].type) << values[i].name;
                EXPECT_EQ(std::string(data.data(), size), values[i].data) << values[i].name;
            }
            RegCloseKey(k);
        }
    }
}
