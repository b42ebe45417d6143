// The registry steps of the install chains: the 1.x configurations of an
// upgrade, and the Kestrin service's registration moved to a remote server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "InstallSequences.h"
#include "MsiHost.h"
#include "RegistryConversion.h"
#include "SettingsCatalogue.h"
#include "TestPrefix.h"
#include "TestRegistry.h"
#include "ZarnInstallApp.h"
#include "ZarnInstallTestSeam.h"
#include "ZarnPrefix.h"

namespace {

// The 1.x tree the conversion reads, the product key it writes, and the value that receives the
// server name chosen in the dialog.
const CString kStelmar = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Stelmar";
const CString kZarn = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn";
const CString kMorl = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Quellin\\morl";
// The registration is checked through both roots; values written through HKEY_CLASSES_ROOT are
// expected to read back through the machine's Classes key too.
const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes"};
// Key suffixes appended to each root in kRoots; the identifiers are used exactly as given.
const CString kAppId = "\\AppID\\{76D2EEDC-0F1E-4816-A770-18443299F2F5}";
const CString kLocalServer = "\\CLSID\\{16CBBE9D-E79B-459A-B23E-8AD8EF59FA4C}\\LocalServer32";
// The start of the warning text; the log path follows it directly, with no full stop after.
const char kNotConverted[] =
    "Some of the registry structures are not converted. For more information see the log file ";

// Each test gets the library started and an installer session in h; the registry contents come
// from the helpers below.
class RegistryStepsTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        ASSERT_TRUE(EnsureZarnInstallStarted());
        h = ZMsi::OpenSession();
    }
    void TearDown() override
    {
        ZarnSettings::morl.Set(""); // held for the process
        ZMsi::CloseSession(h);
        PrefixTest::TearDown();
    }
    // ASSERT inside a void helper only returns from that helper, so the test body goes on after a
    // failed write.
    void Text(const CString& path, const char* v) { ASSERT_TRUE(ztest::reg::SetString(path, v)); }
    void Dword(const CString& path, DWORD v) { ASSERT_TRUE(ztest::reg::SetDword(path, v)); }

    // A 1.0 application whose two stations map Device1 to different HSMs
    // (not convertible), and a 1.1 application that converts.
    void BuildStelmar()
    {
        const CString a = kStelmar + "\\App10";
        Text(a + "\\Type", "Configuration");
        Text(a + "\\AppVersion", "1.0");
        Dword(a + "\\Pers Devices\\PersDevNum", 2);
        for (const char* station : {"Station1", "Station2"}) {
            const CString d = a + "\\Pers Devices\\Line1\\" + station + "\\Device1";
            Text(d + "\\Type", "HSM");
            Text(d + "\\Name", CString(station) == "Station1" ? "10.0.0.1" : "10.0.0.9");
            Dword(d + "\\Port", 1500);
        }
        const CString b = kStelmar + "\\App11";
        Text(b + "\\Type", "Configuration");
        Text(b + "\\AppVersion", "1.1");
        Text(b + "\\Resources\\Crypto Device\\HSMA\\Address", "10.0.0.2");
        Text(b + "\\Resources\\Crypto Device\\HSMA\\Mapping", "Global Fixed");
        Dword(b + "\\Resources\\Crypto Device\\HSMA\\Port", 1500);
    }

    // A Kestrin registration as the service program writes it.
    void LocalRegistration()
    {
        Text(CString("HKEY_CLASSES_ROOT") + kAppId + "\\LocalService", "ZarnMorlService");
        // The trailing backslash leaves the value name empty, so this writes the key's default
        // value, the service program's path.
        Text(CString("HKEY_CLASSES_ROOT") + kLocalServer + "\\", "C:\\Zarn\\bin\\ZarnMorlService.exe");
        // A subkey under LocalServer32 shows whether a removal takes the whole key and not only
        // its values.
        Text(CString("HKEY_CLASSES_ROOT") + kLocalServer + "\\Sub\\Value", "x");
    }
    // Checks a registration that stayed local: LocalService and the subkey are in place, and
    // neither RemoteServerName nor _LocalService exists, through both roots.
    void ExpectLocal()
    {
        for (const char* root : kRoots) {
            SCOPED_TRACE(root);
            EXPECT_EQ("ZarnMorlService", std::string(ztest::reg::GetStringValue(root + kAppId + "\\LocalService")));
            EXPECT_TRUE(ztest::reg::KeyExists(root + kLocalServer + "\\Sub"));
            CString unused;
            EXPECT_FALSE(ztest::reg::GetString(unused, root + kAppId + "\\RemoteServerName"));
            EXPECT_FALSE(ztest::reg::GetString(unused, root + kAppId + "\\_LocalService"));
        }
    }

    MSIHANDLE h = 0;
};

