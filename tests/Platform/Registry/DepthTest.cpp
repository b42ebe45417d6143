// Keys at most 512 levels below their root key: every write refuses deeper
// ones and changes nothing; every walk of a tree survives any depth a damaged
// store may hold.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <string>

#include "HiveFormat.h"
#include "TestPrefix.h"
#include "TestRegistry.h"
#include "WinError.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

using ztest::EnablePrivilege;

namespace {

std::string Chain(size_t levels, const char* name = "k")
{
    std::string path;
    for (size_t i = 0; i < levels; ++i)
        path += (i ? "\\" : "") + std::string(name);
    return path;
}

bool Exists(HKEY root, const std::string& path)
{
    HKEY k = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// A chain of levels keys below HKLM\<top> put straight into the store, as a
// damaged or foreign store may hold it.
void RawChain(const char* top, int levels)
{
    HKEY k = ztest::reg::Create(HKEY_LOCAL_MACHINE, top);
    ASSERT_NE(k, nullptr);
    RegCloseKey(k);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((ZarnPrefix::Root() + "/registry.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 30000);
    const std::string sql = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM c WHERE n<"
        + std::to_string(levels)
        + ") INSERT INTO reg_keys(id,parent,name,uname,mtime) SELECT 10000000+n, CASE n WHEN 1 THEN "
          "(SELECT id FROM reg_keys WHERE parent=1 AND uname=CAST(upper('" + top + "') AS BLOB)) ELSE 10000000+n-1 END, "
          "CAST('k' AS BLOB), CAST('K' AS BLOB), 1 FROM c";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

ZarnHive::Key HiveChain(int levels)
{
    ZarnHive::Key root;
    root.name = "ROOT";
    ZarnHive::Key* at = &root;
    for (int i = 0; i < levels; ++i) {
        at->subkeys.emplace_back();
        at = &at->subkeys.back();
        at->name = "h";
    }
    return root;
}

using KeyDepth = PrefixTest;

TEST_F(KeyDepth, CreateTakesKeysTo512LevelsAndRefusesDeeperWithNothingMade)
{
    const struct {
        size_t levels;
        LONG want;
    } cases[] = {{511, ERROR_SUCCESS}, {512, ERROR_SUCCESS}, {513, ERROR_BADKEY}, {100000, ERROR_BADKEY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        const std::string top = "Depth" + std::to_string(c.levels);
        // The top key counts as the first level.
        const std::string path = top + "\\" + Chain(c.levels - 1);
        HKEY k = nullptr;
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                 &disposition),
                  c.want);
        if (k)
            RegCloseKey(k);
        EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, top), c.want == ERROR_SUCCESS);
    }

    // Counted from the root key, not from the handle: 500 levels, then 13 more below them.
    HKEY deep = ztest::reg::Create(HKEY_LOCAL_MACHINE, ("Steps\\" + Chain(499)).c_str());
    ASSERT_NE(deep, nullptr);
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyEx(deep, Chain(13, "m").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_BADKEY);
    EXPECT_FALSE(Exists(deep, "m"));
    EXPECT_EQ(RegCreateKeyEx(deep, Chain(12, "m").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    // An existing key deeper than the limit still opens.
    RegCloseKey(deep);
}

TEST_F(KeyDepth, RestoreRefusesAHiveThatWouldNestTooDeepAndKeepsTheKey)
{
    EnablePrivilege(SE_RESTORE_NAME, true);
    HKEY target = ztest::reg::Create(HKEY_LOCAL_MACHINE, "Restored");
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(ztest::reg::SetSz(target, "Kept", "yes"), ERROR_SUCCESS);
    const std::string kept = ztest::reg::Get(target, "Kept");
    const struct {
        int levels; // below the hive's root, which is HKLM\Restored (level 1)
        bool taken;
    } cases[] = {{510, true}, {511, true}, {512, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        std::string bytes;
        ASSERT_EQ(ZarnHive::WriteHive(HiveChain(c.levels), "", &bytes), ERROR_SUCCESS);
        const std::string file = PrefixDir() + "/chain" + std::to_string(c.levels) + ".hiv";
        ztest::WriteFile(file, bytes);
        const LONG e = RegRestoreKey(target, file.c_str(), 0);
        if (c.taken) {
            EXPECT_EQ(e, ERROR_SUCCESS);
            EXPECT_TRUE(Exists(target, Chain(static_cast<size_t>(c.levels), "h")));
            ASSERT_EQ(ztest::reg::SetSz(target, "Kept", "yes"), ERROR_SUCCESS);
        } else {
            EXPECT_EQ(e, ERROR_REGISTRY_CORRUPT);
            EXPECT_NE(ZarnHive::LastRestoreProblem().find("512 levels"), std::string::npos);
            EXPECT_EQ(ztest::reg::Get(target, "Kept"), kept);
            EXPECT_TRUE(Exists(target, Chain(511, "h")));
        }
    }
    RegCloseKey(target);
    // The hive writer holds no deeper tree either.
    std::string bytes;
    EXPECT_EQ(ZarnHive::WriteHive(HiveChain(513), "", &bytes), ERROR_BADKEY);
}

TEST_F(KeyDepth, SaveAndDeleteOfATreeDeeperThanAnyKeyEndWithoutExhaustingTheStack)
{
    EnablePrivilege(SE_BACKUP_NAME, true);
    for (int levels : {511, 512, 513, 100000}) {
        SCOPED_TRACE(levels);
        const std::string top = "Raw" + std::to_string(levels);
        RawChain(top.c_str(), levels);
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, top.c_str(), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
        const std::string file = PrefixDir() + "/" + top + ".hiv";
        // The saved key is the hive's root: 512 levels below it fit, 513 do not.
        const LONG e = RegSaveKey(k, file.c_str(), nullptr);
        EXPECT_EQ(e, levels <= 512 ? ERROR_SUCCESS : ERROR_BADKEY);
        EXPECT_EQ(std::filesystem::exists(file), levels <= 512);
        RegCloseKey(k);
        EXPECT_EQ(SHDeleteKey(HKEY_LOCAL_MACHINE, top.c_str()), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, top));
    }
}

TEST_F(KeyDepth, SaveAndRestoreRemoveStaleTemporariesOfTheirFile)
{
    EnablePrivilege(SE_BACKUP_NAME, true);
    EnablePrivilege(SE_RESTORE_NAME, true);
    HKEY k = ztest::reg::Create(HKEY_LOCAL_MACHINE, "Saved");
    ASSERT_NE(k, nullptr);
    const std::string dir = PrefixDir();
    const auto make = [&](const std::string& name, bool old) {
        ztest::WriteFile(dir + "/" + name, "partial");
        if (old) {
            const struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
            ::utimes((dir + "/" + name).c_str(), times);
        }
    };
    // A save killed while it wrote through a temporary of its own left these.
    make(".s.hiv.123456.tmp", true);
    make(".s.hiv.98765432101234.tmp", true);
    make(".s.hiv.777.tmp", false);        // young: a save may still be writing it
    make(".other.hiv.123.tmp", true);     // of another file
    make(".s.hiv.notdigits.tmp", true);   // not of this naming
    make("s.hiv.123.tmp", true);
    // The save of a temporary of s.hiv (as reg save /y does it) is a save of s.hiv.
    ASSERT_EQ(RegSaveKey(k, (dir + "/.s.hiv.42.tmp").c_str(), nullptr), ERROR_SUCCESS);
    for (const char* gone : {".s.hiv.123456.tmp", ".s.hiv.98765432101234.tmp"})
        EXPECT_FALSE(std::filesystem::exists(dir + "/" + gone)) << gone;
    for (const char* kept : {".s.hiv.42.tmp", ".s.hiv.777.tmp", ".other.hiv.123.tmp", ".s.hiv.notdigits.tmp",
                             "s.hiv.123.tmp"})
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + kept)) << kept;
    std::filesystem::rename(dir + "/.s.hiv.42.tmp", dir + "/s.hiv");

    make(".s.hiv.5555.tmp", true);
    EXPECT_EQ(RegRestoreKey(k, (dir + "/s.hiv").c_str(), 0), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(dir + "/.s.hiv.5555.tmp"));
    RegCloseKey(k);
}

} // namespace
