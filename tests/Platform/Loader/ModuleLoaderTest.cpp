/*
 * Checks how the LoadLibraryEx, GetProcAddress and FreeLibrary emulation behaves on Linux. Loads
 * that fail must return null and set the matching Windows error code. Successful loads return one
 * shared handle per module and count its references, and the module stays mapped until the last
 * FreeLibrary. A module's own exports are the only names resolved through its handle. Windows-form
 * paths, extension rules, the current folder and absolute PATH entries decide where a bare or
 * relative name is looked for.
 */
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ModuleLoader.h"
#include "TestPrefix.h"
#include "WinError.h"
#include "ZarnPrefix.h"

using ztest::IsMapped;
using ztest::Module;

namespace {

// Copies built test modules under new names or into new folders by streaming the whole input
// buffer into the output file.
void CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

// One expected failure: a label for SCOPED_TRACE, the name passed to LoadLibraryEx, its flags, and
// the GetLastError value the failed load must leave.
struct LoadFailure {
    const char* what;
    std::string path;
    DWORD flags;
    DWORD error;
};

TEST(ModuleLoader, FailuresCarryTheWindowsCodes)
{
    ztest::TempDir dir;
    // A folder whose name looks like a module, so that opening a directory can be checked to give
    // ERROR_ACCESS_DENIED rather than a format error.
    ASSERT_EQ(mkdir((dir.path() + "/Folder.dll").c_str(), 0755), 0);
    const LoadFailure cases[] = {
        {"missing file", Module("NoSuchModule.dll"), LOAD_WITH_ALTERED_SEARCH_PATH, ERROR_MOD_NOT_FOUND},
        {"missing folder", "/nonexistent-folder/App.dll", 0, ERROR_MOD_NOT_FOUND},
        {"bare name found nowhere", "NoSuchModuleAnywhere", 0, ERROR_MOD_NOT_FOUND},
        {"empty name", "", 0, ERROR_MOD_NOT_FOUND},
        {"text file", Module("NotAModule.dll"), LOAD_WITH_ALTERED_SEARCH_PATH, ERROR_BAD_EXE_FORMAT},
        {"folder", dir.path() + "/Folder.dll", 0, ERROR_ACCESS_DENIED},
        {"dependency missing", Module("AppMissingDependency.dll"), LOAD_WITH_ALTERED_SEARCH_PATH, ERROR_MOD_NOT_FOUND},
        // Without the altered search the module's own folder is not searched.
        {"dependency not searched", Module("AppWithDependency.dll"), 0, ERROR_MOD_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the code first means a code left by the previous row cannot make this row's
        // check pass.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryEx(c.path.c_str(), nullptr, c.flags), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // None of the failed loads may leave a dependency mapped, including the row whose module links
    // AppHelper.dll.
    EXPECT_FALSE(IsMapped(Module("AppHelper.dll")));
}

TEST(ModuleLoader, ExportsAndUnloading)
{
    const std::string path = Module("AppVersion11.dll");
    HMODULE module = LoadLibraryEx(path.c_str(), nullptr, 0);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_TRUE(IsMapped(path));

    using VersionFn = void (*)(CString*);
    auto queryVersion = ProcAs<VersionFn>(GetProcAddress(module, "QueryAppVersion"));
    ASSERT_NE(queryVersion, nullptr);
    CString version;
    queryVersion(&version);
    EXPECT_EQ(version, "1.1");

    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // Only the module's own exports, not those of what it links.
    EXPECT_EQ(GetProcAddress(module, "malloc"), nullptr);
    // A pointer value of 1 is the ordinal form of the lookup; no ordinal resolves here.
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(1)), nullptr);
    // Classes it carries stay its own.
    EXPECT_EQ(GetProcAddress(module, "_ZN25CApplicationConfiguration15AddCryptoDeviceERK7CStringb"), nullptr);

    // Dropping the only reference unmaps the file at once. After that the handle is stale, and
    // both calls below fail with ERROR_INVALID_HANDLE.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(IsMapped(path));

    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetProcAddress(module, "QueryAppVersion"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The second load, even with different flags, must return the same handle. The file stays mapped
// until both references have been freed.
TEST(ModuleLoader, ReferencesAreCounted)
{
    const std::string path = Module("AppVersion12.dll");
    HMODULE first = LoadLibraryEx(path.c_str(), nullptr, 0);
    HMODULE second = LoadLibraryEx(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_TRUE(IsMapped(path));
    EXPECT_NE(GetProcAddress(second, "QueryAppConfig"), nullptr);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_FALSE(IsMapped(path));
}

// With LOAD_WITH_ALTERED_SEARCH_PATH, AppHelper.dll is found beside the module and mapped with it.
// Its own export is still not reachable through the module's handle, and freeing the module unmaps
// both.
TEST(ModuleLoader, DependencyFromTheModulesFolderGoesWithIt)
{
    const std::string path = Module("AppWithDependency.dll");
    HMODULE module = LoadLibraryEx(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_TRUE(IsMapped(Module("AppHelper.dll")));
    EXPECT_NE(GetProcAddress(module, "QueryAppConfig"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "HelperCryptoName"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(IsMapped(path));
    EXPECT_FALSE(IsMapped(Module("AppHelper.dll")));
}

// Uses the prefix fixture, so C: maps to the test's own drive_c folder.
class ModuleLoaderPaths : public PrefixTest {};

TEST_F(ModuleLoaderPaths, WindowsFormPathsThroughTheDriveMap)
{
    const std::string folder = ZarnPrefix::ToNative("C:\\") + "/Zarn Apps";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // Pay.Card.dll has a dot inside its name, so "Pay.Card" already counts as having an extension.
    // PayCard.dll serves the no-extension and trailing-dot cases.
    CopyFile(Module("AppVersion30.dll"), folder + "/Pay.Card.dll");
    CopyFile(Module("AppVersion30.dll"), folder + "/PayCard.dll");

    // Case differs from the file on disk; no extension given means ".dll".
    for (const char* name : {"C:\\Zarn Apps\\Pay.Card.dll", "c:/zarn apps/PAY.CARD.DLL", "C:\\Zarn Apps\\PayCard"}) {
        SCOPED_TRACE(name);
        HMODULE module = LoadLibraryEx(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(module, nullptr) << GetLastError();
        EXPECT_NE(GetProcAddress(module, "QueryAppVersion"), nullptr);
        EXPECT_TRUE(FreeLibrary(module));
    }
    EXPECT_FALSE(IsMapped(folder + "/Pay.Card.dll"));
    // An extension of its own gets no ".dll"; a trailing dot asks for none.
    EXPECT_EQ(LoadLibraryEx("C:\\Zarn Apps\\Pay.Card", nullptr, 0), nullptr);
    // "Pay.Card" is taken as ending in the extension ".Card", so no ".dll" is added and no such
    // file exists.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // With a trailing dot the name is "PayCard" exactly. Only PayCard.dll exists, so the load
    // fails.
    EXPECT_EQ(LoadLibraryEx("C:\\Zarn Apps\\PayCard.", nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ModuleLoader, BareNameSearchesTheCurrentFolder)
{
    ztest::TempDir dir;
    CopyFile(Module("AppVersion10.dll"), dir.path() + "/Plain.dll");
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    HMODULE module = LoadLibraryEx("Plain", nullptr, 0);
    // The error is captured and the old folder is restored before any ASSERT can return early.
    // Otherwise a failure would leave the process inside a temp folder that is about to be
    // deleted.
    const DWORD error = GetLastError();
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_NE(GetProcAddress(module, "InitProcess"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

} // namespace

TEST(ModuleLoader, BareNameSearchesOnlyTheAbsoluteFoldersOfPath)
{
    ztest::TempDir dir;
    ASSERT_EQ(mkdir((dir.path() + "/apps").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir.path() + "/elsewhere").c_str(), 0755), 0);
    CopyFile(Module("AppVersion10.dll"), dir.path() + "/apps/OnPath.dll");
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    const char* before = getenv("PATH");
    // PATH is saved so that each case can set its own value and put the old one back right after
    // the load.
    const std::string saved = before ? before : "";

    // Each relative entry, taken from the folder the case runs in, would name
    // the module's folder.
    struct Case {
        // what labels the case, path is the PATH value, runIn is the folder to chdir into, and
        // found says whether "OnPath" must load.
        const char* what;
        std::string path;
        std::string runIn;
        bool found;
    } cases[] = {
        {"absolute entry", dir.path() + "/apps", dir.path() + "/elsewhere", true},
        {"absolute entry after a relative one", "apps:" + dir.path() + "/apps", dir.path() + "/elsewhere", true},
        {"relative entry", "apps", dir.path(), false},
        {"relative entry that climbs", "../apps", dir.path() + "/elsewhere", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chdir(c.runIn.c_str()), 0);
        setenv("PATH", c.path.c_str(), 1);
        HMODULE module = LoadLibraryEx("OnPath", nullptr, 0);
        const DWORD error = GetLastError();
        // PATH is restored before the expectations, so a failing case does not leave the test PATH
        // for later tests.
        setenv("PATH", saved.c_str(), 1);
        EXPECT_EQ(module != nullptr, c.found) << error;
        if (module)
            EXPECT_TRUE(FreeLibrary(module));
        else
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
    // The loop changes the current folder for each case, so the starting folder is restored here.
    ASSERT_EQ(chdir(previous), 0);
}
