/*
 * Gives each test a throwaway folder and the helpers around it. TempDir makes a unique folder
 * under TMPDIR or /tmp. On destruction it ends every process whose executable lies inside that
 * folder, found by the /proc scan in ProgramsUnder and signalled by EndProgramsUnder, and then
 * removes the folder. PrefixTest ties a TempDir to the prefix root, the ZARN_PREFIX variable and
 * an installed scripted UI port for the length of one test.
 */
#include "TestPrefix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "DriveMap.h"
#include "ZarnPrefix.h"

#ifndef ZARN_TEST_BINARY_DIR
#define ZARN_TEST_BINARY_DIR "."
#endif
#ifndef ZARN_TEST_FIXTURE_DIR
#define ZARN_TEST_FIXTURE_DIR "."
#endif

namespace ztest {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX in place, so the string itself becomes the created
    // path. An unset or empty TMPDIR falls back to /tmp.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/zarn-test-XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = templ;
}

namespace {

// The processes whose program lies in the folder.
std::vector<pid_t> ProgramsUnder(const std::string& root)
{
    std::vector<pid_t> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator e("/proc", ec), end; !ec && e != end; e.increment(ec)) {
        // Entries that are not process numbers (self, sys, ...) parse as 0 and are skipped, and so
        // is this process.
        const pid_t pid = static_cast<pid_t>(std::atoi(e->path().filename().c_str()));
        if (pid <= 0 || pid == getpid())
            continue;
        char exe[PATH_MAX];
        // readlink adds no terminating zero, so only the n bytes it returns are compared. It fails
        // for processes that cannot be inspected, and those are then not found.
        const ssize_t n = readlink((e->path() / "exe").c_str(), exe, sizeof exe);
        if (n > 0 && std::string(exe, static_cast<size_t>(n)).compare(0, root.size(), root) == 0)
            found.push_back(pid);
    }
    return found;
}

} // namespace

void EndProgramsUnder(const std::string& dir)
{
    // The trailing slash keeps a folder such as /tmp/zarn-test-abc from matching programs under
    // /tmp/zarn-test-abcd.
    const std::string root = dir + "/";
    for (int signal : {SIGTERM, SIGKILL}) {
        std::vector<pid_t> left = ProgramsUnder(root);
        if (left.empty())
            return;
        for (pid_t pid : left)
            kill(pid, signal);
        // Each signal gets up to 10 seconds, checked every 50 ms. SIGKILL goes only to what
        // outlived SIGTERM.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(left = ProgramsUnder(root)).empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (left.empty())
            return;
    }
}

// What a test started from its folder and left running (a prefix's services
// when the test failed before it stopped them) ends with the folder.
TempDir::~TempDir()
{
    EndProgramsUnder(m_path);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& nativePath, const std::string& content)
{
    std::ofstream out(nativePath, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + nativePath);
}

std::string ReadFile(const std::string& nativePath)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream in(nativePath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string BinaryDir()
{
    return ZARN_TEST_BINARY_DIR;
}
std::string FixtureDir()
{
    return ZARN_TEST_FIXTURE_DIR;
}

std::string Module(const std::string& file)
{
    return BinaryDir() + "/modules/" + file;
}

bool IsMapped(const std::string& path)
{
    char resolved[PATH_MAX];
    // The maps file ends each mapping line with the resolved path, so a relative or symlinked path
    // is resolved first. A path that does not exist gives false.
    if (!realpath(path.c_str(), resolved))
        return false;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const std::string want = resolved;
    while (std::getline(maps, line))
        if (line.size() >= want.size() && line.compare(line.size() - want.size(), want.size(), want) == 0)
            return true;
    return false;
}

int FreeTcpPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back. Closing the socket
    // leaves that port for the caller to bind.
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace ztest

void PrefixTest::SetUp()
{
    m_dir = std::make_unique<ztest::TempDir>();
    // The in-process root and ZARN_PREFIX both point at the same folder, so programs the test
    // starts inherit the prefix this process uses.
    ZarnPrefix::SetRoot(m_dir->path() + "/prefix");
    ::setenv("ZARN_PREFIX", (m_dir->path() + "/prefix").c_str(), 1);
    // Laid out (and so marked as a prefix) before a test puts files into it.
    ZarnPrefix::Root();
    ZarnRegistry::UseRegistryDriveMap();
    m_ui = std::make_shared<CScriptedUiPort>();
    // Install returns the port it replaces, and TearDown restores it.
    m_previous = UiPort::Install(m_ui);
}

void PrefixTest::TearDown()
{
    UiPort::Install(m_previous);
    ZarnPrefix::SetRoot(m_dir->path() + "/gone"); // nothing may keep using the removed prefix
    // Destroying the TempDir ends any programs still running from the prefix and then removes the
    // folder.
    m_dir.reset();
}
