// netsh of the emulated machine: the "firewall" context's allowed programs and
// open ports, kept in the prefix's registry where Windows keeps them. The
// host's own firewall is never touched.
//
//   netsh firewall add allowedprogram [program=]path [name=]name [[mode=]ENABLE|DISABLE]
//                                     [[scope=]ALL|SUBNET|CUSTOM [addresses=]list] [[profile=]CURRENT|DOMAIN|STANDARD|ALL]
//   netsh firewall delete allowedprogram [program=]path [[profile=]...]
//   netsh firewall add portopening [protocol=]TCP|UDP|ALL [port=]1-65535 [name=]name [[mode=]...] [[scope=]...] [[profile=]...]
//   netsh firewall delete portopening [protocol=]TCP|UDP|ALL [port=]1-65535 [[profile=]...]
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RegTransaction.h"
#include "WinError.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

// Each list key is this prefix, a profile name and a list suffix, as in
// "...\FirewallPolicy\StandardProfile\GloballyOpenPorts\List".
const char* const kPolicyKey = "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\";
const char* const kProgramsList = "\\AuthorizedApplications\\List";
const char* const kPortsList = "\\GloballyOpenPorts\\List";

const char* const kOk = "Ok.\n\n";
const char* const kBadSyntax =
    "The syntax supplied for this command is not valid. Check help for the correct syntax.\n\n";

