#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "TestPrefix.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

extern char** environ;

namespace {

const char* const kStandard =
    "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\StandardProfile";
const char* const kDomain =
    "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\DomainProfile";

struct Result {
    int exitCode = -1;
    std::string output;
};

class NetshTest : public PrefixTest {
protected:
    // Runs the project's netsh on this test's prefix and collects what it prints.
    Result Netsh(const std::vector<std::string>& args)
    {
        std::string program = ztest::BinaryDir() + "/bin/netsh";
        std::vector<char*> argv{program.data()};
        std::vector<std::string> copies = args;
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        pid_t pid = 0;
        Result r;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            ADD_FAILURE() << "cannot start " << program;
            return r;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
            r.output.append(buf, static_cast<size_t>(n));
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    // Read on a thread of its own: the registry keeps one connection per
    // thread, and a new one surely sees what netsh wrote.
    static std::vector<std::pair<std::string, std::string>> Rules(const char* profile, const char* list)
    {
        std::vector<std::pair<std::string, std::string>> rules;
        std::thread([&] { rules = ReadRules(profile, list); }).join();
        return rules;
    }

    static std::vector<std::pair<std::string, std::string>> ReadRules(const char* profile, const char* list)
    {
        std::vector<std::pair<std::string, std::string>> rules;
        HKEY key = nullptr;
        std::string path = std::string(profile) + list;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return rules;
        for (DWORD i = 0;; ++i) {
            char name[1024];
            BYTE data[1024];
            DWORD nameLen = sizeof name, dataLen = sizeof data, type = 0;
            if (RegEnumValue(key, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS)
                break;
            rules.emplace_back(std::string(name, nameLen), std::string(reinterpret_cast<char*>(data)));
        }
        RegCloseKey(key);
        return rules;
    }
    static auto Programs(const char* profile = kStandard) { return Rules(profile, "\\AuthorizedApplications\\List"); }
    static auto Ports(const char* profile = kStandard) { return Rules(profile, "\\GloballyOpenPorts\\List"); }
};

using Rule = std::pair<std::string, std::string>;

TEST_F(NetshTest, AllowedProgramIsAddedReplacedAndDeleted)
{
    const std::string path = "C:\\Program Files\\Zarn\\ZarnMorlService.exe";
    Result r = Netsh({"firewall", "add", "allowedprogram", path, "Zarn MORL Service", "ENABLE"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "Ok.\n\n");
    EXPECT_EQ(Programs(), (std::vector<Rule>{{path, path + ":*:Enabled:Zarn MORL Service"}}));

    // Adding again replaces the rule; named arguments work as well.
    r = Netsh({"firewall", "add", "allowedprogram", "program=" + path, "name=Zarn", "mode=DISABLE", "scope=SUBNET"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Programs(), (std::vector<Rule>{{path, path + ":LocalSubNet:Disabled:Zarn"}}));

    r = Netsh({"firewall", "add", "allowedprogram", "C:\\b.exe", "B", "ENABLE", "CUSTOM", "127.0.0.1,LocalSubNet",
               "STANDARD"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Programs().back(), Rule("C:\\b.exe", "C:\\b.exe:127.0.0.1,LocalSubNet:Enabled:B"));
    r = Netsh({"firewall", "delete", "allowedprogram", "C:\\B.EXE"});
    EXPECT_EQ(r.exitCode, 0);

    r = Netsh({"firewall", "delete", "allowedprogram", path});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "Ok.\n\n");
    EXPECT_TRUE(Programs().empty());

    r = Netsh({"firewall", "delete", "allowedprogram", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "The system cannot find the file specified.\n\n");
}

TEST_F(NetshTest, PortOpeningIsAddedAndDeleted)
{
    Result r = Netsh({"firewall", "add", "portopening", "TCP", "135", "DCOM"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "Ok.\n\n");
    EXPECT_EQ(Ports(), (std::vector<Rule>{{"135:TCP", "135:TCP:*:Enabled:DCOM"}}));

    r = Netsh({"firewall", "add", "portopening", "protocol=ALL", "port=4000", "name=Both", "profile=ALL"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Ports().size(), 3u);
    EXPECT_EQ(Ports(kDomain),
              (std::vector<Rule>{{"4000:TCP", "4000:TCP:*:Enabled:Both"}, {"4000:UDP", "4000:UDP:*:Enabled:Both"}}));

    r = Netsh({"firewall", "delete", "portopening", "TCP", "135"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Ports().size(), 2u);
    r = Netsh({"firewall", "delete", "portopening", "tcp", "135"});
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(NetshTest, AFailedWriteLeavesNoKeyBehind)
{
    const auto exists = [](const std::string& path) {
        bool found = false;
        std::thread([&] {
            HKEY key = nullptr;
            found = RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
            if (found)
                RegCloseKey(key);
        }).join();
        return found;
    };
    const std::string policy = "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy";
    const bool policyBefore = exists(policy);
    // A value name longer than the registry allows: the write fails after the key was made.
    const std::string path = "C:\\" + std::string(20000, 'p') + ".exe";
    for (const char* profile : {"STANDARD", "ALL"}) {
        Result r = Netsh({"firewall", "add", "allowedprogram", path, "Long", "ENABLE", "ALL", profile});
        EXPECT_EQ(r.exitCode, 1) << profile;
        EXPECT_NE(r.output, "Ok.\n\n") << profile;
    }
    EXPECT_FALSE(exists(std::string(kStandard) + "\\AuthorizedApplications\\List"));
    EXPECT_FALSE(exists(std::string(kDomain) + "\\AuthorizedApplications"));
    EXPECT_EQ(exists(policy), policyBefore);
}

TEST_F(NetshTest, BadCommandsChangeNothing)
{
    const std::string bad = "The syntax supplied for this command is not valid. Check help for the correct syntax.\n\n";
    struct Case {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"firewall", "add", "portopening", "TCP", "0", "x"}, bad},
        {{"firewall", "add", "portopening", "TCP", "65536", "x"}, bad},
        {{"firewall", "add", "portopening", "TCP", "13x", "x"}, bad},
        {{"firewall", "add", "portopening", "SCTP", "135", "x"}, bad},
        {{"firewall", "add", "portopening", "TCP", "135"}, bad},
        {{"firewall", "add", "allowedprogram", "C:\\a.exe"}, bad},
        {{"firewall", "add", "allowedprogram", "C:\\a.exe", "n", "MAYBE"}, bad},
        {{"firewall", "add", "allowedprogram", "C:\\a.exe", "n", "ENABLE", "ALL", "CURRENT", "extra"}, bad},
        {{"firewall", "add", "allowedprogram", "C:\\a.exe", "n", "ENABLE", "ALL", "NOWHERE"}, bad},
        {{"firewall", "add", "allowedprogram", "C:\\a.exe", "n", "scope=CUSTOM"}, bad},
        {{"firewall", "set", "opmode", "DISABLE"},
         "The following command was not found: firewall set opmode DISABLE.\n"},
        {{"advfirewall", "reset"}, "The following command was not found: advfirewall reset.\n"},
    };
    for (const Case& c : cases) {
        Result r = Netsh(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args[3 % c.args.size()];
        EXPECT_EQ(r.output, c.output);
    }
    EXPECT_TRUE(Programs().empty());
    EXPECT_TRUE(Ports().empty());
}

} // namespace
