// The SDK setup: the machine checks, the simulator database on SQLite behind
// the VeskSimulator data source, the wizard files, the settings and the mode.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileApi.h"
#include "MswRegistry.h"
#include "SecurityTestSeam.h"
#include "WinSecurity.h"
#include "MsiHost.h"
#include "OdbcEnvironment.h"
#include "SdkInstall.h"
#include "SettingsCatalogue.h"
#include "TestPrefix.h"
#include "TestRegistry.h"
#include "ZarnInstallApp.h"
#include "ZarnInstallExports.h"
#include "ZarnPrefix.h"

namespace ztest {
// Registers a system data source for the named driver from key=value attributes such as DSN= and
// DBQ=; on false, error holds the reason.
bool AddSystemDataSource(const std::string& driver, const std::vector<std::string>& attributes, std::string* error);
} // namespace ztest

namespace {

// Each registry prefix ends in a backslash so value names can be appended directly.
const CString kNtVersion = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\";
const CString kVs = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\VisualStudio\\6.0\\";
const CString kSimulator = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\VeskSimulator\\Settings\\";
const CString kZarn = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\";

// The install folder holds an apostrophe: it reaches an SQL text.
const char kInstallDir[] = "C:\\Zarn's SDK\\";
// The database lies under kInstallDir, so the apostrophe also appears in any SQL that names the
// database or its folders.
const char kDatabase[] = "C:\\Zarn's SDK\\VeskSimulator\\Database\\VeskSimulator.mdb";

// The table the parameter step fills; each of its rows reads back as 'id|module|name'.
const char kParameters[] =
    "CREATE TABLE VeskModuleParameters (nParamId INTEGER, nModuleId INTEGER, strParamName TEXT(50));";
// The layout the upgrade treats as old: job cards with six columns and a configuration row whose
// strSCDiag is 'old', which later tells the untouched file or its back-up apart from a rewritten
// one.
const char kOldLayout[] = "CREATE TABLE VeskJobCardDetails (a INTEGER, b INTEGER, c INTEGER, d INTEGER, e INTEGER, "
                          "f INTEGER);"
                          "CREATE TABLE VeskDravikConfiguration (nId INTEGER, strSCDiag TEXT(255));"
                          "INSERT INTO VeskDravikConfiguration VALUES (1, 'old');";
// The current layout adds nRealCardId NOT NULL; a database already in it is updated without any
// question being shown.
const char kCurrentLayout[] = "CREATE TABLE VeskJobCardDetails (a INTEGER, b INTEGER, c INTEGER, d INTEGER, "
                              "e INTEGER, f INTEGER, nRealCardId INTEGER NOT NULL);";

// Each test gets the library started, the data-source environment prepared, a session whose
// INSTALLDIR is kInstallDir, and the bin folder under it.
class SdkTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        ASSERT_TRUE(EnsureZarnInstallStarted());
        OdbcEnvironment::Prepare();
        h = ZMsi::OpenSession();
        MsiSetPropertyA(h, "INSTALLDIR", kInstallDir);
        std::filesystem::create_directories(Native(std::string(kInstallDir) + "bin"));
    }
    void TearDown() override
    {
        // The settings hold their values for the process: later tests expect the default mode.
        ZarnSettings::ZarnMode.Set(0);
        ZMsi::CloseSession(h);
        PrefixTest::TearDown();
    }
    static std::string Native(const std::string& windows) { return ZarnPrefix::ToNative(windows); }

    // Runs sql on the SQLite file at the native form of windowsPath, creating the file and its
    // folders when needed; an existing file is opened and added to, not replaced.
    void Sqlite(const std::string& windowsPath, const std::string& sql)
    {
        const std::string file = Native(windowsPath);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
        char* error = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error)) << (error ? error : "");
        // sqlite3_free accepts null, which it gets when sqlite3_exec set no message.
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // Returns each row as its columns joined by '|', with NULL for a null column; a file that
    // cannot be opened read-only gives the single row '<cannot open>', so a comparison fails with
    // a readable value.
    std::vector<std::string> Rows(const std::string& windowsPath, const std::string& query)
    {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(Native(windowsPath).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // sqlite3_open_v2 can hand back a handle even when it fails, and that handle is
            // released by sqlite3_close.
            sqlite3_close(db);
            return {"<cannot open>"};
        }
        // The query's result code is ignored: a missing table gives no rows, which the callers
        // count as absent.
        sqlite3_exec(
            db, query.c_str(),
            [](void* out, int n, char** values, char**) {
                std::string row;
                for (int k = 0; k < n; ++k)
                    row += (k ? "|" : "") + std::string(values[k] ? values[k] : "NULL");
                static_cast<std::vector<std::string>*>(out)->push_back(row);
                return 0;
            },
            &rows, nullptr);
        sqlite3_close(db);
        return rows;
    }
    // The simulator data source, as the simulator's own setup registers it.
    void DataSource(const std::string& dbq = kDatabase)
    {
        std::string error;
        ASSERT_TRUE(
            ztest::AddSystemDataSource(OdbcEnvironment::kAccessDriver, {"DSN=VeskSimulator", "DBQ=" + dbq}, &error))
            << error;
    }
    // Writes the template the setup copies from bin as a SQLite file holding only the table Fresh;
    // removing it first keeps tables from an earlier round out of it.
    void Template()
    {
        const std::string path = std::string(kInstallDir) + "bin\\DefaultVeskSimulator.mdb";
        std::filesystem::remove(Native(path));
        Sqlite(path, "CREATE TABLE Fresh (x);");
    }
    // A database counts as a copy of the template when it holds the table Fresh.
    bool IsTemplate(const std::string& path = kDatabase)
    {
        return !Rows(path, "SELECT name FROM sqlite_master WHERE name = 'Fresh'").empty();
    }
    // Rows of the parameter table ordered by id, as 'id|module|name'.
    std::vector<std::string> Parameters(const std::string& path = kDatabase)
    {
        return Rows(path, "SELECT nParamId, nModuleId, strParamName FROM VeskModuleParameters ORDER BY nParamId");
    }
    void Answers(const std::string& script)
    {
        std::string error;
        ASSERT_TRUE(Ui().LoadScript(script, &error)) << error;
    }
    // The texts of all records in order as std::string, so they compare directly against lists of
    // literals.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> out;
        for (const CString& t : Ui().Texts())
            out.push_back(t.GetString());
        return out;
    }
    void Set(const CString& path, const char* text) { ASSERT_TRUE(ztest::reg::SetString(path, text)); }

    MSIHANDLE h = 0;
};

