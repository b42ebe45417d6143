// The PATH search of CreateProcess (and of LoadLibraryEx, in the loader's
// tests): which entries count, the order of the folders, and what a bare
// program name finds through it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "KernelObject.h"
#include "PathSearch.h"
#include "ProcessApi.h"
#include "TestPrefix.h"
#include "WinError.h"

namespace {

struct FoldersCase {
    const char* path;
    std::vector<std::string> folders;
};

// Each entry that does not start with '/' is dropped, including empty entries and forms using "."
// or "..". Absolute entries keep their order and their duplicates, as "/b:/a:/b" shows. A null
// PATH gives no folders.
TEST(PathSearch, OnlyAbsoluteEntriesOfPathCount)
{
    const FoldersCase cases[] = {
        {"/usr/bin:/bin", {"/usr/bin", "/bin"}},
        {"/usr/bin", {"/usr/bin"}},
        {"", {}},
        {":", {}},
        {"/a::/b:", {"/a", "/b"}},
        {".:/a", {"/a"}},
        {"bin:./tools:../up:/a", {"/a"}},
        {"/b:/a:/b", {"/b", "/a", "/b"}},
    };
    for (const FoldersCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ZarnPath::PathFolders(c.path), c.folders);
    }
    EXPECT_TRUE(ZarnPath::PathFolders(nullptr).empty());
}

void WriteProgram(const std::string& path, int exitCode)
{
    std::ofstream(path) << "#!/bin/sh\nexit " << exitCode << "\n";
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

TEST(PathSearch, TheFirstFolderHoldingTheFileWins)
{
    ztest::TempDir dir;
    // "/two/probe.dll" is made as a folder, so a directory with the searched name sits in two
    // while the real file sits in one.
    for (const char* sub : {"/one", "/two", "/two/probe.dll"})
        ASSERT_EQ(mkdir((dir.path() + sub).c_str(), 0755), 0);
    WriteProgram(dir.path() + "/two/probe", 0);
    WriteProgram(dir.path() + "/one/probe.dll", 0);
    const std::string one = dir.path() + "/one", two = dir.path() + "/two";

    struct Case {
        std::vector<std::string> folders;
        const char* name;
        std::string found;
    } cases[] = {
        {{one, two}, "probe", two + "/probe"},
        {{two, one}, "probe", two + "/probe"},
        // A folder of the name is no file: the search goes on.
        {{two, one}, "probe.dll", one + "/probe.dll"},
        {{one}, "probe", ""},
        {{}, "probe", ""},
        {{"", two}, "probe", two + "/probe"},
    };
    // An empty result means no folder held the file. The last case shows that an empty folder
    // entry does not stop the search: the next folder is still tried.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZarnPath::FindInFolders(c.folders, c.name), c.found);
    }
}

// Runs a bare program name with PATH set as given, from the folder given;
// the start error, or 0 with the exit code.
DWORD RunWithPath(const std::string& path, const std::string& folder, const char* program, DWORD& exitCode)
{
    // PATH and the working folder belong to the whole process, so both are saved here and put back
    // after CreateProcess, whatever its outcome.
    const char* before = std::getenv("PATH");
    const std::string saved = before ? before : "";
    char here[4096];
    // If getcwd or chdir fails, nothing has been changed yet, so the function can return at once.
    if (!getcwd(here, sizeof here) || chdir(folder.c_str()) != 0)
        return ERROR_GEN_FAILURE;
    setenv("PATH", path.c_str(), 1);
    STARTUPINFO si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = program;
    const BOOL started =
        CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    // The error is read now because the setenv and chdir calls below run between the failure and
    // the return.
    const DWORD error = started ? ERROR_SUCCESS : GetLastError();
    setenv("PATH", saved.c_str(), 1);
    if (chdir(here) != 0)
        return ERROR_GEN_FAILURE;
    if (!started)
        return error;
    // Only a started child is waited for. Its exit code tells which copy of zarnprobe ran.
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hProcess);
    return ERROR_SUCCESS;
}

TEST(PathSearch, AProgramIsNeverFoundThroughARelativeEntry)
{
    ztest::TempDir dir;
    ASSERT_EQ(mkdir((dir.path() + "/tools").c_str(), 0755), 0);
    // The two copies have different exit codes: 7 means the one in tools ran, and 9 means the one
    // in the current folder ran. No case expects 9, so the current folder is never searched.
    WriteProgram(dir.path() + "/tools/zarnprobe", 7);
    WriteProgram(dir.path() + "/zarnprobe", 9);

    struct Case {
        const char* what;
        std::string path;
        DWORD error;
        DWORD exitCode;
    } cases[] = {
        {"absolute entry", dir.path() + "/tools", ERROR_SUCCESS, 7},
        {"absolute entry after a relative one", "tools:" + dir.path() + "/tools", ERROR_SUCCESS, 7},
        {"relative entry", "tools", ERROR_FILE_NOT_FOUND, 0},
        {"current folder as .", ".", ERROR_FILE_NOT_FOUND, 0},
        {"current folder as an empty entry", ":/nonexistent", ERROR_FILE_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD code = 0;
        // Every run starts in dir, so the relative entry "tools" would reach dir/tools, and "."
        // would reach dir, if relative entries counted.
        EXPECT_EQ(RunWithPath(c.path, dir.path(), "zarnprobe", code), c.error);
        EXPECT_EQ(code, c.exitCode);
    }
}

} // namespace