// Keywords and key names are matched case-insensitively, so "tcp", "Tcp" and "TCP" all select the
// same protocol.
bool Equal(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Arguments in order, each either positional or "key=value" for a known key.
struct Args {
    std::vector<std::pair<std::string, std::string>> items; // key ("" when positional), value
};

// A recognized key is stored in its spelling from keys, so "PROGRAM=x" yields key "program"; any
// other word, even one holding '=', keeps the whole word as a positional value.
Args Parse(const std::vector<std::string>& words, const std::vector<const char*>& keys)
{
    Args a;
    for (const std::string& w : words) {
        size_t eq = w.find('=');
        std::string key;
        if (eq != std::string::npos) {
            std::string k = w.substr(0, eq);
            // Keys are the words of the command; "a=b" for another word stays a value.
            for (const char* known : keys)
                if (Equal(k, known))
                    key = known;
        }
        if (key.empty())
            a.items.emplace_back("", w);
        else
            a.items.emplace_back(key, w.substr(eq + 1));
    }
    return a;
}

// Gives positional values to the keys in their order, after the named ones.
std::optional<std::map<std::string, std::string>> Assign(const Args& args, const std::vector<const char*>& order)
{
    std::map<std::string, std::string> values;
    size_t next = 0;
    for (const auto& [key, value] : args.items) {
        if (!key.empty()) {
            if (values.count(key))
                return std::nullopt;
            values[key] = value;
            continue;
        }
        // Addresses follow only a custom scope.
        auto skip = [&](const char* k) {
            // operator[] here runs only after count() has found "scope", so the lookup adds no
            // empty entry to values.
            return values.count(k)
                || (std::string(k) == "addresses" && !(values.count("scope") && Equal(values["scope"], "CUSTOM")));
        };
        while (next < order.size() && skip(order[next]))
            ++next;
        if (next == order.size())
            return std::nullopt;
        values[order[next++]] = value;
    }
    return values;
}

// These defaults apply when an option is omitted: the rule is enabled, the scope is all addresses
// ("*") and only the standard profile is used.
struct Common {
    std::string mode = "Enabled";
    std::string scope = "*";
    std::vector<std::string> profiles{"StandardProfile"};
};

// Command keywords become the strings stored in the rule; CURRENT is treated as the standard
// profile. A colon is refused in the scope because the stored data separates its fields with ':'.
// Addresses without scope=CUSTOM fail, and so does CUSTOM without addresses.
bool ReadCommon(std::map<std::string, std::string>& v, Common& c)
{
    if (v.count("mode")) {
        if (Equal(v["mode"], "ENABLE"))
            c.mode = "Enabled";
        else if (Equal(v["mode"], "DISABLE"))
            c.mode = "Disabled";
        else
            return false;
    }
    if (v.count("scope")) {
        if (Equal(v["scope"], "ALL"))
            c.scope = "*";
        else if (Equal(v["scope"], "SUBNET"))
            c.scope = "LocalSubNet";
        else if (Equal(v["scope"], "CUSTOM") && v.count("addresses") && !v["addresses"].empty())
            c.scope = v["addresses"];
        else
            return false;
    } else if (v.count("addresses")) {
        return false;
    }
    if (c.scope.find(':') != std::string::npos)
        return false;
    if (v.count("profile")) {
        if (Equal(v["profile"], "CURRENT") || Equal(v["profile"], "STANDARD"))
            c.profiles = {"StandardProfile"};
        else if (Equal(v["profile"], "DOMAIN"))
            c.profiles = {"DomainProfile"};
        else if (Equal(v["profile"], "ALL"))
            c.profiles = {"DomainProfile", "StandardProfile"};
        else
            return false;
    }
    return true;
}

int Fail(const char* text)
{
    std::fputs(text, stdout);
    return 1;
}

// Trailing CR and LF are removed from the system message so that every failure ends with one blank
// line, like kOk.
int FailCode(LONG code)
{
    std::string text = Win32ErrorMessage(static_cast<DWORD>(code));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::printf("%s\n\n", text.c_str());
    return 1;
}

// The list key is created when it does not exist. The value is REG_SZ, and its size counts the
// terminating zero, so "ab" is written as 3 bytes. An existing value with the same name is
// replaced.
LONG SetRule(const std::string& list, const std::string& name, const std::string& data)
{
    HKEY key = nullptr;
    LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, list.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
    return rc;
}

// A missing list key is reported as ERROR_FILE_NOT_FOUND, the same code as a missing value, so
// callers count both as a rule that is not there.
LONG DeleteRule(const std::string& list, const std::string& name)
{
    HKEY key = nullptr;
    LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, list.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (rc != ERROR_SUCCESS)
        return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : rc;
    rc = RegDeleteValue(key, name.c_str());
    RegCloseKey(key);
    return rc;
}

// The value name is the program path. Its data is "path:scope:mode:name", for example
// "C:\app.exe:*:Enabled:App". One rule is written or removed for each selected profile.
int AllowedProgram(bool add, const std::vector<std::string>& words)
{
    std::vector<const char*> keys{"program", "name", "mode", "scope", "addresses", "profile"};
    std::vector<const char*> order = add ? keys : std::vector<const char*>{"program", "profile"};
    auto values = Assign(Parse(words, keys), order);
    if (!values)
        return Fail(kBadSyntax);
    auto& v = *values;
    Common c;
    // v["program"] inserts an empty entry when the key is absent, so a missing program fails here
    // as an empty one.
    if (!ReadCommon(v, c) || v["program"].empty() || (add && v["name"].empty()))
        return Fail(kBadSyntax);
    if (!add && (v.count("name") || v.count("mode") || v.count("scope") || v.count("addresses")))
        return Fail(kBadSyntax);
    const std::string& program = v["program"];
    // Every profile's rule lands, or none: a failed command changes nothing.
    CRegTransaction transaction;
    if (transaction.Status() != ERROR_SUCCESS)
        return FailCode(transaction.Status());
    // A delete succeeds when at least one profile held the rule. For example, with profile=ALL and
    // the rule only under DomainProfile, missing ends at 1 of 2, the transaction commits and "Ok."
    // is printed.
    int missing = 0;
    for (const std::string& profile : c.profiles) {
        std::string list = kPolicyKey + profile + kProgramsList;
        LONG rc = add ? SetRule(list, program, program + ":" + c.scope + ":" + c.mode + ":" + v["name"])
                      : DeleteRule(list, program);
        if (rc == ERROR_FILE_NOT_FOUND && !add)
            ++missing;
        else if (rc != ERROR_SUCCESS)
            return FailCode(rc);
    }
    // When no profile held the rule, the function returns before Commit.
    if (missing == static_cast<int>(c.profiles.size()))
        return FailCode(ERROR_FILE_NOT_FOUND);
    if (const LONG rc = transaction.Commit(); rc != ERROR_SUCCESS)
        return FailCode(rc);
    std::fputs(kOk, stdout);
    return 0;
}

// Each rule is named "port:protocol", and its data adds scope, mode and name, as in
// "80:TCP:*:Enabled:web". ALL writes separate TCP and UDP rules.
int PortOpening(bool add, const std::vector<std::string>& words)
{
    std::vector<const char*> keys{"protocol", "port", "name", "mode", "scope", "addresses", "profile"};
    std::vector<const char*> order = add ? keys : std::vector<const char*>{"protocol", "port", "profile"};
    auto values = Assign(Parse(words, keys), order);
    if (!values)
        return Fail(kBadSyntax);
    auto& v = *values;
    Common c;
    if (!ReadCommon(v, c) || (add && v["name"].empty()))
        return Fail(kBadSyntax);
    if (!add && (v.count("name") || v.count("mode") || v.count("scope") || v.count("addresses")))
        return Fail(kBadSyntax);
    std::vector<std::string> protocols;
    if (Equal(v["protocol"], "TCP"))
        protocols = {"TCP"};
    else if (Equal(v["protocol"], "UDP"))
        protocols = {"UDP"};
    else if (Equal(v["protocol"], "ALL"))
        protocols = {"TCP", "UDP"};
    else
        return Fail(kBadSyntax);
    const std::string& portText = v["port"];
    // Allowing at most five digits keeps strtol far from overflow, and the range check follows it.
    if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
        return Fail(kBadSyntax);
    long port = std::strtol(portText.c_str(), nullptr, 10);
    if (port < 1 || port > 65535)
        return Fail(kBadSyntax);
    // The port name is rebuilt from the number, so "0080" is stored as "80:TCP" and matches a rule
    // added as "80".
    const std::string portName = std::to_string(port);

    CRegTransaction transaction;
    if (transaction.Status() != ERROR_SUCCESS)
        return FailCode(transaction.Status());
    // total counts profiles times protocols; protocol=ALL with profile=ALL gives 4, and the delete
    // fails only if all 4 are missing.
    size_t missing = 0, total = 0;
    for (const std::string& profile : c.profiles) {
        std::string list = kPolicyKey + profile + kPortsList;
        for (const std::string& protocol : protocols) {
            ++total;
            std::string name = portName + ":" + protocol;
            LONG rc = add ? SetRule(list, name, name + ":" + c.scope + ":" + c.mode + ":" + v["name"])
                          : DeleteRule(list, name);
            if (rc == ERROR_FILE_NOT_FOUND && !add)
                ++missing;
            else if (rc != ERROR_SUCCESS)
                return FailCode(rc);
        }
    }
    if (missing == total)
        return FailCode(ERROR_FILE_NOT_FOUND);
    if (const LONG rc = transaction.Commit(); rc != ERROR_SUCCESS)
        return FailCode(rc);
    std::fputs(kOk, stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // argv[0] is dropped; words[0] must be "firewall", words[1] the verb and words[2] the rule
    // kind.
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        // No interactive shell here: the usage, and a failure.
        std::fputs("Usage: netsh firewall add|delete allowedprogram|portopening ...\n", stderr);
        return 1;
    }
    std::string problem;
    // The prefix is checked before any command is read, so an unusable prefix is reported even for
    // a command that would not be found.
    if (!ZarnPrefix::Usable(&problem)) {
        std::fprintf(stderr, "The prefix cannot be used: %s.\n", problem.c_str());
        return 1;
    }
    // Fewer than three words, a context other than firewall, or an unknown verb or rule kind all
    // fall through to the not-found message.
    if (words.size() >= 3 && Equal(words[0], "firewall") && (Equal(words[1], "add") || Equal(words[1], "delete"))) {
        bool add = Equal(words[1], "add");
        std::vector<std::string> rest(words.begin() + 3, words.end());
        if (Equal(words[2], "allowedprogram"))
            return AllowedProgram(add, rest);
        if (Equal(words[2], "portopening"))
            return PortOpening(add, rest);
    }
    // The message repeats the words joined by single spaces, whatever spacing they had in the
    // shell.
    std::string joined;
    for (const std::string& w : words)
        joined += (joined.empty() ? "" : " ") + w;
    std::printf("The following command was not found: %s.\n", joined.c_str());
    return 1;
}