// The expected message texts, compared character for character.
const char kNtOnly[] = "Zarn can not be installed on any platform other than WindowsNT/2000.";
const char kNt4[] = "You must have at least Windows NT V4.0 to install and run Zarn.";
const char kSp4[] = "Please install at least Service Pack 4 for Windows NT 4.0 before installing Zarn.";
const char kUseCurrent[] = "Do you want to use your currently installed database?\nSelect 'Yes' to use the current "
                           "database.\nSelect 'No' to install a new default database and overwrite your current "
                           "database.";
const char kOverwrite[] = "Are you sure you want to overwrite your database? Select 'Yes' to overwrite.\nSelect 'No' "
                          "to upgrade your current database.";
const char kUpgradeFailed[] = "Failed to upgrade the Zarn database.  Do you want to install a new default "
                              "database?\nSelect 'Yes' back-up your current database and install a new one.\nSelect "
                              "'No' to cancel the install.";

TEST_F(SdkTest, TheOperatingSystemCheckFollowsTheVersionProfile)
{
    const struct {
        const char* version; // "" for a profile of the Windows platform
        const char* servicePack;
        bool passes;
        const char* text;
    } cases[] = {
        {"5.0", "", true, nullptr},
        {"6.1", "Service Pack 1", true, nullptr},
        {"4.0", "Service Pack 6", true, nullptr},
        {"4.0", "Service Pack 4", true, nullptr},
        {"4.0", "Service Pack 3", false, kSp4},
        {"4.0", "", false, kSp4},
        {"3.51", "Service Pack 5", false, kNt4},
        {"", "", false, kNtOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.servicePack);
        Ui().Clear();
        // The key is deleted every round so no value from the previous case is left behind.
        ztest::reg::DeleteKeyTree(kNtVersion);
        if (*c.version) {
            Set(kNtVersion + "CurrentVersion", c.version);
            Set(kNtVersion + "CSDVersion", c.servicePack);
        } else {
            // Only the non-NT version key is written, so the NT key is absent for this case.
            Set("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\VersionNumber", "4.10.1998");
        }
        EXPECT_EQ(c.passes, CheckSdkOperatingSystem());
        if (c.text) {
            ASSERT_EQ(1u, Ui().Records().size());
            EXPECT_EQ(c.text, std::string(Ui().Records()[0].text));
            EXPECT_STREQ("Zarn Installation", Ui().Records()[0].caption.GetString());
            // An MB_ICONMASK part of 0 means the boxes carry no icon.
            EXPECT_EQ(0u, Ui().Records()[0].type & MB_ICONMASK);
        } else {
            EXPECT_TRUE(Ui().Records().empty());
        }
    }
}

