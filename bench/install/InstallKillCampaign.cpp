// Campaign: kill -9 an edition's setup at random moments, on a fresh prefix
// each time, then do what a user does next; count every re-run or uninstall
// that fails and every machine that is not left as a clean install and
// uninstall leave it. The tries take turns at what is killed:
//   install    the install; then install again and uninstall
//   uninstall  the uninstall of a whole install; then uninstall again
//   repair     a repair (an install over a whole one); then repair again and uninstall
//   rollback   the rollback that the install after a killed one runs first;
//              then install again and uninstall
//
// Usage: stress_install_kill [--tries N] [--edition NAME]... [--kill WHAT]... [--media DIR] [--scripts DIR] [--minutes M]
//   --kill: install, uninstall, repair, rollback; default all, in turn.
//   --minutes: no try of an edition starts M minutes after its first.
//   editions: access, server, sqlserver, db2, database-server; default all.
//   The editions on a database server get a PostgreSQL cluster of the run's
//   own; each try starts on a server without the product's databases, and
//   the tables of the database the uninstall keeps count as part of the machine.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "OdbcEnvironment.h"
#include "OdbcTestSeam.h"
#include "PgCluster.h"
#include "TestProgram.h"
#include "ZarnPrefix.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string g_bin, g_media, g_scripts, g_work;
const char* const kKillKinds[] = {"install", "uninstall", "repair", "rollback"};
std::vector<std::string> g_kills;
// An edition's tries stop after this long (--minutes); the figures are of the tries made.
Clock::duration g_budget = Clock::duration::max();

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Edition {
    const char* name;
    const char* instance; // the SQL Server instance or DB2 server the prefix maps to the cluster
    const char* database; // on the cluster
    bool db2Login; // the DB2 command line logs in as the administrator
};

const Edition kEditions[] = {
    {"access", nullptr, nullptr, false},
    {"server", nullptr, nullptr, false},
    {"sqlserver", "(local)", "Stelmar", false},
    {"db2", "DB2", "ZARN", true},
    {"database-server", "(local)", "Stelmar", false},
};

const Edition* FindEdition(const std::string& name)
{
    for (const Edition& e : kEditions)
        if (name == e.name)
            return &e;
    return nullptr;
}

ztest::PgCluster* g_pg = nullptr;

// The answers of an edition's install, as an administrator gives them: the
// first set for a fresh machine; the others where a killed install left the
// product database on its server ("The existing Zarn database will be used",
// which a rerun confirms) or a folder the dialog names; last, none at all,
// for the repair of an install that was killed only after it was whole.
// The DB2 data folder: outside the prefixes (mode 0700), where the server's
// own user can reach the folder that db2cmd hands it.
std::string Db2DataFolder() { return g_work + "/db2data"; }

std::string Db2DataLocation()
{
    std::string location = "Z:" + Db2DataFolder();
    std::replace(location.begin(), location.end(), '/', '\\');
    return location;
}

std::vector<std::string> AnswerSets(const Edition& e)
{
    const std::string name = e.name;
    if (name == "server")
        return {"dialog CdlgServerName serverName=ZARNDB01\n"};
    if (name == "db2") {
        const std::string dialog = "dialog CdlgCreateDb2Database location=" + Db2DataLocation() + " logLocation="
            + Db2DataLocation() + "\\Logs\n";
        return {dialog, dialog + "IDOK\n", ""};
    }
    if (e.instance) {
        const std::string dialog = std::string("dialog CdlgCreateDatabase instance=(local) userName=sa password=")
            + ztest::PgCluster::kSaPassword + " location=C:\\ZarnData\n";
        return {dialog + "IDYES\n", dialog + "IDYES\nIDOK\n", dialog, dialog + "IDOK\n", ""};
    }
    return {""};
}

