// The 1.x configuration converter: fixtures of the 1.x layouts of versions 1.0,
// 1.1 and 1.2 built in the registry, converted by both builds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "AppConfigConverter.h"
#include "ConfigLayout.h"
#include "ConfigLayoutV1.h"
#include "DllLocationList.h"
#include "LayoutTestSupport.h"
#include "TestRegistry.h"
#include "TestPrefix.h"

namespace {

// The converter writes under kZarn; the utility build reads its sources from kTemp and the
// installer build from kStelmar.
const CString kZarn = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn";
const CString kTemp = kZarn + "\\Temp";
const CString kStelmar = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Stelmar";

class AppConfigConverterTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // The log lies inside the prefix folder, so each test gets a new one.
        m_log = PrefixDir() + "/convert.log";
    }

    // A failed write ends only this helper, not the test that called it.
    void Text(const CString& path, const char* v) { ASSERT_TRUE(ztest::reg::SetString(path, v)); }
    void Dword(const CString& path, DWORD v) { ASSERT_TRUE(ztest::reg::SetDword(path, v)); }

    // Type and AppVersion make a subkey an application; the tests show that only the type
    // "Configuration" is converted, while "configuration" and "Settings" are skipped.
    void Application(const CString& a, const char* version, const char* type = "Configuration")
    {
        Text(a + "\\Type", type);
        Text(a + "\\AppVersion", version);
    }
    // A 1.0 station device: a crypto device (port) or a PC/SC reader ("Reader").
    void Crypto10(const CString& key, const char* name, DWORD port)
    {
        Text(key + "\\Type", "HSM");
        Text(key + "\\Name", name);
        Dword(key + "\\Port", port);
    }
    void Reader10(const CString& key, const char* name)
    {
        Text(key + "\\Type", "Reader");
        Text(key + "\\Name", name);
    }

    // Two equipment of two and one stations; the stations of Line1 agree.
    void Build10(const CString& source, const char* name)
    {
        const CString a = source + "\\" + name;
        Application(a, "1.0");
        Dword(a + "\\Pers Devices\\PersDevNum", 3);
        const CString line1 = a + "\\Pers Devices\\Line1";
        Text(line1 + "\\KEYA\\Type", "TCPIP");
        Text(line1 + "\\KEYA\\Name", " 10.0.0.5 ");
        Dword(line1 + "\\KEYA\\IpPort", 4000);
        Text(line1 + "\\KEYB\\Type", "PCSC");
        Text(line1 + "\\KEYB\\Name", "R1");
        for (const char* station : {"Station1", "Station2"}) {
            Crypto10(line1 + "\\" + station + "\\Device1", "10.0.0.1", 1500);
            Reader10(line1 + "\\" + station + "\\Device2", "R2");
        }
        const CString line2 = a + "\\Pers Devices\\Line2";
        Text(line2 + "\\KEYA\\Type", "TCPIP");
        Text(line2 + "\\KEYA\\Name", "10.0.0.5");
        Dword(line2 + "\\KEYA\\IpPort", 4000);
        Crypto10(line2 + "\\Station3\\Device1", "10.0.0.1", 1500);
        Crypto10(line2 + "\\Station3\\Device3", "10.0.0.3", 1500);
    }

    void Resources11(const CString& r, const char* hsm, DWORD port)
    {
        Text(r + "\\Crypto Device\\HSMA\\Address", hsm);
        Text(r + "\\Crypto Device\\HSMA\\Mapping", "Global Fixed");
        Dword(r + "\\Crypto Device\\HSMA\\Port", port);
        Text(r + "\\Crypto Device\\HSMB\\Address", "10.0.0.1"); // the same device as HSMA's
        Text(r + "\\Crypto Device\\HSMB\\Mapping", "Local Fixed");
        Dword(r + "\\Crypto Device\\HSMB\\Port", 1500);
        Text(r + "\\Key Reader\\KR1\\Type", "TCPIP");
        Text(r + "\\Key Reader\\KR1\\Address", "10.0.0.5");
        Text(r + "\\Key Reader\\KR1\\Mapping", "Local Fixed");
        Dword(r + "\\Key Reader\\KR1\\Port", 4000);
        Text(r + "\\Key Reader\\KR2\\Type", "PCSC");
        Text(r + "\\Key Reader\\KR2\\Address", "R1");
        Text(r + "\\Key Reader\\KR2\\Mapping", "Global Fixed");
    }

    // Runs the calling order of both builds; returns the log.
    std::string Convert(CAppConfigConverter& converter, std::vector<CConvApplication>& applications)
    {
        converter.SetLogPath(m_log.c_str());
        converter.SetComputerName("HOSTX");
        converter.ConvertAll(applications);
        return ztest::ReadFile(m_log);
    }
    std::string Convert(CAppConfigConverter& converter)
    {
        std::vector<CConvApplication> applications;
        return Convert(converter, applications);
    }

    std::string m_log;
};

