// The reg tool on a prefix: add, query, delete, export/import, save/restore.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "RegTestUtil.h"
#include "TestPrefix.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

struct Result {
    int code = -1;
    std::string out, err;
};

Result Reg(const std::string& prefix, std::vector<std::string> args)
{
    args.insert(args.begin(), {ztest::BinaryDir() + "/bin/reg", "--prefix", prefix});
    int out[2], err[2];
    Result r;
    if (pipe(out) || pipe(err))
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        close(out[0]);
        close(err[0]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        r.out.append(buf, static_cast<size_t>(n));
    while ((n = read(err[0], buf, sizeof buf)) > 0)
        r.err.append(buf, static_cast<size_t>(n));
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class RegToolTest : public PrefixTest {
protected:
    Result Run(std::vector<std::string> args) { return Reg(ZarnPrefix::Root(), std::move(args)); }
};

TEST_F(RegToolTest, AddQueryDelete)
{
    EXPECT_EQ(Run({"add", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "BinDir", "/d", "C:\\Zarn\\bin", "/f"}).code, 0);
    EXPECT_EQ(Run({"add", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn", "/v", "Count", "/t", "REG_DWORD", "/d",
                   "0x10", "/f"})
                  .code,
              0);
    EXPECT_EQ(Run({"add", "hklm\\SOFTWARE\\Vantrell\\Zarn\\Sub", "/ve", "/d", "def", "/f"}).code, 0);

    // What the tool wrote is what the registry API reads in this process.
    HKEY k;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Get(k, "BinDir"), std::string("C:\\Zarn\\bin", 12));
    EXPECT_EQ(regtest::Get(k, "Count"), std::string("\x10\0\0\0", 4));
    RegCloseKey(k);

    Result q = Run({"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn"});
    EXPECT_EQ(q.code, 0);
    EXPECT_NE(q.out.find("    BinDir    REG_SZ    C:\\Zarn\\bin\n"), std::string::npos) << q.out;
    EXPECT_NE(q.out.find("    Count    REG_DWORD    0x10\n"), std::string::npos) << q.out;
    EXPECT_NE(q.out.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\Sub\n"), std::string::npos) << q.out;
    q = Run({"query", "HKLM\\SOFTWARE\\Vantrell", "/s"});
    EXPECT_NE(q.out.find("    (Default)    REG_SZ    def\n"), std::string::npos) << q.out;

    struct Bad {
        std::vector<std::string> args;
    };
    const Bad bad[] = {
        {{"query", "HKLM\\SOFTWARE\\Missing"}},
        {{"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "Missing"}},
        {{"query", "HKXX\\SOFTWARE"}},
        {{"add", "HKLM\\SOFTWARE\\X", "/v", "n", "/t", "REG_DWORD", "/d", "notanumber", "/f"}},
        {{"add", "HKLM\\SOFTWARE\\X", "/v", "n", "/t", "REG_WHAT", "/f"}},
        {{"frobnicate"}},
        {{"delete", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "Missing", "/f"}},
        {{"delete", "HKLM", "/f"}},
    };
    for (const Bad& b : bad) {
        Result r = Run(b.args);
        EXPECT_EQ(r.code, 1) << b.args[0] << " " << (b.args.size() > 1 ? b.args[1] : "");
        EXPECT_NE(r.err.find("ERROR:"), std::string::npos) << r.err;
    }
    EXPECT_NE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", 0, KEY_READ, &k), ERROR_SUCCESS);

    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "Count", "/f"}).code, 0);
    // Without /f the tool asks; no answer (end of input) keeps the key.
    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Vantrell"}).code, 0);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "Count"}).code, 1);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "BinDir"}).code, 0);
    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Vantrell", "/f"}).code, 0);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Vantrell"}).code, 1);
}

TEST_F(RegToolTest, ExportImportAndSaveRestoreRoundTrip)
{
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\V", "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "%TEMP%\\\"q\"", "/f"}).code,
              0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\V", "/v", "List", "/t", "REG_MULTI_SZ", "/d", "a\\0b", "/f"}).code, 0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\V\\Sub", "/v", "Bin", "/t", "REG_BINARY", "/d", "00ff10", "/f"}).code, 0);
    const std::string before = Run({"query", "HKLM\\SOFTWARE\\V", "/s"}).out;

    const std::string regFile = PrefixDir() + "/v.reg";
    ASSERT_EQ(Run({"export", "HKLM\\SOFTWARE\\V", regFile}).code, 0);
    EXPECT_EQ(ztest::ReadFile(regFile).substr(0, 2), "\xFF\xFE");
    ASSERT_EQ(Run({"delete", "HKLM\\SOFTWARE\\V", "/f"}).code, 0);
    ASSERT_EQ(Run({"import", regFile}).code, 0);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\V", "/s"}).out, before);

    const std::string hive = PrefixDir() + "/v.hiv";
    ASSERT_EQ(Run({"save", "HKLM\\SOFTWARE\\V", hive}).code, 0);
    EXPECT_EQ(Run({"save", "HKLM\\SOFTWARE\\V", hive, "/y"}).code, 0);
    ASSERT_EQ(Run({"delete", "HKLM\\SOFTWARE\\V", "/f"}).code, 0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\V", "/f"}).code, 0);
    ASSERT_EQ(Run({"restore", "HKLM\\SOFTWARE\\V", hive}).code, 0);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\V", "/s"}).out, before);

    // A file that is not a registry script writes nothing.
    ztest::WriteFile(PrefixDir() + "/bad.reg", "hello\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bad]\n");
    EXPECT_EQ(Run({"import", PrefixDir() + "/bad.reg"}).code, 1);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Bad"}).code, 1);
    Result r = Run({"restore", "HKLM\\SOFTWARE\\V", regFile});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\V", "/s"}).out, before);
}

} // namespace
