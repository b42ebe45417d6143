// The File commands over real hive files: export, import (current layout and
// 1.x, with hives built by hivex's own tools), open, delete, Copy SC App.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>

#include "AppTestSupport.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "CommonDialogs.h"
#include "ConfigListDialogs.h"
#include "HiveFormat.h"
#include "HiveTestSeam.h"
#include "QUARVELDoc.h"
#include "RegStore.h"
#include "TestProgram.h"
#include "TestRegistry.h"
#include "WinError.h"
#include "ZarnPrefix.h"

namespace {

// Registry root of the application. Its AppConfig subkey holds one key per stored configuration,
// and the tests create, dump and compare those keys.
const CString kZarn = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn";
const CString kAppConfig = kZarn + "\\AppConfig";

// Every key and value below a path, with types, in enumeration order.
std::string Dump(HKEY parent, const CString& path)
{
    HKEY key = nullptr;
    // A missing key gives a marker instead of an empty string, so a comparison can tell an absent
    // configuration from one that has no values.
    if (RegOpenKeyEx(parent, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    std::string out;
    for (const std::string& v : ztest::reg::ValueNames(key)) {
        DWORD type = 0;
        std::string data = ztest::reg::Get(key, v.c_str(), &type);
        // Only REG_SZ and REG_EXPAND_SZ lose one trailing NUL, so they read as plain text.
        // Multi-strings keep all their terminators, so their layout is compared byte for byte.
        if ((type == REG_SZ || type == REG_EXPAND_SZ) && !data.empty() && data.back() == '\0')
            data.pop_back();
        // Each value's numeric type is part of its line, so a value whose type changes breaks
        // equality even when its data bytes match.
        out += "  " + v + " (" + std::to_string(type) + ") = " + data + "\n";
    }
    // At each level the values come before the subkeys. Each subkey is opened relative to the
    // current handle and headed only by its leaf name.
    for (const std::string& s : ztest::reg::Subkeys(key))
        out += "[" + s + "]\n" + Dump(key, s.c_str());
    // Each level closes its own handle before returning to its caller.
    RegCloseKey(key);
    return out;
}

std::string DumpConfig(const char* name)
{
    // The name may itself hold backslashes, for example "App11\\Global\\EZIRK", to dump one part
    // of a configuration.
    return Dump(HKEY_LOCAL_MACHINE, CString("SOFTWARE\\Vantrell\\Zarn\\AppConfig\\") + name);
}

// Each test starts the application with BinDir set and an empty-or-existing out folder. Helpers
// queue scripted dialog handlers and message-box answers before calling an app command, which
// consumes them in the order it shows them.
class FileCommandsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ztest::reg::SetString(kZarn + "\\BinDir", "C:\\Zarn\\bin");
        ASSERT_TRUE(app->InitInstance());
        // Drops whatever startup displayed, so each test compares only the texts its own command
        // shows.
        Ui().Clear();
        out = PrefixDir() + "/out";
        // If the folder already exists, mkdir fails and the failure is ignored; exports only need
        // the folder to be there.
        mkdir(out.c_str(), 0700);
    }
    void TearDown() override
    {
        // No command leaves a privilege enabled, whatever way it ended.
        EXPECT_FALSE(ZarnSecurity::PrivilegeEnabled(SE_BACKUP_NAME));
        // These checks run before ExitInstance, so they judge what the test's commands left
        // behind, not what shutdown does.
        EXPECT_FALSE(ZarnSecurity::PrivilegeEnabled(SE_RESTORE_NAME));
        app->ExitInstance();
        AppTest::TearDown();
    }

    // A stored configuration; without a version text it has no version value.
    void Store(const char* name, const char* version = "3.3")
    {
        // With a null version only the HSMA Type DWORD is written. The configuration key then
        // exists with content but has no version value, which the "None" Open case relies on.
        if (version) {
            ASSERT_TRUE(ztest::reg::SetString(kAppConfig + "\\" + name + "\\version", version));
        }
        ASSERT_TRUE(ztest::reg::SetDword(kAppConfig + "\\" + name + "\\Global\\HSMA\\Type", 0));
    }
    void ChooseConfigs(std::vector<std::string> names)
    {
        Ui().QueueDialog(
            [names](CUiDialog& d) {
                // The handler runs when the command shows "ExportConfig". A name that cannot be
                // selected fails with that name, and the dialog's own OnOK decides between IDOK
                // and IDCANCEL.
                auto& list = dynamic_cast<CdlgExportConfig&>(d);
                for (const std::string& n : names)
                    EXPECT_TRUE(list.Select(n.c_str())) << n;
                return list.OnOK() ? IDOK : IDCANCEL;
            },
            "ExportConfig");
    }
    void ChooseOne(const char* name)
    {
        Ui().QueueDialog(
            [name](CUiDialog& d) {
                auto& list = dynamic_cast<CdlgOpenConfig&>(d);
                EXPECT_TRUE(list.Select(name)) << name;
                return list.OnOK() ? IDOK : IDCANCEL;
            },
            "OpenConfig");
    }
    void ChooseFolder(const std::string& folder)
    {
        Ui().QueueDialog(
            [folder](CUiDialog& d) {
                auto& f = dynamic_cast<CShellFolderDialog&>(d);
                // The folder is set as if the user had picked it, and OnOK then accepts it.
                f.m_chosenPath = folder.c_str();
                return f.OnOK() ? IDOK : IDCANCEL;
            },
            "BrowseForFolder");
    }
    void ChooseFile(const std::string& path, const char* title = "Import Configuration")
    {
        Ui().QueueDialog(
            [path, title](CUiDialog& d) {
                auto& f = dynamic_cast<CFileDialog&>(d);
                // The title check ties the dialog to the expected command: "Import Configuration"
                // by default, or "Copy SC Application Files" for Copy SC App.
                EXPECT_EQ(f.m_title, title);
                f.m_pathName = path.c_str();
                return f.OnOK() ? IDOK : IDCANCEL;
            },
            "FileDialog");
    }
    // The boxes' answers follow the dialogs in the script.
    void Export(std::vector<std::string> names, std::vector<int> answers = {})
    {
        // The queue order matches the order the export runs in: configuration list, then folder,
        // then message-box answers such as overwrite questions.
        ChooseConfigs(std::move(names));
        ChooseFolder(out);
        for (int a : answers)
            Ui().QueueAnswer(a);
        app->OnExportConfiguration();
    }
    void Import(const std::string& file, std::vector<int> answers = {})
    {
        ChooseFile(file);
        for (int a : answers)
            Ui().QueueAnswer(a);
        app->OnImportConfiguration();
    }
    // A hive built by hivexregedit from a .reg text whose root is "[\]".
    std::string BuildHive(const char* file, const std::string& reg)
    {
        const std::string hive = PrefixDir() + "/" + file;
        // hivexregedit merges into an existing file, so an empty hive with root "ROOT" is written
        // first. The .reg section "[\\]" then names that root.
        ztest::WriteFile(hive, ZarnHive::EmptyHive("ROOT", ""));
        ztest::WriteFile(PrefixDir() + "/built.reg", "Windows Registry Editor Version 5.00\n\n" + reg);
        const ztest::ProgramResult r = ztest::RunProgram({"hivexregedit", "--merge", hive, PrefixDir() + "/built.reg"});
        // A failed merge only records a test failure. The path is still returned, so the later
        // checks also report.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return hive;
    }
    // A hive written by hivexsh from its own commands.
    std::string ShellHive(const char* file, const std::string& commands)
    {
        const std::string hive = PrefixDir() + "/" + file;
        ztest::WriteFile(hive, ZarnHive::EmptyHive("ROOT", ""));
        // The trailing commit makes hivexsh write its changes into the hive file opened with -w.
        ztest::WriteFile(PrefixDir() + "/script.txt", commands + "commit\n");
        const ztest::ProgramResult r = ztest::RunProgram({"hivexsh", "-w", "-f", PrefixDir() + "/script.txt", hive});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return hive;
    }
    CQUARVELDoc* OpenWindow(const char* name, bool modified)
    {
        // The document is made directly, with its name, title, version 7 and not-new flag set by
        // hand. This gives a window like an opened configuration without reading the registry.
        g_bNextIsNew = 0;
        auto* doc = dynamic_cast<CQUARVELDoc*>(app->GetDocTemplate()->OpenDocumentFile(nullptr));
        doc->SetConfigName(name);
        doc->SetTitle(name);
        doc->SetVersion(7);
        doc->SetNew(FALSE);
        doc->SetModifiedFlag(modified);
        return doc;
    }
    bool Exists(const std::string& file)
    {
        struct stat st;
        // True for any existing path, file or folder alike.
        return stat(file.c_str(), &st) == 0;
    }

    std::string out;
};

// The tests use the absence of this text to show that one refusal or failure withholds the final
// summary.
const char kSummary[] = "All the selected configurations are exported sucessfully";

} // namespace