std::string Item(const char* key, int global, int type, const char* devices)
{
    std::string s = std::string("[") + key + "]\n";
    if (global >= 0)
        s += "  Global = REG_DWORD:" + std::to_string(global) + "\n";
    return s + "  Type = REG_DWORD:" + std::to_string(type) + "\n  Load Balancing = REG_DWORD:1\n  Devices = REG_SZ:\""
        + devices + "\"\n";
}

const std::string kCatalog10 = "[]\n"
                               "[Crypto]\n"
                               "[Crypto\\10.0.0.1 - 1500]\n  ip = REG_SZ:\"10.0.0.1\"\n  Port = REG_DWORD:1500\n"
                               "[Crypto\\10.0.0.3 - 1500]\n  ip = REG_SZ:\"10.0.0.3\"\n  Port = REG_DWORD:1500\n"
                               "[IpKeyReaders]\n"
                               "[IpKeyReaders\\10.0.0.5 - 4000]\n  ip = REG_SZ:\"10.0.0.5\"\n  Port = REG_DWORD:4000\n"
                               "[PcScKeyReaders]\n"
                               "[PcScKeyReaders\\R1]\n  hostname = REG_SZ:\"HOSTX\"\n  pcsc id = REG_SZ:\"R1\"\n"
                               "[PcScKeyReaders\\R2]\n  hostname = REG_SZ:\"HOSTX\"\n  pcsc id = REG_SZ:\"R2\"\n";

} // namespace

// Device keys become items named by their number (Device1 gives "1", Device3 gives "3"), while
// slot keys keep their names. Global has the same items as Line1, each with Global 0.
TEST_F(AppConfigConverterTest, VersionOneZeroBecomesEquipmentLayout)
{
    Build10(kTemp, "App10");
    CAppConfigConverter converter;
    EXPECT_EQ(Convert(converter), "");
    EXPECT_FALSE(converter.HasErrors());

    // Device2 is a PC/SC reader outside the slots: dropped from the configuration,
    // but its device reaches the catalog.
    EXPECT_EQ(ztest::DumpKey(kZarn + "\\AppConfig\\App10"),
              "[]\n  version = REG_SZ:\"1.0\"\n[Global]\n" + Item("Global\\1", 0, 0, "10.0.0.1 - 1500")
                  + Item("Global\\KEYA", 0, 1, "10.0.0.5 - 4000") + Item("Global\\KEYB", 0, 1, "R1")
                  + "[Local]\n[Local\\Line1]\n" + Item("Local\\Line1\\1", -1, 0, "10.0.0.1 - 1500")
                  + Item("Local\\Line1\\KEYA", -1, 1, "10.0.0.5 - 4000") + Item("Local\\Line1\\KEYB", -1, 1, "R1")
                  + "[Local\\Line2]\n" + Item("Local\\Line2\\1", -1, 0, "10.0.0.1 - 1500")
                  + Item("Local\\Line2\\3", -1, 0, "10.0.0.3 - 1500")
                  + Item("Local\\Line2\\KEYA", -1, 1, "10.0.0.5 - 4000"));
    EXPECT_EQ(ztest::DumpKey(kZarn + "\\Devices"), kCatalog10);

    // It opens with the version-1 layout: the crypto keys come back as Crypto1, Crypto3.
    CResponseFieldList fields;
    CTambletList equipment;
    CDeviceList resources;
    CCDeviceAssignmentList assignments;
    // The configuration is opened as version 1 through the version-1 layout, which names crypto
    // items "Crypto" plus their number.
    ConfigurationRef ref{"App10", 1, fields, equipment, resources, assignments};
    CStringArray skipped;
    EXPECT_TRUE(ConfigLayoutV1::LoadConfiguration(ref, skipped));
    POSITION pos = equipment.FindByName("Line2");
    ASSERT_NE(pos, nullptr);
    const CDeviceList& devices = equipment.GetEquipmentAt(pos)->GetDeviceList();
    ASSERT_EQ(devices.GetCount(), 2);
    EXPECT_EQ(static_cast<const CDevice*>(devices.GetHead())->GetName(), "Crypto1");
    EXPECT_EQ(static_cast<const CDevice*>(devices.GetTail())->GetName(), "Crypto3");
}

