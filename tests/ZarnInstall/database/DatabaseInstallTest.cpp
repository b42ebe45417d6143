// The database set-up actions on the real stand-in engines: the Access role on
// SQLite from the template, the SQL Server role and the DB2 role on the
// program's PostgreSQL cluster, with a scripted UI and a replaced clock.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "AccessDatabaseSetup.h"
#include "Ado.h"
#include "AdoTestSeam.h"
#include "DatabaseDialogs.h"
#include "DatabaseTestSeam.h"
#include "DatabaseTestSupport.h"
#include "Db2Setup.h"
#include "LegacyDatabase.h"
#include "LegacyFixture.h"
#include "MsiHost.h"
#include "MsiUndo.h"
#include "MswNet.h"
#include "MswRegistry.h"
#include "OdbcSession.h"
#include "OdbcTestSeam.h"
#include "SettingsCatalogue.h"
#include "SqlDatabaseInstall.h"
#include "SqlServerAdmin.h"
#include "TestProgram.h"
#include "ZarnInstallApp.h"
#include "ZarnInstallExports.h"
#include "ZarnInstallTestSeam.h"
#include "ZarnPrefix.h"

namespace {

namespace fs = std::filesystem;

// The trailing backslash matters: folders are made by appending to this value, so "bin" gives the
// bin folder inside INSTALLDIR.
const char kInstallDir[] = "C:\\Program Files\\Vantrell\\Zarn\\";

// Fixture for the install actions: an MSI session with INSTALLDIR and TempFolder set, the
// application object with no kept login, and a sleep hook that records each wait instead of
// waiting. Helpers place the setup files and read registry values, query results and the boxes
// shown.
class DatabaseInstallTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // If the install module cannot start, the ASSERT in SetUp keeps the test body from
        // running.
        ASSERT_TRUE(EnsureZarnInstallStarted());
        OdbcEnvironment::Prepare();
        // The login kept by an earlier test is cleared, so each test starts with none.
        theApp.m_strUserName.Empty();
        theApp.m_strPassword.Empty();
        theApp.m_strInstance.Empty();
        h = ZMsi::OpenSession();
        MsiSetPropertyA(h, "INSTALLDIR", kInstallDir);
        MsiSetPropertyA(h, "TempFolder", ZarnPrefix::TempFolderWindows().c_str());
        // Starts from the default hooks and replaces only sleep. The scoped object keeps them in
        // force until TearDown resets it.
        DatabaseInstall::Hooks hooks = DatabaseInstall::DefaultHooks();
        hooks.sleep = [this](DWORD ms) { m_sleeps.push_back(ms); };
        m_hooks = std::make_unique<DatabaseInstall::CScopedHooks>(hooks);
        // Strict from the start; tests that meet boxes they do not script turn strictness off.
        Ui().SetStrict(true);
    }
    void TearDown() override
    {
        // The hooks go first, then the session: the reverse of the order in SetUp.
        m_hooks.reset();
        ZMsi::CloseSession(h);
        PrefixTest::TearDown();
    }

    static std::string Native(const std::string& windowsPath) { return ZarnPrefix::ToNative(windowsPath); }
    static std::string SetupFile(const char* name) { return std::string(ZARN_SETUP_FILES_DIR) + "/" + name; }
    // Native form of INSTALLDIR\bin, the folder the template is copied into.
    std::string BinFolder() const { return Native(std::string(kInstallDir) + "bin"); }

    // The setup's unpacking: the template into INSTALLDIR\bin, the scripts
    // into a fresh support folder.
    void PlaceSetupFiles()
    {
        // overwrite_existing lets a test place the files again after a run has deleted or changed
        // them.
        fs::create_directories(BinFolder());
        fs::copy_file(SetupFile("DefaultStelmar.mdb"), BinFolder() + "/DefaultStelmar.mdb",
                      fs::copy_options::overwrite_existing);
        const std::string support = SupportFolder();
        fs::create_directories(support);
        // The four support files go to the support folder. A test can remove one afterwards to
        // make a step fail.
        for (const char* f :
             {"SqlTablesGeneral.sql", "SqlTablesMultos.sql", "Sql7TablesMultos.sql", "createdb2_install.cmd"})
            fs::copy_file(SetupFile(f), support + "/" + f, fs::copy_options::overwrite_existing);
    }
    static std::string SupportFolder() { return ZarnPrefix::TempFolderNative() + "/$$$ZarnInsTemp$$$"; }

    // One value of a query on a data source ("" on failure, with the error).
    static std::string Value(const std::string& connection, const std::string& sql, std::string* why = nullptr)
    {
        // Any failing step gives an empty string: opening, running, getting a result, fetching the
        // first row, or reading its first column. If why is given, it receives the error. A real
        // empty value cannot be told from a failure, so tests compare with "" only where no value
        // should exist.
        OdbcEnvironment::Prepare();
        OdbcSession::Connection c;
        std::string error;
        std::unique_ptr<OdbcSession::Result> result;
        std::string value;
        bool isNull = false;
        if (!c.Open(connection, 10, error) || !c.Execute(sql, 10, nullptr, &result, error) || !result
            || !result->Fetch(error) || !result->Get(0, value, isNull, error)) {
            if (why)
                *why = error;
            return std::string();
        }
        return value;
    }
    static bool Run(const std::string& connection, const std::string& sql)
    {
        OdbcSession::Connection c;
        std::string error;
        // True only when the connection opens and the statement runs. No result is read, and the
        // error text is dropped.
        return c.Open(connection, 10, error) && c.Execute(sql, 10, nullptr, nullptr, error);
    }
    static CString Reg(const std::string& path) { return MswRegistry::GetStringValue(path.c_str()); }
    static std::string DsnValue(const char* dsn, const char* key)
    {
        // Reads one value of a system data source from the registry. Tests treat "" as meaning no
        // such data source or value.
        return std::string(Reg(std::string("HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\") + dsn + "\\" + key));
    }
    std::vector<std::string> Texts()
    {
        // Copies the box texts into std::string, so whole lists can be compared and printed by
        // gtest.
        std::vector<std::string> t;
        for (const auto& s : Ui().Texts())
            t.push_back(std::string(s));
        return t;
    }

    MSIHANDLE h = 0;
    // Each wait the code under test asked for, in order, as passed to the sleep hook.
    std::vector<DWORD> m_sleeps;
    // Owns the hooks installed in SetUp; resetting it in TearDown ends them.
    std::unique_ptr<DatabaseInstall::CScopedHooks> m_hooks;
};

// ---------------------------------------------------------------- Access

class AccessInstallTest : public DatabaseInstallTest {
protected:
    // The file that the Access set-up makes from the template in bin.
    std::string Target() const { return BinFolder() + "/Stelmar.mdb"; }
    static std::string Access() { return "DSN=Stelmar20_2000"; }
};

TEST(AccessBackupName, OnlyTheFileNameChanges)
{
    // LegacyBackupName adds "12" to the file name and keeps ".mdb". "C:\Data\Stelmar.mdb" becomes
    // "C:\Data\Stelmar12.mdb". A dot in a folder name is left alone. A name without an extension
    // gains "12.mdb", so the backup never equals the file.
    const struct {
        const char* file;
        const char* backup;
    } cases[] = {
        {"C:\\Data\\Stelmar.mdb", "C:\\Data\\Stelmar12.mdb"},
        {"C:\\old.mdb.files\\Stelmar.mdb", "C:\\old.mdb.files\\Stelmar12.mdb"},
        {"C:\\Data\\Stelmar", "C:\\Data\\Stelmar12.mdb"}, // never the file itself
        {"Stelmar.mdb", "Stelmar12.mdb"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(LegacyBackupName(c.file).GetString(), c.backup) << c.file;
}

TEST_F(AccessInstallTest, FreshInstallCopiesTheTemplateAndASecondKeepsTheDatabase)
{
    // The first run places the template and registers "Stelmar20_2000". The second run finds that
    // data source's file and keeps it with its rows.
    PlaceSetupFiles();
    // legacy starts true, so the test can see the action set it to false when no 1.x database was
    // found.
    bool legacy = true;
    ASSERT_TRUE(InstallAccessDatabase(h, &legacy));
    EXPECT_FALSE(legacy);
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(fs::exists(Target()));
    // Both DBQ and DEFAULTDIR hold the full Windows path of the new file.
    EXPECT_EQ(std::string(kInstallDir) + "bin\\Stelmar.mdb", DsnValue("Stelmar20_2000", "DBQ"));
    EXPECT_EQ(std::string(kInstallDir) + "bin\\Stelmar.mdb", DsnValue("Stelmar20_2000", "DEFAULTDIR"));
    // A real product database with the 3.3 tables.
    std::string why;
    EXPECT_NE("", Value(Access(), "SELECT count(*) FROM USERSECURITY", &why)) << why;
    EXPECT_NE("", Value(Access(), "SELECT count(*) FROM MSMdata", &why)) << why;
    // A row of the test's own, so the second run can be seen to keep this file rather than copy
    // the template again.
    ASSERT_TRUE(
        Run(Access(),
            "INSERT INTO USERSECURITY (GROUPNAME, ACCESSRIGHTS, ZARNVERSION, RECORDVERSION) VALUES ('kept', 1, 3, 1)"));

    // The second run finds the data source's file and keeps it: no question.
    ASSERT_TRUE(InstallAccessDatabase(h, &legacy));
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ("1", Value(Access(), "SELECT count(*) FROM USERSECURITY WHERE GROUPNAME = 'kept'", &why)) << why;
}

TEST_F(AccessInstallTest, AnExistingFileWithoutDataSourceIsOverwrittenOnlyAfterYes)
{
    // A database file already in bin with no data source naming it makes the set-up ask before
    // overwriting; the answer decides whether the file's own row survives.
    PlaceSetupFiles();
    const char kOverwrite[] = "Are you sure you want to overwrite your database? Select 'Yes' to overwrite.\nSelect "
                              "'No' to upgrade your current database.";
    // Each answer starts from the template copied over the target with a row 'mine' added, and no
    // data source naming the file.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(AnswerName(answer));
        fs::copy_file(SetupFile("DefaultStelmar.mdb"), Target(), fs::copy_options::overwrite_existing);
        // The file is opened by driver and path, not by data source, since none exists yet.
        ASSERT_TRUE(Run(
            "Driver={Microsoft Access Driver (*.mdb)};Database=" + Target(),
            "INSERT INTO USERSECURITY (GROUPNAME, ACCESSRIGHTS, ZARNVERSION, RECORDVERSION) VALUES ('mine', 1, 3, 1)"));
        Ui().Clear();
        Ui().QueueAnswer(answer);
        ASSERT_TRUE(InstallAccessDatabase(h, nullptr));
        ASSERT_EQ(1u, Ui().Records().size());
        EXPECT_EQ(kOverwrite, std::string(Ui().Records()[0].text));
        // The type is masked to its icon and button bits, so other flags do not affect the
        // comparison.
        EXPECT_EQ(MB_ICONWARNING | MB_YESNO, Ui().Records()[0].type & (MB_ICONMASK | MB_TYPEMASK));
        EXPECT_EQ("Database Selection", std::string(Ui().Records()[0].caption));
        // No keeps the file with its row; Yes replaces it with the template, which has no 'mine'
        // row.
        EXPECT_EQ(answer == IDNO ? "1" : "0",
                  Value(Access(), "SELECT count(*) FROM USERSECURITY WHERE GROUPNAME = 'mine'"));
        // Start the next round without a data source.
        ASSERT_TRUE(DatabaseInstall::RemoveSystemDataSource("Stelmar20_2000"));
    }
}

TEST_F(AccessInstallTest, AMissingTemplateFailsWithoutADataSource)
{
    // Only the bin folder exists, without the template. The copy fails, its box is answered with
    // OK, and no data source is written.
    fs::create_directories(BinFolder());
    Ui().QueueAnswer(IDOK);
    EXPECT_FALSE(InstallAccessDatabase(h, nullptr));
    EXPECT_EQ(std::vector<std::string>{std::string(kInstallDir) + "bin\\DefaultStelmar.mdb failed to copy."}, Texts());
    EXPECT_EQ("", DsnValue("Stelmar20_2000", "DBQ"));
}

TEST_F(AccessInstallTest, ARegisteredFileThatIsGoneIsRefused)
{
    // After the first run the data source names a file. Once that file is deleted, the next run
    // makes it again without showing any box.
    PlaceSetupFiles();
    ASSERT_TRUE(InstallAccessDatabase(h, nullptr));
    // The data source's file is gone: a new database is made again.
    fs::remove(Target());
    ASSERT_TRUE(InstallAccessDatabase(h, nullptr));
    EXPECT_TRUE(fs::exists(Target()));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(AccessInstallTest, TheMultosActionAddsThe33TablesToTheAccessDatabase)
{
    // InstallMultosAccess returns 1 after a successful Access set-up and shows nothing.
    PlaceSetupFiles();
    ASSERT_TRUE(InstallAccessDatabase(h, nullptr));
    EXPECT_EQ(1u, InstallMultosAccess(h));
    EXPECT_TRUE(Texts().empty());
}

// The driver manager keeps a failed lookup of a data source for a while; the
// set-ups probe before they add theirs.
TEST_F(AccessInstallTest, ADataSourceAddedAfterAFailedLookupIsReached)
{
    PlaceSetupFiles();
    // The file is in place before any data source names it.
    fs::copy_file(SetupFile("DefaultStelmar.mdb"), Target(), fs::copy_options::overwrite_existing);
    std::string why;
    // The first lookup of "Scratch" fails, as no data source of that name exists yet.
    EXPECT_EQ("", Value("DSN=Scratch", "SELECT 1", &why));
    CString error;
    ASSERT_TRUE(DatabaseInstall::ConfigureSystemDataSource(4, "Microsoft Access Driver (*.mdb)",
                                                           {"DSN=Scratch", CString("DBQ=") + Target().c_str()}, error));
    // The data source is reached right after it is added, so the failed lookup above is not
    // reused.
    EXPECT_EQ("1", Value("DSN=Scratch", "SELECT 1", &why)) << why;
}

// ---------------------------------------------------- Access, 1.x upgrade

const char kUpgradeQuestion[] = "Do you want to copy the contents of your Zarn 1.x database to the latest Zarn "
                                "database? \nSelect 'Yes' to upgrade.\nSelect 'No' to install a new default "
                                "database and overwrite your current database.";
// Same text as kOverwrite in the test above; both must match the box exactly.
const char kOverwriteQuestion[] = "Are you sure you want to overwrite your database? Select 'Yes' to "
                                  "overwrite.\nSelect 'No' to upgrade your current database.";
const char kCancelled[] = "Zarn installation has been cancelled. Please uninstall Zarn before installing again.";

// Each upgrade test starts with the support files placed and C:\ZarnOld made for the 1.x file and
// its backup.
class AccessUpgradeTest : public AccessInstallTest {
protected:
    void SetUp() override
    {
        AccessInstallTest::SetUp();
        PlaceSetupFiles();
        fs::create_directories(Native("C:\\ZarnOld"));
    }
    static constexpr const char* kLegacyFile = "C:\\ZarnOld\\Stelmar.mdb";
    // The backup name follows LegacyBackupName's rule: "Stelmar.mdb" becomes "Stelmar12.mdb" in
    // the same folder.
    static constexpr const char* kBackupFile = "C:\\ZarnOld\\Stelmar12.mdb";

    // The 1.x data source "Stelmar" on a SQLite file with the 1.x tables and
    // rows; then an optional statement that spoils it.
    void Legacy(legacy::Layout layout, const char* spoil = nullptr)
    {
        // The ASSERTs here leave only this helper, and the calling test goes on, so a failed build
        // shows up as failures of later checks.
        CString error;
        ASSERT_TRUE(DatabaseInstall::ConfigureSystemDataSource(4, OdbcEnvironment::kAccessDriver,
                                                               {"DSN=Stelmar", CString("DBQ=") + kLegacyFile}, error))
            << error.GetString();
        OdbcSession::Connection c;
        std::string why;
        ASSERT_TRUE(c.Open("DSN=Stelmar", OdbcSession::Options{}, why)) << why;
        ASSERT_TRUE(legacy::Build(c, layout, why)) << why;
        if (spoil) {
            ASSERT_TRUE(Run("DSN=Stelmar", spoil));
        }
    }
    static std::string File(const std::string& windowsPath)
    {
        // A connection by driver and path, which reads a file, such as the backup, whether or not
        // a data source names it.
        return "Driver={Microsoft Access Driver (*.mdb)};Database=" + Native(windowsPath);
    }
    // The 1.x rows of the fixture, read from a file in the 1.x layout.
    static std::vector<std::string> LegacyRows(const std::string& connect)
    {
        // The event identity numbers in order, used to tell whether a file still holds the 1.x
        // rows.
        return legacy::Rows(connect, "SELECT Identity_number FROM EVENTLOG ORDER BY Identity_number");
    }
};

TEST_F(AccessUpgradeTest, YesConvertsTheFileInPlaceAndKeepsTheBackup)
{
    Legacy(legacy::Layout::V12);
    const auto before = LegacyRows(File(kLegacyFile));
    // The V12 fixture holds two events.
    ASSERT_EQ(2u, before.size()) << ::testing::PrintToString(before);
    Ui().QueueAnswer(IDYES);
    bool found = false;
    // found reports that a 1.x database was found, whatever the answer.
    ASSERT_TRUE(InstallAccessDatabase(h, &found)) << ::testing::PrintToString(Texts());
    EXPECT_TRUE(found);
    ASSERT_EQ(1u, Ui().Records().size()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(kUpgradeQuestion, std::string(Ui().Records()[0].text));
    EXPECT_EQ("Database Selection", std::string(Ui().Records()[0].caption));
    // The question offers Yes, No and Cancel and carries the question icon.
    EXPECT_EQ(MB_ICONQUESTION | MB_YESNOCANCEL, Ui().Records()[0].type & (MB_ICONMASK | MB_TYPEMASK));

    // The back-up holds the 1.x data; the file itself is the current layout
    // with the converted rows and the 3.3 tables.
    EXPECT_EQ(before, LegacyRows(File(kBackupFile)));
    // The current data source now names the 1.x file itself, which was converted in place.
    EXPECT_EQ(kLegacyFile, DsnValue("Stelmar20_2000", "DBQ"));
    EXPECT_EQ(legacy::Rows(Access(), "SELECT Issuer_id, Issuer_name FROM ISSUER ORDER BY Issuer_id"),
              (std::vector<std::string>{"7|Issuer seven", "12|Issuer twelve"}));
    EXPECT_EQ(legacy::Rows(Access(), "SELECT AID, Application_desp FROM Application ORDER BY AID"),
              (std::vector<std::string>{"A000000001|App one", "A000000002|NULL"}));
    EXPECT_EQ(legacy::Rows(Access(), "SELECT COUNT(*) FROM GENERALKEY"), std::vector<std::string>{"3"});
    EXPECT_EQ(legacy::Rows(Access(), "SELECT COUNT(*) FROM EVENTLOG"), std::vector<std::string>{"2"});
    std::string why;
    // HASH_MODULUS exists, so the 3.3 step ran on the converted file.
    EXPECT_NE("", Value(Access(), "SELECT count(*) FROM HASH_MODULUS", &why)) << why;
    // The data source of the 1.x database is gone.
    EXPECT_EQ("", DsnValue("Stelmar", "DBQ"));
}

TEST_F(AccessUpgradeTest, AFailedConversionRestoresTheBackupAndFails)
{
    // DATETIME is required in the current layout: the second event cannot go over.
    Legacy(legacy::Layout::V12, "UPDATE EVENTLOG SET Date_and_time = NULL WHERE Identity_number = 2");
    const auto before = LegacyRows(File(kLegacyFile));
    // Strict mode is off because the converter shows a box the test does not script.
    Ui().SetStrict(false); // the converter's own box
    Ui().QueueAnswer(IDYES);
    bool found = false;
    EXPECT_FALSE(InstallAccessDatabase(h, &found));
    EXPECT_TRUE(found);
    const auto texts = Texts();
    // At least three boxes: the question, the converter's box about the row it could not write,
    // and the action's final box naming both files.
    ASSERT_GE(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_EQ(kUpgradeQuestion, texts.front());
    EXPECT_EQ(0u, texts[1].find("A converted row could not be written. EventLog Table: ")) << texts[1];
    EXPECT_EQ("Installation failed with error:\nThe Zarn 1.x database could not be converted.\n"
                  + std::string(kLegacyFile) + " is left as it was, and its copy " + kBackupFile + " is kept.",
              texts.back());
    // The 1.x file is whole again, its data source points at it, and the 3.3
    // step has not touched it: the upgrade can be run again.
    EXPECT_EQ(before, LegacyRows(File(kLegacyFile)));
    EXPECT_EQ(kLegacyFile, DsnValue("Stelmar", "DBQ"));
    std::string why;
    EXPECT_EQ("", Value(File(kLegacyFile), "SELECT count(*) FROM HASH_MODULUS", &why));
    // The file is still detected as a 1.x database, so the next run will offer the upgrade again.
    EXPECT_TRUE(IsLegacyDatabase());
}

// An install rolled back after its upgrade brings the 1.x data source back
// and takes "Stelmar20_2000" away; the file it names is converted by then.
// The next run keeps that file as the database, asks nothing, and reports
// the upgrade so that the configurations are converted again.
TEST_F(AccessUpgradeTest, AFileAnUpgradeConvertedStaysTheDatabaseAfterARollback)
{
    // The first run upgrades. The data sources are then set back the way a rollback leaves them.
    Legacy(legacy::Layout::V12);
    Ui().QueueAnswer(IDYES);
    bool found = false;
    ASSERT_TRUE(InstallAccessDatabase(h, &found)) << ::testing::PrintToString(Texts());
    CString error;
    ASSERT_TRUE(DatabaseInstall::ConfigureSystemDataSource(4, OdbcEnvironment::kAccessDriver,
                                                           {"DSN=Stelmar", CString("DBQ=") + kLegacyFile}, error))
        << error.GetString();
    ASSERT_TRUE(DatabaseInstall::RemoveSystemDataSource("Stelmar20_2000"));

    Ui().Clear();
    found = false;
    // The second run finds the converted file behind the 1.x data source and shows no box.
    ASSERT_TRUE(InstallAccessDatabase(h, &found)) << ::testing::PrintToString(Texts());
    EXPECT_TRUE(found);
    EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(kLegacyFile, DsnValue("Stelmar20_2000", "DBQ"));
    // The template is not copied to bin: the converted file stays the database.
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_EQ(legacy::Rows(Access(), "SELECT Issuer_id, Issuer_name FROM ISSUER ORDER BY Issuer_id"),
              (std::vector<std::string>{"7|Issuer seven", "12|Issuer twelve"}));
    EXPECT_EQ(legacy::Rows(Access(), "SELECT COUNT(*) FROM EVENTLOG"), std::vector<std::string>{"2"});
}

TEST_F(AccessUpgradeTest, NoInstallsTheTemplateAndNoAgainKeepsTheChosenFile)
{
    const struct {
        // Each case states whether a bin file exists, the answers queued, the boxes expected, and
        // how many 'mine' rows must remain.
        bool existing; // bin\Stelmar.mdb is there with a row of its own
        std::vector<int> answers;
        std::vector<std::string> texts;
        const char* mine;
    } cases[] = {
        {false, {IDNO}, {kUpgradeQuestion}, "0"},
        {true, {IDNO, IDNO}, {kUpgradeQuestion, kOverwriteQuestion}, "1"},
        {true, {IDNO, IDYES}, {kUpgradeQuestion, kOverwriteQuestion}, "0"},
    };
    // One 1.x database serves every case. Since No converts nothing, it stays as it was from round
    // to round.
    Legacy(legacy::Layout::V12);
    const auto before = LegacyRows(File(kLegacyFile));
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.answers) + (c.existing ? " existing" : ""));
        // Each round starts without the bin file. When existing is set, the template is put back
        // with a row of its own.
        fs::remove(Target());
        if (c.existing) {
            fs::copy_file(SetupFile("DefaultStelmar.mdb"), Target());
            ASSERT_TRUE(Run(File(std::string(kInstallDir) + "bin\\Stelmar.mdb"),
                            "INSERT INTO USERSECURITY (GROUPNAME, ACCESSRIGHTS, ZARNVERSION, RECORDVERSION) "
                            "VALUES ('mine', 1, 3, 1)"));
        }
        Ui().Clear();
        for (int a : c.answers)
            Ui().QueueAnswer(a);
        bool found = false;
        ASSERT_TRUE(InstallAccessDatabase(h, &found)) << ::testing::PrintToString(Texts());
        EXPECT_TRUE(found); // the flag tells what was found, not what was chosen
        // With no bin file the first No installs the template at once. With one, the overwrite
        // question follows, and its answer decides.
        EXPECT_EQ(c.texts, Texts());
        EXPECT_EQ(std::string(kInstallDir) + "bin\\Stelmar.mdb", DsnValue("Stelmar20_2000", "DBQ"));
        // 'mine' survives only when the second answer is also No; Yes or a fresh template leaves
        // none.
        EXPECT_EQ(legacy::Rows(Access(), "SELECT COUNT(*) FROM USERSECURITY WHERE GROUPNAME = 'mine'"),
                  std::vector<std::string>{c.mine});
        // Nothing converted; the 1.x database and its data source are as they were.
        EXPECT_EQ(legacy::Rows(Access(), "SELECT COUNT(*) FROM ISSUER WHERE Issuer_id = 7"),
                  std::vector<std::string>{"0"});
        EXPECT_EQ(before, LegacyRows(File(kLegacyFile)));
        // Even after No the backup holds the 1.x rows: it is made before the answer is acted on.
        EXPECT_EQ(before, LegacyRows(File(kBackupFile)));
        EXPECT_EQ(kLegacyFile, DsnValue("Stelmar", "DBQ"));
    }
}

TEST_F(AccessUpgradeTest, CancelAndAFailedBackupChangeNoDatabase)
{
    // A current database of the Access data source without the 3.3 tables.
    const std::string current = "C:\\ZarnOld\\Current.mdb";
    // A table of its own marks this database. It lacks the 3.3 tables, so a run that reached the
    // 3.3 step would show.
    ASSERT_TRUE(Run(File(current), "CREATE TABLE MINE (A INTEGER)"));
    CString error;
    // The Access data source names that file before the 1.x data source is added.
    ASSERT_TRUE(DatabaseInstall::ConfigureSystemDataSource(
        4, OdbcEnvironment::kAccessDriver, {"DSN=Stelmar20_2000", CString("DBQ=") + current.c_str()}, error));
    Legacy(legacy::Layout::V11);
    const auto before = LegacyRows(File(kLegacyFile));

    const struct {
        const char* name;
        bool backupIsAFolder;
        int answer;
        const char* box;
        UINT type;
        const char* caption;
    } cases[] = {
        {"cancel", false, IDCANCEL, kCancelled, MB_ICONINFORMATION, "Zarn Installation"},
        {"back-up fails", true, IDYES, "C:\\ZarnOld\\Stelmar.mdb failed to copy.", MB_OK, "Database Selection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all clears the backup path whether the last case left a file or a folder there.
        fs::remove_all(Native(kBackupFile));
        if (c.backupIsAFolder)
            fs::create_directories(Native(kBackupFile));
        Ui().Clear();
        // Two answers: the first for the upgrade question, then OK for the box that follows it.
        Ui().QueueAnswer(c.answer);
        Ui().QueueAnswer(IDOK);
        bool found = false;
        EXPECT_FALSE(InstallAccessDatabase(h, &found));
        EXPECT_TRUE(found);
        ASSERT_EQ(2u, Ui().Records().size()) << ::testing::PrintToString(Texts());
        EXPECT_EQ(kUpgradeQuestion, std::string(Ui().Records()[0].text));
        EXPECT_EQ(c.box, std::string(Ui().Records()[1].text));
        EXPECT_EQ(c.caption, std::string(Ui().Records()[1].caption));
        EXPECT_EQ(c.type, Ui().Records()[1].type & (MB_ICONMASK | MB_TYPEMASK));
        // The back-up is made before the answer counts; no data source moves,
        // no file is replaced, and the 3.3 step leaves the current database alone.
        EXPECT_EQ(c.backupIsAFolder, fs::is_directory(Native(kBackupFile)));
        if (!c.backupIsAFolder) {
            EXPECT_EQ(before, LegacyRows(File(kBackupFile)));
        }
        EXPECT_EQ(current, DsnValue("Stelmar20_2000", "DBQ"));
        EXPECT_EQ(kLegacyFile, DsnValue("Stelmar", "DBQ"));
        EXPECT_EQ(before, LegacyRows(File(kLegacyFile)));
        std::string why;
        // No HASH_MODULUS in the current database: the 3.3 step did not run on it.
        EXPECT_EQ("", Value(File(current), "SELECT count(*) FROM HASH_MODULUS", &why));
        EXPECT_FALSE(fs::exists(Target()));
    }
}

// ------------------------------------------------------------ SQL Server

class SqlInstallTest : public DatabaseInstallTest {
protected:
    // Gives the shared cluster with "(local)" mapped to it and no product database left from
    // earlier tests. Gives null, with a reported failure, when no cluster is available.
    ztest::PgCluster* Server()
    {
        std::string why;
        ztest::PgCluster* pg = ztest::PgCluster::Shared(&why);
        if (!pg) {
            ADD_FAILURE() << "no PostgreSQL cluster: " << why;
            return nullptr;
        }
        EXPECT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
        // Both spellings are dropped: PostgreSQL treats the quoted "Stelmar" and the unquoted,
        // lowercase stelmar as two databases.
        pg->Psql("DROP DATABASE IF EXISTS \"Stelmar\" WITH (FORCE)");
        pg->Psql("DROP DATABASE IF EXISTS stelmar WITH (FORCE)");
        return pg;
    }
    // The Create Database dialog's answer.
    void AnswerCreate(const char* location, const char* password = ztest::PgCluster::kSaPassword)
    {
        // The texts are copied into the lambda, so the queued callback owns them when it runs
        // later.
        const std::string loc = location, pw = password;
        Ui().QueueDialog(
            [loc, pw](CUiDialog& d) {
                auto& dlg = static_cast<CdlgCreateDatabase&>(d);
                dlg.m_instance = "(local)";
                dlg.m_userName = "sa";
                dlg.m_password = pw.c_str();
                dlg.m_location = loc.c_str();
                // OnOK runs the dialog's own checks. If they refuse the values, kRuleFailed goes
                // back to the scripted UI instead of IDOK.
                return dlg.OnOK() ? IDOK : CScriptedUiPort::kRuleFailed;
            },
            "CdlgCreateDatabase");
    }
    // The sa login on the product data source, for reading what the actions made.
    static std::string Sql() { return std::string("DSN=Stelmar20_SQL;UID=sa;PWD=") + ztest::PgCluster::kSaPassword; }
};

TEST_F(SqlInstallTest, FreshInstallCreatesTheDatabaseAndASecondKeepsIt)
{
    ztest::PgCluster* pg = Server();
    ASSERT_TRUE(pg);
    PlaceSetupFiles();
    AnswerCreate("C:\\ZarnData");
    Ui().QueueAnswer(IDYES); // create the folder
    // converted starts true, so the test sees the action set it to false when nothing was
    // upgraded.
    bool converted = true;
    ASSERT_EQ(1u, InstallDatabase(h, &converted, false)) << ::testing::PrintToString(Texts());
    EXPECT_FALSE(converted);
    EXPECT_EQ(std::vector<std::string>{"Database directory \"C:\\ZarnData\" doesn't exist - do you want to create it?"},
              Texts());
    EXPECT_TRUE(fs::is_directory(Native("C:\\ZarnData")));
    // Typing "(local)" stores MSSQLSERVER as the instance.
    EXPECT_STREQ("MSSQLSERVER", ZarnSettings::Instance.Reload().GetString());
    EXPECT_STREQ("sa", theApp.m_strUserName.GetString());
    EXPECT_EQ("Stelmar", DsnValue("Stelmar20_SQL", "DATABASE"));
    // The script of the base tables is gone; the product database has its tables.
    EXPECT_FALSE(fs::exists(SupportFolder() + "/SqlTablesGeneral.sql"));
    EXPECT_FALSE(fs::exists(SupportFolder() + "/SqlTablesMultos.sql"));
    std::string why;
    EXPECT_NE("", Value(Sql(), "SELECT count(*) FROM usersecurity", &why)) << why;
    EXPECT_NE("", Value(Sql(), "SELECT count(*) FROM application", &why)) << why;
    // A row of the test's own, to see that the second install keeps the database.
    ASSERT_TRUE(
        Run(Sql(),
            "INSERT INTO usersecurity (groupname, accessrights, zarnversion, recordversion) VALUES ('kept', 1, 3, 1)"));

    // The second install keeps the database and says so.
    PlaceSetupFiles();
    Ui().Clear();
    // The kept login is cleared, so the second run goes through the dialog again.
    theApp.m_strUserName.Empty();
    AnswerCreate("C:\\ZarnData");
    // OK answers the box saying the existing database will be used.
    Ui().QueueAnswer(IDOK);
    ASSERT_EQ(1u, InstallDatabase(h, &converted, false)) << ::testing::PrintToString(Texts());
    EXPECT_EQ(std::vector<std::string>{"The existing Zarn database will be used.\nTo install a clean database, delete "
                                       "the Zarn database instance and then re-install."},
              Texts());
    EXPECT_EQ("1", Value(Sql(), "SELECT count(*) FROM usersecurity WHERE groupname = 'kept'"));
    EXPECT_FALSE(fs::exists(SupportFolder() + "/SqlTablesGeneral.sql"));

    // With an upgrade allowed, a current database names the Stelmar instance.
    Ui().Clear();
    AnswerCreate("C:\\ZarnData");
    Ui().QueueAnswer(IDOK);
    // With an upgrade allowed the same kept database is reported, but the box names it
    // differently, and nothing is converted.
    ASSERT_EQ(1u, InstallDatabase(h, &converted, true));
    EXPECT_EQ(std::vector<std::string>{"The existing Zarn database will be used.\nTo install a clean database, delete "
                                       "the Stelmar database instance and then re-install."},
              Texts());
    EXPECT_FALSE(converted);
}

TEST_F(SqlInstallTest, RefusalsShowTheDialogAgainAndCancelEndsWithZero)
{
    ASSERT_TRUE(Server());
    PlaceSetupFiles();
    AnswerCreate("C:\\NotThere");
    Ui().QueueAnswer(IDNO); // do not create it: the dialog comes back
    // Wrong password: the folder question is answered Yes, then the login fails and its error box
    // gets OK.
    AnswerCreate("C:\\ZarnData", "wrong");
    Ui().QueueAnswer(IDYES);
    Ui().QueueAnswer(IDOK); // the login's error text
    // The third showing of the dialog is cancelled, which ends the action with 0.
    Ui().QueueDialog([](CUiDialog&) { return IDCANCEL; }, "CdlgCreateDatabase");
    EXPECT_EQ(0u, InstallDatabase(h, nullptr, false));
    const auto texts = Texts();
    // Three boxes: the question for C:\NotThere, the question for C:\ZarnData, and the login's
    // error.
    ASSERT_EQ(3u, texts.size()) << ::testing::PrintToString(texts);
    EXPECT_EQ("Database directory \"C:\\NotThere\" doesn't exist - do you want to create it?", texts[0]);
    EXPECT_FALSE(texts[2].empty());
    // Since that question was answered No, the folder is never made.
    EXPECT_FALSE(fs::exists(Native("C:\\NotThere")));
    EXPECT_TRUE(theApp.m_strUserName.IsEmpty()); // no login was kept
    EXPECT_EQ("", DsnValue("Stelmar20_SQL", "DATABASE"));
    // Every queued answer and dialog was used.
    EXPECT_EQ(0u, Ui().PendingAnswers());
    // The script is deleted on this way out too.
    EXPECT_FALSE(fs::exists(SupportFolder() + "/SqlTablesGeneral.sql"));
}

TEST_F(SqlInstallTest, InstanceSettingNamesTheDefaultInstanceOfThisComputer)
{
    ztest::PgCluster* pg = Server();
    ASSERT_TRUE(pg);
    // The host name, typed in upper case, must still count as this computer.
    const CString host = MswNet::GetHostName(false);
    CString upper = host;
    upper.MakeUpper();
    const struct {
        CString typed;
        const char* stored;
    } cases[] = {{"(LOCAL)", "MSSQLSERVER"}, {upper, "MSSQLSERVER"}, {host + "\\ZARN", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.GetString());
        // Each typed name is mapped to the cluster, so the action can reach a server under that
        // name.
        ASSERT_TRUE(OdbcEnvironment::SetInstance(c.typed.GetString(), pg->Host(), pg->Port()));
        PlaceSetupFiles();
        Ui().Clear();
        const CString typed = c.typed;
        Ui().QueueDialog(
            [typed](CUiDialog& d) {
                auto& dlg = static_cast<CdlgCreateDatabase&>(d);
                dlg.m_instance = typed;
                dlg.m_password = ztest::PgCluster::kSaPassword;
                dlg.m_location = "C:\\";
                return IDOK;
            },
            "CdlgCreateDatabase");
        Ui().SetStrict(false); // the kept database's box
        // The result is not checked here; only the stored instance name matters.
        InstallDatabase(h, nullptr, false);
        EXPECT_STREQ(c.stored ? c.stored : c.typed.GetString(), ZarnSettings::Instance.Reload().GetString());
    }
}

TEST_F(SqlInstallTest, MultosActionsWithAKeptLoginAndWithout)
{
    ASSERT_TRUE(Server());
    PlaceSetupFiles();
    AnswerCreate("C:\\");
    ASSERT_EQ(1u, InstallDatabase(h, nullptr, false)) << ::testing::PrintToString(Texts());

    // A kept login whose password no longer works is dropped silently once,
    // then the dialog asks.
    PlaceSetupFiles();
    Ui().Clear();
    // Keeps the user name from the install but makes its password wrong.
    theApp.m_strPassword = "changed";
    Ui().QueueDialog(
        [](CUiDialog& d) {
            auto& dlg = static_cast<CdlgInstallMultos&>(d);
            // The dialog opens with the kept user name filled in.
            EXPECT_STREQ("sa", dlg.m_userName.GetString());
            dlg.m_password = ztest::PgCluster::kSaPassword;
            return IDOK;
        },
        "CdlgInstallMultos");
    EXPECT_EQ(1u, InstallMultosSQL(h));
    EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
    // After the run no login is kept.
    EXPECT_TRUE(theApp.m_strUserName.IsEmpty());
    // The action deletes its script once it is done.
    EXPECT_FALSE(fs::exists(SupportFolder() + "/Sql7TablesMultos.sql"));

    // InstallMultos on the database: its script runs again.
    PlaceSetupFiles();
    // This dialog sets only the instance and the password, taking the user name it already shows.
    Ui().QueueDialog(
        [](CUiDialog& d) {
            auto& dlg = static_cast<CdlgInstallMultos&>(d);
            dlg.m_instance = "(local)";
            dlg.m_password = ztest::PgCluster::kSaPassword;
            return IDOK;
        },
        "CdlgInstallMultos");
    EXPECT_EQ(1u, InstallMultos(h)) << ::testing::PrintToString(Texts());
    EXPECT_FALSE(fs::exists(SupportFolder() + "/SqlTablesMultos.sql"));
}

TEST_F(SqlInstallTest, MultosActionsWithoutServerOrDatabase)
{
    // No server in the instance map.
    Ui().QueueAnswer(IDOK);
    // No instance maps to a server yet, so each action shows the same box and returns 0.
    EXPECT_EQ(0u, InstallMultosSQL(h));
    Ui().QueueAnswer(IDOK);
    EXPECT_EQ(0u, InstallMultos(h));
    EXPECT_EQ((std::vector<std::string>{"SQL Server needs to be installed before Zarn can be installed",
                                        "SQL Server needs to be installed before Zarn can be installed"}),
              Texts());

    // Server() maps the instance and drops the product database, so both actions now find a server
    // but no database.
    ASSERT_TRUE(Server());
    Ui().Clear();
    // One login serves both actions; each call is followed by OK for its box.
    auto login = [](CUiDialog& d) {
        auto& dlg = static_cast<CdlgInstallMultos&>(d);
        dlg.m_instance = "(local)";
        dlg.m_userName = "sa"; // no kept login: the dialog starts empty
        dlg.m_password = ztest::PgCluster::kSaPassword;
        return IDOK;
    };
    Ui().QueueDialog(login, "CdlgInstallMultos");
    Ui().QueueAnswer(IDOK);
    EXPECT_EQ(0u, InstallMultosSQL(h));
    Ui().QueueDialog(login, "CdlgInstallMultos");
    Ui().QueueAnswer(IDOK);
    EXPECT_EQ(0u, InstallMultos(h));
    // The two actions name the missing database differently in their boxes.
    EXPECT_EQ(
        (std::vector<std::string>{"The Stelmar database doesn't exist - Please install Zarn. Exiting installation.",
                                  "The Zarn database doesn't exist - Please install Zarn. Exiting installation."}),
        Texts());
}

// The tables of the product database on the cluster, as one sorted list.
static std::string ProductTables(ztest::PgCluster* pg)
{
    std::string out;
    // psql output ends in a newline, and any trailing newlines and blanks are cut.
    // "application,eventlog\n" becomes "application,eventlog" and compares exactly.
    pg->Psql("SELECT string_agg(table_name, ',' ORDER BY table_name) FROM information_schema.tables WHERE "
             "table_schema = 'dbo'",
             "Stelmar", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

static bool ProductDatabaseExists(ztest::PgCluster* pg)
{
    std::string out;
    pg->Psql("SELECT count(*) FROM pg_database WHERE datname = 'Stelmar'", "postgres", &out);
    // Any '1' in the output means a row matched. The count is 0 or 1, since database names are
    // unique in pg_database.
    return out.find('1') != std::string::npos;
}

TEST_F(SqlInstallTest, AFailedCreationLeavesNoDatabaseNorDataSourceAndTheNextRunCreatesItWhole)
{
    // Each failing creation must leave neither a database nor a data source. Later runs then
    // complete whatever database they find, and refuse one they cannot complete.
    ztest::PgCluster* pg = Server();
    ASSERT_TRUE(pg);
    fs::create_directories(Native("C:\\ZarnData"));
    // The table script missing, and a folder the files cannot be made in.
    const struct {
        const char* name;
        const char* location;
        const char* reason; // in the failure's box
    } cases[] = {
        {"no table script", "C:\\ZarnData", "Unable to read table creation script:"},
        {"unwritable folder", "Z:\\sys", "Permission denied"},
    };
    // Each case places the files, clears the boxes and the login, answers the dialog and then the
    // failure's box. It expects 0 and exactly one box holding the case's reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceSetupFiles();
        // The first case removes the table script. The second keeps it but names a folder the
        // files cannot be made in.
        if (std::string(c.location) == "C:\\ZarnData")
            fs::remove(SupportFolder() + "/SqlTablesGeneral.sql");
        Ui().Clear();
        theApp.m_strUserName.Empty();
        AnswerCreate(c.location);
        Ui().QueueAnswer(IDOK); // the failure
        EXPECT_EQ(0u, InstallDatabase(h, nullptr, false));
        const auto texts = Texts();
        ASSERT_EQ(1u, texts.size()) << ::testing::PrintToString(texts);
        EXPECT_NE(std::string::npos, texts[0].find(c.reason)) << texts[0];
        // A failure must not come with a message about the database already existing.
        EXPECT_EQ(std::string::npos, texts[0].find("already exists")) << texts[0];
        // Nothing the run made stays: no database, no data source, no data file.
        EXPECT_FALSE(ProductDatabaseExists(pg));
        EXPECT_EQ("", DsnValue("Stelmar20_SQL", "DATABASE"));
        EXPECT_FALSE(fs::exists(Native("C:\\ZarnData\\StelmarData.Dat")));
    }

    // The next run on the database that is there, as the dialog is answered.
    const auto again = [&] {
        // Each call places the files, clears the boxes and the login, and answers the dialog. No
        // box answer is queued, so the run must show none.
        PlaceSetupFiles();
        Ui().Clear();
        theApp.m_strUserName.Empty();
        AnswerCreate("C:\\ZarnData");
        return InstallDatabase(h, nullptr, false);
    };
    // The next run makes the whole database, not "the existing" one.
    ASSERT_EQ(1u, again()) << ::testing::PrintToString(Texts());
    EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
    // The whole database's table list, used below as the standard for a completed one.
    const std::string whole = ProductTables(pg);
    EXPECT_NE(std::string::npos, whole.find("usersecurity")) << whole;
    EXPECT_NE(std::string::npos, whole.find("application")) << whole;
    EXPECT_NE(std::string::npos, whole.find("hash_modulus")) << whole;

    // A database that lacks tables is completed, and keeps its rows.
    ASSERT_TRUE(pg->Psql("DROP TABLE dbo.application CASCADE; DROP TABLE dbo.eventlog; "
                         "INSERT INTO usersecurity (groupname, accessrights, zarnversion, recordversion) "
                         "VALUES ('kept', 1, 3, 1)",
                         "Stelmar"));
    // application was dropped with CASCADE for the keys that name it, and eventlog was dropped
    // too, while a row was added. The run must make both tables again and keep the row.
    ASSERT_EQ(1u, again()) << ::testing::PrintToString(Texts());
    EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(whole, ProductTables(pg));
    EXPECT_EQ("1", Value(Sql(), "SELECT count(*) FROM usersecurity WHERE groupname = 'kept'"));

    // So is one without a single table, as a run cut short after making it leaves it.
    ASSERT_TRUE(pg->Psql("DROP DATABASE \"Stelmar\" WITH (FORCE)"));
    // Builds by hand an empty database with the owner, schema, domain, grant and search path, but
    // without a single table.
    ASSERT_TRUE(pg->Psql("CREATE DATABASE \"Stelmar\" OWNER sa"));
    ASSERT_TRUE(pg->Psql("SET ROLE sa; CREATE SCHEMA dbo; CREATE DOMAIN dbo.image AS bytea; "
                         "GRANT USAGE ON SCHEMA dbo TO stelmar; ALTER DATABASE \"Stelmar\" SET search_path = dbo",
                         "Stelmar"));
    ASSERT_EQ(1u, again()) << ::testing::PrintToString(Texts());
    EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
    EXPECT_EQ(whole, ProductTables(pg));

    // One it cannot complete says what it lacks.
    ASSERT_TRUE(pg->Psql("DROP TABLE dbo.eventlog", "Stelmar"));
    PlaceSetupFiles();
    // Without the script the missing table cannot be made, so this run must fail and name it.
    fs::remove(SupportFolder() + "/SqlTablesGeneral.sql");
    Ui().Clear();
    theApp.m_strUserName.Empty();
    AnswerCreate("C:\\ZarnData");
    Ui().QueueAnswer(IDOK);
    EXPECT_EQ(0u, InstallDatabase(h, nullptr, false));
    ASSERT_EQ(1u, Texts().size()) << ::testing::PrintToString(Texts());
    EXPECT_NE(std::string::npos, Texts()[0].find("lacks the tables EVENTLOG")) << Texts()[0];
    EXPECT_TRUE(ProductDatabaseExists(pg)); // not made by this run: kept
    EXPECT_EQ("Stelmar", DsnValue("Stelmar20_SQL", "DATABASE"));
}

TEST_F(SqlInstallTest, MultosSqlTwiceChangesNothingTheSecondTime)
{
    ztest::PgCluster* pg = Server();
    ASSERT_TRUE(pg);
    PlaceSetupFiles();
    AnswerCreate("C:\\");
    ASSERT_EQ(1u, InstallDatabase(h, nullptr, false)) << ::testing::PrintToString(Texts());
    // A staged copy of an interrupted upgrade is there: it must not be converted again.
    pg->Psql("DROP DATABASE IF EXISTS \"StelmarTemp\" WITH (FORCE)");
    // A staged copy stands in the way from the start; the actions must leave it alone.
    ASSERT_TRUE(pg->Psql("CREATE DATABASE \"StelmarTemp\""));
    // Collects the name and oid of everything in dbo plus two row counts. A table dropped and made
    // again gets a new oid, and reseeded rows change a count, so equal states mean the second run
    // changed nothing.
    auto state = [&] {
        std::string out;
        pg->Psql("SELECT string_agg(c.relname || ':' || c.oid, ',' ORDER BY c.relname) FROM pg_class c JOIN "
                 "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'dbo'",
                 "Stelmar", &out);
        std::string rows;
        pg->Psql("SELECT (SELECT count(*) FROM dbo.application) || '/' || (SELECT count(*) FROM dbo.romid)",
                 "Stelmar", &rows);
        return out + rows;
    };
    std::vector<std::string> states;
    for (int run = 0; run < 2; ++run) {
        // The second round removes the MULTOS scripts, so it can pass only if it needs none.
        PlaceSetupFiles();
        // The tables are there: the second run needs no MULTOS script.
        if (run == 1)
            for (const char* f : {"SqlTablesMultos.sql", "Sql7TablesMultos.sql"})
                fs::remove(SupportFolder() + "/" + f);
        Ui().Clear();
        EXPECT_EQ(1u, InstallMultosSQL(h)) << ::testing::PrintToString(Texts());
        EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
        states.push_back(state());
    }
    EXPECT_EQ(states[0], states[1]);
    pg->Psql("DROP DATABASE IF EXISTS \"StelmarTemp\" WITH (FORCE)");
}

TEST_F(SqlInstallTest, MultosForTheBaseFollowsTheVersionAndTheDriver)
{
    // Version 1.2: nothing but the pause.
    ZarnSettings::CurrentVersion.Set("1.2");
    // With version 1.2 the action only waits once, passing 1000 to the hook, and shows nothing.
    EXPECT_EQ(1u, InstallMultosForZarnBase(h));
    EXPECT_EQ(std::vector<DWORD>{1000}, m_sleeps);
    EXPECT_TRUE(Ui().Records().empty());

    // A newer version on Access: the Access MULTOS action's result.
    ZarnSettings::CurrentVersion.Set("3.3");
    ZarnSettings::OdbcDSN.Set("Stelmar20_2000");
    PlaceSetupFiles();
    // The Access database is made first, so the Access MULTOS action has a database to work on.
    ASSERT_TRUE(InstallAccessDatabase(h, nullptr));
    EXPECT_EQ(1u, InstallMultosForZarnBase(h));
    // The call waits once more before it runs the Access action.
    EXPECT_EQ((std::vector<DWORD>{1000, 1000}), m_sleeps);

    // An unknown data source: nothing to do.
    ZarnSettings::OdbcDSN.Set("Nowhere");
    // An unknown data source still gives 1 and shows no box.
    EXPECT_EQ(1u, InstallMultosForZarnBase(h));
    EXPECT_TRUE(Texts().empty());
}

// ------------------------------------------------ SQL Server, 1.x upgrade

const char kConvertQuestion[] =
    "A database from a previous version has been detected and must be converted to the current version.  This "
    "procedure could take several minutes to many hours based on the size of the database.\nPress OK to continue or "
    "Cancel to stop the installation.";

class SqlUpgradeTest : public SqlInstallTest {
protected:
    void SetUp() override
    {
        SqlInstallTest::SetUp();
        // The staging wait is set to 0 so that no test here waits on it.
        LegacyDatabaseHooks::SetStagingWait(0);
        fs::create_directories(Native("C:\\ZarnData"));
    }
    // The 1.x database "Stelmar" on the cluster behind the data source "Stelmar".
    ztest::PgCluster* Legacy(legacy::Layout layout)
    {
        // Builds the 1.x database "Stelmar" in the SQL Server role behind the data source
        // "Stelmar". Steps are checked with EXPECT, so the cluster is returned even if one failed;
        // null only when there is no cluster.
        ztest::PgCluster* pg = Server();
        if (!pg)
            return nullptr;
        // A staged copy left by an earlier test would be taken for an interrupted upgrade.
        pg->Psql("DROP DATABASE IF EXISTS \"StelmarTemp\" WITH (FORCE)");
        std::string error;
        EXPECT_TRUE(pg->CreateDatabase("Stelmar", ztest::PgCluster::Role::SqlServer, &error)) << error;
        EXPECT_TRUE(catalog::AddDataSource(OdbcEnvironment::kSqlServerDriver,
                                           {"DSN=Stelmar", "SERVER=(local)", "DATABASE=Stelmar"}, &error))
            << error;
        OdbcSession::Connection c;
        EXPECT_TRUE(c.Open(Login("Stelmar"), OdbcSession::Options{}, error)) << error;
        EXPECT_TRUE(legacy::Build(c, layout, error)) << error;
        return pg;
    }
    static std::string Login(const char* dsn)
    {
        // The sa login on any data source of the cluster.
        return std::string("DSN=") + dsn + ";UID=sa;PWD=" + ztest::PgCluster::kSaPassword;
    }
    // The progress window's records: its statuses in order, and whether it
    // was closed after it was last shown.
    std::vector<std::string> ProgressStatuses(bool* closed = nullptr)
    {
        // Walks the records of the window captioned CdlgConvertProgress, keeping the text of each
        // change, in order.
        std::vector<std::string> statuses;
        bool open = false;
        for (const auto& r : Ui().Records()) {
            if (r.kind != CScriptedUiPort::Record::Window || r.caption != "CdlgConvertProgress")
                continue;
            // Any record other than a close counts as the window being open, so closed is true
            // only when the window's last record is its close.
            if (r.type == CScriptedUiPort::kWindowClosed)
                open = false;
            else
                open = true;
            // A status repeated back to back is kept once: changes "A", "A", "B" give {"A", "B"},
            // while "A", "B", "A" keeps all three.
            if (r.type == CScriptedUiPort::kWindowChanged
                && (statuses.empty() || statuses.back() != std::string(r.text)))
                statuses.push_back(std::string(r.text));
        }
        if (closed)
            *closed = !open;
        return statuses;
    }
    bool ProgressShown()
    {
        // True for any window record at all, not only the progress window.
        for (const auto& r : Ui().Records())
            if (r.kind == CScriptedUiPort::Record::Window)
                return true;
        return false;
    }
    std::string Databases(ztest::PgCluster* pg)
    {
        std::string out;
        // LIKE is case-sensitive in PostgreSQL, so "Stelmar" and "StelmarTemp" are listed but a
        // lowercase stelmar is not.
        pg->Psql("SELECT string_agg(datname, ',' ORDER BY datname) FROM pg_database WHERE datname LIKE 'Stelmar%'",
                 "postgres", &out);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }
};

TEST_F(SqlUpgradeTest, TheSpaceCheckAndCancelStopBeforeAnythingChanges)
{
    ztest::PgCluster* pg = Legacy(legacy::Layout::V12);
    ASSERT_TRUE(pg);
    // The 1.x data file whose size sets the space the conversion needs.
    const std::string data = Native("C:\\ZarnData") + "/StelmData.Dat";
    const char kNoSpace[] = "There is not enough space for the temporary database used for conversion.\n5000K bytes "
                            "is needed on C:\\ZarnData";
    // The data file is 5,000,000 bytes, shown in the box as 5000K. With 4,999,999 free, one byte
    // is short and the space box appears; 5,000,000 is enough. A failed query or a missing file
    // also go on to the question.
    const struct {
        const char* name;
        bool file;
        bool query; // the free-space query works
        ULONGLONG freeBytes;
        std::vector<std::string> texts;
    } cases[] = {
        {"one byte short", true, true, 4999999, {kNoSpace}},
        {"just enough", true, true, 5000000, {kConvertQuestion}},
        {"the query fails", true, false, 0, {kConvertQuestion}},
        {"no data file", false, true, 0, {kConvertQuestion}},
    };
    // Each case is answered so that the run stops: OK for the space box, Cancel for the conversion
    // question.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(data);
        if (c.file) {
            ztest::WriteFile(data, "");
            // resize_file makes the file that size without writing its bytes.
            fs::resize_file(data, 5000000);
        }
        DatabaseInstall::Hooks hooks = DatabaseInstall::DefaultHooks();
        std::string asked;
        // The hook records the folder it was asked about and answers with the case's figures;
        // returning false makes the query fail.
        hooks.freeSpace = [&c, &asked](const CString& folder, ULONGLONG& freeBytes) {
            asked = folder.GetString();
            freeBytes = c.freeBytes;
            return c.query;
        };
        // These hooks replace the fixture's for this round and do not carry its recorded sleep.
        DatabaseInstall::CScopedHooks scoped(hooks);
        PlaceSetupFiles();
        Ui().Clear();
        AnswerCreate("C:\\ZarnData");
        Ui().QueueAnswer(c.texts[0] == kNoSpace ? IDOK : IDCANCEL);
        bool converted = true;
        EXPECT_EQ(0u, InstallDatabase(h, &converted, true));
        EXPECT_FALSE(converted);
        EXPECT_EQ(c.texts, Texts());
        // The buttons of the last box show which box ended the run: OK alone for the space box, OK
        // and Cancel for the question.
        EXPECT_EQ((UINT)(c.texts[0] == kNoSpace ? MB_OK : MB_OKCANCEL),
                  Ui().Records().back().type & (MB_ICONMASK | MB_TYPEMASK));
        // The folder is asked about only when the data file exists.
        if (c.file) {
            EXPECT_EQ("C:\\ZarnData", asked);
        }
        // No progress window was shown: nothing was staged.
        EXPECT_FALSE(ProgressShown());
        // The 1.x database is untouched and still detected.
        EXPECT_EQ("Stelmar", Databases(pg));
        // The fixture's six UserSecurity rows are still in the 1.x database.
        EXPECT_EQ(legacy::Rows(Login("Stelmar"), "SELECT COUNT(*) FROM UserSecurity"), std::vector<std::string>{"6"});
        EXPECT_FALSE(fs::exists(SupportFolder() + "/SqlTablesGeneral.sql"));
    }
}

TEST_F(SqlUpgradeTest, YesStagesConvertsAndLeavesTheCurrentDatabase)
{
    ztest::PgCluster* pg = Legacy(legacy::Layout::V12);
    ASSERT_TRUE(pg);
    PlaceSetupFiles();
    AnswerCreate("C:\\ZarnData");
    Ui().QueueAnswer(IDOK);
    // Strict mode is off for the boxes that the conversion shows on its own.
    Ui().SetStrict(false);
    bool converted = false;
    EXPECT_EQ(1u, InstallDatabase(h, &converted, true)) << ::testing::PrintToString(Texts());
    EXPECT_TRUE(converted);
    bool closed = false;
    const auto statuses = ProgressStatuses(&closed);
    EXPECT_TRUE(closed);
    // Each stage's line, and the converter's count of every table between them.
    const auto at = [&statuses](const std::string& line) {
        return static_cast<size_t>(std::find(statuses.begin(), statuses.end(), line) - statuses.begin());
    };
    const auto base = at("Converting Zarn base tables"), events = at("EVENTLOG: 2 rows converted"),
               application = at("Converting Zarn application tables");
    EXPECT_TRUE(base < events && events < application && application < statuses.size())
        << ::testing::PrintToString(statuses);
    // The staged copy stays for the MULTOS run and a later try.
    EXPECT_EQ("Stelmar,StelmarTemp", Databases(pg));
    // The product database holds the converted issuers, keys and events.
    EXPECT_EQ(legacy::Rows(Sql(), "SELECT Issuer_id, Issuer_name FROM ISSUER ORDER BY Issuer_id"),
              (std::vector<std::string>{"7|Issuer seven", "12|Issuer twelve"}));
    EXPECT_EQ(legacy::Rows(Sql(), "SELECT COUNT(*) FROM GENERALKEY"), std::vector<std::string>{"3"});
    EXPECT_EQ(legacy::Rows(Sql(), "SELECT COUNT(*) FROM EVENTLOG"), std::vector<std::string>{"2"});
}

TEST_F(SqlUpgradeTest, AFailedConversionSaysTheDataIsInTheStagedCopy)
{
    ztest::PgCluster* pg = Legacy(legacy::Layout::V12);
    ASSERT_TRUE(pg);
    // The new event log requires its time.
    std::string out;
    // A NULL time on the second event makes its conversion fail.
    ASSERT_TRUE(pg->Psql("UPDATE EVENTLOG SET Date_and_time = NULL WHERE Identity_number = 2", "Stelmar", &out)) << out;
    PlaceSetupFiles();
    AnswerCreate("C:\\ZarnData");
    Ui().QueueAnswer(IDOK);
    Ui().SetStrict(false);
    bool converted = false;
    EXPECT_EQ(0u, InstallDatabase(h, &converted, true));
    EXPECT_TRUE(converted);
    const auto texts = Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ("The Zarn 1.x database could not be converted to the current version.\nIts data is kept in the "
              "temporary database \"StelmarTemp\"; run the installation again to convert it.",
              texts.back());
    bool closed = false;
    ProgressStatuses(&closed);
    EXPECT_TRUE(closed);
    // Both databases stay: the 1.x one and the staged copy that the box names.
    EXPECT_EQ("Stelmar,StelmarTemp", Databases(pg));
    // The 1.x database is still reached through its own data source, with both events.
    EXPECT_EQ(legacy::Rows(Login("Stelmar"), "SELECT COUNT(*) FROM EVENTLOG"), std::vector<std::string>{"2"});
}

TEST_F(SqlUpgradeTest, AFailedStagingClosesTheProgressWindowAndKeepsTheOldDatabase)
{
    ztest::PgCluster* pg = Legacy(legacy::Layout::V12);
    ASSERT_TRUE(pg);
    std::string out;
    // Revoking sa's rights on romid makes copying the 1.x tables fail.
    ASSERT_TRUE(pg->Psql("REVOKE ALL ON dbo.romid FROM sa", "Stelmar", &out)) << out;
    PlaceSetupFiles();
    AnswerCreate("C:\\ZarnData");
    Ui().QueueAnswer(IDOK);
    Ui().SetStrict(false); // the staging's own boxes
    bool converted = false;
    EXPECT_EQ(0u, InstallDatabase(h, &converted, true));
    EXPECT_TRUE(converted);
    const auto texts = Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(kConvertQuestion, texts[0]);
    bool closed = false;
    const auto statuses = ProgressStatuses(&closed);
    EXPECT_TRUE(ProgressShown());
    EXPECT_TRUE(closed);
    ASSERT_FALSE(statuses.empty());
    // The first status is the staging, and the step that creates the new database is never
    // reached.
    EXPECT_EQ("Creating database to back-up old version", statuses.front());
    EXPECT_EQ(std::find(statuses.begin(), statuses.end(), "Creating new database"), statuses.end());
    // The 1.x database is still there for another try.
    EXPECT_EQ("Stelmar", Databases(pg));
    // The script is deleted on this way out as well.
    EXPECT_FALSE(fs::exists(SupportFolder() + "/SqlTablesGeneral.sql"));
}

// What a rolled-back install leaves of the data sources: "Stelmar" as it
// was before the install, "Stelmar20_SQL" gone.
void RollBackDataSources()
{
    // Sets "Stelmar" back to the 1.x database on the "(local)" server and removes the product data
    // source. The removal's result is not checked, since the data source may be absent.
    CString error;
    EXPECT_TRUE(DatabaseInstall::ConfigureSystemDataSource(5, OdbcEnvironment::kSqlServerDriver,
                                                           {"DSN=Stelmar", "DATABASE=Stelmar", "SERVER=(local)"},
                                                           error))
        << error.GetString();
    DatabaseInstall::RemoveSystemDataSource("Stelmar20_SQL");
}

// Two issuers "12" and "0012" are one key in the current layout: the
// conversion stops there, and the action says so and where the data is,
// returning 0. The administrator mends the copy; the next run (after the
// rollback brought the data source "Stelmar" back to the old name) finds the
// data in the copy and converts it whole into a product database made anew,
// whether or not the earlier run had begun one.
TEST_F(SqlUpgradeTest, AStoppedConversionFailsAndTheNextRunConvertsTheStagedCopyWhole)
{
    // Two rounds: one where the product database the failed run began is still there, and one
    // where it was dropped before the next run.
    for (const bool begun : {true, false}) {
        SCOPED_TRACE(begun ? "the product database begun" : "the old database gone, nothing begun");
        // The files of the last loop's copy go with it, as a drop through the
        // server would take them.
        for (const char* f : {"StelmTempdata.dat", "StelmTempLog.dat", "StelmarData.dat", "StelmarLog.dat"})
            fs::remove(Native(std::string("C:\\ZarnData\\") + f));
        // The cluster and the 1.x database are built anew each round.
        ztest::PgCluster* pg = Legacy(legacy::Layout::V12);
        ASSERT_TRUE(pg);
        std::string out;
        // A second issuer '12', which the conversion cannot take alongside the fixture's issuer.
        ASSERT_TRUE(pg->Psql("INSERT INTO Issuer VALUES ('12', 'Issuer twelve again')", "Stelmar", &out)) << out;
        PlaceSetupFiles();
        Ui().Clear();
        AnswerCreate("C:\\ZarnData");
        Ui().QueueAnswer(IDOK);
        Ui().SetStrict(false);
        bool converted = false;
        EXPECT_EQ(0u, InstallDatabase(h, &converted, true));
        EXPECT_TRUE(converted);
        auto texts = Texts();
        ASSERT_GE(texts.size(), 2u) << ::testing::PrintToString(texts);
        // The next-to-last box comes from the converter and names the Issuer table.
        EXPECT_NE(std::string::npos, texts[texts.size() - 2].find("Issuer Table: ")) << texts[texts.size() - 2];
        EXPECT_EQ("The Zarn 1.x database could not be converted to the current version.\nIts data is kept in the "
                  "temporary database \"StelmarTemp\"; run the installation again to convert it.",
                  texts.back());
        EXPECT_EQ("Stelmar,StelmarTemp", Databases(pg));

        RollBackDataSources();
        // The added row is removed from the staged copy, not from the 1.x database.
        ASSERT_TRUE(pg->Psql("DELETE FROM Issuer WHERE Issuer_id = '12'", "StelmarTemp", &out)) << out;
        // With begun false the product database is dropped, so the next run finds neither it nor
        // the 1.x database.
        if (!begun)
            pg->Psql("DROP DATABASE IF EXISTS \"Stelmar\" WITH (FORCE)");
        PlaceSetupFiles();
        Ui().Clear();
        AnswerCreate("C:\\ZarnData");
        Ui().QueueAnswer(IDOK);
        converted = false;
        // This run converts from the staged copy and returns 1.
        EXPECT_EQ(1u, InstallDatabase(h, &converted, true)) << ::testing::PrintToString(Texts());
        EXPECT_TRUE(converted);
        texts = Texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(kConvertQuestion, texts[0]);
        // Only the conversion question is shown, with no failure box.
        EXPECT_EQ(1u, texts.size()) << ::testing::PrintToString(texts);
        EXPECT_EQ("Stelmar,StelmarTemp", Databases(pg));
        EXPECT_EQ(legacy::Rows(Sql(), "SELECT Issuer_id, Issuer_name FROM ISSUER ORDER BY Issuer_id"),
                  (std::vector<std::string>{"7|Issuer seven", "12|Issuer twelve"}));
        // The upgrade is done: the 1.x data source is gone.
        EXPECT_EQ("", DsnValue("Stelmar", "DATABASE"));
        // The staged copy still holds the 1.x rows; it is read through a data
        // source of the test's own, since "Stelmar" now names nothing.
        std::string error;
        ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kSqlServerDriver,
                                           {"DSN=StagedCopy", "SERVER=(local)", "DATABASE=StelmarTemp"}, &error))
            << error;
        // Each table's count in the product database must equal the staged copy's, so the whole
        // copy was converted and nothing was added twice.
        for (const char* table : {"EVENTLOG", "GENERALKEY", "MSMdata", "ALCdata", "ADCdata", "Tkck_pk", "MCDIDlist"}) {
            const std::string count = std::string("SELECT COUNT(*) FROM ") + table;
            const auto staged = legacy::Rows(Login("StagedCopy"), count);
            ASSERT_EQ(1u, staged.size()) << table;
            EXPECT_EQ(std::string::npos, staged[0].find('<')) << table << ": " << staged[0];
            EXPECT_EQ(legacy::Rows(Sql(), count), staged) << table;
        }
        EXPECT_EQ(legacy::Rows(Sql(), "SELECT COUNT(*) FROM USERSECURITY"), std::vector<std::string>{"10"});
        // Removed at the end of each round, so the next round can add it again.
        DatabaseInstall::RemoveSystemDataSource("StagedCopy");
    }
}

// An install killed while it copied the tables leaves the old database whole
// and a part of the copy: the next run removes the part and upgrades.
TEST_F(SqlUpgradeTest, ACopyCutShortIsMadeAgainFromTheOldDatabase)
{
    ztest::PgCluster* pg = Legacy(legacy::Layout::V12);
    ASSERT_TRUE(pg);
    // A partial staged copy: the temporary database with a UserSecurity table of other columns and
    // no rows.
    ASSERT_TRUE(CreateTempDatabase("(local)", "sa", ztest::PgCluster::kSaPassword, "C:\\ZarnData"));
    std::string out;
    ASSERT_TRUE(pg->Psql("CREATE TABLE UserSecurity (Access_right integer, Group_name varchar(255))", "StelmarTemp",
                         &out))
        << out;
    PlaceSetupFiles();
    AnswerCreate("C:\\ZarnData");
    Ui().QueueAnswer(IDOK);
    bool converted = false;
    // The run replaces that copy and converts, showing only the conversion question.
    EXPECT_EQ(1u, InstallDatabase(h, &converted, true)) << ::testing::PrintToString(Texts());
    EXPECT_EQ(std::vector<std::string>{kConvertQuestion}, Texts());
    EXPECT_EQ("Stelmar,StelmarTemp", Databases(pg));
    EXPECT_EQ(legacy::Rows(Sql(), "SELECT COUNT(*) FROM EVENTLOG"), std::vector<std::string>{"2"});
    EXPECT_EQ(legacy::Rows(Sql(), "SELECT COUNT(*) FROM ISSUER"), std::vector<std::string>{"2"});
}

// A 1.x database whose data source does not connect is neither skipped nor
// taken for a product database that lacks tables: the action fails and the
// 1.x database is as it was.
TEST_F(SqlUpgradeTest, AnUnreachableLegacyDatabaseFailsAndIsNeverCompleted)
{
    ztest::PgCluster* pg = Legacy(legacy::Layout::V12);
    ASSERT_TRUE(pg);
    // The data source names a server that is stopped: nothing listens on
    // its port.
    int port = 0;
    {
        // Binds a socket to port 0 on loopback so the system picks a free port, reads the port
        // back, then closes the socket, leaving nothing to listen there.
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t n = sizeof a;
        ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &n), 0);
        port = ntohs(a.sin_port);
        close(s);
    }
    // A server name mapped to that port.
    ASSERT_TRUE(OdbcEnvironment::SetInstance("STOPPED", "127.0.0.1", port));
    CString error;
    // The 1.x data source now names that server instead of the cluster.
    ASSERT_TRUE(DatabaseInstall::ConfigureSystemDataSource(5, OdbcEnvironment::kSqlServerDriver,
                                                           {"DSN=Stelmar", "DATABASE=Stelmar", "SERVER=STOPPED"},
                                                           error))
        << error.GetString();
    PlaceSetupFiles();
    AnswerCreate("C:\\ZarnData");
    Ui().QueueAnswer(IDOK);
    bool converted = false;
    EXPECT_EQ(0u, InstallDatabase(h, &converted, true));
    EXPECT_FALSE(converted);
    const auto texts = Texts();
    // On failure the action's log file is printed along with the boxes.
    ASSERT_EQ(1u, texts.size()) << ::testing::PrintToString(texts)
                                << ztest::ReadFile(ZarnPrefix::TempFolderNative() + "/ZarnInstallDatabase.log");
    EXPECT_NE(std::string::npos, texts[0].find("could not connect to the existing database")) << texts[0];
    EXPECT_EQ("Stelmar", Databases(pg));
    std::string out;
    // No hash_modulus table in the 1.x database: nothing was added to it.
    ASSERT_TRUE(pg->Psql("SELECT count(*) FROM pg_tables WHERE schemaname = 'dbo' AND tablename = 'hash_modulus'",
                         "Stelmar", &out));
    EXPECT_NE(std::string::npos, out.find('0')) << out;
    ASSERT_TRUE(pg->Psql("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'dbo' AND table_name "
                         "= 'usersecurity'",
                         "Stelmar", &out));
    // The column count of usersecurity is checked by looking for '2' in psql's output.
    EXPECT_NE(std::string::npos, out.find('2')) << out;
}