TEST_F(FileCommandsTest, ExportStopsAtARefusedOverwrite)
{
    Store("AppA");
    Store("AppB");
    ztest::WriteFile(out + "/AppA.cfg", "old");
    // Answering No to AppA's overwrite question ends the whole export: the old file stays and AppB
    // is never written.
    Export({"AppA", "AppB"}, {IDNO});
    EXPECT_TRUE(Ui().Shown(("File  ''" + out + "/AppA.cfg''  already exists, do you want to overwrite it ?").c_str()));
    EXPECT_EQ(ztest::ReadFile(out + "/AppA.cfg"), "old");
    EXPECT_FALSE(Exists(out + "/AppB.cfg"));
    EXPECT_FALSE(Ui().Shown(kSummary));
}

TEST_F(FileCommandsTest, AFailedOverwriteGoesOnWithoutTheSummary)
{
    Store("AppA");
    Store("AppB");
    ztest::WriteFile(out + "/AppA.cfg", "old");
    // Answering Yes cannot replace the file. The message is shown, the export still goes on to
    // AppB, but the summary is withheld.
    chmod((out + "/AppA.cfg").c_str(), 0400); // read-only: it cannot be deleted
    Export({"AppA", "AppB"}, {IDYES});
    EXPECT_TRUE(Ui().Shown(("Could not overwrite file " + out + "/AppA.cfg\nPlease delete file manually").c_str()));
    EXPECT_TRUE(Exists(out + "/AppB.cfg"));
    EXPECT_FALSE(Ui().Shown(kSummary));
}