TEST_F(RegistryStepsTest, TheTemporaryFolderEndsInABackslashOrIsTheDrivesRoot)
{
    const struct {
        const char* property;
        const char* folder;
    } cases[] = {{"", "C:\\"}, {"D:\\Tmp", "D:\\Tmp\\"}, {"D:\\Tmp\\", "D:\\Tmp\\"}};
    for (const auto& c : cases) {
        MsiSetPropertyA(h, "TempFolder", c.property);
        EXPECT_STREQ(c.folder, InstallerTempFolder(h).GetString()) << c.property;
    }
}

TEST_F(RegistryStepsTest, WithoutA1xTreeNothingIsWrittenAndNothingShown)
{
    // With no 1.x tree the conversion still returns true and creates neither AppConfig nor
    // Devices.
    EXPECT_TRUE(ConvertRegistryAfterUpgrade(h));
    EXPECT_TRUE(Ui().Records().empty());
    EXPECT_FALSE(ztest::reg::KeyExists(kZarn + "\\AppConfig"));
    EXPECT_FALSE(ztest::reg::KeyExists(kZarn + "\\Devices"));
}

TEST_F(RegistryStepsTest, AnUnconvertedApplicationIsLoggedAndReportedOnceWithTheLogPath)
{
    BuildStelmar();
    const struct {
        const char* tempFolder;
        std::string logPath;
    } cases[] = {{"C:\\Setup Temp", "C:\\Setup Temp\\ZarnInstall.log"}, {"", "C:\\ZarnInstall.log"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logPath);
        // Records are cleared per round, so the single-box check holds for each round separately.
        Ui().Clear();
        MsiSetPropertyA(h, "TempFolder", c.tempFolder);
        // The folder is created under the prefix so the log file can be written into it.
        std::filesystem::create_directories(ZarnPrefix::ToNative(InstallerTempFolder(h).GetString()));
        EXPECT_TRUE(ConvertRegistryAfterUpgrade(h));
        ASSERT_EQ(1u, Ui().Records().size());
        EXPECT_EQ(kNotConverted + c.logPath, std::string(Ui().Records()[0].text));
        EXPECT_STREQ("Zarn Install", Ui().Records()[0].caption.GetString());
        // The box must carry the warning icon; the other bits of type are not checked.
        EXPECT_NE(0u, Ui().Records()[0].type & MB_ICONWARNING);
        const std::string log = ztest::ReadFile(ZarnPrefix::ToNative(c.logPath));
        EXPECT_NE(std::string::npos, log.find("Station1 and Station2 are different for Zarn 1.0 application App10"))
            << log;
        // The convertible application is written, the other one is not.
        EXPECT_TRUE(ztest::reg::KeyExists(kZarn + "\\AppConfig\\App11"));
        EXPECT_FALSE(ztest::reg::KeyExists(kZarn + "\\AppConfig\\App10"));
        EXPECT_TRUE(ztest::reg::KeyExists(kZarn + "\\Devices\\Crypto\\10.0.0.2 - 1500"));
    }
}

