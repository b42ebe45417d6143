// The device map of serial ports, published from a folder laid out like /dev.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "SerialPortMap.h"
#include "TestPrefix.h"
#include "TestRegistry.h"

namespace {

// Each test gets a fresh temporary folder in place of /dev, on top of the prefix that PrefixTest
// sets up. Touch makes an empty file there, and that is all the listing below needs to see a port.
class SerialPortMapTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        m_dev = std::make_unique<ztest::TempDir>();
    }
    void Touch(const std::string& name) { ztest::WriteFile(m_dev->path() + "/" + name, ""); }
    std::string Dev() const { return m_dev->path(); }
    std::unique_ptr<ztest::TempDir> m_dev;
};

// Reads HARDWARE\DEVICEMAP\SERIALCOMM as (value name, data) pairs in the order that ValueNames
// gives. A key that cannot be opened also yields an empty list.
std::vector<std::pair<std::string, std::string>> DeviceMap()
{
    std::vector<std::pair<std::string, std::string>> out;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    for (const std::string& name : ztest::reg::ValueNames(key)) {
        std::string data = ztest::reg::Get(key, name.c_str());
        // Trailing NULs of string data are dropped so that values compare as plain text. For
        // example, "COM1\0" becomes "COM1".
        while (!data.empty() && data.back() == '\0')
            data.pop_back();
        out.emplace_back(name, data);
    }
    RegCloseKey(key);
    return out;
}

const char* const kDosDevices = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\DOS Devices";

// The COM port names that the DOS devices map, with their devices.
std::vector<std::pair<std::string, std::string>> ComDevices()
{
    std::vector<std::pair<std::string, std::string>> out;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kDosDevices, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    for (const std::string& name : ztest::reg::ValueNames(key)) {
        // Only value names that begin with "COM" are kept, so a drive letter such as the "D:" set
        // below never shows up here.
        if (name.compare(0, 3, "COM") != 0)
            continue;
        std::string data = ztest::reg::Get(key, name.c_str());
        while (!data.empty() && data.back() == '\0')
            data.pop_back();
        out.emplace_back(name, data);
    }
    RegCloseKey(key);
    return out;
}

} // namespace

TEST_F(SerialPortMapTest, PortsByFamilyThenNumber)
{
    // Names that are not ports are mixed in with the real ports: "tty0", a bare "ttyS", "ttySx1",
    // "null" and "ttyprintk". None of them may appear in the expected list.
    for (const char* name :
         {"ttyUSB1", "ttyS10", "ttyACM0", "ttyS2", "ttyUSB0", "tty0", "ttyS", "ttySx1", "null", "ttyprintk", "ttyS0"})
        Touch(name);
    // The order is by family first (ttyS, then ttyUSB, then ttyACM) and then by number within a
    // family. The numbers compare as numbers, so ttyS2 comes before ttyS10 even though "ttyS10"
    // sorts first as text.
    const std::vector<std::string> expected = {Dev() + "/ttyS0",   Dev() + "/ttyS2",   Dev() + "/ttyS10",
                                               Dev() + "/ttyUSB0", Dev() + "/ttyUSB1", Dev() + "/ttyACM0"};
    EXPECT_EQ(ZarnRegistry::HostSerialPorts(Dev()), expected);
    // A trailing slash on the folder gives the same paths, with no double slash. A missing folder
    // gives no ports instead of failing.
    EXPECT_EQ(ZarnRegistry::HostSerialPorts(Dev() + "/"), expected);
    EXPECT_TRUE(ZarnRegistry::HostSerialPorts(Dev() + "/missing").empty());
}

