// The whole setup as users meet it: a fresh prefix installed by the setup
// host from the project's setup script of each edition, Quarvel started on
// it, then the full uninstall. The server editions reach the program's own
// PostgreSQL cluster through the prefix's instance map.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ClientInfo.h"
#include "MorlApi.h"
#include "OdbcEnvironment.h"
#include "OdbcTestSeam.h"
#include "PgCluster.h"
#include "RegistrySettingsStore.h"
#include "RemoteSettingsStore.h"
#include "SettingsCatalogue.h"
#include "TestPrefix.h"
#include "TestProgram.h"
#include "ZarnPrefix.h"

namespace {

const std::string kServicesKey = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\";
const std::string kGroupsKey = "HKLM\\SAM\\SAM\\Domains\\Account\\Aliases\\Names\\";
const std::vector<std::string> kGroups = {"Zarn Admin", "Zarn Power User", "Zarn User", "Zarn Multos Power User",
                                          "Zarn Multos User"};
const std::string kInstallDir = "C:\\Program Files\\Vantrell\\Zarn\\";

#ifdef QUARVEL_PROGRAM
// What the bash lines that start Quarvel read: the program, and the hooks
// library preloaded into it, which keeps its pictures and events in hooks.
void ExportQuarvelUnderTest(const std::string& hooks)
{
    ::setenv("QUARVEL_TEST_HOOKS", hooks.c_str(), 1);
    ::setenv("QUARVEL_HOOKS_WRAPPER", ZARN_SOURCE_DIR "/tests/support/quarvel_hooks/with_hooks.sh", 1);
    ::setenv("QUARVEL_HOOKS_LIBRARY", ZARN_BIN_DIR "/../lib/libquarvel_hooks.so", 1);
    ::setenv("QUARVEL_PROGRAM_UNDER_TEST", QUARVEL_PROGRAM, 1);
}
#endif

class EditionSetup : public PrefixTest {
protected:
    std::string Prefix() const { return PrefixDir() + "/prefix"; }
    std::string Script(const std::string& edition) const
    {
        return std::string(ZARN_SOURCE_DIR) + "/setup/" + edition + ".zss";
    }
    // Runs the install or uninstall of an edition; answers, when given, answer
    // every box (and nothing else may be asked).
    ztest::ProgramResult Setup(const char* part, const std::string& edition, const std::string& answers = "")
    {
        std::vector<std::string> argv = {ZARNSETUP_PROGRAM, "--prefix", Prefix(), "--media", ZARN_MEDIA_DIR};
        if (!answers.empty()) {
            const std::string file = PrefixDir() + "/answers-" + (part + 2) + ".txt";
            ztest::WriteFile(file, answers);
            argv.insert(argv.end(), {"--answers", file});
        }
        argv.insert(argv.end(), {part, Script(edition)});
        return ztest::RunProgram(argv, {"DISPLAY", "WAYLAND_DISPLAY"});
    }
    ztest::ProgramResult Tool(const std::string& tool, std::vector<std::string> args)
    {
        args.insert(args.begin(), {std::string(ZARN_BIN_DIR) + "/" + tool});
        if (tool == "reg")
            args.insert(args.begin() + 1, {"--prefix", Prefix()});
        ::setenv("ZARN_PREFIX", Prefix().c_str(), 1);
        return ztest::RunProgram(args);
    }
    bool KeyExists(const std::string& key) { return Tool("reg", {"query", key}).exitCode == 0; }
    std::string Native(const std::string& windows)
    {
        ZarnPrefix::SetRoot(Prefix());
        return ZarnPrefix::ToNative(windows);
    }
    bool Installed(const std::string& windows) { return std::filesystem::exists(Native(windows)); }
    // The SQL Server instance or DB2 server of the prefix: the program's cluster.
    void MapToCluster(ztest::PgCluster& pg, const char* instance)
    {
        ZarnPrefix::SetRoot(Prefix());
        ASSERT_TRUE(OdbcEnvironment::SetInstance(instance, pg.Host(), pg.Port()));
    }

