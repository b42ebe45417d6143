/*
 * Runs a throwaway PostgreSQL cluster for the tests. It finds the newest installed server, lets
 * initdb build a data folder in a fresh temporary directory, starts it with pg_ctl on a free
 * loopback port and creates three roles. Shared() builds one cluster per process on first use and
 * keeps the failure text if that fails. Each command is spawned by Run with its output in a file;
 * initdb and pg_ctl are wrapped in runuser when the process is root. Psql feeds SQL through files
 * in the cluster directory, and CreateDatabase uses it. Stop, also run by the destructor, stops
 * the server and deletes the directory.
 */
#include "PgCluster.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "TestPrefix.h"

extern char** environ;

namespace ztest {

namespace {

// The newest PostgreSQL server's bin folder.
std::string FindBin()
{
    std::vector<std::string> found;
    if (DIR* d = opendir("/usr/lib/postgresql")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                found.push_back(e->d_name);
        closedir(d);
    }
    // The sort uses each name's leading number, so "9" comes before "16", where a text sort would
    // not put it; a name with no number counts as 0.
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return std::atoi(a.c_str()) < std::atoi(b.c_str()); });
    // Going from the newest version down, the first folder with an executable pg_ctl wins. If none
    // has one, the result is empty, which Start reports.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const std::string bin = "/usr/lib/postgresql/" + *it + "/bin";
        if (access((bin + "/pg_ctl").c_str(), X_OK) == 0)
            return bin;
    }
    return std::string();
}

