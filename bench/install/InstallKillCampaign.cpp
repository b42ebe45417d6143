// Campaign: kill -9 an edition's install at random moments, then run the
// install again and uninstall, on a fresh prefix each time; count every
// re-run or uninstall that fails and every machine that is not left as a
// clean install and uninstall leave it.
//
// Usage: stress_install_kill [--tries N] [--edition NAME]... [--media DIR] [--scripts DIR]
//   editions: access, server (the ones that need no database server); default both
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "InstallJournal.h"
#include "ZarnPrefix.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string g_bin, g_media, g_scripts, g_work;

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The answers each edition's install needs.
std::string Answers(const std::string& edition)
{
    return edition == "server" ? "dialog CdlgServerName serverName=ZARNDB01\n" : "";
}

// Starts zarnsetup on the prefix with a user's environment; output to log.
pid_t Start(const std::string& prefix, const std::string& part, const std::string& edition, const std::string& log)
{
    std::vector<std::string> args = {g_bin + "/zarnsetup", "--prefix", prefix, "--media", g_media};
    const std::string answers = Answers(edition);
    if (!answers.empty() && part == "--install") {
        const std::string file = prefix + ".answers";
        std::ofstream(file) << answers;
        args.insert(args.end(), {"--answers", file});
    }
    args.insert(args.end(), {part, g_scripts + "/" + edition + ".zss"});
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        freopen(log.c_str(), "a", stdout);
        freopen(log.c_str(), "a", stderr);
        const std::string path = std::string("PATH=") + g_bin + ":/usr/bin:/bin";
        const std::string home = std::string("HOME=") + (std::getenv("HOME") ? std::getenv("HOME") : "/root");
        const std::string zarn = "ZARN_PREFIX=" + prefix;
        std::vector<char*> env = {const_cast<char*>(path.c_str()), const_cast<char*>(home.c_str()),
                                  const_cast<char*>(zarn.c_str()), nullptr};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execve(argv[0], argv.data(), env.data());
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Setup(const std::string& prefix, const std::string& part, const std::string& edition, const std::string& log)
{
    return Wait(Start(prefix, part, edition, log));
}

// The processes that run in the prefix (its services, a Relayon), which a
// killed setup may leave; they are ours to end.
void EndPrefixProcesses(const std::string& prefix)
{
    const std::string mark = "ZARN_PREFIX=" + prefix;
    DIR* proc = opendir("/proc");
    if (!proc)
        return;
    while (dirent* e = readdir(proc)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == getpid())
            continue;
        const std::string env = Read(std::string("/proc/") + e->d_name + "/environ");
        size_t at = 0;
        for (size_t z; (z = env.find('\0', at)) != std::string::npos; at = z + 1)
            if (env.compare(at, z - at, mark) == 0) {
                kill(pid, SIGKILL);
                break;
            }
    }
    closedir(proc);
}

// The machine, with the prefix's own folder written as <prefix>.
struct Picture {
    std::map<std::string, std::string> items;
};

Picture Take(const std::string& prefix)
{
    ZarnPrefix::SetRoot(prefix);
    setenv("ZARN_PREFIX", prefix.c_str(), 1);
    const ZarnSetup::MachineState s = ZarnSetup::TakeMachineState({});
    Picture p;
    auto clean = [&](std::string text) {
        for (size_t at; (at = text.find(prefix)) != std::string::npos;)
            text.replace(at, prefix.size(), "<prefix>");
        return text;
    };
    for (const auto& k : s.keys)
        p.items["key " + k] = "";
    for (const auto& [id, v] : s.values) {
        std::string name = id;
        name[name.find('\0')] = '|';
        p.items["value " + name] = std::to_string(v.type) + ":" + clean(v.data);
    }
    for (const auto& [f, d] : s.files)
        p.items["file " + f] = d;
    for (const auto& f : s.folders)
        p.items["folder " + f] = "";
    for (const auto& [n, c] : s.odbc)
        p.items["odbc " + n] = clean(c);
    for (const auto& n : s.running)
        p.items["running " + n] = "";
    // Leftovers anywhere in the prefix.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(prefix, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find("-journal") != std::string::npos || name.find(".copy-") != std::string::npos
            || name.find(".zarnsetup-new") != std::string::npos)
            p.items["leftover " + fs::relative(it->path(), prefix, ec).string()] = "";
        if (name == "journal" || name.rfind("record", 0) == 0)
            p.items["leftover " + fs::relative(it->path(), prefix, ec).string()] = "";
    }
    return p;
}

// What differs from the reference; items whose content differs between two
// clean runs count by presence only.
std::vector<std::string> Differences(const Picture& reference, const std::set<std::string>& volatileItems,
                                     const Picture& p)
{
    std::vector<std::string> out;
    for (const auto& [k, v] : reference.items) {
        const auto it = p.items.find(k);
        if (it == p.items.end())
            out.push_back("missing " + k);
        else if (it->second != v && !volatileItems.count(k))
            out.push_back("changed " + k);
    }
    for (const auto& [k, v] : p.items)
        if (!reference.items.count(k))
            out.push_back("extra " + k);
    return out;
}

std::string NewPrefix(int n)
{
    return g_work + "/p" + std::to_string(n);
}