TEST_F(SdkTest, VisualCppAndItsServicePackAreRequired)
{
    const char kVcpp[] = "Please install Visual C++ 6.0 before installing Zarn SDK.";
    const char kSp[] =
        "Please install the Visual Studio 6.0 Service Pack 5, or higher, before installing the Zarn SDK.";
    // Three calls build up the requirement: with no product folder it fails, with the folder alone
    // it fails, and with a ServicePacks\sp6 value added it passes, since any pack from 5 up is
    // accepted.
    EXPECT_FALSE(CheckVisualCppInstalled());
    Set(kVs + "Setup\\Microsoft Visual C++\\ProductDir", "C:\\VS\\VC98");
    EXPECT_FALSE(CheckVisualCppInstalled());
    ASSERT_TRUE(ztest::reg::SetDword(kVs + "ServicePacks\\sp6", 1));
    EXPECT_TRUE(CheckVisualCppInstalled());
    // Only the two failing calls add text, one each, in this order; the passing call adds none.
    ASSERT_EQ((std::vector<std::string>{kVcpp, kSp}), Texts());
    // Records()[1] is the service-pack message; its caption differs from the one the system check
    // uses.
    EXPECT_STREQ("Zarn SDK Installation", Ui().Records()[1].caption.GetString());
}

TEST_F(SdkTest, TheProductMustBeInstalledInItsCurrentVersion)
{
    const char kFirst[] = "Please install Zarn before installing Zarn SDK.";
    const struct {
        const char* version;
        const char* folder;
        bool passes;
    } cases[] = {{nullptr, nullptr, false},
                 {"3.2", "C:\\Zarn\\", false},
                 {"3.3", "", false},
                 {"3.3", nullptr, false},
                 {"3.3", "C:\\Zarn\\", true}};
    for (const auto& c : cases) {
        Ui().Clear();
        // Both values are deleted every round so each case starts without them; the result is not
        // checked because a value may be absent already.
        ztest::reg::DeleteValue(kZarn + "CurrentVersion");
        ztest::reg::DeleteValue(kZarn + "InstallDir");
        if (c.version)
            Set(kZarn + "CurrentVersion", c.version);
        if (c.folder)
            Set(kZarn + "InstallDir", c.folder);
        EXPECT_EQ(c.passes, CheckProductInstalled()) << (c.version ? c.version : "-");
        EXPECT_EQ(c.passes ? std::vector<std::string>{} : std::vector<std::string>{kFirst}, Texts());
    }
}

TEST_F(SdkTest, TheRequirementsStopAtTheFirstFailingCheck)
{
    // Only CurrentVersion is written, with no CSDVersion and none of the later requirements set
    // up.
    Set(kNtVersion + "CurrentVersion", "3.51");
    // CheckSDKRequirements returns 0 when a check fails.
    EXPECT_EQ(0u, CheckSDKRequirements(h));
    EXPECT_EQ((std::vector<std::string>{kNt4}), Texts()); // nothing after the system check
}

