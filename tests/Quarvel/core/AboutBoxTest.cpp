// The About box and the serial port list of the device map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AboutBox.h"
#include "AppTestSupport.h"
#include "CommandIds.h"
#include "QuarvelTestSeam.h"
#include "SerialPortList.h"
#include "SettingsCatalogue.h"
#include "TestRegistry.h"

namespace {

// The registry key that CSerialPortList reads. Each case deletes its whole tree first, so an
// earlier case leaves no values behind.
const char* const kDeviceMap = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Copies the list's names from head to tail into a vector, so that a single EXPECT_EQ checks both
// the order and the contents.
std::vector<std::string> Names(const CSerialPortList& list)
{
    std::vector<std::string> out;
    for (POSITION pos = list.GetNames().GetHeadPosition(); pos;)
        out.push_back(list.GetNames().GetNext(pos).GetString());
    return out;
}

using SerialPortListTest = PrefixTest;

} // namespace

TEST_F(SerialPortListTest, PortsInTheRegistrysOrder)
{
    const std::string longPort = "/dev/serial/by-id/usb-Vendor_Very_Long_Product_Name_0123456789-if00-port0";
    struct Value {
        std::string name;
        std::string data;
        DWORD type;
    };
    // Each case either creates the key with the given values or leaves it absent, then lists the
    // expected names. With no key the list falls back to COM1 and COM2, but an existing empty key
    // gives an empty list. Names keep the registry's value order, so Serial2 then Serial0 gives
    // COM3, COM1. Data longer than 50 bytes is kept whole, and a REG_BINARY value is skipped.
    const struct {
        const char* what;
        bool key;
        std::vector<Value> values;
        std::vector<std::string> names;
    } cases[] = {
        {"no key", false, {}, {"COM1", "COM2"}},
        {"no values", true, {}, {}},
        {"enumeration order",
         true,
         {{"\\Device\\Serial2", "COM3", REG_SZ}, {"\\Device\\Serial0", "COM1", REG_SZ}},
         {"COM3", "COM1"}},
        {"longer than 50 bytes",
         true,
         {{"\\Device\\" + std::string(60, 'n'), longPort, REG_SZ}, {"\\Device\\Serial1", "COM2", REG_SZ}},
         {longPort, "COM2"}},
        {"not text",
         true,
         {{"\\Device\\Odd", "\x01\x02", REG_BINARY}, {"\\Device\\Serial4", "COM5", REG_SZ}},
         {"COM5"}},
    };
    for (const auto& c : cases) {
        ztest::reg::DeleteKeyTree(kDeviceMap);
        if (c.key) {
            HKEY key = ztest::reg::Create(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
            ASSERT_NE(key, nullptr);
            for (const Value& v : c.values)
                ztest::reg::SetSz(key, v.name.c_str(), v.data, v.type);
            RegCloseKey(key);
        }
        // A fresh CSerialPortList is built for each case, so each one reads the registry as it was
        // just written.
        EXPECT_EQ(Names(CSerialPortList()), c.names) << c.what;
    }
}

TEST_F(SerialPortListTest, OneListPerProcess)
{
    // Clears the process-wide instance so that the first Instance() call below builds it from the
    // value written here. It is cleared again at the end so that later tests start without it.
    QuarvelTesting::ForgetSerialPortList();
    HKEY key = ztest::reg::Create(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
    ztest::reg::SetSz(key, "\\Device\\Serial0", "COM4");
    const int before = QuarvelTesting::SerialPortListBuilds();
    const CSerialPortList& first = CSerialPortList::Instance();
    // This value is added after the first Instance() call. The second call must return the same
    // object, still holding only COM4, and the build counter must rise by exactly one.
    ztest::reg::SetSz(key, "\\Device\\Serial1", "COM6");
    RegCloseKey(key);
    const CSerialPortList& second = CSerialPortList::Instance();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(Names(second), (std::vector<std::string>{"COM4"}));
    EXPECT_EQ(QuarvelTesting::SerialPortListBuilds(), before + 1);
    QuarvelTesting::ForgetSerialPortList();
}

TEST(AboutBoxVersion, CommasBecomeFullStopsAndBlanksGo)
{
    EXPECT_EQ(CAboutBox::VersionLine(CAboutBox::kFileVersion), "Version 3.3.0.220");
    EXPECT_EQ(CAboutBox::VersionLine(" 1 ,2, 3,4 "), "Version 1.2.3.4");
    EXPECT_EQ(CAboutBox::VersionLine(""), "Version ");
}

using AboutBoxTest = AppTest;

TEST_F(AboutBoxTest, ShowsTheProductNameSettingAndTheVersion)
{
    // No value stored: the setting's default.
    ztest::reg::DeleteValue(ZarnSettings::ProductName.GetRegistryPath());
    // Reload runs after the value is deleted so that the setting yields its default instead of the
    // text it held before.
    ZarnSettings::ProductName.Reload();
    {
        // The inner scope ends this box before the setting changes; the second box must then pick
        // up the new product name.
        CAboutBox about(CAboutBox::kIds, "Zarn Application Configuration Utility");
        EXPECT_EQ(about.GetTemplateId(), 100u);
        EXPECT_EQ(about.ControlText(1083), "Pelloquin");
        EXPECT_EQ(about.ControlText(1107), "Zarn Application Configuration Utility");
        EXPECT_EQ(about.ControlText(1081), "Version 3.3.0.220");
        // Under kIds the template is 100 and control 1023 is given no text.
        EXPECT_EQ(about.ControlText(1023), "");
    }
    ZarnSettings::ProductName.Set("Vantrell Zarn 3.3");
    CAboutBox about(CAboutBox::kIds, "line");
    EXPECT_EQ(about.m_strProductName, "Vantrell Zarn 3.3");
    EXPECT_EQ(about.m_strProductLine, "line");
    // The ids record decides which control shows which text.
    CAboutBox swapped({100, 1081, 1083, 1107}, "line");
    // With the ids reordered, the product line lands on 1081 and the version line on 1107, the
    // reverse of what kIds gives those two controls.
    EXPECT_EQ(swapped.ControlText(1081), "line");
    EXPECT_EQ(swapped.ControlText(1107), "Version 3.3.0.220");
    // Restores the default so that later tests see no stored product name.
    ztest::reg::DeleteValue(ZarnSettings::ProductName.GetRegistryPath());
    ZarnSettings::ProductName.Reload();
}

TEST_F(AboutBoxTest, HelpAboutOpensTheBox)
{
    ASSERT_TRUE(app->InitInstance());
    // The scripted UI expects one dialog captioned About. PendingAnswers of zero below shows that
    // executing the command used that answer.
    ASSERT_TRUE(Ui().LoadScript("dialog About\n"));
    EXPECT_TRUE(Frame().Router().IsEnabled(ID_APP_ABOUT));
    ASSERT_TRUE(Frame().Router().Execute(ID_APP_ABOUT));
    EXPECT_EQ(Ui().PendingAnswers(), 0u);
    bool shown = false;
    // Scans every record, because other UI events may come before the dialog.
    for (const auto& r : Ui().Records())
        shown = shown || (r.kind == CScriptedUiPort::Record::Dialog && r.caption == "About");
    EXPECT_TRUE(shown);
    app->ExitInstance();
}