// However the dialog ends, OK or Cancel, the name in its field is used.
TEST_F(RegistryStepsTest, ARemoteServerReplacesTheLocalRegistrationInBothViews)
{
    // Each row gives a script answer, the name preset in the morl setting and the name expected
    // afterwards: a typed name wins over the preset even on cancel, and with nothing typed the
    // preset is used.
    const struct {
        const char* answers;
        const char* preset;
        const char* used;
    } cases[] = {
        {"dialog CdlgServerName serverName=DBHOST\n", "OLDHOST", "DBHOST"},
        {"dialog CdlgServerName serverName=DBHOST cancel\n", "OLDHOST", "DBHOST"},
        {"dialog CdlgServerName serverName=DBHOST cancel\n", "", "DBHOST"},
        // Closed without a change: the preset name.
        {"dialog CdlgServerName cancel\n", "OLDHOST", "OLDHOST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answers) + " over " + c.preset);
        // The registration is rebuilt every round because the round before moved it.
        LocalRegistration();
        ZarnSettings::morl.Set(c.preset);
        Ui().Clear();
        std::string error;
        ASSERT_TRUE(Ui().LoadScript(c.answers, &error)) << error;
        SetupRemoteDatabaseServer();
        for (const char* root : kRoots) {
            SCOPED_TRACE(root);
            EXPECT_EQ(c.used, std::string(ztest::reg::GetStringValue(root + kAppId + "\\RemoteServerName")));
            // The LocalService value reappears as _LocalService, while LocalService and the whole
            // LocalServer32 key are gone.
            EXPECT_EQ("ZarnMorlService", std::string(ztest::reg::GetStringValue(root + kAppId + "\\_LocalService")));
            CString unused;
            EXPECT_FALSE(ztest::reg::GetString(unused, root + kAppId + "\\LocalService"));
            EXPECT_FALSE(ztest::reg::KeyExists(root + kLocalServer));
        }
        // The chosen name is also written to the morl value.
        EXPECT_EQ(c.used, std::string(ztest::reg::GetStringValue(kMorl)));
        // The dialog is the only record: a move to a remote server shows no message box.
        EXPECT_TRUE(Ui().Records().size() == 1u && Ui().Records()[0].kind == CScriptedUiPort::Record::Dialog);
    }
}

TEST_F(RegistryStepsTest, ThePresetNameIsKeptWhenTheDialogIsAcceptedUnchanged)
{
    ZarnSettings::morl.Set("OLDHOST");
    std::string error;
    // The script opens the dialog and leaves it without setting a field or cancelling, so the
    // preset OLDHOST stays in the field and is written.
    ASSERT_TRUE(Ui().LoadScript("dialog CdlgServerName\n", &error)) << error;
    SetupRemoteDatabaseServer();
    EXPECT_EQ("OLDHOST",
              std::string(ztest::reg::GetStringValue(CString("HKEY_CLASSES_ROOT") + kAppId + "\\RemoteServerName")));
}

TEST_F(RegistryStepsTest, AnEmptyNameKeepsTheRegistrationLocalHoweverTheDialogEnds)
{
    const struct {
        const char* name;
        CScriptedUiPort::DialogAnswer answer;
    } cases[] = {
        {"empty", [](CUiDialog& d) { return d.SetField("serverName", "") ? IDOK : IDCANCEL; }},
        {"blanks", [](CUiDialog& d) { return d.SetField("serverName", "  ") ? IDOK : IDCANCEL; }},
        {"cancel with an empty name", [](CUiDialog& d) { return d.SetField("serverName", " ") ? IDCANCEL : IDOK; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalRegistration();
        // An empty preset, so no name can come from the setting either.
        ZarnSettings::morl.Set("");
        Ui().Clear();
        Ui().QueueDialog(c.answer, "CdlgServerName");
        SetupRemoteDatabaseServer();
        ExpectLocal();
        EXPECT_EQ("", std::string(ztest::reg::GetStringValue(kMorl)));
        // Two records: the dialog, then one message box about the result.
        ASSERT_EQ(2u, Ui().Records().size());
        // The server edition installs no database service: the box does not say one stays.
        EXPECT_NE(-1, Ui().Records()[1].text.Find("This edition installs no Zarn database service"));
        EXPECT_EQ(-1, Ui().Records()[1].text.Find("stays registered"));
    }
}

// The chains call both steps: the server edition's remote set-up first, the
// conversion after an upgrade.
TEST_F(RegistryStepsTest, TheServerChainRunsBothRegistrySteps)
{
    LocalRegistration();
    BuildStelmar();
    MsiSetPropertyA(h, "ProductName", "Vantrell Zarn Server");
    std::string trace;
    // Starts from the chain's default steps; run is replaced so each step letter is traced and
    // only 's' and 'x' run for real, while relayonRunning is made to return false.
    SequenceSteps s = DefaultSequenceSteps();
    const auto real = s.run;
    s.run = [&](MSIHANDLE install, char letter) {
        trace += letter;
        // The other letters report success without running, so the chain goes on to its end.
        return letter == 's' || letter == 'x' ? real(install, letter) : true;
    };
    s.relayonRunning = [] { return false; };
    // While scoped lives the chain calls through s, which is how trace gets filled.
    CScopedSequenceSteps scoped(s);
    std::string error;
    // DBHOST answers the server dialog, and IDOK answers the warning box the conversion shows for
    // App10.
    ASSERT_TRUE(Ui().LoadScript("dialog CdlgServerName serverName=DBHOST\nIDOK\n", &error)) << error;
    EXPECT_TRUE(RunServicesInstallSQLBrisvald(h));
    // The trace records every letter the chain asked for, in order; 's' runs before 'x'.
    EXPECT_EQ("sropbx", trace);
    EXPECT_EQ("DBHOST",
              std::string(ztest::reg::GetStringValue(CString("HKEY_CLASSES_ROOT") + kAppId + "\\RemoteServerName")));
    EXPECT_TRUE(ztest::reg::KeyExists(kZarn + "\\AppConfig\\App11"));
    // InstallerTempFolder already ends in a backslash, so the log name is appended directly.
    EXPECT_TRUE(Ui().Shown((kNotConverted + std::string(InstallerTempFolder(h)) + "ZarnInstall.log").c_str()));
}

} // namespace