TEST_F(FileCommandsTest, ExportAndImportKeepValuesTypesOrderAndCase)
{
    // The mixed-case key name and the mixed-case "HSMa" check that neither export nor import
    // changes letter case.
    const CString key = kAppConfig + "\\MixedCase";
    ztest::reg::SetString(key + "\\version", "3.3");
    ztest::reg::SetDword(key + "\\Zeta", 7);
    ztest::reg::SetString(key + "\\Path", "%ProgramFiles%\\x", true);
    const BYTE bytes[] = {0, 1, 2, 0xff};
    ztest::reg::Set(key + "\\Blob", REG_BINARY, bytes, sizeof bytes);
    // The literal holds "one\0two\0" and sizeof counts the compiler's closing NUL too: 4+4+1 = 9
    // bytes, ending in the double NUL of a multi-string.
    const char multi[] = "one\0two\0";
    ztest::reg::Set(key + "\\Many", REG_MULTI_SZ, multi, sizeof multi);
    ztest::reg::SetString(key + "\\Global\\HSMa\\Devices", "Hsm One;Hsm Two");
    ztest::reg::SetDword(key + "\\Local\\Line1\\KR1\\Type", 1);
    // Global and Line1 (which has KR1) already have readers. CompleteVirtualReaders adds one only
    // where it is missing, so here it has nothing to add and the dump after import can equal the
    // one before.
    for (const char* reader : {"\\Global\\EZIRK", "\\Local\\Line1\\EZIRK"})
        ztest::reg::SetString(key + reader + "\\Devices", "Reader");
    // Snapshot taken before export; both imports are compared with it.
    const std::string before = DumpConfig("MixedCase");

    Export({"MixedCase"});
    EXPECT_TRUE(Ui().Shown(kSummary));
    const std::string file = out + "/MixedCase.cfg";
    // Other readers of hives see what was saved.
    const ztest::ProgramResult xml = ztest::RunProgram({"hivexml", file});
    ASSERT_EQ(xml.exitCode, 0) << xml.err;
    EXPECT_NE(xml.out.find("HSMa"), std::string::npos);
    const ztest::ProgramResult lookup = ztest::RunProgram({"reglookup", file});
    ASSERT_EQ(lookup.exitCode, 0) << lookup.err;
    // reglookup prints path, type and data separated by commas, with the DWORD 1 shown as
    // 0x00000001.
    EXPECT_NE(lookup.out.find("/Local/Line1/KR1/Type,DWORD,0x00000001"), std::string::npos) << lookup.out;

    // Over the stored one (overwrite Yes), then into an empty store.
    ztest::reg::SetDword(key + "\\Extra", 1);
    Import(file, {IDYES});
    EXPECT_TRUE(Ui().Shown("The configation file ''MixedCase.cfg'' has been sucessfully imported"));
    EXPECT_EQ(DumpConfig("MixedCase"), before);
    ztest::reg::DeleteKeyTree(key);
    // With the key gone there is no overwrite question, so no answer is queued.
    Import(file);
    EXPECT_EQ(DumpConfig("MixedCase"), before);
    CStringArray names;
    ztest::reg::ListSubkeys(names, kAppConfig);
    // Exactly one subkey shows the import left no second key, such as a working copy, beside the
    // configuration.
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_EQ(names[0], "MixedCase");
}