// Runs argv, output (stdout and stderr) to a file; returns the exit code.
int Run(std::vector<std::string> argv, const std::string& outputFile, std::string* output)
{
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    // stdin reads /dev/null so the child never waits for input. stdout goes into outputFile,
    // truncated, and stderr is duplicated onto it, so both streams share one file.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0].
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A spawn failure returns -1 with a message in place of the output; a child that does not exit
    // normally also yields -1 below.
    if (rc != 0) {
        if (output)
            *output = "cannot start " + argv[0];
        return -1;
    }
    int status = 0;
    // Blocks until the child ends, with no timeout.
    waitpid(pid, &status, 0);
    if (output)
        *output = ReadFile(outputFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Double quotes make PostgreSQL keep the name's case as written.
std::string Quote(const std::string& name)
{
    return "\"" + name + "\"";
}

} // namespace

PgCluster* PgCluster::Shared(std::string* why)
{
    static std::string failure;
    // Function statics: the lambda runs on the first call only. Later calls get the same cluster
    // or null, and failure keeps its reason for every caller.
    static std::unique_ptr<PgCluster> cluster = [] {
        std::unique_ptr<PgCluster> c(new PgCluster);
        if (!c->Start(failure))
            c.reset();
        return c;
    }();
    // why is written only when there is no cluster and the caller passed a string.
    if (!cluster && why)
        *why = failure;
    return cluster.get();
}

bool PgCluster::Start(std::string& why)
{
    m_bin = FindBin();
    if (m_bin.empty()) {
        why = "no PostgreSQL server under /usr/lib/postgresql (scripts/install-deps.sh installs it)";
        return false;
    }
    const char* base = std::getenv("TMPDIR");
    // TMPDIR counts only when it is set and not empty; mkdtemp fills in the six X characters in
    // place.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/zarn-pg-XXXXXX";
    if (!mkdtemp(templ.data())) {
        why = "mkdtemp failed";
        return false;
    }
    m_dir = templ;
    // initdb refuses root: the cluster then belongs to the postgres user.
    m_asPostgres = geteuid() == 0;
    if (m_asPostgres) {
        struct passwd* pw = getpwnam("postgres");
        if (!pw || chown(m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            why = "running as root, but there is no postgres user to own the cluster";
            return false;
        }
    }
    // Mode 0700 limits the directory, password file included, to its owner.
    chmod(m_dir.c_str(), 0700);
    // initdb reads the superuser password from this file through --pwfile.
    const std::string pwfile = m_dir + "/pw";
    WriteFile(pwfile, std::string(kSuperuserPassword) + "\n");
    if (m_asPostgres) {
        struct passwd* pw = getpwnam("postgres");
        if (chown(pwfile.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            why = "cannot hand the password file to postgres";
            return false;
        }
    }
    // Prefixes a command with runuser when the process is root, so initdb and pg_ctl run as
    // postgres.
    auto as = [this](std::vector<std::string> argv) {
        if (m_asPostgres)
            argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
        return argv;
    };
    std::string output;
    // Local socket connections are trusted, while TCP connections need a SCRAM password. UTF8 and
    // --no-locale fix the encoding and collation.
    if (Run(as({m_bin + "/initdb", "-D", m_dir + "/data", "-U", "postgres", "--pwfile=" + pwfile, "-E", "UTF8",
                "--no-locale", "--auth-local=trust", "--auth-host=scram-sha-256"}),
            m_dir + "/initdb.txt", &output)
        != 0) {
        why = "initdb failed: " + output;
        return false;
    }
    // Up to five tries, each on a new free port, because another process may take the port between
    // FreeTcpPort and the server's bind.
    for (int attempt = 0; attempt < 5 && !m_running; ++attempt) {
        m_port = FreeTcpPort();
        // -k puts the Unix socket in the cluster directory, which Psql reaches with -h. Turning
        // fsync and the related settings off speeds up data that is thrown away anyway.
        const std::string options = "-p " + std::to_string(m_port) + " -c listen_addresses=127.0.0.1 -k " + m_dir
            + " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
        const std::string tmpOut = m_dir + "/start.txt";
        if (Run(as({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-l", m_dir + "/server.log", "-w", "-t", "60", "-o",
                    options, "start"}),
                tmpOut, &output)
            == 0)
            m_running = true;
        std::remove(tmpOut.c_str());
    }
    if (!m_running) {
        // The message joins pg_ctl's output from the last attempt with the server log.
        why = "pg_ctl start failed: " + output + ReadFile(m_dir + "/server.log");
        return false;
    }
    std::string error;
    // sa may log in and create databases; stelmar is a group without login; the quoted,
    // case-sensitive "Stelmar" logs in as its member.
    const std::string roles = "CREATE ROLE sa LOGIN CREATEDB PASSWORD '" + std::string(kSaPassword)
        + "'; CREATE ROLE stelmar NOLOGIN; CREATE ROLE \"Stelmar\" LOGIN PASSWORD '" + kStelmarPassword
        + "' IN ROLE stelmar;";
    if (!Psql(roles, "postgres", &error)) {
        why = "cannot create the roles: " + error;
        // Stops the server and deletes the directory. On the earlier failures, Shared resets the
        // cluster and the destructor's Stop cleans up.
        Stop();
        return false;
    }
    return true;
}

bool PgCluster::Psql(const std::string& sql, const std::string& database, std::string* output)
{
    // From a file, so that psql sends the statements one by one.
    const std::string file = m_dir + "/psql-" + std::to_string(getpid()) + ".txt";
    // Both files are removed after the run, whether it succeeded or not.
    const std::string input = m_dir + "/psql-" + std::to_string(getpid()) + ".sql";
    WriteFile(input, sql + "\n");
    std::string out;
    // -X skips psqlrc, -q -A -t leave only bare unaligned rows, and ON_ERROR_STOP makes the first
    // failing statement end psql with a non-zero code. It connects as postgres over the local
    // socket, where trust applies, so it needs no password and no runuser.
    const int rc = Run({m_bin + "/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", m_dir, "-p",
                        std::to_string(m_port), "-U", "postgres", "-d", database, "-f", input},
                       file, &out);
    std::remove(file.c_str());
    std::remove(input.c_str());
    if (output)
        *output = out;
    return rc == 0;
}

bool PgCluster::CreateDatabase(const std::string& name, Role role, std::string* error)
{
    std::string out;
    // WITH (FORCE) ends sessions still connected, so a database a test left open can still be
    // dropped. The new database is always owned by sa.
    if (!Psql("DROP DATABASE IF EXISTS " + Quote(name) + " WITH (FORCE)", "postgres", &out)
        || !Psql("CREATE DATABASE " + Quote(name) + " OWNER sa", "postgres", &out)) {
        if (error)
            *error = out;
        return false;
    }
    std::string prepare;
    // For SqlServer, a dbo schema owned by sa gets an image domain over bytea and becomes the
    // database's search path. Otherwise, a stelmar schema owned by "Stelmar" gets a blob domain,
    // and the search path is set only for that role in this database.
    if (role == Role::SqlServer)
        prepare = "CREATE SCHEMA dbo AUTHORIZATION sa; CREATE DOMAIN dbo.image AS bytea;"
                  " GRANT USAGE ON SCHEMA dbo TO stelmar; ALTER DATABASE "
            + Quote(name) + " SET search_path = dbo;";
    else
        prepare = "CREATE SCHEMA stelmar AUTHORIZATION \"Stelmar\"; CREATE DOMAIN stelmar.blob AS bytea;"
                  " GRANT USAGE ON DOMAIN stelmar.blob TO stelmar; ALTER ROLE \"Stelmar\" IN DATABASE "
            + Quote(name) + " SET search_path = stelmar;";
    // This runs connected to the new database, because schemas and domains live inside it.
    if (!Psql(prepare, name, &out)) {
        if (error)
            *error = out;
        return false;
    }
    return true;
}

void PgCluster::Stop()
{
    if (m_running) {
        // -m fast rolls back open sessions instead of waiting for clients to leave; -w waits until
        // the server has stopped.
        std::vector<std::string> argv = {m_bin + "/pg_ctl", "-D", m_dir + "/data", "-m", "fast", "-w", "stop"};
        if (m_asPostgres)
            argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
        const std::string out = m_dir + "/stop.txt";
        Run(argv, out, nullptr);
        std::remove(out.c_str());
        m_running = false;
    }
    // Errors from remove_all are ignored. Clearing m_dir, together with m_running being false,
    // makes a second Stop do nothing.
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        m_dir.clear();
    }
}

PgCluster::~PgCluster()
{
    // Destroying the cluster stops the server and deletes its directory.
    Stop();
}

} // namespace ztest