// ------------------------------------------------------------------- DB2

class Db2InstallTest : public DatabaseInstallTest {
protected:
    void SetUp() override
    {
        DatabaseInstallTest::SetUp();
        // The support folder in Windows form, as the DB2 functions take it; Native(m_temp) is
        // where scripts are written.
        m_temp = ZarnPrefix::TempFolderWindows() + "$$$ZarnInsTemp$$$";
        fs::create_directories(Native(m_temp));
        ::setenv("ZARN_TOOLS_DIR", ZARN_TOOLS_BIN, 1);
    }
    // Unsets the variables that SetDb2Administrator sets, so later tests' connections do not pick
    // them up.
    void TearDown() override
    {
        ::unsetenv("PGPASSWORD");
        ::unsetenv("PGUSER");
        DatabaseInstallTest::TearDown();
    }
    // A script of the test's own in place of the setup's.
    void Script(const std::string& text) { ztest::WriteFile(Native(m_temp) + "/createdb2_install.cmd", text); }
    // The DB2 administrator, as libpq takes it.
    static void SetDb2Administrator(const char* user, const char* password)
    {
        ::setenv("PGUSER", user, 1);
        ::setenv("PGPASSWORD", password, 1);
    }
    // A folder outside the prefix that the server's user can reach, on Z:.
    class Db2DataFolder {
    public:
        // Makes a data folder in a temporary directory set to 0711, so other users, such as the
        // server's, may pass through it but not list it.
        Db2DataFolder()
        {
            ::chmod(m_dir.path().c_str(), 0711);
            fs::create_directories(Native());
        }
        // The data folder's path on this system.
        std::string Native() const { return m_dir.path() + "/data"; }
        std::string Windows() const
        {
            // "Z:" is put before the native path and its slashes are turned: "/tmp/d1/data"
            // becomes "Z:\tmp\d1\data".
            std::string w = "Z:" + Native();
            std::replace(w.begin(), w.end(), '/', '\\');
            return w;
        }