TEST_F(FileCommandsTest, AVersionOneOneFileIsConvertedAndTempGoes)
{
    // A key left by an interrupted import is not converted again.
    ztest::reg::SetString(kZarn + "\\Temp\\Stale\\AppVersion", "1.1");
    // The stale entry also looks like a 1.1 configuration. The check that AppConfig has no Stale
    // key shows it is dropped along with Temp rather than converted.
    ztest::reg::SetString(kZarn + "\\Temp\\Stale\\Type", "Configuration");
    // In the 1.1 layout the hive root holds Type and AppVersion, and devices sit under
    // Resources\\Crypto Device with address, mapping and port.
    const std::string hive = BuildHive("App11.cfg",
                                       "[\\]\n\"Type\"=\"Configuration\"\n\"AppVersion\"=\"1.1\"\n\n"
                                       "[\\Resources]\n\n[\\Resources\\Crypto Device]\n\n"
                                       "[\\Resources\\Crypto Device\\HSMA]\n\"Address\"=\"10.0.0.1\"\n"
                                       "\"Mapping\"=\"Global Fixed\"\n\"Port\"=dword:000005dc\n\n");
    Import(hive);
    EXPECT_TRUE(Ui().Shown("The configation file ''App11.cfg'' has been sucessfully imported")) << Ui().Texts().size();
    EXPECT_EQ(ztest::reg::GetStringValue(kAppConfig + "\\App11\\version"), "1.1");
    EXPECT_EQ(ztest::reg::GetStringValue(kAppConfig + "\\App11\\Global\\HSMA\\Devices"), "10.0.0.1 - 1500");
    EXPECT_FALSE(ztest::reg::KeyExists(kZarn + "\\Temp"));
    EXPECT_FALSE(ztest::reg::KeyExists(kAppConfig + "\\Stale"));
    // The conversion creates a Global EZIRK reader. Global 0, Type 1 and Load Balancing 1 are
    // 4-byte little-endian DWORDs (type 4), and Devices is an empty string (type 1), in that
    // enumeration order.
    EXPECT_EQ(DumpConfig("App11\\Global\\EZIRK"),
              "  Global (4) = " + std::string("\0\0\0\0", 4) + "\n  Type (4) = " + std::string("\1\0\0\0", 4)
                  + "\n  Load Balancing (4) = " + std::string("\1\0\0\0", 4) + "\n  Devices (1) = \n");
    // The converted device is in the catalog the application holds.
    EXPECT_NE(app->GetDeviceCatalog()->GetCount(), 0);
}