// Changing Station2's Device1 makes Line1's stations differ. The whole application stops: one log
// line ending in CR LF, no application returned and neither configuration nor catalog written.
TEST_F(AppConfigConverterTest, StationsThatDifferStopTheApplication)
{
    Build10(kTemp, "App10");
    Text(kTemp + "\\App10\\Pers Devices\\Line1\\Station2\\Device1\\Name", "10.0.0.9");
    CAppConfigConverter converter;
    std::vector<CConvApplication> applications;
    EXPECT_EQ(Convert(converter, applications),
              "The resource mapping for stations Station1 and Station2 are different for Zarn 1.0 application App10."
              " The registry structure is not converted.\r\n");
    EXPECT_TRUE(converter.HasErrors());
    EXPECT_TRUE(applications.empty());
    EXPECT_FALSE(ztest::reg::KeyExists(kZarn + "\\AppConfig\\App10"));
    EXPECT_FALSE(ztest::reg::KeyExists(kZarn + "\\Devices"));
}

// Lower is skipped without a log line; NoDevices, with no stations, cannot be read; Future has an
// unknown version. The two failures are logged and nothing is written.
TEST_F(AppConfigConverterTest, UnconvertedStructuresAreLoggedAndFail)
{
    Application(kTemp + "\\Lower", "1.1", "configuration");
    Application(kTemp + "\\NoDevices", "1.0");
    Dword(kTemp + "\\NoDevices\\Pers Devices\\PersDevNum", 0);
    Application(kTemp + "\\Future", "2.0");
    CAppConfigConverter converter;
    EXPECT_EQ(Convert(converter),
              "The Zarn application Future has the unknown version \"2.0\". The registry structure is not "
              "converted.\r\n"
              "The registry structure of Zarn application NoDevices (version \"1.0\") cannot be read. The registry "
              "structure is not converted.\r\n");
    EXPECT_TRUE(converter.HasErrors());
    EXPECT_FALSE(ztest::reg::KeyExists(kZarn + "\\AppConfig"));
}

// Only App11 is converted; the subkeys with a lowercase type, with type Settings or with no type
// at all are skipped without a log line or an error.
TEST_F(AppConfigConverterTest, SubkeysThatAreNoConfigurationAreSkippedWithoutAnError)
{
    Application(kTemp + "\\Lower", "1.1", "configuration");
    Application(kTemp + "\\Settings", "1.1", "Settings");
    ztest::reg::CreateKey(kTemp + "\\NoType");
    Application(kTemp + "\\App11", "1.1");
    Resources11(kTemp + "\\App11\\Resources", "10.0.0.1", 1500);
    CAppConfigConverter converter;
    std::vector<CConvApplication> applications;
    EXPECT_EQ(Convert(converter, applications), "");
    EXPECT_FALSE(converter.HasErrors());
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0].name, "App11");
    CStringArray configs;
    ztest::reg::ListSubkeys(configs, kZarn + "\\AppConfig");
    EXPECT_EQ(configs.GetSize(), 1);
}