// The step a killed install had reached.
std::string LastStep(const std::string& log)
{
    const std::string text = Read(log);
    const size_t at = text.rfind("\n> ");
    if (at == std::string::npos)
        return text.rfind("> ", 0) == 0 ? text.substr(2, text.find('\n') - 2) : "(before the first step)";
    return text.substr(at + 3, text.find('\n', at + 3) - at - 3);
}

struct Figures {
    int tries = 0, rerunFailed = 0, uninstallFailed = 0, notClean = 0;
    std::map<std::string, int> killedIn;
    double cleanSeconds = 0;
};

bool Campaign(const std::string& edition, int tries, std::mt19937& rng, Figures& f)
{
    // Two clean runs: the reference, and what may differ between machines.
    Picture reference;
    std::set<std::string> volatileItems;
    for (int r = 0; r < 2; ++r) {
        const std::string prefix = NewPrefix(-1 - r), log = prefix + ".log";
        const auto t0 = Clock::now();
        const int installed = Setup(prefix, "--install", edition, log);
        f.cleanSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const int removed = Setup(prefix, "--uninstall", edition, log);
        if (installed != 0 || removed != 0) {
            std::printf("%s: the clean install or uninstall failed (%d, %d); see %s\n", edition.c_str(), installed,
                        removed, log.c_str());
            return false;
        }
        const Picture p = Take(prefix);
        if (r == 0)
            reference = p;
        else
            for (const auto& [k, v] : p.items)
                if (reference.items.count(k) && reference.items[k] != v)
                    volatileItems.insert(k);
        EndPrefixProcesses(prefix);
        fs::remove_all(prefix);
    }
    const int window = static_cast<int>(f.cleanSeconds * 1e6);
    for (int i = 0; i < tries; ++i) {
        const std::string prefix = NewPrefix(i), log = prefix + ".log";
        const pid_t pid = Start(prefix, "--install", edition, log);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, window)(rng)));
        kill(pid, SIGKILL);
        Wait(pid);
        const std::string step = LastStep(log);
        ++f.killedIn[step];
        std::ofstream(log, std::ios::app) << "\n---- killed in " << step << "\n";
        ++f.tries;
        bool bad = false;
        if (Setup(prefix, "--install", edition, log) != 0) {
            ++f.rerunFailed;
            bad = true;
            std::printf("%s try %d (killed in %s): the next install failed; see %s\n", edition.c_str(), i,
                        step.c_str(), log.c_str());
        }
        if (Setup(prefix, "--uninstall", edition, log) != 0) {
            ++f.uninstallFailed;
            bad = true;
            std::printf("%s try %d (killed in %s): the uninstall failed; see %s\n", edition.c_str(), i, step.c_str(),
                        log.c_str());
        }
        const std::vector<std::string> diff = Differences(reference, volatileItems, Take(prefix));
        if (!diff.empty()) {
            ++f.notClean;
            bad = true;
            std::printf("%s try %d (killed in %s): %zu differences from a clean install and uninstall, first: %s\n",
                        edition.c_str(), i, step.c_str(), diff.size(), diff.front().c_str());
        }
        EndPrefixProcesses(prefix);
        if (!bad) {
            fs::remove_all(prefix);
            fs::remove(log);
        }
        fs::remove(prefix + ".answers");
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // nothing buffered for a forked child to repeat
    int tries = 100;
    std::vector<std::string> editions;
    g_bin = fs::absolute(argv[0]).parent_path().string();
    g_media = fs::path(g_bin).parent_path().string();
    g_scripts = ZARN_SETUP_SCRIPTS;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--tries")
            tries = std::atoi(argv[i + 1]);
        else if (a == "--edition")
            editions.push_back(argv[i + 1]);
        else if (a == "--media")
            g_media = argv[i + 1];
        else if (a == "--scripts")
            g_scripts = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: stress_install_kill [--tries N] [--edition NAME]... [--media DIR]\n");
            return 2;
        }
    }
    if (editions.empty())
        editions = {"access", "server"};
    char templ[] = "/tmp/zarn-install-kill-XXXXXX";
    g_work = mkdtemp(templ);
    std::mt19937 rng(std::random_device{}());
    bool ok = true;
    for (const std::string& edition : editions) {
        Figures f;
        const auto t0 = Clock::now();
        if (!Campaign(edition, tries, rng, f)) {
            ok = false;
            continue;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("%s: %d kills within a clean install's %.2f s; next install failed %d, uninstall failed %d, "
                    "not as a clean install and uninstall leave it %d (%.0f s)\n",
                    edition.c_str(), f.tries, f.cleanSeconds, f.rerunFailed, f.uninstallFailed, f.notClean, seconds);
        std::printf("  killed in:");
        for (const auto& [step, n] : f.killedIn)
            std::printf(" %s %d,", step.c_str(), n);
        std::printf("\n");
        ok = ok && f.rerunFailed == 0 && f.uninstallFailed == 0 && f.notClean == 0;
    }
    if (ok)
        fs::remove_all(g_work);
    else
        std::printf("the prefixes and logs of the failed tries are in %s\n", g_work.c_str());
    std::printf("%s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}