TEST_F(SdkTest, MissingModuleParametersGetIdsAfterTheLargestInTheirOrder)
{
    // Of the 21 names the step adds, SCM1_STATION2_CONTACTLESS is already there under id 7; the
    // other 20 take ids from 42, one past the largest existing id 41, in the step's own order, so
    // the table ends with 7, 41 and 42 to 61.
    Sqlite(kDatabase,
           std::string(kCurrentLayout) + kParameters
               + "INSERT INTO VeskModuleParameters VALUES (41, 2, 'OTHER');"
                 "INSERT INTO VeskModuleParameters VALUES (7, 1, 'SCM1_STATION2_CONTACTLESS');");
    DataSource();
    // The database is in the current layout, so the update asks nothing and only adds the missing
    // parameters.
    EXPECT_TRUE(UpdateSimulatorDatabase(h));
    const std::vector<std::string> rows = Parameters();
    ASSERT_EQ(22u, rows.size());
    EXPECT_EQ("7|1|SCM1_STATION2_CONTACTLESS", rows[0]);
    EXPECT_EQ("41|2|OTHER", rows[1]);
    EXPECT_EQ("42|1|SCM1_STATION1_CONTACTLESS", rows[2]);
    EXPECT_EQ("43|1|SCM1_STATION3_CONTACTLESS", rows[3]);
    EXPECT_EQ("48|1|SCM1_STATION1_QUORRAVIN_CONTACT", rows[8]);
    EXPECT_EQ("61|1|SCM1_STATION7_QUORRAVIN_DUALCONTACT", rows[21]);
    EXPECT_TRUE(Ui().Records().empty());
    // A second run finds every row.
    EXPECT_TRUE(AddSimulatorModuleParameters());
    // Still 22 rows: no name is inserted twice.
    EXPECT_EQ(22u, Parameters().size());
}

TEST_F(SdkTest, AnEmptyParameterTableStartsTheIdsAt100)
{
    Sqlite(kDatabase, std::string(kCurrentLayout) + kParameters);
    DataSource();
    // With no rows there is no largest id, so numbering starts at 100 and the 21 names take 100 to
    // 120.
    EXPECT_TRUE(AddSimulatorModuleParameters());
    const std::vector<std::string> rows = Parameters();
    ASSERT_EQ(21u, rows.size());
    EXPECT_EQ("100|1|SCM1_STATION1_CONTACTLESS", rows.front());
    EXPECT_EQ("120|1|SCM1_STATION7_QUORRAVIN_DUALCONTACT", rows.back());
}

TEST_F(SdkTest, AnOldDatabaseIsUpgradedWhenTheUserKeepsIt)
{
    // Two ways to keep the database: Yes to using the current one straight away, or No and then No
    // to the overwrite question, which also means upgrade.
    for (const char* script : {"IDYES\n", "IDNO\nIDNO\n"}) {
        SCOPED_TRACE(script);
        Ui().Clear();
        // The folder is removed every round so no .bak from the previous round remains.
        std::filesystem::remove_all(Native("C:\\Zarn's SDK\\VeskSimulator"));
        Sqlite(kDatabase, std::string(kOldLayout) + kParameters);
        DataSource();
        // The template is present, yet neither path may install it.
        Template();
        Answers(script);
        EXPECT_TRUE(UpdateSimulatorDatabase(h));
        EXPECT_FALSE(IsTemplate());
        // The upgrade sets strSCDiag to the CouplerApps path under the install folder, apostrophe
        // included, so the quote reaches the database intact.
        EXPECT_EQ((std::vector<std::string>{"C:\\Zarn's SDK\\bin\\CouplerApps\\Scdiag.hex"}),
                  Rows(kDatabase, "SELECT strSCDiag FROM VeskDravikConfiguration"));
        // The upgrade also creates VeskContactlesConfiguration and adds the 21 parameters.
        EXPECT_EQ(1u,
                  Rows(kDatabase, "SELECT name FROM sqlite_master WHERE name = 'VeskContactlesConfiguration'").size());
        EXPECT_EQ(21u, Parameters().size());
        // The back-up holds the database as it was.
        EXPECT_EQ((std::vector<std::string>{"old"}),
                  Rows(std::string(kDatabase) + ".bak", "SELECT strSCDiag FROM VeskDravikConfiguration"));
    }
}