TEST_F(FileCommandsTest, VirtualReadersAreAddedOnlyWhereMissing)
{
    const CString key = kAppConfig + "\\App";
    // Global already has a reader, E1 has KR1 but no reader, and E2 has a reader. Only E1 should
    // gain one, and existing readers keep their values.
    ztest::reg::SetString(key + "\\Global\\EZIRK\\Devices", "Reader X");
    ztest::reg::SetDword(key + "\\Local\\E1\\KR1\\Type", 1);
    ztest::reg::SetString(key + "\\Local\\E2\\EZIRK\\Devices", "Reader Y");
    CQUARVELApp::CompleteVirtualReaders(key);
    EXPECT_EQ(DumpConfig("App\\Global\\EZIRK"), "  Devices (1) = Reader X\n");
    EXPECT_EQ(DumpConfig("App\\Local\\E2\\EZIRK"), "  Devices (1) = Reader Y\n");
    EXPECT_EQ(ztest::reg::GetStringValue(key + "\\Local\\E1\\EZIRK\\Devices"), "");
    DWORD type = 0;
    // An empty Devices reading alone cannot tell a missing value from an empty one. The Type DWORD
    // of 1 shows the reader key was really created.
    EXPECT_TRUE(ztest::reg::GetDword(type, key + "\\Local\\E1\\EZIRK\\Type"));
    EXPECT_EQ(type, 1u);
}

TEST_F(FileCommandsTest, RefusedFilesKeepTheStoredConfiguration)
{
    // Each case builds a file the import must refuse. The stored Keep configuration, answered Yes
    // to overwrite, must stay unchanged, with no Temp key left behind.
    const struct {
        const char* what;
        std::function<std::string()> build;
        std::string message;
    } cases[] = {
        {"bad AppVersion", [this] { return BuildHive("Keep.cfg", "[\\]\n\"AppVersion\"=\"2.5\"\n\n"); },
         "The configuration you selected is not a valid one. Please select a valid configuration."},
        {"not a hive",
         [this] {
             // 9000 bytes of 'x' with no hive header; the expected text is the Win32 message for
             // ERROR_NOT_REGISTRY_FILE.
             ztest::WriteFile(PrefixDir() + "/Keep.cfg", std::string(9000, 'x'));
             return PrefixDir() + "/Keep.cfg";
         },
         Win32ErrorMessage(ERROR_NOT_REGISTRY_FILE)},
        {"backslash in a key name",
         [this] { return ShellHive("Keep.cfg", "setval 1\nversion\nstring:3.3\nadd Global\ncd Global\nadd a\\b\n"); },
         Win32ErrorMessage(ERROR_REGISTRY_CORRUPT)},
        {"slash in a key name",
         [this] { return ShellHive("Keep.cfg", "setval 1\nversion\nstring:3.3\nadd Global\ncd Global\nadd a/b\n"); },
         "The configuration file cannot be imported: it holds the key name \"a/b\""},
    };
    for (const auto& c : cases) {
        // Each case starts from an AppConfig holding only Keep, so one case's leftovers cannot
        // affect the next.
        ztest::reg::DeleteKeyTree(kAppConfig);
        Store("Keep");
        const std::string before = DumpConfig("Keep");
        const std::string file = c.build();
        // Cleared after building, so only the import's own texts are counted.
        Ui().Clear();
        Import(file, {IDYES});
        const std::vector<CString> texts = Ui().Texts();
        // Expected texts: the overwrite question, then the refusal. The refusal is compared as a
        // prefix because a Win32 message may carry more text after it.
        ASSERT_EQ(texts.size(), 2u) << c.what;
        EXPECT_EQ(texts[1].str().substr(0, c.message.size()), c.message) << c.what << ": " << texts[1].str();
        EXPECT_EQ(DumpConfig("Keep"), before) << c.what;
        EXPECT_FALSE(ztest::reg::KeyExists(kZarn + "\\Temp")) << c.what;
    }
}