    void ExpectActionsReturned1(const ztest::ProgramResult& run, const std::vector<std::string>& actions)
    {
        for (const std::string& action : actions)
            EXPECT_NE(std::string::npos, run.out.find("< " + action + " returned 1")) << run.out;
    }
    // What runs (by display name) and which entries exist after the install.
    void ExpectServices(const std::vector<std::string>& entries, const std::vector<std::string>& running)
    {
        const ztest::ProgramResult started = Tool("net", {"start"});
        for (const std::string& service : running)
            EXPECT_NE(std::string::npos, started.out.find(service)) << started.out;
        for (const std::string& service : entries)
            EXPECT_TRUE(KeyExists(kServicesKey + service)) << service;
    }
    void ExpectGroups(bool present)
    {
        for (const std::string& group : kGroups)
            EXPECT_EQ(present, KeyExists(kGroupsKey + group)) << group;
    }
    // After the uninstall: no service of the product runs or is registered.
    void ExpectNoServices(const std::vector<std::string>& entries, const std::vector<std::string>& running)
    {
        const ztest::ProgramResult started = Tool("net", {"start"});
        for (const std::string& service : running)
            EXPECT_EQ(std::string::npos, started.out.find(service)) << started.out;
        for (const std::string& service : entries)
            EXPECT_FALSE(KeyExists(kServicesKey + service)) << service;
    }
    void ExpectProductFilesGone()
    {
        EXPECT_FALSE(Installed(kInstallDir + "bin\\ZarnMorlService.exe"));
        EXPECT_FALSE(Installed(kInstallDir + "ZarnReleaseNotes.htm"));
        EXPECT_NE(0, Tool("reg", {"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "ProductName"}).exitCode);
    }
    std::string Value(const std::string& name)
    {
        return Tool("reg", {"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", name}).out;
    }

#ifdef QUARVEL_PROGRAM
    // Quarvel started on what the setup made, its hooks in the test's folder;
    // once its window shows it ends on File > Exit. The output says when it
    // ended before any window showed.
    ztest::ProgramResult RunQuarvel()
    {
        const std::string hooks = Hooks();
        std::filesystem::create_directories(hooks);
        ::setenv("ZARN_PREFIX", Prefix().c_str(), 1);
        ExportQuarvelUnderTest(hooks);
        const ztest::ProgramResult quarvel = ztest::RunProgram(
            {"/bin/bash", "-c",
             "QT_QPA_PLATFORM=offscreen \"$QUARVEL_HOOKS_WRAPPER\" \"$QUARVEL_HOOKS_LIBRARY\""
             " \"$QUARVEL_PROGRAM_UNDER_TEST\" & p=$!;"
             "end=$((SECONDS + 180)); while [ $SECONDS -lt $end ]; do [ -e \"$QUARVEL_TEST_HOOKS/ready\" ] && break;"
             " kill -0 $p 2>/dev/null || break; sleep 0.2; done;"
             "if [ ! -e \"$QUARVEL_TEST_HOOKS/ready\" ]; then"
             "  kill -0 $p 2>/dev/null && { kill $p; echo 'no window'; exit 3; };"
             "  wait $p; echo \"ended before its window ($?)\"; exit 0; fi;"
             "touch \"$QUARVEL_TEST_HOOKS/exit\"; wait $p"},
            {"DISPLAY", "WAYLAND_DISPLAY"});
        ::unsetenv("QUARVEL_TEST_HOOKS");
        return quarvel;
    }
#endif
    std::string Hooks() const
    {
        return PrefixDir() + "/hooks";
    }
    // A picture the program kept, copied into the build folder.
    void KeepPicture(const std::string& name, const std::string& as)
    {
        std::error_code ec;
        std::filesystem::copy_file(Hooks() + "/" + name, std::string(ZARN_MEDIA_DIR) + "/" + as,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << "no picture " << name << ": " << ec.message();
    }

    // Quarvel starts on what the setup made, shows its window and ends on
    // File > Exit; its screenshot is kept in the build folder.
    void StartQuarvel(const std::string& edition)
    {
#ifdef QUARVEL_PROGRAM
        const ztest::ProgramResult quarvel = RunQuarvel();
        EXPECT_EQ(0, quarvel.exitCode) << quarvel.out << quarvel.err;
        EXPECT_EQ(std::string::npos, quarvel.out.find("ended before its window")) << quarvel.out << quarvel.err;
        KeepPicture("main-window.png", "setup-" + edition + "-main-window.png");
#else
        (void)edition;
#endif
    }
};

TEST_F(EditionSetup, AccessInstallsAndUninstallsTheWholeProductInAFreshPrefix)
{
    const std::vector<std::string> entries = {"RelayonController", "Dorvane", "Brantock", "ZarnMorlService"};
    // The COM servers are started by their install step; the others at their first use.
    const std::vector<std::string> running = {"Brantock", "Zarn MORL Service"};

    const ztest::ProgramResult install = Setup("--install", "access");
    ASSERT_EQ(0, install.exitCode) << install.out << install.err;
    ExpectActionsReturned1(install, {"CheckAdministrator", "ServicesInstallAccessBrisvald", "InstallReleaseNotes"});
    ExpectServices(entries, running);
    ExpectGroups(true);
    const std::string database = kInstallDir + "bin\\Stelmar.mdb";
    EXPECT_TRUE(Installed(database));
    EXPECT_TRUE(Installed(kInstallDir + "ZarnReleaseNotes.htm"));
    EXPECT_TRUE(Installed(kInstallDir + "bin\\ZarnMorlService.exe"));
    const std::string odbc = ztest::ReadFile(Prefix() + "/odbc/odbc.ini");
    EXPECT_NE(std::string::npos, odbc.find("[Stelmar20_2000]")) << odbc;
    EXPECT_NE(std::string::npos, odbc.find("DBQ=" + database)) << odbc;
    EXPECT_NE(std::string::npos, Value("CurrentVersion").find("3.3"));

    StartQuarvel("access");

    const ztest::ProgramResult uninstall = Setup("--uninstall", "access");
    ASSERT_EQ(0, uninstall.exitCode) << uninstall.out << uninstall.err;
    ExpectNoServices(entries, running);
    ExpectGroups(false);
    ExpectProductFilesGone();
    // The programs and the template go; the database stays, as the uninstall leaves it.
    EXPECT_FALSE(Installed(kInstallDir + "bin\\DefaultStelmar.mdb"));
    EXPECT_TRUE(Installed(database));
}

// ------------------------------------------------------- the server editions

const std::vector<std::string> kFullServices = {"RelayonController", "Dorvane", "Brantock", "ZarnMorlService"};
const std::vector<std::string> kStartedServices = {"Brantock", "Zarn MORL Service"};

class ServerEditionSetup : public EditionSetup {
protected:
    // The program's cluster with none of the product's databases on it.
    ztest::PgCluster* Cluster()
    {
        std::string why;
        ztest::PgCluster* pg = ztest::PgCluster::Shared(&why);
        if (!pg) {
            ADD_FAILURE() << "no PostgreSQL cluster: " << why;
            return nullptr;
        }
        for (const char* database : {"Stelmar", "stelmar", "ZARN"})
            EXPECT_TRUE(pg->Psql(std::string("DROP DATABASE IF EXISTS \"") + database + "\" WITH (FORCE)"));
        return pg;
    }
    static std::string SqlServerAnswers()
    {
        return std::string("dialog CdlgCreateDatabase instance=(local) userName=sa password=")
            + ztest::PgCluster::kSaPassword + " location=C:\\ZarnData\n" + "IDYES\n"; // the database folder is created
    }
    // A count of a table's rows, or the error.
    static std::string Count(ztest::PgCluster& pg, const std::string& database, const std::string& table)
    {
        std::string out;
        if (!pg.Psql("SELECT count(*) FROM " + table, database, &out))
            return "error: " + out;
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }
    std::string Odbc() { return ztest::ReadFile(Prefix() + "/odbc/odbc.ini"); }
    // Prefix A with the Database Server edition, this prefix with the Server edition naming A.
    void ReachAnotherPrefix(bool addEquipment);
};

TEST_F(ServerEditionSetup, SqlServerEditionInstallsOnTheClusterAndLeavesTheDatabaseAfterTheUninstall)
{
    ztest::PgCluster* pg = Cluster();
    ASSERT_TRUE(pg);
    MapToCluster(*pg, "(local)");
    const ztest::ProgramResult install = Setup("--install", "sqlserver", SqlServerAnswers());
    ASSERT_EQ(0, install.exitCode) << install.out << install.err;
    ExpectActionsReturned1(install, {"CheckSQLServer", "ServicesInstallSQLBrisvald", "InstallReleaseNotes"});
    ExpectServices(kFullServices, kStartedServices);
    ExpectGroups(true);
    EXPECT_NE(std::string::npos, Odbc().find("[Stelmar20_SQL]")) << Odbc();
    const std::string users = Count(*pg, "Stelmar", "dbo.usersecurity");
    EXPECT_EQ(std::string::npos, users.find("error")) << users;
    EXPECT_EQ(std::string::npos, Count(*pg, "Stelmar", "dbo.application").find("error"));

    StartQuarvel("sqlserver");
#ifdef QUARVEL_PROGRAM
    // Kestrin here opens the database as the product's login, with its
    // password: Add Equipment offers the database's personalization device.
    ASSERT_TRUE(pg->Psql("INSERT INTO dbo.generalkey (keynum, keyident, keygen, keyver, keyblob, keyhold, comment, "
                         "zarnversion, recordversion) VALUES (9102, 'PERSO DEVICE', 'LOCAL', '1', "
                         "'LocalVault'::bytea, '0103', 'on this machine', 3, 1)",
                         "Stelmar"));
    const ztest::ProgramResult driven = ztest::RunProgram(
        {"bash", std::string(ZARN_SOURCE_DIR) + "/tests/Quarvel/qt/e2e/quarvel_remote_e2e.sh", ZARN_MEDIA_DIR,
         QUARVEL_SCREEN_TOOL, std::string(ZARN_MEDIA_DIR) + "/sqlserver-edition", Prefix(), "LocalVault_3"},
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    EXPECT_EQ(0, driven.exitCode) << driven.out << driven.err;
#endif

    const ztest::ProgramResult uninstall = Setup("--uninstall", "sqlserver");
    ASSERT_EQ(0, uninstall.exitCode) << uninstall.out << uninstall.err;
    ExpectNoServices(kFullServices, kStartedServices);
    ExpectGroups(false);
    ExpectProductFilesGone();
    // The database stays on its server, whole.
    EXPECT_EQ(users, Count(*pg, "Stelmar", "dbo.usersecurity"));
}

TEST_F(ServerEditionSetup, Db2EditionInstallsThroughDb2CmdAndLeavesTheDatabaseAfterTheUninstall)
{
    ztest::PgCluster* pg = Cluster();
    ASSERT_TRUE(pg);
    MapToCluster(*pg, "DB2");
    // The DB2 administrator, as the DB2 command line takes it.
    ::setenv("PGUSER", "postgres", 1);
    ::setenv("PGPASSWORD", ztest::PgCluster::kSuperuserPassword, 1);
    // The data folder where the server's user can reach it (Z: is the root).
    const std::string data = PrefixDir() + "/db2data";
    std::filesystem::create_directories(data);
    ::chmod(PrefixDir().c_str(), 0711);
    std::string location = "Z:" + data;
    std::replace(location.begin(), location.end(), '/', '\\');
    const ztest::ProgramResult install = Setup(
        "--install", "db2", "dialog CdlgCreateDb2Database location=" + location + " logLocation=" + location + "\\Logs\n");
    ::unsetenv("PGPASSWORD");
    ::unsetenv("PGUSER");
    ASSERT_EQ(0, install.exitCode) << install.out << install.err;
    SCOPED_TRACE(install.out);
    ExpectActionsReturned1(install, {"ServicesInstallDB2", "InstallMultosForZarnBase", "InstallReleaseNotes"});
    std::vector<std::string> entries = kFullServices;
    entries.push_back("ZarnCollector"); // the default mode runs the collector
    ExpectServices(entries, kStartedServices);
    ExpectGroups(true);
    EXPECT_NE(std::string::npos, Odbc().find("DBALIAS=ZARN")) << Odbc();
    const std::string users = Count(*pg, "ZARN", "stelmar.usersecurity");
    EXPECT_EQ(std::string::npos, users.find("error")) << users;

    StartQuarvel("db2");

    const ztest::ProgramResult uninstall = Setup("--uninstall", "db2");
    ASSERT_EQ(0, uninstall.exitCode) << uninstall.out << uninstall.err;
    ExpectActionsReturned1(uninstall, {"ServicesUninstall"}); // the whole chain ran
    ExpectNoServices(entries, kStartedServices);
    ExpectGroups(false);
    ExpectProductFilesGone();
    EXPECT_EQ(users, Count(*pg, "ZARN", "stelmar.usersecurity"));
}

// A database the server refuses: the box says why, as DB2 said it, and the
// install is undone.
TEST_F(ServerEditionSetup, Db2EditionShowsWhyTheServerRefusedTheDatabase)
{
    ztest::PgCluster* pg = Cluster();
    ASSERT_TRUE(pg);
    MapToCluster(*pg, "DB2");
    // An administrator who is no superuser of the server.
    ::setenv("PGUSER", "sa", 1);
    ::setenv("PGPASSWORD", ztest::PgCluster::kSaPassword, 1);
    const std::string data = PrefixDir() + "/db2data";
    std::filesystem::create_directories(data);
    ::chmod(PrefixDir().c_str(), 0711);
    std::string location = "Z:" + data;
    std::replace(location.begin(), location.end(), '/', '\\');
    const ztest::ProgramResult install = Setup(
        "--install", "db2",
        "dialog CdlgCreateDb2Database location=" + location + " logLocation=" + location + "\\Logs\nIDOK\nIDOK\n");
    ::unsetenv("PGPASSWORD");
    ::unsetenv("PGUSER");
    EXPECT_EQ(1, install.exitCode) << install.out << install.err;
    EXPECT_NE(std::string::npos, install.out.find("Unable to create DB2 database.\nSQL0552N  \"sa\" does not have the "
                                                  "privilege"))
        << install.out;
    EXPECT_NE(std::string::npos, install.out.find("> rollback (the install stopped)")) << install.out;
}

// The database and the Zarn database service only, for the server editions to reach.
TEST_F(ServerEditionSetup, DatabaseServerEditionInstallsTheDatabaseAndTheMorlServiceOnly)
{
    ztest::PgCluster* pg = Cluster();
    ASSERT_TRUE(pg);
    MapToCluster(*pg, "(local)");
    const ztest::ProgramResult install = Setup("--install", "database-server", SqlServerAnswers());
    ASSERT_EQ(0, install.exitCode) << install.out << install.err;
    SCOPED_TRACE(install.out);
    ExpectActionsReturned1(install, {"ServicesInstallSQLBrisvald", "InstallReleaseNotes"});
    ExpectServices({"ZarnMorlService"}, {"Zarn MORL Service"});
    for (const char* absent : {"RelayonController", "Dorvane", "Brantock"})
        EXPECT_FALSE(KeyExists(kServicesKey + absent)) << absent;
    ExpectGroups(true);
    const std::string users = Count(*pg, "Stelmar", "dbo.usersecurity");
    EXPECT_EQ(std::string::npos, users.find("error")) << users;

    StartQuarvel("database-server");

    const ztest::ProgramResult uninstall = Setup("--uninstall", "database-server");
    ASSERT_EQ(0, uninstall.exitCode) << uninstall.out << uninstall.err;
    ExpectNoServices({"ZarnMorlService"}, {"Zarn MORL Service"});
    ExpectGroups(false);
    ExpectProductFilesGone();
    EXPECT_EQ(users, Count(*pg, "Stelmar", "dbo.usersecurity"));
}

// The server edition reaches its database and the Zarn database service on
// the computer it names; that computer is not here, so Quarvel on this prefix
// says so in its box and ends, as it does at a site whose server is down.
TEST_F(ServerEditionSetup, ServerEditionNamesTheRemoteDatabaseServerAndInstallsItsServices)
{
    const std::vector<std::string> entries = {"RelayonController", "Dorvane", "Brantock"};
    const ztest::ProgramResult install = Setup("--install", "server", "dialog CdlgServerName serverName=ZARNDB01\n");
    ASSERT_EQ(0, install.exitCode) << install.out << install.err;
    SCOPED_TRACE(install.out);
    ExpectActionsReturned1(install, {"ServicesInstallSQLBrisvald", "InstallReleaseNotes"});
    ExpectServices(entries, {"Brantock"});
    EXPECT_FALSE(KeyExists(kServicesKey + "ZarnMorlService"));
    ExpectGroups(false);
    // The name is kept for the next setup, and the database service's class is activated there.
    const std::string morl = Tool("reg", {"query", "HKLM\\SOFTWARE\\Vantrell\\Quellin", "/v", "morl"}).out;
    EXPECT_NE(std::string::npos, morl.find("ZARNDB01")) << morl;
    for (const char* root : {"HKCR", "HKLM\\SOFTWARE\\Classes"}) {
        const std::string appId = std::string(root) + "\\AppID\\{76D2EEDC-0F1E-4816-A770-18443299F2F5}";
        const std::string remote = Tool("reg", {"query", appId, "/v", "RemoteServerName"}).out;
        EXPECT_NE(std::string::npos, remote.find("ZARNDB01")) << root << ": " << remote;
        EXPECT_FALSE(KeyExists(std::string(root) + "\\CLSID\\{16CBBE9D-E79B-459A-B23E-8AD8EF59FA4C}\\LocalServer32"));
    }

#ifdef QUARVEL_PROGRAM
    const ztest::ProgramResult quarvel = RunQuarvel();
    EXPECT_EQ(0, quarvel.exitCode) << quarvel.out << quarvel.err;
    EXPECT_NE(std::string::npos, quarvel.out.find("ended before its window")) << quarvel.out << quarvel.err;
    const std::string events = ztest::ReadFile(Hooks() + "/events.txt");
    EXPECT_NE(std::string::npos,
              events.find("Kestrin (MORL) service on remote server zarndb01 failed to initialize.\n"
                          "The MORL server is unavailable (1722)"))
        << events;
    KeepPicture("message-1.png", "setup-server-unreachable-server.png");
#endif

    const ztest::ProgramResult uninstall = Setup("--uninstall", "server");
    ASSERT_EQ(0, uninstall.exitCode) << uninstall.out << uninstall.err;
    ExpectNoServices(entries, {"Brantock"});
    ExpectGroups(false);
    ExpectProductFilesGone();
}

// Two prefixes as two machines: the Database Server edition on A, with the
// cluster; the Server edition on B naming A, whose address B's host map
// holds. A remote setting written on A is what B reads; Quarvel on B reaches
// A's Zarn MORL service and opens its window (driven, its Add Equipment is to
// list the personalization devices of A's database); once A's service is
// stopped Quarvel shows its failure box and ends.
#ifdef QUARVEL_PROGRAM
// Quarvel on the prefix under a virtual X server, as a user starts it: once
// its window shows it ends on File > Exit; the output says when it ended
// before any window showed.
ztest::ProgramResult RunQuarvelOnXvfb(const std::string& prefix, const std::string& hooks)
{
    std::filesystem::create_directories(hooks);
    ::setenv("ZARN_PREFIX", prefix.c_str(), 1);
    ExportQuarvelUnderTest(hooks);
    // On a real X server Qt loads libdbus, which keeps an allocation until the
    // process ends; that is not ours (a sanitized build would count it).
    ztest::WriteFile(hooks + "/lsan.supp", "leak:libdbus-1.so\n");
    const ztest::ProgramResult quarvel = ztest::RunProgram(
        {"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "/bin/bash", "-c",
         "LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$QUARVEL_TEST_HOOKS/lsan.supp\" "
         "\"$QUARVEL_HOOKS_WRAPPER\" \"$QUARVEL_HOOKS_LIBRARY\" \"$QUARVEL_PROGRAM_UNDER_TEST\" & p=$!;"
         "end=$((SECONDS + 180)); while [ $SECONDS -lt $end ]; do [ -e \"$QUARVEL_TEST_HOOKS/ready\" ] && break;"
         " kill -0 $p 2>/dev/null || break; sleep 0.2; done;"
         "if [ ! -e \"$QUARVEL_TEST_HOOKS/ready\" ]; then"
         "  kill -0 $p 2>/dev/null && { kill $p; echo 'no window'; exit 3; };"
         "  wait $p; echo \"ended before its window ($?)\"; exit 0; fi;"
         "touch \"$QUARVEL_TEST_HOOKS/exit\"; wait $p"},
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    ::unsetenv("QUARVEL_TEST_HOOKS");
    return quarvel;
}
#endif

TEST_F(ServerEditionSetup, ServerEditionReachesTheDatabaseServerOfAnotherPrefix)
{
    ReachAnotherPrefix(false);
}

TEST_F(ServerEditionSetup, ServerEditionListsTheDevicesOfAnotherPrefixInAddEquipment)
{
    ReachAnotherPrefix(true);
}

void ServerEditionSetup::ReachAnotherPrefix(bool addEquipment)
{
    ztest::PgCluster* pg = Cluster();
    ASSERT_TRUE(pg);
    ztest::TempDir machineA;
    const std::string a = machineA.path() + "/prefix";
    const auto setupA = [&](const char* part, const std::string& answers) {
        std::vector<std::string> argv = {ZARNSETUP_PROGRAM, "--prefix", a, "--media", ZARN_MEDIA_DIR};
        if (!answers.empty()) {
            const std::string file = machineA.path() + "/answers.txt";
            ztest::WriteFile(file, answers);
            argv.insert(argv.end(), {"--answers", file});
        }
        argv.insert(argv.end(), {part, Script("database-server")});
        return ztest::RunProgram(argv, {"DISPLAY", "WAYLAND_DISPLAY"});
    };
    const auto netA = [&](const char* verb) {
        ::setenv("ZARN_PREFIX", a.c_str(), 1);
        return ztest::RunProgram({std::string(ZARN_BIN_DIR) + "/net", verb, "ZarnMorlService"});
    };
    ZarnPrefix::SetRoot(a);
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
    const ztest::ProgramResult installA = setupA("--install", SqlServerAnswers());
    ASSERT_EQ(0, installA.exitCode) << installA.out << installA.err;
    const std::string addressA = ztest::ReadFile(a + "/address");
    ASSERT_FALSE(addressA.empty()) << "A's service listens on A's own address";

    const ztest::ProgramResult install = Setup("--install", "server", "dialog CdlgServerName serverName=ZARNDB01\n");
    ASSERT_EQ(0, install.exitCode) << install.out << install.err;
    ztest::WriteFile(Prefix() + "/hosts.ini", "[Hosts]\nZARNDB01=" + addressA);
    EXPECT_NE(addressA, ztest::ReadFile(Prefix() + "/address")) << "B is another machine";

    // A personalization device and a remote setting that only A holds: the
    // device in A's database, the setting where A's settings store writes.
    ASSERT_TRUE(pg->Psql("INSERT INTO dbo.generalkey (keynum, keyident, keygen, keyver, keyblob, keyhold, comment, "
                         "zarnversion, recordversion) VALUES (9101, 'PERSO DEVICE', 'REMOTE', '1', "
                         "'RemoteVault'::bytea, '0103', 'only on A', 3, 1)",
                         "Stelmar"));
    ::setenv("ZARN_PREFIX", a.c_str(), 1);
    const ztest::ProgramResult written = ztest::RunProgram({std::string(ZARN_BIN_DIR) + "/reg", "--prefix", a, "add",
                                                            "HKLM\\SOFTWARE\\Vantrell\\Zarn\\MORL", "/v", "ConnectMax",
                                                            "/t", "REG_DWORD", "/d", "37", "/f"});
    ASSERT_EQ(0, written.exitCode) << written.out << written.err;
    const std::string inB = Tool("reg", {"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn\\MORL", "/v", "ConnectMax"}).out;
    EXPECT_EQ(std::string::npos, inB.find("0x25")) << "the setting is not B's own: " << inB;

    // Quarvel reads no remote setting it shows; B reads it as Quarvel's start
    // makes its store: the machine's identity, the Kestrin client, the remote store.
    ZarnPrefix::SetRoot(Prefix());
    InstallRegistrySettingsStore();
    {
        CClientInfo client;
        client.FillFromLocalMachine();
        client.m_dwComponent = CN_APP_CONFIG;
        InstallRemoteSettingsStore(client);
        ASSERT_EQ(MORL_SUCCESS, CMorlApi::MorlInitialize("App Config"));
        DWORD connectMax = 0;
        EXPECT_TRUE(ZarnSettings::ConnectMax.Read(connectMax));
        EXPECT_EQ(37u, connectMax);
        EXPECT_EQ(MORL_SUCCESS, CMorlApi::MorlTerminate("App Config"));
        InstallRegistrySettingsStore();
    }

#ifdef QUARVEL_PROGRAM
    {
        const ztest::ProgramResult quarvel = RunQuarvelOnXvfb(Prefix(), Hooks());
        EXPECT_EQ(0, quarvel.exitCode) << quarvel.out << quarvel.err;
        EXPECT_EQ(std::string::npos, quarvel.out.find("ended before its window")) << quarvel.out << quarvel.err;
        EXPECT_EQ(std::string::npos, ztest::ReadFile(Hooks() + "/events.txt").find("failed to initialize"));
        KeepPicture("main-window.png", "setup-server-with-database-server-main-window.png");
    }
    if (addEquipment) {
        // Driven by keys and clicks: the device of A is what Add Equipment offers and the configuration keeps.
        const ztest::ProgramResult driven = ztest::RunProgram(
            {"bash", std::string(ZARN_SOURCE_DIR) + "/tests/Quarvel/qt/e2e/quarvel_remote_e2e.sh", ZARN_MEDIA_DIR,
             QUARVEL_SCREEN_TOOL, std::string(ZARN_MEDIA_DIR) + "/server-edition", Prefix(), "RemoteVault_3"},
            {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        EXPECT_EQ(0, driven.exitCode) << driven.out << driven.err;
    }
    ASSERT_EQ(0, netA("stop").exitCode);
    std::filesystem::remove_all(Hooks());
    {
        const ztest::ProgramResult quarvel = RunQuarvelOnXvfb(Prefix(), Hooks());
        EXPECT_EQ(0, quarvel.exitCode) << quarvel.out << quarvel.err;
        EXPECT_NE(std::string::npos, quarvel.out.find("ended before its window")) << quarvel.out << quarvel.err;
        const std::string events = ztest::ReadFile(Hooks() + "/events.txt");
        EXPECT_NE(std::string::npos,
                  events.find("Kestrin (MORL) service on remote server zarndb01 failed to initialize.\n"
                              "The MORL server is unavailable (1722)"))
            << events;
        KeepPicture("message-1.png", "setup-server-with-database-server-stopped.png");
    }
#endif

    EXPECT_EQ(0, Setup("--uninstall", "server").exitCode);
    const ztest::ProgramResult uninstallA = setupA("--uninstall", "");
    EXPECT_EQ(0, uninstallA.exitCode) << uninstallA.out << uninstallA.err;
}

} // namespace