// S2 has one more Global Fixed crypto device, HSMX, than S1. It still gets a Global entry, and in
// S2's local list it keeps mapping 1.
TEST_F(AppConfigConverterTest, AResourceOfALaterStationOnlyKeepsAGlobalEntryAndLoads)
{
    const CString a = kTemp + "\\App12";
    Application(a, "1.2");
    Dword(a + "\\Pers Devices\\PersDevNum", 2);
    Resources11(a + "\\Pers Devices\\S1\\Resources", "10.0.0.1", 1500);
    Resources11(a + "\\Pers Devices\\S2\\Resources", "10.0.0.2", 1500);
    const CString extra = a + "\\Pers Devices\\S2\\Resources\\Crypto Device\\HSMX";
    Text(extra + "\\Address", "10.0.0.9");
    Text(extra + "\\Mapping", "Global Fixed");
    Dword(extra + "\\Port", 1500);
    CAppConfigConverter converter;
    EXPECT_EQ(Convert(converter), "");
    EXPECT_FALSE(converter.HasErrors());
    // The first station still decides the Global entries it has.
    EXPECT_EQ(ztest::reg::GetStringValue(kZarn + "\\AppConfig\\App12\\Global\\HSMA\\Devices"), "10.0.0.1 - 1500");
    EXPECT_EQ(ztest::reg::GetStringValue(kZarn + "\\AppConfig\\App12\\Global\\HSMX\\Devices"), "10.0.0.9 - 1500");

    // The converted configuration loads whole: nothing is skipped, so nothing
    // is lost by the next save.
    CString name = "App12";
    CResponseFieldList fields;
    CTambletList equipment;
    CDeviceList resources;
    CCDeviceAssignmentList assignments;
    // Version 3 is passed here to the current layout, while the 1.0 test loads with version 1
    // through the version-1 layout.
    ConfigurationRef ref{name, 3, fields, equipment, resources, assignments};
    CStringArray skipped;
    EXPECT_TRUE(ConfigLayout::LoadConfiguration(ref, skipped));
    EXPECT_EQ(skipped.GetSize(), 0);
    POSITION s2 = equipment.FindByName("S2");
    ASSERT_NE(s2, nullptr);
    const CDeviceList& local = equipment.GetEquipmentAt(s2)->GetDeviceList();
    POSITION hsmx = local.FindByName("HSMX");
    ASSERT_NE(hsmx, nullptr);
    EXPECT_EQ(local.GetDeviceAt(hsmx)->GetMapping(), 1);
    // The lists are emptied with DeleteAll before they go out of scope.
    equipment.DeleteAll();
    resources.DeleteAll();
    assignments.DeleteAll();
}