TEST_F(FileCommandsTest, ImportRefusesATitleInUseInAnyCase)
{
    Store("AppX");
    OpenWindow("AppX", false);
    // The file gives the title "appx" while the open window is "AppX". The import refuses on a
    // case-insensitive match, before any overwrite question, so only one text appears.
    const std::string hive = BuildHive("appx.cfg", "[\\]\n\"version\"=\"3.3\"\n\"New\"=\"1\"\n\n");
    const std::string before = DumpConfig("AppX");
    Import(hive);
    EXPECT_EQ(Ui().Texts(),
              std::vector<CString>{
                  "Configuration \"appx\" is in use. Please close the configuration and try importing again."});
    EXPECT_EQ(DumpConfig("AppX"), before);
}

TEST_F(FileCommandsTest, ImportRefusesATitleThatCannotBeAKeyName)
{
    // An empty title would name AppConfig itself, and its overwrite every configuration.
    Store("Keep");
    const std::string before = Dump(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn\\AppConfig");
    // A file named ".cfg" gives an empty title once the extension is removed. The whole AppConfig
    // tree is compared, not just Keep.
    ztest::WriteFile(PrefixDir() + "/.cfg", "x");
    Import(PrefixDir() + "/.cfg");
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_NE(Ui().Texts()[0].Find("cannot be a configuration name"), -1) << Ui().Texts()[0].str();
    EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn\\AppConfig"), before);
}

TEST_F(FileCommandsTest, DeletingTheActiveModifiedConfigurationAsksToSaveFirst)
{
    Store("Del");
    OpenWindow("Del", true);
    ChooseOne("Del");
    // The confirmation comes first, then the save question for the modified window. No deletes the
    // key, closes the window and lowers the window count by one.
    Ui().QueueAnswer(IDYES); // delete it
    Ui().QueueAnswer(IDNO); // do not save it
    const int open = g_nOpenWindows;
    app->OnDeleteConfiguration();
    EXPECT_EQ(Ui().Texts(),
              (std::vector<CString>{"Are you sure you want to delete the configuration Del?",
                                    "Do you want to save the changes to Del?"}));
    EXPECT_FALSE(ztest::reg::KeyExists(kAppConfig + "\\Del"));
    EXPECT_EQ(app->FindOpenDocument("Del"), nullptr);
    EXPECT_EQ(g_nOpenWindows, open - 1);
}

TEST_F(FileCommandsTest, CancelInTheSaveQuestionOfDeleteDeletesNothing)
{
    Store("Del");
    OpenWindow("Del", true);
    const std::string before = DumpConfig("Del");
    ChooseOne("Del");
    Ui().QueueAnswer(IDYES); // delete it
    // Cancel at the save question undoes the confirmed delete: the key, the window and the count
    // all stay.
    Ui().QueueAnswer(IDCANCEL); // the save question
    const int open = g_nOpenWindows;
    app->OnDeleteConfiguration();
    EXPECT_EQ(Ui().Texts().size(), 2u);
    EXPECT_EQ(DumpConfig("Del"), before);
    EXPECT_NE(app->FindOpenDocument("Del"), nullptr);
    EXPECT_EQ(g_nOpenWindows, open);
}

// Whether another connection to the store sees the key name: only what is
// committed counts.
bool CommittedKey(const char* name)
{
    // A separate read-only SQLite connection sees only committed rows, never the application's
    // open transaction.
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2((ZarnPrefix::Root() + "/registry.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // CAST makes the comparison textual whatever type the name column was stored with.
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM reg_keys WHERE CAST(name AS TEXT)=?1", -1, &st, nullptr)
            == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
            found = sqlite3_step(st) == SQLITE_ROW;
        }
        // SQLite accepts null in both finalize and close, so a failed open or prepare needs no
        // separate path.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return found;
}

int ReadDepth()
{
    LONG e;
    RegStore::Connection* c = RegStore::Get(&e);
    // Returns -1 when no store connection is available, so a missing connection cannot pass the
    // checks for 0.
    return c ? RegStore::ReadDepth(c) : -1;
}

// Open, Export, then Delete in one run: each command leaves no read snapshot
// open, and the delete is committed for other processes at once.
TEST_F(FileCommandsTest, DeleteAfterExportIsCommittedAtOnce)
{
    Store("Shown");
    // Precondition: the stored configuration is already committed, so the final check measures the
    // delete alone.
    ASSERT_TRUE(CommittedKey("Shown"));
    ChooseOne("Shown");
    app->OnOpenConfiguration();
    ASSERT_NE(app->FindOpenDocument("Shown"), nullptr);
    // Zero means the command left no read snapshot open; it is checked after each command.
    EXPECT_EQ(ReadDepth(), 0) << "after Open";
    Export({"Shown"});
    EXPECT_TRUE(Ui().Shown(kSummary));
    EXPECT_EQ(ReadDepth(), 0) << "after Export";
    ChooseOne("Shown");
    Ui().QueueAnswer(IDYES); // delete it
    Ui().QueueAnswer(IDNO); // no save, should it ask
    app->OnDeleteConfiguration();
    EXPECT_EQ(ReadDepth(), 0) << "after Delete";
    EXPECT_EQ(app->FindOpenDocument("Shown"), nullptr);
    EXPECT_FALSE(ztest::reg::KeyExists(kAppConfig + "\\Shown"));
    EXPECT_FALSE(CommittedKey("Shown")) << "the delete is not committed";
}

TEST_F(FileCommandsTest, OpenTakesAnUnknownOrMissingVersionAsVersionOne)
{
    const struct {
        const char* name;
        const char* version; // null: no version value
        int opened;
    } cases[] = {
        {"Odd", "9.9", 1}, {"Two", "2.0", 1}, {"Padded", "3.3 ", 1}, {"Twelve", "1.2", 3}, {"None", nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.name, c.version);
        ChooseOne(c.name);
        app->OnOpenConfiguration();
        CQUARVELDoc* doc = app->FindOpenDocument(c.name);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetVersion(), c.opened);
        EXPECT_EQ(g_nConfigVersion, c.opened);
        // After every Open, g_bNextIsNew is back to 1.
        EXPECT_EQ(g_bNextIsNew, 1);
    }
}

TEST_F(FileCommandsTest, CopyScAppAsksBeforeOverwriting)
{
    // SetUp points BinDir at C:\\Zarn\\bin. Its Application folder maps to this path inside the
    // test prefix, and it must exist before copying.
    const std::string target = PrefixDir() + "/prefix/drive_c/Zarn/bin/Application";
    ASSERT_EQ(ztest::RunProgram({"mkdir", "-p", target}).exitCode, 0);
    const std::string source = PrefixDir() + "/App.dll";
    ztest::WriteFile(source, "new");
    ChooseFile(source, "Copy SC Application Files");
    // First copy: there is no file yet, so no question is asked and no answer is queued.
    app->OnCopyScApp();
    EXPECT_EQ(ztest::ReadFile(target + "/App.dll"), "new");

    ztest::WriteFile(source, "newer");
    ChooseFile(source, "Copy SC Application Files");
    Ui().QueueAnswer(IDNO); // after the file dialog
    app->OnCopyScApp();
    EXPECT_EQ(ztest::ReadFile(target + "/App.dll"), "new");
    ChooseFile(source, "Copy SC Application Files");
    Ui().QueueAnswer(IDYES);
    app->OnCopyScApp();
    EXPECT_EQ(ztest::ReadFile(target + "/App.dll"), "newer");
    // Only two questions are recorded, which confirms the first copy asked nothing.
    EXPECT_EQ(Ui().Texts(),
              (std::vector<CString>{"File Already Exists. Do you want to over write",
                                    "File Already Exists. Do you want to over write"}));
}

TEST_F(FileCommandsTest, FileCommandsAreRouted)
{
    for (UINT id : {ID_FILE_OPEN_DIRECT, ID_FILE_DELETE_CONFIGURATION, ID_FILE_EXPORT, ID_FILE_IMPORT,
                    ID_FILE_COPY_SC_APP, ID_FILE_APPLICATION_PATH})
        EXPECT_TRUE(Frame().Router().IsEnabled(id)) << id;
}

TEST_F(FileCommandsTest, AnUnknownPrivilegeShowsTheLookUpError)
{
    // An unknown name makes the lookup fail. The error code is shown and false is returned, while
    // a real privilege can still be turned on.
    EXPECT_FALSE(app->EnablePrivilege("SeNoSuchPrivilege", true));
    EXPECT_EQ(Ui().Texts(), std::vector<CString>{FormatString("LookupPrivilegeValue error: %u\n", 1313u)});
    EXPECT_TRUE(app->EnablePrivilege(SE_BACKUP_NAME, true));
    EXPECT_TRUE(ZarnSecurity::PrivilegeEnabled(SE_BACKUP_NAME));
    // Turned off again so TearDown's check that no privilege stays enabled holds.
    EXPECT_TRUE(app->EnablePrivilege(SE_BACKUP_NAME, false));
}

TEST_F(FileCommandsTest, AModifiedOpenConfigurationIsOfferedASave)
{
    Store("AppM");
    CQUARVELDoc* doc = OpenWindow("AppM", true);
    // Export: Cancel stops before anything is written.
    Export({"AppM"}, {IDCANCEL});
    EXPECT_EQ(Ui().Texts(),
              std::vector<CString>{"Configuration is already Open and Modified. \nDo you wish to save it "
                                   "before exporting?"});
    EXPECT_FALSE(Exists(out + "/AppM.cfg"));
    // Open: Cancel keeps the window, No reloads it from the registry.
    Ui().Clear();
    ChooseOne("AppM");
    Ui().QueueAnswer(IDCANCEL);
    // Cancel keeps the very same document object, and g_bNextIsNew is still restored to 1.
    app->OnOpenConfiguration();
    EXPECT_EQ(app->FindOpenDocument("AppM"), doc);
    EXPECT_EQ(g_bNextIsNew, 1);
    ChooseOne("AppM");
    Ui().QueueAnswer(IDNO);
    // No reloads from the registry: a new unmodified document replaces the old window.
    app->OnOpenConfiguration();
    CQUARVELDoc* reopened = app->FindOpenDocument("AppM");
    ASSERT_NE(reopened, nullptr);
    EXPECT_FALSE(reopened->IsModified());
    EXPECT_EQ(reopened->GetVersion(), 7);
    // Both Opens asked (the stored test resource is incomplete: the load then warns once).
    ASSERT_GE(Ui().Texts().size(), 2u);
    // Both Opens asked the same question; further warnings from the load may follow, so the count
    // is checked as at least two.
    EXPECT_EQ(Ui().Texts()[1], Ui().Texts()[0]);
    EXPECT_EQ(Ui().Texts()[0],
              "Configuration is already Open and Modified. \nDo you wish to save it before reloading?");
}