TEST_F(SerialPortMapTest, PublishingReplacesWhatAnEarlierStartLeft)
{
    Touch("ttyUSB0");
    Touch("ttyS1");
    // COM numbers follow the sorted order: ttyS1 comes before ttyUSB0 by family, so ttyS1 gets
    // COM1 and ttyUSB0 gets COM2.
    ASSERT_TRUE(ZarnRegistry::PublishSerialPorts(Dev()));
    using Map = std::vector<std::pair<std::string, std::string>>;
    // Windows' names for programs; the prefix maps each to its host device.
    EXPECT_EQ(DeviceMap(), (Map{{"\\Device\\ttyS1", "COM1"}, {"\\Device\\ttyUSB0", "COM2"}}));
    EXPECT_EQ(ComDevices(), (Map{{"COM1", Dev() + "/ttyS1"}, {"COM2", Dev() + "/ttyUSB0"}}));

    // The adapter is unplugged before the next start; a drive letter stays.
    ztest::reg::SetString(CString("HKEY_LOCAL_MACHINE\\") + kDosDevices + "\\D:", Dev().c_str());
    ::unlink((Dev() + "/ttyUSB0").c_str());
    // With ttyUSB0 gone, COM2 disappears from both keys instead of staying from the earlier start.
    ASSERT_TRUE(ZarnRegistry::PublishSerialPorts(Dev()));
    EXPECT_EQ(DeviceMap(), (Map{{"\\Device\\ttyS1", "COM1"}}));
    EXPECT_EQ(ComDevices(), (Map{{"COM1", Dev() + "/ttyS1"}}));
    EXPECT_TRUE(ztest::reg::KeyExists(CString("HKEY_LOCAL_MACHINE\\") + kDosDevices));

    // No port at all: the key stays, empty, so the dialogs offer none.
    ::unlink((Dev() + "/ttyS1").c_str());
    ASSERT_TRUE(ZarnRegistry::PublishSerialPorts(Dev()));
    // The SERIALCOMM key must still exist even though no value is left in it.
    EXPECT_TRUE(ztest::reg::KeyExists("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM"));
    EXPECT_TRUE(DeviceMap().empty());
    EXPECT_TRUE(ComDevices().empty());
}

// A start that finds the map as it should be writes nothing: a handle onto the
// key stays good. Any difference, made by hand or left by another start, gets
// the whole map written again, under a new key (a key made after it keeps its
// id from being taken again).
TEST_F(SerialPortMapTest, TheMapIsWrittenOnlyWhenItDiffers)
{
    const char* const kKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
    struct Case {
        const char* what;
        // Each change goes through a handle opened on the published key before the second publish.
        // That handle is then queried to learn whether the key survived.
        void (*change)(HKEY key, const std::string& dev);
    };
    const Case cases[] = {
        {"nothing", [](HKEY, const std::string&) {}},
        {"other data", [](HKEY key, const std::string&) { ztest::reg::SetSz(key, "\\Device\\ttyS1", "COM9"); }},
        {"a value more", [](HKEY key, const std::string&) { ztest::reg::SetSz(key, "\\Device\\ttyS7", "COM7"); }},
        {"a value less", [](HKEY key, const std::string&) { RegDeleteValue(key, "\\Device\\ttyUSB0"); }},
        {"another type",
         [](HKEY key, const std::string&) { ztest::reg::SetSz(key, "\\Device\\ttyS1", "COM1", REG_EXPAND_SZ); }},
        {"a subkey", [](HKEY key, const std::string&) { RegCloseKey(ztest::reg::Create(key, "Stray")); }},
        {"another order",
         [](HKEY key, const std::string&) {
             // Deleting the value and setting it again puts the same data last, so only its place
             // in the value order changes.
             RegDeleteValue(key, "\\Device\\ttyS1");
             ztest::reg::SetSz(key, "\\Device\\ttyS1", "COM1");
         }},
        {"another device for a port",
         [](HKEY, const std::string&) {
             // Only the DOS Devices side changes here, yet the SERIALCOMM key is still expected to
             // be replaced.
             ztest::reg::SetString(CString("HKEY_LOCAL_MACHINE\\") + kDosDevices + "\\COM1", "/dev/ttyS9");
         }},
    };
    Touch("ttyUSB0");
    Touch("ttyS1");
    using Map = std::vector<std::pair<std::string, std::string>>;
    const Map expected = {{"\\Device\\ttyS1", "COM1"}, {"\\Device\\ttyUSB0", "COM2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ZarnRegistry::PublishSerialPorts(Dev()));
        // The name differs for each case, so every pass creates a distinct sibling key after the
        // publish.
        const std::string later = std::string("HARDWARE\\DEVICEMAP\\Later ") + c.what;
        RegCloseKey(ztest::reg::Create(HKEY_LOCAL_MACHINE, later.c_str()));
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        c.change(key, Dev());
        ASSERT_TRUE(ZarnRegistry::PublishSerialPorts(Dev()));
        EXPECT_EQ(DeviceMap(), expected);
        EXPECT_EQ(ComDevices(), (Map{{"COM1", Dev() + "/ttyS1"}, {"COM2", Dev() + "/ttyUSB0"}}));
        DWORD values = 0;
        // Querying the old handle tells whether its key still exists. ERROR_SUCCESS means the
        // publish left the key alone; ERROR_KEY_DELETED means it replaced the key.
        const LONG kept = RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                          nullptr, nullptr, nullptr);
        RegCloseKey(key);
        // Only the untouched case may keep its key. Every other change, however small, must lead
        // to a new key.
        if (std::string(c.what) == "nothing")
            EXPECT_EQ(kept, ERROR_SUCCESS);
        else
            EXPECT_EQ(kept, ERROR_KEY_DELETED);
    }
}