TEST_F(SdkTest, AnOldDatabaseWithJobCardsIsUpgradedAndKeepsThem)
{
    Sqlite(kDatabase,
           std::string(kOldLayout) + kParameters
               + "INSERT INTO VeskJobCardDetails VALUES (1, 2, 3, 4, 5, 6);"
                 "INSERT INTO VeskJobCardDetails VALUES (7, 8, 9, 10, 11, 12);");
    DataSource();
    Template();
    Answers("IDYES\n");
    // The texts are printed on failure to show which boxes appeared.
    EXPECT_TRUE(UpdateSimulatorDatabase(h)) << ::testing::PrintToString(Texts());
    // With Yes to the first question, that question is the only text shown.
    EXPECT_TRUE(Texts().size() == 1u) << ::testing::PrintToString(Texts());
    EXPECT_FALSE(IsTemplate());
    // The cards made before keep their rows, the new column empty.
    EXPECT_EQ((std::vector<std::string>{"1|NULL", "7|NULL"}),
              Rows(kDatabase, "SELECT a, nRealCardId FROM VeskJobCardDetails ORDER BY a"));
    EXPECT_EQ(21u, Parameters().size());
    // A card written from now on needs its real card id.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(Native(kDatabase).c_str(), &db));
    // An insert without nRealCardId and an update setting it to NULL must both fail on the NOT
    // NULL column, while a full row with 42 succeeds.
    EXPECT_NE(SQLITE_OK, sqlite3_exec(db, "INSERT INTO VeskJobCardDetails (a) VALUES (13)", nullptr, nullptr, nullptr));
    EXPECT_NE(SQLITE_OK,
              sqlite3_exec(db, "UPDATE VeskJobCardDetails SET nRealCardId = NULL", nullptr, nullptr, nullptr));
    EXPECT_EQ(
        SQLITE_OK,
        sqlite3_exec(db, "INSERT INTO VeskJobCardDetails VALUES (13, 0, 0, 0, 0, 0, 42)", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    EXPECT_EQ((std::vector<std::string>{"42"}),
              Rows(kDatabase, "SELECT nRealCardId FROM VeskJobCardDetails WHERE a = 13"));
}

TEST_F(SdkTest, AnOldDatabaseIsReplacedByTheTemplateWhenTheUserSaysSoTwice)
{
    Sqlite(kDatabase, std::string(kOldLayout) + kParameters);
    DataSource();
    Template();
    const std::string source = std::string(kInstallDir) + "bin\\DefaultVeskSimulator.mdb";
    // The template is made read-only; the copy installed from it must not keep the attribute.
    SetFileAttributes(source.c_str(), FILE_ATTRIBUTE_READONLY);
    // No to keeping the current database, then Yes to overwriting it.
    Answers("IDNO\nIDYES\n");
    EXPECT_TRUE(UpdateSimulatorDatabase(h));
    ASSERT_EQ((std::vector<std::string>{kUseCurrent, kOverwrite}), Texts());
    // The first question carries the question icon and the overwrite confirmation the warning
    // icon, both with Yes and No buttons.
    EXPECT_EQ(MB_ICONQUESTION | MB_YESNO, Ui().Records()[0].type & (MB_ICONMASK | MB_TYPEMASK));
    EXPECT_EQ(MB_ICONWARNING | MB_YESNO, Ui().Records()[1].type & (MB_ICONMASK | MB_TYPEMASK));
    EXPECT_TRUE(IsTemplate());
    EXPECT_EQ(0u, GetFileAttributes(kDatabase) & FILE_ATTRIBUTE_READONLY);
    // Before it is replaced, the old database is kept as .bak with its original content.
    EXPECT_EQ((std::vector<std::string>{"old"}),
              Rows(std::string(kDatabase) + ".bak", "SELECT strSCDiag FROM VeskDravikConfiguration"));
}

TEST_F(SdkTest, AFailedUpgradeAsksBeforeItInstallsTheTemplate)
{
    // The table the upgrade creates is there already: its first statement fails.
    const std::string broken = std::string(kOldLayout) + kParameters + "CREATE TABLE VeskContactlesConfiguration (x);";
    // Both rounds answer Yes to keeping the database and OK to the failure box; the third answer
    // decides: Yes backs up, installs the template and returns true, No cancels and returns false
    // with the old file left in place.
    for (const char* answer : {"IDYES", "IDNO"}) {
        SCOPED_TRACE(answer);
        Ui().Clear();
        std::filesystem::remove_all(Native("C:\\Zarn's SDK\\VeskSimulator"));
        Sqlite(kDatabase, broken);
        DataSource();
        Template();
        Answers(std::string("IDYES\nIDOK\n") + answer + "\n");
        const bool yes = std::string(answer) == "IDYES";
        EXPECT_EQ(yes, UpdateSimulatorDatabase(h));
        const std::vector<std::string> texts = Texts();
        ASSERT_EQ(3u, texts.size());
        // The second text reports the failed update; only this phrase of its wording is checked.
        EXPECT_NE(std::string::npos, texts[1].find("Database Update failed")) << texts[1];
        EXPECT_EQ(kUpgradeFailed, texts[2]);
        EXPECT_EQ(yes, IsTemplate());
        // With Yes the old data is in .bak; with No it is still in the database file itself.
        EXPECT_EQ((std::vector<std::string>{"old"}),
                  Rows(kDatabase + std::string(yes ? ".bak" : ""), "SELECT strSCDiag FROM VeskDravikConfiguration"));
    }
}

TEST_F(SdkTest, ADatabaseWithoutItsBackUpIsNotOverwritten)
{
    Sqlite(kDatabase, std::string(kOldLayout) + kParameters);
    DataSource();
    Template();
    std::filesystem::create_directories(Native(std::string(kDatabase) + ".bak")); // the copy cannot land
    // No, then Yes to overwrite, then OK to the error box: the overwrite stops because the back-up
    // failed, so the step returns false and the old data stays.
    Answers("IDNO\nIDYES\nIDOK\n");
    EXPECT_FALSE(UpdateSimulatorDatabase(h));
    ASSERT_EQ(3u, Texts().size());
    EXPECT_NE(std::string::npos, Texts()[2].find("could not be backed up")) << Texts()[2];
    EXPECT_FALSE(IsTemplate());
    EXPECT_EQ((std::vector<std::string>{"old"}), Rows(kDatabase, "SELECT strSCDiag FROM VeskDravikConfiguration"));
}

TEST_F(SdkTest, NoDatabaseYetGetsTheTemplate)
{
    Template();
    // Only the folder exists and no database file, so the template is copied in without any
    // question.
    std::filesystem::create_directories(Native("C:\\Zarn's SDK\\VeskSimulator\\Database"));
    EXPECT_TRUE(UpdateSimulatorDatabase(h));
    EXPECT_TRUE(IsTemplate());
    std::filesystem::remove(Native(kDatabase));
    std::filesystem::remove(Native(std::string(kInstallDir) + "bin\\DefaultVeskSimulator.mdb"));
    // With both the database and the template gone, the copy fails and the step returns false with
    // one message naming the source path.
    EXPECT_FALSE(UpdateSimulatorDatabase(h));
    EXPECT_EQ((std::vector<std::string>{"C:\\Zarn's SDK\\bin\\DefaultVeskSimulator.mdb failed to copy."}), Texts());
}

// Adds a current-layout database with its data source and places the two wizard files in bin, each
// holding its own name as content.
class SdkInstallTest : public SdkTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        Sqlite(kDatabase, std::string(kCurrentLayout) + kParameters);
        DataSource();
        for (const char* f : {"ZarnAppWizard3_1.awx", "ZARNAPPWIZARD3_1.hlp"})
            ztest::WriteFile(Native(std::string(kInstallDir) + "bin\\" + f), f);
    }
    // Registers the common folder; the template folder under it is created only when asked, so a
    // test can make the wizard copy fail.
    void VisualStudio(bool withTemplateFolder = true)
    {
        Set(kVs + "Setup\\VsCommonDir", "C:\\VS\\Common\\");
        if (withTemplateFolder)
            std::filesystem::create_directories(Native("C:\\VS\\Common\\MSDev98\\Template"));
    }
    bool Exists(const std::string& windows) { return std::filesystem::exists(Native(windows)); }
    DWORD Dword(const CString& path)
    {
        // v starts at 0xDEAD so a read that leaves it untouched does not pass for 0.
        DWORD v = 0xDEAD;
        ztest::reg::GetDword(v, path);
        return v;
    }
};