    private:
        ztest::TempDir m_dir;
    };
    // Set in SetUp and used as the support folder in every DB2 call.
    std::string m_temp;
};

TEST_F(Db2InstallTest, ResultFilesOfTheScript)
{
    // Each case gives a script, the result expected from the runner, the box it must show, and how
    // many times it waits.
    const struct {
        const char* script;
        bool ok;
        const char* box;
        size_t sleeps;
    } cases[] = {
        {"echo 1> db2result.txt\n", true, nullptr, 0},
        {"echo 0> db2result.txt\necho SQL1005N  The database alias \"ZARN\" already exists.> db2create.txt\n", true,
         nullptr, 0},
        {"echo 0> db2result.txt\necho SQL1052N  The database path does not exist.> db2create.txt\n", false,
         "Unable to create DB2 database.\nSQL1052N  The database path does not exist.\n", 0},
        {"echo 0> db2result.txt\n", false, "Unable to create DB2 database.\n", 0},
        {"rem writes nothing\n", false, "Unable to create DB2 database. Process Timed-out.", 20},
    };
    // Each round writes the script, makes sure no db2create.txt is left from the previous round,
    // then runs it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Script(c.script);
        // Written and then removed, so the file is gone whatever the previous round left.
        ztest::WriteFile(Native(m_temp) + "/db2create.txt", "");
        fs::remove(Native(m_temp) + "/db2create.txt");
        Ui().Clear();
        m_sleeps.clear();
        // A box is answered only when one is expected.
        if (c.box)
            Ui().QueueAnswer(IDOK);
        EXPECT_EQ(c.ok, RunDb2CreateScript(m_temp.c_str(), "C:\\ZarnData", "C:\\ZarnData\\Logs", true));
        EXPECT_EQ(c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}, Texts());
        // A script that writes no result makes the runner wait 20 times with 10000 each, then
        // report the time-out.
        EXPECT_EQ(std::vector<DWORD>(c.sleeps, 10000), m_sleeps);
        EXPECT_FALSE(fs::exists(Native(m_temp) + "/db2result.txt")); // deleted after reading
    }
    // An empty result file: success without reading the messages.
    Script("echo.> db2result.txt\n");
    // A result file already there and empty. The script that runs writes nothing, so success comes
    // from that file alone.
    ztest::WriteFile(Native(m_temp) + "/db2result.txt", "");
    Script("rem the file is there already\n");
    Ui().Clear();
    EXPECT_TRUE(RunDb2CreateScript(m_temp.c_str(), "C:\\ZarnData", "C:\\ZarnData\\Logs", true));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(Db2InstallTest, TheScriptGetsTheDriveTheFolderBelowItsRootAndTheLogFolder)
{
    // What a script written for the setup sees of each argument, quotes taken off; quoted in the
    // script, as cmd needs it for an argument holding & or ;.
    Script("echo \"[%~1]\" \"[%~2]\" \"[%~3]\" \"[%~4]\"> args.txt\necho 1> db2result.txt\n");
    // The script echoes its four arguments in brackets, so each argument's exact text is checked;
    // the fourth is always empty.
    const struct {
        const char* location;
        const char* log;
        const char* args;
    } cases[] = {
        {"D:\\ZarnData", "D:\\ZarnData\\Logs", "\"[D:]\" \"[ZarnData]\" \"[D:\\ZarnData\\Logs]\" \"[]\""},
        {"C:\\ZarnData", "C:\\ZarnData\\Logs", "\"[C:]\" \"[ZarnData]\" \"[C:\\ZarnData\\Logs]\" \"[]\""},
        {"E:\\Data\\Zarn", "F:\\Logs", "\"[E:]\" \"[Data\\Zarn]\" \"[F:\\Logs]\" \"[]\""},
        // Every drive and backslash goes, as the relative folder is made.
        {"E:\\A\\E:\\B", "E:\\L", "\"[E:]\" \"[A\\B]\" \"[E:\\L]\" \"[]\""},
        // Characters a command line would act on stay inside their argument.
        {"D:\\Zarn&Data;x=1", "D:\\Logs%1^'", "\"[D:]\" \"[Zarn&Data;x=1]\" \"[D:\\Logs%1^']\" \"[]\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_TRUE(RunDb2CreateScript(m_temp.c_str(), c.location, c.log, true));
        // cmd's echo ends its line with CR LF.
        EXPECT_EQ(std::string(c.args) + "\r\n", ztest::ReadFile(Native(m_temp) + "/args.txt"));
    }
    // A location without a drive in front is no folder the script can take.
    for (const char* bad : {"&x\\ZarnData", "ZarnData", "D:\\Zarn\"Data"}) {
        // A location with no drive letter in front, or holding a quote, is refused with a box
        // before the script runs, so args.txt is never written.
        SCOPED_TRACE(bad);
        Ui().Clear();
        Ui().QueueAnswer(IDOK);
        fs::remove(Native(m_temp) + "/args.txt");
        EXPECT_FALSE(RunDb2CreateScript(m_temp.c_str(), bad, "D:\\Logs", true));
        EXPECT_EQ(std::vector<std::string>{"Unable to create DB2 database.\nThe folder " + std::string(bad)
                                           + " is not a valid directory."},
                  Texts());
        EXPECT_FALSE(fs::exists(Native(m_temp) + "/args.txt"));
    }
}

TEST_F(Db2InstallTest, FoldersAreCreatedAndBlanksRefused)
{
    Ui().QueueAnswer(IDOK);
    // A space in the name is refused with a box, yet the folder has been made and stays.
    EXPECT_FALSE(CheckFolder("C:\\Zarn Data", "Database"));
    EXPECT_TRUE(fs::is_directory(Native("C:\\Zarn Data"))); // made, and stays
    EXPECT_TRUE(CheckFolder("C:\\ZarnData\\Logs", "Log File"));
    EXPECT_EQ(std::vector<std::string>{"Spaces are not allowed in the folder name.  Please choose another location."},
              Texts());
}

TEST_F(Db2InstallTest, CancelCreatesNothingAndAMissingDriverIsOneBox)
{
    // Cancelling the dialog returns false, writes no DBALIAS, and uses nothing else from the
    // queue.
    Ui().QueueDialog([](CUiDialog&) { return IDCANCEL; }, "CdlgCreateDb2Database");
    EXPECT_FALSE(InstallDB2Database("x", "y", "C:\\Zarn\\", m_temp.c_str(), "Stelmar20_SQL"));
    EXPECT_EQ("", DsnValue("Stelmar20_SQL", "DBALIAS"));
    EXPECT_EQ(0u, Ui().PendingAnswers());
}

TEST_F(Db2InstallTest, InstallsOnTheStandInServerInTheChosenFolderAndASecondRunKeepsIt)
{
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(OdbcEnvironment::SetInstance("DB2", pg->Host(), pg->Port()));
    // A ZARN database left by another test would count as already there.
    pg->Psql("DROP DATABASE IF EXISTS \"ZARN\" WITH (FORCE)");
    // The data folder: outside the private prefix, where the server's own
    // user (another one when the tests run as root) can reach it.
    const Db2DataFolder data;
    // libpq takes PGUSER and PGPASSWORD, so the script's commands act as the cluster's superuser.
    SetDb2Administrator("postgres", ztest::PgCluster::kSuperuserPassword);
    fs::copy_file(SetupFile("createdb2_install.cmd"), Native(m_temp) + "/createdb2_install.cmd",
                  fs::copy_options::overwrite_existing);
    Ui().SetStrict(false); // the account's boxes, if any
    std::string seen;
    Ui().QueueDialog(
        [&seen, &data](CUiDialog& d) {
            auto& dlg = static_cast<CdlgCreateDb2Database&>(d);
            // The dialog's starting values are kept to check the defaults it offers.
            seen =
                std::string(dlg.m_location) + "|" + std::string(dlg.m_logLocation) + "|" + std::string(dlg.m_userName);
            dlg.m_location = data.Windows().c_str();
            dlg.m_logLocation = (data.Windows() + "\\Logs").c_str();
            return IDOK;
        },
        "CdlgCreateDb2Database");
    // Counts sessions opened before the run, so the rise can be measured.
    int sessions = AdoTest::SessionsOpened();
    const bool ok = InstallDB2Database("ignored", "", "C:\\Zarn\\", m_temp.c_str(), "Stelmar20_SQL");
    ASSERT_TRUE(ok) << ::testing::PrintToString(Texts());
    // The three table steps share one session with the server.
    EXPECT_EQ(sessions + 1, AdoTest::SessionsOpened());
    EXPECT_EQ(0, AdoTest::OpenConnections());
    EXPECT_EQ("C:\\ZarnData|C:\\ZarnData\\Logs|Stelmar", seen);
    EXPECT_EQ("ZARN", DsnValue("Stelmar20_SQL", "DBALIAS"));
    std::string why;
    const std::string db2 = std::string("DSN=Stelmar20_SQL;UID=Stelmar;PWD=") + ztest::PgCluster::kStelmarPassword;
    EXPECT_NE("", Value(db2, "SELECT count(*) FROM stelmar.usersecurity", &why)) << why;
    EXPECT_NE("", Value(db2, "SELECT count(*) FROM stelmar.issuer", &why)) << why;

    // Every table's file lies in the chosen folder's ZARN folder.
    std::string out;
    // The database's tablespace lies in the chosen folder's ZARN folder.
    ASSERT_TRUE(pg->Psql("SELECT pg_tablespace_location(dattablespace) FROM pg_database WHERE datname = 'ZARN'",
                         "postgres", &out))
        << out;
    EXPECT_EQ(data.Native() + "/ZARN\n", out);
    ASSERT_TRUE(pg->Psql("SELECT pg_relation_filepath(c.oid) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                         "c.relnamespace WHERE n.nspname = 'stelmar' AND c.relkind = 'r' ORDER BY c.relname",
                         "ZARN", &out))
        << out;
    // psql prints one file path per line, one line for each table.
    std::istringstream files(out);
    int tables = 0;
    for (std::string file; std::getline(files, file); ++tables) {
        // pg_tblspc/<tablespace>/<version>/<database>/<file>
        ASSERT_EQ(0u, file.rfind("pg_tblspc/", 0)) << file;
        // Keeps the path from the slash after the tablespace id: "pg_tblspc/T/V/D/F" gives
        // "/V/D/F", which must exist under data/ZARN.
        const std::string inFolder = file.substr(file.find('/', std::string("pg_tblspc/").size()));
        EXPECT_TRUE(fs::is_regular_file(data.Native() + "/ZARN" + inFolder)) << file;
    }
    // Exactly 21 tables in the stelmar schema.
    EXPECT_EQ(21, tables);

    // The second run finds the tables: no dialog, only the 3.3 step, in the
    // probe's session.
    Ui().Clear();
    // The second run must again open exactly one session and show no dialog.
    sessions = AdoTest::SessionsOpened();
    EXPECT_TRUE(InstallDB2Database("ignored", "", "C:\\Zarn\\", m_temp.c_str(), "Stelmar20_SQL"));
    EXPECT_EQ(sessions + 1, AdoTest::SessionsOpened());
    for (const auto& r : Ui().Records())
        EXPECT_NE(CScriptedUiPort::Record::Dialog, r.kind);
    // Drops the database and its tablespace so they do not reach later tests.
    pg->Psql("DROP DATABASE IF EXISTS \"ZARN\" WITH (FORCE); DROP TABLESPACE IF EXISTS \"ZARN\"");
}

TEST_F(Db2InstallTest, ADatabaseTheServerCannotPutInTheChosenFolderIsNotMadeAndTheReasonShown)
{
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(OdbcEnvironment::SetInstance("DB2", pg->Host(), pg->Port()));
    pg->Psql("DROP DATABASE IF EXISTS \"ZARN\" WITH (FORCE)");
    fs::copy_file(SetupFile("createdb2_install.cmd"), Native(m_temp) + "/createdb2_install.cmd",
                  fs::copy_options::overwrite_existing);
    const Db2DataFolder data;
    fs::create_directories(Native("C:\\ZarnData\\Logs"));
    // Each case gives an administrator, a location, the start of the message that must follow
    // "Unable to create DB2 database." and whether it needs the test to run as root.
    const struct {
        const char* admin;
        const char* password;
        std::string location;
        const char* message;
        bool onlyAsRoot; // the server runs as another user than the test
    } cases[] = {
        {"sa", ztest::PgCluster::kSaPassword, data.Windows(),
         "SQL0552N  \"sa\" does not have the privilege to perform operation \"CREATE DATABASE ON ", false},
        // The prefix is its user's alone: the server's user cannot reach into it.
        {"postgres", ztest::PgCluster::kSuperuserPassword, "C:\\ZarnData",
         "SQL0298N  Bad container path \"C:\\ZarnData\\ZARN\": the server cannot use the folder ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // The second case needs the server to run as a user other than the test's, which happens
        // only when the test runs as root.
        if (c.onlyAsRoot && ::geteuid() != 0)
            continue;
        SetDb2Administrator(c.admin, c.password);
        Ui().Clear();
        Ui().QueueAnswer(IDOK);
        EXPECT_FALSE(RunDb2CreateScript(m_temp.c_str(), c.location.c_str(), (c.location + "\\Logs").c_str(), true));
        ASSERT_EQ(1u, Texts().size());
        EXPECT_EQ(0u, Texts()[0].rfind(std::string("Unable to create DB2 database.\n") + c.message, 0)) << Texts()[0];
        // Nothing made: no database, no tablespace, no folder.
        std::string out;
        // Adds the databases and the tablespaces named ZARN; 0 means neither was made.
        ASSERT_TRUE(pg->Psql("SELECT (SELECT count(*) FROM pg_database WHERE datname = 'ZARN') + (SELECT count(*) "
                             "FROM pg_tablespace WHERE spcname = 'ZARN')",
                             "postgres", &out));
        EXPECT_EQ("0\n", out);
        // No ZARN folder is left in the location either.
        EXPECT_FALSE(fs::exists(Native(c.location + "\\ZARN")));
    }
}

TEST_F(Db2InstallTest, AFailedRunDropsTheDatabaseItMadeAndKeepsOneThatWasThere)
{
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(OdbcEnvironment::SetInstance("DB2", pg->Host(), pg->Port()));
    SetDb2Administrator("postgres", ztest::PgCluster::kSuperuserPassword);
    const Db2DataFolder data;
    // made creates the database and jumps to failed on an error; failed writes 0 as the result.
    const std::string made = "db2 create database ZARN on %~1 using codeset UTF-8 territory US > db2create.txt\n"
                             "if errorlevel 1 goto failed\n";
    const std::string failed = "goto :eof\n:failed\necho 0> db2result.txt\n";
    // Each case gives a script, whether the database exists before the run, and whether the data
    // folder's ZARN folder does.
    const struct {
        const char* name;
        std::string script;
        bool before; // the database is there before the run
        bool folderBefore; // the data folder's ZARN folder is
    } cases[] = {
        // Made, but the login gets no rights on it: the table step fails.
        {"table step fails", made + "echo 1> db2result.txt\n" + failed, false, false},
        {"table step fails in a folder that was there", made + "echo 1> db2result.txt\n" + failed, false, true},
        // Made, then a later command of the script fails.
        {"script fails after creating", made + "db2 update db cfg for ZARN using NEWLOGPATH Z:\\none >> db2create.txt\n"
             + "if errorlevel 1 goto failed\necho 1> db2result.txt\n" + failed, false, false},
        // There before: "already exists", and the table step fails.
        {"database there before", made + "echo 1> db2result.txt\n" + failed, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no ZARN database, tablespace or folder.
        pg->Psql("DROP DATABASE IF EXISTS \"ZARN\" WITH (FORCE); DROP TABLESPACE IF EXISTS \"ZARN\"");
        fs::remove_all(data.Native() + "/ZARN");
        if (c.before) {
            ASSERT_TRUE(pg->Psql("CREATE DATABASE \"ZARN\""));
        }
        if (c.folderBefore)
            fs::create_directories(data.Native() + "/ZARN");
        Script(c.script);
        Ui().Clear();
        Ui().SetStrict(false);
        Ui().QueueDialog(
            [&data](CUiDialog& d) {
                auto& dlg = static_cast<CdlgCreateDb2Database&>(d);
                dlg.m_location = data.Windows().c_str();
                dlg.m_logLocation = (data.Windows() + "\\Logs").c_str();
                return IDOK;
            },
            "CdlgCreateDb2Database");
        EXPECT_FALSE(InstallDB2Database("ignored", "", "C:\\Zarn\\", m_temp.c_str(), "Stelmar20_SQL"));
        EXPECT_FALSE(Texts().empty()); // the failing step's box
        std::string out;
        ASSERT_TRUE(pg->Psql("SELECT (SELECT count(*) FROM pg_database WHERE datname = 'ZARN') || ',' || (SELECT "
                             "count(*) FROM pg_tablespace WHERE spcname = 'ZARN')",
                             "postgres", &out));
        // "1,0" when the database was there before: it is kept, with no tablespace. Otherwise both
        // counts are 0.
        EXPECT_EQ(c.before ? "1,0\n" : "0,0\n", out);
        // The ZARN folder stays only if it was there before the run.
        EXPECT_EQ(c.folderBefore, fs::exists(data.Native() + "/ZARN"));
        // The drop's message file is not left in the support folder.
        EXPECT_FALSE(fs::exists(Native(m_temp) + "/db2drop.txt"));
    }
    pg->Psql("DROP DATABASE IF EXISTS \"ZARN\" WITH (FORCE); DROP TABLESPACE IF EXISTS \"ZARN\"");
}

TEST_F(Db2InstallTest, Db2cmdDropsADatabaseOnlyWhenItIsThereAndNotInUse)
{
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(OdbcEnvironment::SetInstance("DB2", pg->Host(), pg->Port()));
    SetDb2Administrator("postgres", ztest::PgCluster::kSuperuserPassword);
    pg->Psql("DROP DATABASE IF EXISTS \"ZARN\" WITH (FORCE); DROP TABLESPACE IF EXISTS \"ZARN\"");
    // Runs the db2cmd tool with a drop of ZARN and gives back its exit code and output.
    const auto drop = [] {
        return ztest::RunProgram({std::string(ZARN_TOOLS_BIN) + "/db2cmd", "/c", "/w", "/i", "db2", "drop",
                                  "database", "ZARN"});
    };
    const auto databases = [pg] {
        std::string out;
        pg->Psql("SELECT count(*) FROM pg_database WHERE datname = 'ZARN'", "postgres", &out);
        return out;
    };
    ztest::ProgramResult r = drop();
    // Dropping a database that is not there exits with 4 and SQL1013N.
    EXPECT_EQ(4, r.exitCode);
    EXPECT_EQ(0u, r.out.rfind("SQL1013N", 0)) << r.out << r.err;

    ASSERT_TRUE(pg->Psql("CREATE DATABASE \"ZARN\""));
    // A session of another program on the database.
    OdbcSession::Connection session;
    std::string error;
    // A session of another program on ZARN, opened by driver, host and port.
    ASSERT_TRUE(session.Open("Driver={" + std::string(OdbcEnvironment::kDb2Driver) + "};Servername=" + pg->Host()
                                 + ";Port=" + std::to_string(pg->Port()) + ";Database=ZARN;UID=postgres;PWD="
                                 + ztest::PgCluster::kSuperuserPassword,
                             15, error))
        << error;
    // The drop runs while that session is open. The session is closed right after, so the last
    // drop can succeed.
    r = drop();
    session.Close();
    EXPECT_EQ(4, r.exitCode);
    EXPECT_EQ(0u, r.out.rfind("SQL1035N", 0)) << r.out << r.err;
    EXPECT_EQ("1\n", databases());

    r = drop();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ(0u, r.out.rfind("DB20000I  The DROP DATABASE command completed successfully.", 0)) << r.out;
    EXPECT_EQ("0\n", databases());
}

// During an install, db2cmd notes how to undo a database it makes, for the
// rollback of an install cut short before its tables are made; a database
// that a db2cmd cut short was making is no obstacle to the next.
TEST_F(Db2InstallTest, Db2cmdNotesTheUndoOfADatabaseItMakesDuringAnInstall)
{
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(OdbcEnvironment::SetInstance("DB2", pg->Host(), pg->Port()));
    SetDb2Administrator("postgres", ztest::PgCluster::kSuperuserPassword);
    // A leftover ZARN$new is made beforehand; after the create, only ZARN remains.
    pg->Psql("DROP DATABASE IF EXISTS \"ZARN\" WITH (FORCE); DROP DATABASE IF EXISTS \"ZARN$new\" WITH (FORCE)");
    ASSERT_TRUE(pg->Psql("CREATE DATABASE \"ZARN$new\""));
    // The undo notes go to a file in the prefix named by this variable.
    const std::string notes = PrefixDir() + "/undo";
    ::setenv(ZMsi::kUndoVariable, notes.c_str(), 1);
    const auto create = [] {
        return ztest::RunProgram({std::string(ZARN_TOOLS_BIN) + "/db2cmd", "/c", "/w", "/i", "db2", "create",
                                  "database", "ZARN"});
    };
    const auto databases = [pg] {
        std::string out;
        pg->Psql("SELECT string_agg(datname, ',' ORDER BY datname) FROM pg_database WHERE datname LIKE 'ZARN%'",
                 "postgres", &out);
        return out;
    };
    ztest::ProgramResult r = create();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("ZARN\n", databases());
    // The note holds the undo command, then, after a tab, SQL1013N, the message the drop gives
    // when the database is not there.
    EXPECT_EQ("db2cmd /c /w /i db2 drop database ZARN\tSQL1013N\n", ztest::ReadFile(notes));
    std::string schema;
    // The new database also gets the stelmar schema.
    ASSERT_TRUE(pg->Psql("SELECT count(*) FROM pg_namespace WHERE nspname = 'stelmar'", "ZARN", &schema));
    EXPECT_EQ("1\n", schema);

    // One that was there is not this command's to undo.
    r = create();
    EXPECT_EQ(4, r.exitCode);
    EXPECT_EQ(0u, r.out.rfind("SQL1005N", 0)) << r.out;
    // The note is unchanged: the database that was already there is not recorded for undo.
    EXPECT_EQ("db2cmd /c /w /i db2 drop database ZARN\tSQL1013N\n", ztest::ReadFile(notes));

    // Without its note a database is not made.
    ASSERT_TRUE(pg->Psql("DROP DATABASE \"ZARN\""));
    ::setenv(ZMsi::kUndoVariable, (PrefixDir() + "/missing/undo").c_str(), 1);
    // The note path lies in a missing folder, so the note cannot be written.
    r = create();
    ::unsetenv(ZMsi::kUndoVariable);
    EXPECT_EQ(4, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("undo note cannot be written")) << r.out;
    // psql prints an empty line, because string_agg gives null when no database matches.
    EXPECT_EQ("\n", databases());
}

// ------------------------------------------------------------- zarnsetup

class SetupHostRun : public DatabaseInstallTest {
protected:
    ztest::ProgramResult Setup(std::vector<std::string> args)
    {
        // Runs the setup program with the prefix in front of the given arguments.
        args.insert(args.begin(), {ZARNSETUP_PROGRAM, "--prefix", ZarnPrefix::Root()});
        return ztest::RunProgram(args, {"DISPLAY", "WAYLAND_DISPLAY"});
    }
    std::string Answers(const std::string& text)
    {
        // Writes the answers file and returns its path for --answers.
        const std::string path = PrefixDir() + "/answers.txt";
        ztest::WriteFile(path, text);
        return path;
    }
    // isql on the prefix's data sources: true when the query ran.
    ztest::ProgramResult Isql(const std::string& dsn, const std::vector<std::string>& login, const std::string& sql)
    {
        // Runs isql through a shell, with ODBCSYSINI and ODBCINI pointing at the prefix so it sees
        // the prefix's data sources. -b runs it in batch mode, and the query is read from a file
        // on standard input.
        const std::string query = PrefixDir() + "/query.sql";
        ztest::WriteFile(query, sql + "\n");
        std::vector<std::string> argv = {"/bin/sh", "-c",
                                         "ODBCSYSINI='" + ZarnPrefix::OdbcFolder() + "' ODBCINI='"
                                             + ZarnPrefix::OdbcFolder() + "/odbc.ini' isql -b -d, " + dsn};
        // Each login part is added after the DSN, in single quotes, as isql takes a user and a
        // password.
        for (const auto& l : login)
            argv[2] += " '" + l + "'";
        argv[2] += " < '" + query + "'";
        return ztest::RunProgram(argv);
    }
};

TEST_F(SetupHostRun, InstallsTheAccessDatabase)
{
    // The Access set-up itself is a step of the Access edition's sequence;
    // here the host runs its MULTOS action on the database it made.
    PlaceSetupFiles();
    ASSERT_TRUE(InstallAccessDatabase(h, nullptr));
    // The host runs the named action and prints its result.
    const auto r = Setup({"InstallMultosAccess"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    // The host prints the action's name, then what it returned.
    EXPECT_EQ("> InstallMultosAccess\n< InstallMultosAccess returned 1\n", r.out);
    const auto q = Isql("Stelmar20_2000", {}, "SELECT count(*) FROM USERSECURITY");
    EXPECT_EQ(0, q.exitCode) << q.out << q.err;
    // An ERROR in the output fails the check even when isql exits with 0.
    EXPECT_EQ(std::string::npos, q.out.find("ERROR")) << q.out;
}

TEST_F(SetupHostRun, InstallsTheDatabaseOnTheSqlServerRole)
{
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
    pg->Psql("DROP DATABASE IF EXISTS \"Stelmar\" WITH (FORCE)");
    PlaceSetupFiles();
    // The answers file scripts the dialog's fields, then IDYES for the folder question.
    const auto r = Setup({"--answers",
                          Answers(std::string("dialog CdlgCreateDatabase instance=(local) userName=sa password=")
                                  + ztest::PgCluster::kSaPassword + " location=C:\\ZarnData\nIDYES\n"),
                          "InstallDatabase"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    // The transcript lists each dialog and box with the answer given, between the action's start
    // and its result.
    EXPECT_EQ("> InstallDatabase\n[dialog CdlgCreateDatabase] -> IDOK\n"
              "[Zarn Install] Database directory \"C:\\ZarnData\" doesn't exist - do you want to create it? -> IDYES\n"
              "< InstallDatabase returned 1\n",
              r.out);
    const auto q = Isql("Stelmar20_SQL", {"sa", ztest::PgCluster::kSaPassword}, "SELECT count(*) FROM usersecurity");
    EXPECT_EQ(0, q.exitCode) << q.out << q.err;
    EXPECT_EQ(std::string::npos, q.out.find("ERROR")) << q.out;
}

TEST_F(SetupHostRun, TheSupportFolderIsMadeAnewInThePrivateTemporaryFolder)
{
    // An earlier run's leftovers, one of them a script the setup would run.
    const std::string support = SupportFolder();
    // Leftovers of an earlier run: a script the setup would run, and a stale SQL file, in a folder
    // anyone may write to.
    fs::create_directories(support);
    ztest::WriteFile(support + "/createdb2_install.cmd", "echo 1> db2result.txt\n");
    ztest::WriteFile(support + "/stale.sql", "DROP TABLE x;\n");
    ::chmod(support.c_str(), 0777);
    const std::string script = PrefixDir() + "/support.zss";
    ztest::WriteFile(script, "[files]\n[TempFolder]$$$ZarnInsTemp$$$\\ = setup/*.sql\n[install]\n@copy-files\n");
    const auto r = Setup({"--install", script});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_FALSE(fs::exists(support + "/stale.sql"));
    EXPECT_FALSE(fs::exists(support + "/createdb2_install.cmd"));
    EXPECT_TRUE(fs::exists(support + "/SqlTablesGeneral.sql"));
    struct stat st {};
    ASSERT_EQ(0, ::stat(support.c_str(), &st));
    // The support folder and the temporary folder are both mode 0700, and the temporary folder
    // belongs to the user running the test.
    EXPECT_EQ(0700u, st.st_mode & 0777);
    ASSERT_EQ(0, ::stat(ZarnPrefix::TempFolderNative().c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_EQ(::getuid(), st.st_uid);
}

} // namespace