// Starts zarnsetup on the prefix with a user's environment; output to log.
pid_t Start(const std::string& prefix, const std::string& part, const Edition& edition, const std::string& answers,
            const std::string& log)
{
    std::vector<std::string> args = {g_bin + "/zarnsetup", "--prefix", prefix, "--media", g_media};
    if (!answers.empty() && part == "--install") {
        const std::string file = prefix + ".answers";
        std::ofstream(file) << answers;
        args.insert(args.end(), {"--answers", file});
    }
    args.insert(args.end(), {part, g_scripts + "/" + edition.name + ".zss"});
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        freopen(log.c_str(), "a", stdout);
        freopen(log.c_str(), "a", stderr);
        std::vector<std::string> entries = {std::string("PATH=") + g_bin + ":/usr/bin:/bin",
                                            std::string("HOME=") + (std::getenv("HOME") ? std::getenv("HOME") : "/root"),
                                            "ZARN_PREFIX=" + prefix};
        // A DB2 database in a folder of its own is made by a superuser of the server.
        if (edition.db2Login) {
            entries.push_back("PGUSER=postgres");
            entries.push_back(std::string("PGPASSWORD=") + ztest::PgCluster::kSuperuserPassword);
        }
        ztest::AddSanitizerOptions(entries);
        std::vector<char*> env;
        for (std::string& e : entries)
            env.push_back(e.data());
        env.push_back(nullptr);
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

int Setup(const std::string& prefix, const std::string& part, const Edition& edition, const std::string& log,
          const std::string& answers = "")
{
    return Wait(Start(prefix, part, edition, answers, log));
}

// An install answered as its boxes ask: a set of answers that does not fit
// is rolled back by the host, and the next set is tried. otherwise counts
// the installs that needed another set than the first.
int Install(const std::string& prefix, const Edition& edition, const std::string& log, int* otherwise = nullptr,
            size_t* used = nullptr)
{
    const std::vector<std::string> sets = AnswerSets(edition);
    int rc = 0;
    for (size_t i = 0; i < sets.size(); ++i) {
        if (used)
            *used = i;
        const size_t from = Read(log).size();
        rc = Setup(prefix, "--install", edition, log, sets[i]);
        const std::string said = Read(log).substr(from);
        if (rc != 2 || (said.find("answers do not fit") == std::string::npos
                        && said.find("an answer that was not used") == std::string::npos))
            break;
        if (otherwise && i == 0)
            ++*otherwise;
    }
    return rc;
}

// A fresh machine: on the cluster none of the product's databases; the
// prefix's instance mapped to the cluster.
bool PrepareMachine(const std::string& prefix, const Edition& edition)
{
    if (!edition.instance)
        return true;
    for (const char* database : {"Stelmar", "stelmar", "StelmarTemp", "ZARN"})
        if (!g_pg->Psql(std::string("DROP DATABASE IF EXISTS \"") + database + "\" WITH (FORCE)"))
            return false;
    if (!g_pg->Psql("DROP TABLESPACE IF EXISTS \"ZARN\""))
        return false;
    std::error_code ignored;
    fs::remove_all(Db2DataFolder(), ignored);
    fs::create_directories(Db2DataFolder());
    ZarnPrefix::SetRoot(prefix);
    setenv("ZARN_PREFIX", prefix.c_str(), 1);
    return OdbcEnvironment::SetInstance(edition.instance, g_pg->Host(), g_pg->Port());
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

Picture Take(const std::string& prefix, const Edition& edition)
{
    ZarnPrefix::SetRoot(prefix);
    setenv("ZARN_PREFIX", prefix.c_str(), 1);
    // The databases the setup scripts keep stay (a server's is compared by its tables below).
    const ZarnSetup::MachineState s = ZarnSetup::TakeMachineState({{"*.mdb"}, {}});
    Picture p;
    auto clean = [&](std::string text) {
        for (size_t at; (at = text.find(prefix)) != std::string::npos;)
            text.replace(at, prefix.size(), "<prefix>");
        return text;
    };
    // A key right below a root (a user's hive) is made by the registry's first use of it.
    for (const auto& k : s.keys)
        if (std::count(k.begin(), k.end(), '\\') > 1)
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
    // The product database the uninstall keeps: its tables and their rows.
    if (edition.database) {
        std::string out;
        const bool read = g_pg->Psql(
            "SELECT table_schema || '.' || table_name || ' ' || (xpath('/row/c/text()', query_to_xml('SELECT count(*) "
            "AS c FROM ' || quote_ident(table_schema) || '.' || quote_ident(table_name), false, true, '')))[1]::text "
            "FROM information_schema.tables WHERE table_schema NOT IN ('pg_catalog', 'information_schema') ORDER BY 1",
            edition.database, &out);
        if (!read)
            p.items["database missing"] = "";
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                p.items["database table " + line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    }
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

std::string NewPrefix(const Edition& edition, int n)
{
    return g_work + "/" + edition.name + "-" + std::to_string(n);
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
    int tries = 0, rerunFailed = 0, uninstallFailed = 0, notClean = 0, answeredOtherwise = 0;
    std::map<std::string, int> triesOf, failedOf; // by what was killed
    int rollbackKilled = 0; // rollback tries whose kill hit the rollback itself
    int ended = 0, undone = 0; // rollbacks that ended a program of the killed install, ran its undo notes
    std::map<std::string, int> killedIn;
    double cleanSeconds = 0;
};

// Waits until the log shows the text after from (at most limit); false when it did not.
bool WaitForLog(const std::string& log, size_t from, const char* text, pid_t pid, Clock::duration limit)
{
    const Clock::time_point until = Clock::now() + limit;
    while (Clock::now() < until) {
        const std::string said = Read(log);
        if (said.size() > from && said.find(text, from) != std::string::npos)
            return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Ended before it: the caller's kill finds it gone.
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool Campaign(const Edition& edition, int tries, std::mt19937& rng, Figures& f)
{
    // A run that times a repair and an uninstall, where their kills fall.
    double repairSeconds = 0, uninstallSeconds = 0;
    size_t repairSet = 0;
    {
        const std::string prefix = NewPrefix(edition, -3), log = prefix + ".log";
        if (!PrepareMachine(prefix, edition)) {
            std::printf("%s: the database server cannot be prepared\n", edition.name);
            return false;
        }
        const int installed = Setup(prefix, "--install", edition, log, AnswerSets(edition).front());
        const auto t1 = Clock::now();
        const int repaired = Install(prefix, edition, log, nullptr, &repairSet);
        repairSeconds = std::chrono::duration<double>(Clock::now() - t1).count();
        const auto t2 = Clock::now();
        const int removed = Setup(prefix, "--uninstall", edition, log);
        uninstallSeconds = std::chrono::duration<double>(Clock::now() - t2).count();
        if (installed != 0 || repaired != 0 || removed != 0) {
            std::printf("%s: the clean install, repair or uninstall failed (%d, %d, %d); see %s\n", edition.name,
                        installed, repaired, removed, log.c_str());
            return false;
        }
        EndPrefixProcesses(prefix);
        fs::remove_all(prefix);
        fs::remove(log);
    }
    // Two clean runs: the reference, and what may differ between machines.
    Picture reference;
    std::set<std::string> volatileItems;
    for (int r = 0; r < 2; ++r) {
        const std::string prefix = NewPrefix(edition, -1 - r), log = prefix + ".log";
        if (!PrepareMachine(prefix, edition)) {
            std::printf("%s: the database server cannot be prepared\n", edition.name);
            return false;
        }
        const auto t0 = Clock::now();
        const int installed = Setup(prefix, "--install", edition, log, AnswerSets(edition).front());
        f.cleanSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const int removed = Setup(prefix, "--uninstall", edition, log);
        if (installed != 0 || removed != 0) {
            std::printf("%s: the clean install or uninstall failed (%d, %d); see %s\n", edition.name, installed,
                        removed, log.c_str());
            return false;
        }
        const Picture p = Take(prefix, edition);
        if (r == 0)
            reference = p;
        else
            for (const auto& [k, v] : p.items)
                if (reference.items.count(k) && reference.items[k] != v)
                    volatileItems.insert(k);
        EndPrefixProcesses(prefix);
        fs::remove_all(prefix);
    }
    const int installWindow = static_cast<int>(f.cleanSeconds * 1e6);
    const int repairWindow = static_cast<int>(repairSeconds * 1e6);
    const int uninstallWindow = static_cast<int>(uninstallSeconds * 1e6);
    // Where a kill in the rollback falls: the window shrinks after a kill that
    // came after the rollback, grows after one inside it.
    double rollbackSeconds = std::max(0.05, f.cleanSeconds / 4);
    const Clock::time_point started = Clock::now();
    auto sleepUpTo = [&](int microseconds) {
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, microseconds)(rng)));
    };
    for (int i = 0; i < tries && Clock::now() - started < g_budget; ++i) {
        const std::string kind = g_kills[static_cast<size_t>(i) % g_kills.size()];
        const std::string prefix = NewPrefix(edition, i), log = prefix + ".log";
        if (!PrepareMachine(prefix, edition)) {
            std::printf("%s: the database server cannot be prepared\n", edition.name);
            return false;
        }
        ++f.tries;
        ++f.triesOf[kind];
        bool bad = false;
        std::string step;
        auto killed = [&](pid_t pid) {
            kill(pid, SIGKILL);
            Wait(pid);
            step = LastStep(log);
            ++f.killedIn[kind + ": " + step];
            std::ofstream(log, std::ios::app) << "\n---- " << kind << " killed in " << step << "\n";
        };
        auto failure = [&](const char* what) {
            bad = true;
            std::printf("%s try %d (%s killed in %s): %s; see %s\n", edition.name, i, kind.c_str(), step.c_str(), what,
                        log.c_str());
        };
        // A whole install first, for the kinds that kill what comes after one.
        if (kind == "uninstall" || kind == "repair") {
            if (Setup(prefix, "--install", edition, log, AnswerSets(edition).front()) != 0) {
                std::printf("%s try %d: the install before the kill failed; see %s\n", edition.name, i, log.c_str());
                return false;
            }
        }
        if (kind == "install" || kind == "rollback") {
            const pid_t pid = Start(prefix, "--install", edition, AnswerSets(edition).front(), log);
            sleepUpTo(installWindow);
            killed(pid);
        } else if (kind == "repair") {
            const pid_t pid = Start(prefix, "--install", edition, AnswerSets(edition)[repairSet], log);
            sleepUpTo(repairWindow);
            killed(pid);
        } else {
            const pid_t pid = Start(prefix, "--uninstall", edition, "", log);
            sleepUpTo(uninstallWindow);
            killed(pid);
        }
        if (kind == "rollback") {
            // The next install's rollback, killed in its turn at a moment of its length.
            const size_t from = Read(log).size();
            const pid_t pid = Start(prefix, "--install", edition, AnswerSets(edition).front(), log);
            if (WaitForLog(log, from, "> rollback of an interrupted install", pid, std::chrono::seconds(60)))
                sleepUpTo(static_cast<int>(rollbackSeconds * 1e6));
            killed(pid);
            const std::string said = Read(log).substr(from);
            if (said.find("> rollback of an interrupted install") != std::string::npos) {
                if (step == "rollback of an interrupted install") {
                    ++f.rollbackKilled;
                    rollbackSeconds *= 1.1;
                } else {
                    rollbackSeconds *= 0.8;
                }
            }
        }
        if (kind == "uninstall") {
            const size_t from = Read(log).size();
            const int again = Setup(prefix, "--uninstall", edition, log);
            // Killed once it was whole: the record is gone and the next one says so.
            const bool saidNotInstalled = Read(log).find(" is not installed", from) != std::string::npos;
            if (again != 0 && !(again == 1 && saidNotInstalled)) {
                ++f.uninstallFailed;
                failure("the next uninstall failed");
            }
        } else {
            const size_t from = Read(log).size();
            const int reinstalled = Install(prefix, edition, log, &f.answeredOtherwise);
            const std::string rollback = Read(log).substr(from);
            f.ended += rollback.find("\nrollback: ended ") != std::string::npos;
            f.undone += rollback.find("\nrollback: undid with ") != std::string::npos;
            if (reinstalled != 0) {
                ++f.rerunFailed;
                failure("the next install failed");
            }
            if (Setup(prefix, "--uninstall", edition, log) != 0) {
                ++f.uninstallFailed;
                failure("the uninstall failed");
            }
        }
        const std::vector<std::string> diff = Differences(reference, volatileItems, Take(prefix, edition));
        if (!diff.empty()) {
            ++f.notClean;
            bad = true;
            std::printf("%s try %d (%s killed in %s): %zu differences from a clean install and uninstall, first: %s\n",
                        edition.name, i, kind.c_str(), step.c_str(), diff.size(), diff.front().c_str());
        }
        if (bad)
            ++f.failedOf[kind];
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
        else if (a == "--kill" && std::find_if(std::begin(kKillKinds), std::end(kKillKinds), [&](const char* k) {
                                       return std::strcmp(k, argv[i + 1]) == 0;
                                   }) != std::end(kKillKinds))
            g_kills.push_back(argv[i + 1]);
        else if (a == "--media")
            g_media = argv[i + 1];
        else if (a == "--scripts")
            g_scripts = argv[i + 1];
        else if (a == "--minutes")
            g_budget = std::chrono::seconds(static_cast<long>(std::atof(argv[i + 1]) * 60));
        else {
            std::fprintf(stderr, "usage: stress_install_kill [--tries N] [--edition NAME]... [--kill "
                                 "install|uninstall|repair|rollback]... [--media DIR] [--scripts DIR] [--minutes M]\n");
            return 2;
        }
    }
    if (editions.empty())
        for (const Edition& e : kEditions)
            editions.push_back(e.name);
    if (g_kills.empty())
        g_kills.assign(std::begin(kKillKinds), std::end(kKillKinds));
    for (const std::string& name : editions) {
        const Edition* edition = FindEdition(name);
        if (!edition) {
            std::fprintf(stderr, "stress_install_kill: no edition %s\n", name.c_str());
            return 2;
        }
        if (edition->instance && !g_pg) {
            std::string why;
            g_pg = ztest::PgCluster::Shared(&why);
            if (!g_pg) {
                std::fprintf(stderr, "stress_install_kill: no PostgreSQL cluster: %s\n", why.c_str());
                return 2;
            }
        }
    }
    char templ[] = "/tmp/zarn-install-kill-XXXXXX";
    g_work = mkdtemp(templ);
    // The database server's own user passes through it to the DB2 data folder.
    chmod(g_work.c_str(), 0711);
    std::mt19937 rng(std::random_device{}());
    bool ok = true;
    for (const std::string& name : editions) {
        const Edition& edition = *FindEdition(name);
        Figures f;
        const auto t0 = Clock::now();
        if (!Campaign(edition, tries, rng, f)) {
            ok = false;
            continue;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("%s: %d tries (a clean install takes %.2f s); next install failed %d, uninstall failed %d, "
                    "not as a clean install and uninstall leave it %d (%.0f s)\n",
                    edition.name, f.tries, f.cleanSeconds, f.rerunFailed, f.uninstallFailed, f.notClean, seconds);
        std::printf("  killed:");
        for (const auto& [kind, n] : f.triesOf)
            std::printf(" %s %d (%d failed),", kind.c_str(), n, f.failedOf[kind]);
        std::printf("\n");
        if (f.triesOf.count("rollback"))
            std::printf("  %d of the %d rollback tries killed the rollback itself\n", f.rollbackKilled,
                        f.triesOf["rollback"]);
        if (f.ended || f.undone)
            std::printf("  the next install's rollback ended a program the killed one left %d times, ran its undo "
                        "notes %d times\n",
                        f.ended, f.undone);
        if (f.answeredOtherwise)
            std::printf("  %d next installs were asked about what the killed one left (answered as asked)\n",
                        f.answeredOtherwise);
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