TEST_F(SdkInstallTest, InstallCopiesTheWizardWritesTheSettingsAndSwitchesTheMode)
{
    VisualStudio();
    // The mode before the install is 2; the install records it as PrevZarnMode and switches
    // ZarnMode to 3.
    ASSERT_TRUE(ztest::reg::SetDword(kZarn + "ZarnMode", 2));
    // An existing Equipment Name is kept, while the other simulator settings below get their
    // values from the install.
    Set(kSimulator + "Equipment Name", "Bench 4");
    EXPECT_EQ(1u, ZarnSDKInstall(h));
    EXPECT_TRUE(Exists("C:\\VS\\Common\\MSDev98\\Template\\ZarnAppWizard3_1.awx"));
    EXPECT_TRUE(Exists("C:\\VS\\Common\\MSDev98\\Template\\ZARNAPPWIZARD3_1.hlp"));
    // The wizard files are moved, not copied: the copies in bin are gone.
    EXPECT_FALSE(Exists(std::string(kInstallDir) + "bin\\ZarnAppWizard3_1.awx"));
    EXPECT_FALSE(Exists(std::string(kInstallDir) + "bin\\ZARNAPPWIZARD3_1.hlp"));
    EXPECT_EQ(21u, Parameters().size());
    EXPECT_EQ("Bench 4", std::string(ztest::reg::GetStringValue(kSimulator + "Equipment Name")));
    EXPECT_EQ("127.0.0.1", std::string(ztest::reg::GetStringValue(kSimulator + "Zarn IPAddress")));
    EXPECT_EQ(1501u, Dword(kSimulator + "KeyA Port"));
    EXPECT_EQ(0u, Dword(kSimulator + "AuditTrail Data"));
    EXPECT_EQ(1u, Dword(kSimulator + "AuditTrail File"));
    EXPECT_EQ(2u, Dword(kZarn + "PrevZarnMode"));
    EXPECT_EQ(3u, Dword(kZarn + "ZarnMode"));
    EXPECT_TRUE(Ui().Records().empty());

    // Installed again, the mode it restores is the SDK's own.
    EXPECT_EQ(1u, ZarnSDKInstall(h));
    // PrevZarnMode now holds the 3 set by the first install, so the uninstall restores 3 and not
    // the original 2.
    EXPECT_EQ(3u, Dword(kZarn + "PrevZarnMode"));
    EXPECT_EQ(1u, ZarnSDKUnInstall(h));
    EXPECT_EQ(3u, Dword(kZarn + "ZarnMode"));
    // The uninstall also removes the wizard files from the template folder.
    EXPECT_FALSE(Exists("C:\\VS\\Common\\MSDev98\\Template\\ZarnAppWizard3_1.awx"));
    EXPECT_FALSE(Exists("C:\\VS\\Common\\MSDev98\\Template\\ZARNAPPWIZARD3_1.hlp"));
}