TEST_F(AppConfigConverterTest, NamesThatWouldShareOrLoseTheirKeyFailTheApplicationWhole)
{
    // Each case builds one application named App; its own text must appear in the log, the
    // application fails whole and nothing is written for it.
    struct Case {
        const char* what;
        std::function<void(const CString& a)> build;
        const char* logged;
    } cases[] = {
        {"1.0 device key Device",
         [this](const CString& a) {
             Application(a, "1.0");
             Dword(a + "\\Pers Devices\\PersDevNum", 1);
             Crypto10(a + "\\Pers Devices\\Line1\\Station1\\Device", "10.0.0.1", 1500);
         },
         "The resource name \"Device\" of Zarn application App cannot be used."},
        {"1.0 device key that becomes a slot",
         [this](const CString& a) {
             Application(a, "1.0");
             Dword(a + "\\Pers Devices\\PersDevNum", 1);
             Crypto10(a + "\\Pers Devices\\Line1\\Station1\\DeviceKEYA", "10.0.0.1", 1500);
         },
         "The resource name \"DeviceKEYA\" of Zarn application App cannot be used."},
        {"1.0 device keys that become one",
         [this](const CString& a) {
             Application(a, "1.0");
             Dword(a + "\\Pers Devices\\PersDevNum", 1);
             Crypto10(a + "\\Pers Devices\\Line1\\Station1\\1Device", "10.0.0.1", 1500);
             Crypto10(a + "\\Pers Devices\\Line1\\Station1\\Device1", "10.0.0.2", 1500);
         },
         "\"1Device\" and \"Device1\""},
        {"1.1 crypto device and key reader of one name",
         [this](const CString& a) {
             Application(a, "1.1");
             Text(a + "\\Resources\\Crypto Device\\Same\\Address", "10.0.0.1");
             Text(a + "\\Resources\\Key Reader\\SAME\\Address", "R1");
         },
         "\"Same\" and \"SAME\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The source, the target and the log are removed before each case, so the log search sees
        // only this case.
        ztest::reg::DeleteKeyTree(kTemp);
        ztest::reg::DeleteKeyTree(kZarn + "\\AppConfig");
        unlink(m_log.c_str());
        c.build(kTemp + "\\App");
        CAppConfigConverter converter;
        std::vector<CConvApplication> applications;
        const std::string log = Convert(converter, applications);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_TRUE(converter.HasErrors());
        EXPECT_TRUE(applications.empty());
        EXPECT_FALSE(ztest::reg::KeyExists(kZarn + "\\AppConfig\\App"));
    }
}

TEST_F(AppConfigConverterTest, VersionOneOneWithoutStationsGetsOnlyGlobal)
{
    Application(kTemp + "\\App11", "1.1");
    // The padded address is trimmed. Global Fixed gives Global 1 (HSMA, KR2) and Local Fixed gives
    // 0 (HSMB, KR1).
    Resources11(kTemp + "\\App11\\Resources", "  10.0.0.1 ", 1500);
    CAppConfigConverter converter;
    EXPECT_EQ(Convert(converter), "");
    EXPECT_EQ(ztest::DumpKey(kZarn + "\\AppConfig\\App11"),
              "[]\n  version = REG_SZ:\"1.1\"\n[Global]\n" + Item("Global\\HSMA", 1, 0, "10.0.0.1 - 1500")
                  + Item("Global\\HSMB", 0, 0, "10.0.0.1 - 1500") + Item("Global\\KR1", 0, 1, "10.0.0.5 - 4000")
                  + Item("Global\\KR2", 1, 1, "R1"));
    // Two resources on one address and port make one catalog device.
    ASSERT_EQ(converter.GetDevices().size(), 3u);
    EXPECT_EQ(converter.GetDevices()[0].name, "10.0.0.1 - 1500");
}

TEST_F(AppConfigConverterTest, VersionOneTwoStationsGiveGlobalAndLocal)
{
    const CString a = kTemp + "\\App12";
    Application(a, "1.2");
    Dword(a + "\\Pers Devices\\PersDevNum", 3);
    Resources11(a + "\\Pers Devices\\S1\\Resources", "10.0.0.1", 1500);
    Resources11(a + "\\Pers Devices\\S2\\Resources", "10.0.0.2", 1500);
    Resources11(a + "\\Pers Devices\\S3\\Resources", "10.0.0.3", 1500);
    CAppConfigConverter converter;
    EXPECT_EQ(Convert(converter), "");
    CStringArray local;
    ztest::reg::ListSubkeys(local, kZarn + "\\AppConfig\\App12\\Local");
    EXPECT_EQ(local.GetSize(), 3);
    // Global takes its devices from the first station, S1; each station's Local entry keeps its
    // own address.
    EXPECT_EQ(ztest::reg::GetStringValue(kZarn + "\\AppConfig\\App12\\Global\\HSMA\\Devices"), "10.0.0.1 - 1500");
    EXPECT_EQ(ztest::reg::GetStringValue(kZarn + "\\AppConfig\\App12\\Local\\S3\\HSMA\\Devices"), "10.0.0.3 - 1500");
    CString global;
    // Local items are written without a Global value.
    EXPECT_FALSE(ztest::reg::GetString(global, kZarn + "\\AppConfig\\App12\\Local\\S3\\HSMA\\Global"));
}

TEST_F(AppConfigConverterTest, ReplacementsAreLoggedWithoutFailing)
{
    Application(kTemp + "\\App11", "1.1");
    Resources11(kTemp + "\\App11\\Resources", "10.0.0.1", 1500);
    // Both values already exist and differ from what the conversion writes.
    Text(kZarn + "\\AppConfig\\App11\\version", "3.3");
    Text(kZarn + "\\Devices\\IpKeyReaders\\10.0.0.5 - 4000\\ip", "10.9.9.9");
    CAppConfigConverter converter;
    // Replacing a catalog device and writing over a configuration are only logged, catalog line
    // first; both values take the converted content and no error is set.
    EXPECT_EQ(Convert(converter),
              "The catalog device 10.0.0.5 - 4000 of IpKeyReaders has been replaced.\r\n"
              "The configuration App11 has been written over.\r\n");
    EXPECT_FALSE(converter.HasErrors());
    EXPECT_EQ(ztest::reg::GetStringValue(kZarn + "\\AppConfig\\App11\\version"), "1.1");
    EXPECT_EQ(ztest::reg::GetStringValue(kZarn + "\\Devices\\IpKeyReaders\\10.0.0.5 - 4000\\ip"), "10.0.0.5");
}

TEST_F(AppConfigConverterTest, DeviceNamesThatCannotBeKeysFailTheApplication)
{
    Application(kTemp + "\\Bad", "1.1");
    Text(kTemp + "\\Bad\\Resources\\Key Reader\\KR\\Type", "PCSC");
    // The PC/SC address becomes a catalog device name, and "a/b" cannot be one, so the application
    // fails and nothing is written for it.
    Text(kTemp + "\\Bad\\Resources\\Key Reader\\KR\\Address", "a/b");
    CAppConfigConverter converter;
    EXPECT_NE(Convert(converter).find("\"a/b\""), std::string::npos);
    EXPECT_TRUE(converter.HasErrors());
    EXPECT_FALSE(ztest::reg::KeyExists(kZarn + "\\AppConfig\\Bad"));
}

// The installer build reads only kStelmar, so the kTemp application is ignored. It copies Object
// Check Limit to Key Check and Object Version Limit to Key Version under Cassomere, and does not
// write Key Encrypted.
TEST_F(AppConfigConverterTest, InstallerBuildReadsStelmarAndMovesObjectLimits)
{
    Application(kStelmar + "\\App11", "1.1");
    Resources11(kStelmar + "\\App11\\Resources", "10.0.0.1", 1500);
    Application(kTemp + "\\NotThisOne", "1.1");
    Dword(kStelmar + "\\Object Check Limit", 5);
    Dword(kStelmar + "\\Object Version Limit", 9);
    CAppConfigConverter converter(CAppConfigConverter::INSTALLER);
    EXPECT_EQ(converter.GetSourceKey(), kStelmar);
    EXPECT_EQ(Convert(converter), "");
    EXPECT_TRUE(ztest::reg::KeyExists(kZarn + "\\AppConfig\\App11"));
    EXPECT_FALSE(ztest::reg::KeyExists(kZarn + "\\AppConfig\\NotThisOne"));
    DWORD value = 0;
    EXPECT_TRUE(LayoutRegistry::GetDword(value, kZarn + "\\Cassomere\\Key Check"));
    EXPECT_EQ(value, 5u);
    EXPECT_TRUE(LayoutRegistry::GetDword(value, kZarn + "\\Cassomere\\Key Version"));
    EXPECT_EQ(value, 9u);
    EXPECT_FALSE(LayoutRegistry::GetDword(value, kZarn + "\\Cassomere\\Key Encrypted"));

    // A converter built without an argument reads from kTemp.
    CAppConfigConverter utility;
    EXPECT_EQ(utility.GetSourceKey(), kTemp);
}

TEST_F(AppConfigConverterTest, InstallerBuildMovesTheDllLocationWhenThereIsOne)
{
    Application(kStelmar + "\\App11", "1.1");
    Resources11(kStelmar + "\\App11\\Resources", "10.0.0.1", 1500);
    Text(ZARN_DLL_LOCATION_VALUE_PATH, "C:\\Kept");
    {
        CAppConfigConverter converter(CAppConfigConverter::INSTALLER);
        EXPECT_EQ(Convert(converter), "");
    }
    CString text;
    ASSERT_TRUE(ztest::reg::GetString(text, ZARN_DLL_LOCATION_VALUE_PATH));
    // Without a 1.x DLL location, the value already present stays as it is.
    EXPECT_EQ(text, "C:\\Kept"); // no 1.x DLL location: left as it is

    // The 1.x list is split at ";" and the trailing backslash of a folder is dropped, giving two
    // user folders.
    Text(kStelmar + "\\DLL Location", "C:\\Apps\\One;D:\\Two\\");
    CAppConfigConverter converter(CAppConfigConverter::INSTALLER);
    // The configuration written by the first run already exists, so this run logs that it wrote
    // over it; that is no error.
    Convert(converter); // the second run logs what it wrote over
    EXPECT_FALSE(converter.HasErrors());
    CDllLocationList list;
    std::vector<std::string> folders;
    for (INT_PTR i = 0; i < list.GetUserFolders().GetSize(); ++i)
        folders.push_back(list.GetUserFolders()[i].str());
    EXPECT_EQ(folders, (std::vector<std::string>{"C:\\Apps\\One", "D:\\Two"}));
}

// Every application is read from one state of the registry (one read
// snapshot), whatever another program writes meanwhile.
TEST_F(AppConfigConverterTest, ApplicationsAreReadInOneSnapshot)
{
    Build10(kTemp, "App10");
    Build10(kTemp, "App11");
    // The seam counts read snapshots while it is in scope; two applications read through
    // ReadApplications must take exactly one.
    MswRegistryTestSeam counting;
    CAppConfigConverter converter(CAppConfigConverter::UTILITY);
    converter.SetLogPath(m_log.c_str());
    converter.SetComputerName("HOSTX");
    std::vector<CConvApplication> applications;
    converter.ReadApplications(applications);
    EXPECT_EQ(applications.size(), 2u);
    EXPECT_EQ(counting.readSnapshots, 1);
}
