/*
 * Tests the netsh tool as a separate program, which writes firewall rules into the test's prefix
 * registry. Each test runs netsh with a command line through Netsh, checks its exit code and exact
 * output, then reads the stored rules back through Programs or Ports. The registry is the only
 * state the commands share, so later steps in a test see what earlier ones left. Each rule is a
 * pair of the value name and its data, and the data packs the rule's fields joined by colons.
 */
#include <string>
#include <thread>
#include <vector>

#include "TestPrefix.h"
#include "TestProgram.h"
#include "TestRegistry.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

// Only standard output is kept, and the tests compare it to the whole text netsh prints, such as
// "Ok.\n\n".
struct Result {
    int exitCode = -1;
    std::string output;
};

class NetshTest : public PrefixTest {
protected:
    // Runs the project's netsh on this test's prefix and collects what it prints.
    Result Netsh(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{ztest::BinaryDir() + "/bin/netsh"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ztest::ProgramResult r = ztest::RunProgram(argv);
        return {r.exitCode, r.out};
    }

    // Reads the AuthorizedApplications rules of one profile; the default StandardProfile is where
    // a command with no profile argument puts its rule.
    static auto Programs(const char* profile = "StandardProfile")
    {
        return ztest::FirewallRules(profile, "AuthorizedApplications");
    }
    static auto Ports(const char* profile = "StandardProfile")
    {
        return ztest::FirewallRules(profile, "GloballyOpenPorts");
    }
};

using Rule = std::pair<std::string, std::string>;

TEST_F(NetshTest, AllowedProgramIsAddedReplacedAndDeleted)
{
    const std::string path = "C:\\Program Files\\Zarn\\ZarnMorlService.exe";
    Result r = Netsh({"firewall", "add", "allowedprogram", path, "Zarn MORL Service", "ENABLE"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "Ok.\n\n");
    // The data joins the path, the scope ("*" when none is given), the mode and the name, e.g.
    // "C:\...\ZarnMorlService.exe:*:Enabled:Zarn MORL Service".
    EXPECT_EQ(Programs(), (std::vector<Rule>{{path, path + ":*:Enabled:Zarn MORL Service"}}));

    // Adding again replaces the rule; named arguments work as well.
    r = Netsh({"firewall", "add", "allowedprogram", "program=" + path, "name=Zarn", "mode=DISABLE", "scope=SUBNET"});
    EXPECT_EQ(r.exitCode, 0);
    // Still a single rule: scope=SUBNET is stored as LocalSubNet and DISABLE as Disabled,
    // replacing the earlier data under the same path.
    EXPECT_EQ(Programs(), (std::vector<Rule>{{path, path + ":LocalSubNet:Disabled:Zarn"}}));

    r = Netsh({"firewall", "add", "allowedprogram", "C:\\b.exe", "B", "ENABLE", "CUSTOM", "127.0.0.1,LocalSubNet",
               "STANDARD"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Programs().back(), Rule("C:\\b.exe", "C:\\b.exe:127.0.0.1,LocalSubNet:Enabled:B"));
    // The path differs in case from the one added, yet the delete succeeds.
    r = Netsh({"firewall", "delete", "allowedprogram", "C:\\B.EXE"});
    EXPECT_EQ(r.exitCode, 0);

    r = Netsh({"firewall", "delete", "allowedprogram", path});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "Ok.\n\n");
    EXPECT_TRUE(Programs().empty());

    r = Netsh({"firewall", "delete", "allowedprogram", path});
    // The rule is already gone, so a second delete fails with exit code 1 and the file-not-found
    // text.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "The system cannot find the file specified.\n\n");
}

TEST_F(NetshTest, PortOpeningIsAddedAndDeleted)
{
    Result r = Netsh({"firewall", "add", "portopening", "TCP", "135", "DCOM"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "Ok.\n\n");
    EXPECT_EQ(Ports(), (std::vector<Rule>{{"135:TCP", "135:TCP:*:Enabled:DCOM"}}));

    // protocol=ALL makes one TCP and one UDP rule, and profile=ALL writes them into each profile,
    // so StandardProfile holds 135:TCP plus 4000:TCP and 4000:UDP, three in all.
    r = Netsh({"firewall", "add", "portopening", "protocol=ALL", "port=4000", "name=Both", "profile=ALL"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Ports().size(), 3u);
    EXPECT_EQ(Ports("DomainProfile"),
              (std::vector<Rule>{{"4000:TCP", "4000:TCP:*:Enabled:Both"}, {"4000:UDP", "4000:UDP:*:Enabled:Both"}}));

    r = Netsh({"firewall", "delete", "portopening", "TCP", "135"});
    EXPECT_EQ(r.exitCode, 0);
    // Three rules minus the deleted 135:TCP leaves two.
    EXPECT_EQ(Ports().size(), 2u);
    r = Netsh({"firewall", "delete", "portopening", "tcp", "135"});
    // The lowercase "tcp" asks for the rule deleted just before, so it fails because that rule no
    // longer exists.
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(NetshTest, AFailedWriteLeavesNoKeyBehind)
{
    const auto exists = [](const std::string& path) {
        bool found = false;
        // The lookup runs on a thread of its own and is joined before found is read.
        std::thread([&] {
            HKEY key = nullptr;
            found = RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
            if (found)
                RegCloseKey(key);
        }).join();
        return found;
    };
    const std::string policy = "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy";
    // The policy key may already exist before the test, so only its presence is compared, not
    // required.
    const bool policyBefore = exists(policy);
    // A value name longer than the registry allows: the write fails after the key was made.
    const std::string path = "C:\\" + std::string(20000, 'p') + ".exe";
    // Both a single profile and ALL are tried, so no key is left behind whether one profile or
    // several are written.
    for (const char* profile : {"STANDARD", "ALL"}) {
        Result r = Netsh({"firewall", "add", "allowedprogram", path, "Long", "ENABLE", "ALL", profile});
        EXPECT_EQ(r.exitCode, 1) << profile;
        EXPECT_NE(r.output, "Ok.\n\n") << profile;
    }
    EXPECT_FALSE(exists(policy + "\\StandardProfile\\AuthorizedApplications\\List"));
    EXPECT_FALSE(exists(policy + "\\DomainProfile\\AuthorizedApplications"));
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
        // The trace prints c.args[3 % size]: with four or more arguments that is the fourth, e.g.
        // "TCP"; for {"advfirewall", "reset"}, 3 % 2 = 1 gives "reset".
        EXPECT_EQ(r.exitCode, 1) << c.args[3 % c.args.size()];
        EXPECT_EQ(r.output, c.output);
    }
    EXPECT_TRUE(Programs().empty());
    EXPECT_TRUE(Ports().empty());
}

} // namespace