TEST_F(SdkInstallTest, WithoutVisualStudioTheSettingsAndModeAreStillWritten)
{
    // Without the common folder value the wizard step reports its failure, yet the install still
    // returns 1 and writes the rest.
    EXPECT_EQ(1u, ZarnSDKInstall(h));
    EXPECT_EQ((std::vector<std::string>{
                  "Could not get Visual Studio Common directory path.  Visual Studio must be installed."}),
              Texts());
    // With no Equipment Name present, the install writes Simulator.
    EXPECT_EQ("Simulator", std::string(ztest::reg::GetStringValue(kSimulator + "Equipment Name")));
    // No mode was written before this install, and the previous mode is recorded as 1.
    EXPECT_EQ(1u, Dword(kZarn + "PrevZarnMode"));
    EXPECT_EQ(3u, Dword(kZarn + "ZarnMode"));
    // The wizard files stay in bin because they were never moved.
    EXPECT_TRUE(Exists(std::string(kInstallDir) + "bin\\ZarnAppWizard3_1.awx"));
    // Without anything to restore, the uninstall goes back to mode 1.
    ztest::reg::DeleteValue(kZarn + "PrevZarnMode");
    EXPECT_EQ(1u, ZarnSDKUnInstall(h));
    EXPECT_EQ(1u, Dword(kZarn + "ZarnMode"));
}

TEST_F(SdkInstallTest, AWizardFileThatCannotBeCopiedStaysInPlace)
{
    VisualStudio(false); // no template folder to copy into
    // InstallWizardFiles fails with one box and leaves both files in bin.
    EXPECT_FALSE(InstallWizardFiles(h));
    EXPECT_EQ((std::vector<std::string>{"Error in copying template files."}), Texts());
    EXPECT_TRUE(Exists(std::string(kInstallDir) + "bin\\ZarnAppWizard3_1.awx"));
    EXPECT_TRUE(Exists(std::string(kInstallDir) + "bin\\ZARNAPPWIZARD3_1.hlp"));
}

// The entry for everyone on a key, in the system's security-object form; 0 when there is none.
DWORD EveryoneMask(const char* objectName)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    CString name = objectName;
    // The name is in the security API's form, beginning MACHINE rather than HKEY_LOCAL_MACHINE; a
    // failed lookup gives the same 0 as no entry.
    if (GetNamedSecurityInfo(name, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd)
        != ERROR_SUCCESS)
        return 0;
    DWORD mask = 0;
    // The last matching entry wins: an allowed entry for S-1-1-0, the well-known everyone SID,
    // that subkeys inherit.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        LPSTR sid = nullptr;
        if (GetAce(dacl, i, reinterpret_cast<LPVOID*>(&ace)) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE
            && ConvertSidToStringSid(&ace->SidStart, &sid) && std::string(sid) == "S-1-1-0"
            && (ace->Header.AceFlags & CONTAINER_INHERIT_ACE))
            mask = ace->Mask;
        // ConvertSidToStringSid allocates its string with LocalAlloc, so it is freed every round;
        // LocalFree takes null when the conversion was not reached.
        LocalFree(sid);
    }
    // dacl points into the descriptor sd, so sd is freed only after the loop has read every entry.
    LocalFree(sd);
    return mask;
}

TEST_F(SdkInstallTest, OnAFreshMachineEveryUserGetsRightsOnTheSimulatorSettings)
{
    const char tree[] = "MACHINE\\SOFTWARE\\Vantrell\\VeskSimulator\\Settings";
    VisualStudio();
    // The settings key must not exist yet, so the install creates it and gives the rights on a
    // fresh key.
    ASSERT_FALSE(MswRegistry::KeyExists(kSimulator));
    EXPECT_EQ(1u, ZarnSDKInstall(h));
    EXPECT_TRUE(Ui().Records().empty()) << Texts().front();
    // Everyone gets read, write and delete on the key, inherited by its subkeys.
    EXPECT_EQ(static_cast<DWORD>(KEY_READ | KEY_WRITE | DELETE), EveryoneMask(tree));
    EXPECT_EQ("Simulator", std::string(ztest::reg::GetStringValue(kSimulator + "Equipment Name")));
}

TEST_F(SdkInstallTest, RightsThatCannotBeGivenAreReportedAndTheSetupGoesOn)
{
    VisualStudio();
    // The registry refuses every change of a key's security.
    sqlite3* db = nullptr;
    // registry.db under the prefix root holds the keys the registry functions use; the trigger
    // aborts every update of the sd column of reg_keys.
    ASSERT_EQ(SQLITE_OK, sqlite3_open((ZarnPrefix::Root() + "/registry.db").c_str(), &db));
    EXPECT_EQ(SQLITE_OK,
              sqlite3_exec(db,
                           "CREATE TRIGGER no_rights BEFORE UPDATE OF sd ON reg_keys "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr));
    sqlite3_close(db);
    // The install still returns 1, and the only text is the rights warning naming the key in the
    // security API's form.
    EXPECT_EQ(1u, ZarnSDKInstall(h));
    ASSERT_EQ(1u, Texts().size());
    EXPECT_NE(std::string::npos,
              Texts()[0].find("Unable to give ALL users rights to the registry tree under:\n\n"
                              "'MACHINE\\SOFTWARE\\Vantrell\\VeskSimulator\\Settings'"))
        << Texts()[0];
    EXPECT_STREQ("Zarn SDK Installation", Ui().Records()[0].caption.GetString());
    // The settings and the mode are written all the same.
    EXPECT_EQ("Simulator", std::string(ztest::reg::GetStringValue(kSimulator + "Equipment Name")));
    EXPECT_EQ(3u, Dword(kZarn + "ZarnMode"));
}

} // namespace
