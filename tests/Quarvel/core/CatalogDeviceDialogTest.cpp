// The catalog device dialog over a real catalog: its validation in order,
// the radios, the LMK check value from a fake HSM and its question on save.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Brantock.h"
#include "BrantockTestSeam.h"
#include "FakeHsm.h"
#include "IntegerTextCases.h"
#include "QUARVELApp.h"
#include "TestPrefix.h"
#include "dlgCatalogDevice.h"

namespace {

using ztest::FakeHsm;
using Texts = std::vector<CString>;

// Reports a fixed reader list instead of asking Brantock.
class TestCatalogDevice : public CdlgCatalogDevice {
public:
    using CdlgCatalogDevice::CdlgCatalogDevice;
    // The default list has one reader without a colon; a test replaces or extends it before
    // OnInitDialog.
    std::vector<const char*> readers{"host1:Reader 0", "host2:Reader 1", "noseparator"};

protected:
    void LoadReaderList(CStringArray& list) override
    {
        for (const char* r : readers)
            list.Add(r);
    }
};

class CatalogDeviceTest : public PrefixTest {
protected:
    // InitInstance is not called: the catalog is only loaded and then given three devices in
    // memory, without saving. These give the dialog existing devices for its unique-name and
    // duplicate checks.
    void SetUp() override
    {
        PrefixTest::SetUp();
        ASSERT_EQ(BrantockTestSeam::Register(), S_OK);
        app = std::make_unique<CQUARVELApp>();
        app->LoadDeviceCatalog();
        CDeviceList& catalog = *app->GetDeviceCatalog();
        catalog.AddTail(new CDevice("KR1", CatalogCategory::IpKeyReaders, "10.0.0.1", 2000, ""));
        catalog.AddTail(new CDevice("HSM1", CatalogCategory::Crypto, "10.0.0.9", 1500, "0123456789ABCDEF"));
        catalog.AddTail(new CDevice("PC1", CatalogCategory::PcScKeyReaders, "host1:Reader 0", 0, ""));
    }
    void TearDown() override
    {
        app.reset();
        PrefixTest::TearDown();
    }
    // Used only with names added in SetUp or earlier in the test.
    const CDevice* Device(const char* name)
    {
        CDeviceList& catalog = *app->GetDeviceCatalog();
        return catalog.GetDeviceAt(catalog.FindByDeviceName(name));
    }
    std::unique_ptr<CQUARVELApp> app;
};

// The port field reads its text as every dialog's integer field does; the
// dialog's own range rule follows.
TEST_F(CatalogDeviceTest, PortFieldReadsIntegersAsTheClassLibrary)
{
    // The cases are shared with the other integer fields; each gives a text, whether it reads as
    // an integer, and its value.
    for (const ztest::IntegerTextCase& c : ztest::kIntegerTextCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        Ui().Clear();
        TestCatalogDevice dlg(TRUE);
        dlg.SetCategory(CatalogCategory::IpKeyReaders);
        dlg.OnInitDialog();
        dlg.SetField("name", "KR9");
        dlg.SetField("ip", "10.1.2.3");
        dlg.SetField("port", c.text);
        // For example, "1024" reads as 1024 and is accepted, "1023" reads but gives the range
        // message, and a text that does not read gives the integer message; both failures put
        // focus on the port.
        const bool inRange = c.accepted && c.value >= 1024 && c.value <= 65535;
        EXPECT_EQ(inRange, dlg.OnOK());
        if (inRange) {
            EXPECT_TRUE(Ui().Records().empty());
            EXPECT_EQ(c.value, dlg.m_nPort);
            continue;
        }
        ASSERT_EQ(1u, Ui().Records().size());
        EXPECT_STREQ(c.accepted ? "Enter a valid port number - Port number should be between 1024 & 65535."
                                : "Please enter an integer.",
                     Ui().Records()[0].text.GetString());
        EXPECT_EQ(UINT(CdlgCatalogDevice::IDC_PORT), dlg.GetFocusControl());
    }
}

TEST_F(CatalogDeviceTest, ValidationInOrder)
{
    struct Case {
        const char* what;
        const char* category;
        const char* name;
        const char* ip;
        const char* port;
        const char* reader;
        const char* message; // null: accepted
        UINT focus;
    };
    // 201 characters, one over the 200 the dialog allows.
    const std::string longName(201, 'n');
    // The order of the rows shows which check runs first: the name's length comes before the port,
    // and an empty name comes before a bad address. The unique-name check ignores case, and the
    // duplicate check compares address and port across categories and has no focus control.
    const Case cases[] = {
        {"key reader", CatalogCategory::IpKeyReaders, "KR9", "10.1.2.3", "1024", nullptr, nullptr, 0},
        {"highest port", CatalogCategory::IpKeyReaders, "KR9", "10.1.2.3", "65535", nullptr, nullptr, 0},
        {"name too long", CatalogCategory::IpKeyReaders, longName.c_str(), "", "1", nullptr,
         "Please enter no more than 200 characters.", CdlgCatalogDevice::IDC_DEVICE_NAME},
        {"port not a number", CatalogCategory::IpKeyReaders, "KR9", "10.1.2.3", "12a", nullptr,
         "Please enter an integer.", CdlgCatalogDevice::IDC_PORT},
        {"empty name before a bad address", CatalogCategory::IpKeyReaders, "", "10..2.3", "1", nullptr,
         "Enter a valid device name.  Name must not include invalid characters such as \\ / : * ? \" < > | ;.",
         CdlgCatalogDevice::IDC_DEVICE_NAME},
        {"name with a colon", CatalogCategory::IpKeyReaders, "K:R", "10.1.2.3", "2000", nullptr,
         "Enter a valid device name.  Name must not include invalid characters such as \\ / : * ? \" < > | ;.",
         CdlgCatalogDevice::IDC_DEVICE_NAME},
        {"name with the list separator", CatalogCategory::IpKeyReaders, "HSM;1", "10.1.2.3", "2000", nullptr,
         "Enter a valid device name.  Name must not include invalid characters such as \\ / : * ? \" < > | ;.",
         CdlgCatalogDevice::IDC_DEVICE_NAME},
        {"name of another device in other case", CatalogCategory::IpKeyReaders, "hsm1", "10.1.2.3", "2000", nullptr,
         "Device name should be unique. Please enter a different name.", CdlgCatalogDevice::IDC_DEVICE_NAME},
        {"three IP fields", CatalogCategory::IpKeyReaders, "KR9", "10..2.3", "2000", nullptr,
         "Enter a valid IP Address", CdlgCatalogDevice::IDC_IPADDRESS},
        {"port 1023", CatalogCategory::IpKeyReaders, "KR9", "10.1.2.3", "1023", nullptr,
         "Enter a valid port number - Port number should be between 1024 & 65535.", CdlgCatalogDevice::IDC_PORT},
        {"port 65536", CatalogCategory::Crypto, "HSM9", "10.1.2.3", "65536", nullptr,
         "Enter a valid port number - Port number should be between 1024 & 65535.", CdlgCatalogDevice::IDC_PORT},
        {"no reader", CatalogCategory::PcScKeyReaders, "PC9", "", "0", nullptr, "Select a PCSC Reader",
         CdlgCatalogDevice::IDC_READERS},
        {"same address and port as an HSM", CatalogCategory::IpKeyReaders, "KR9", "10.0.0.9", "1500", nullptr,
         "Duplicate device. A device with same device parameters exists.", 0},
        {"same address, other port", CatalogCategory::IpKeyReaders, "KR9", "10.0.0.9", "1501", nullptr, nullptr, 0},
        {"same reader", CatalogCategory::PcScKeyReaders, "PC9", "", "0", "host1:Reader 0",
         "Duplicate device. A device with same device parameters exists.", 0},
        {"other reader", CatalogCategory::PcScKeyReaders, "PC9", "", "0", "host2:Reader 1", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ui().Clear();
        TestCatalogDevice dlg(TRUE);
        dlg.SetCategory(c.category);
        dlg.OnInitDialog();
        dlg.SetField("name", c.name);
        dlg.SetField("ip", c.ip);
        dlg.SetField("port", c.port);
        if (c.reader)
            dlg.SetField("reader", c.reader);
        // Answered No in case the dialog asks its LMK question for a crypto device.
        if (std::string(c.category) == CatalogCategory::Crypto)
            Ui().QueueAnswer(IDNO); // the LMK question
        const bool ok = dlg.OnOK();
        if (c.message) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(Ui().Texts(), Texts{c.message});
            EXPECT_EQ(dlg.GetFocusControl(), c.focus);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(Ui().Texts().empty());
        }
    }
}

TEST_F(CatalogDeviceTest, ReadOutsAfterAdd)
{
    TestCatalogDevice dlg(TRUE);
    dlg.SetCategory(CatalogCategory::PcScKeyReaders);
    Ui().QueueDialog(
        [&](CUiDialog& d) {
            d.SetField("name", "PC9");
            d.SetField("reader", "host2:Reader 1");
            return d.OnOK() ? IDOK : CScriptedUiPort::kRuleFailed;
        },
        "CatalogDevice");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetWindowCaption(), "Add Device");
    EXPECT_EQ(dlg.m_strOkCaption, "Add");
    // The read-outs after DoModal: kind and connection follow the PC/SC category, and the address
    // is the chosen reader text.
    EXPECT_EQ(dlg.m_strDeviceName, "PC9");
    EXPECT_EQ(dlg.m_nKind, DEVICE_KIND_KEY_READER);
    EXPECT_EQ(dlg.m_nConnection, CONNECTION_PCSC);
    EXPECT_EQ(dlg.m_strAddress, "host2:Reader 1");
    // The port keeps its default 1500 even though a PC/SC reader does not use it.
    EXPECT_EQ(dlg.m_nPort, 1500);
    EXPECT_EQ(dlg.m_strCategory, CatalogCategory::PcScKeyReaders);
    // A new device has no catalog position.
    EXPECT_EQ(dlg.m_posDevice, nullptr);
}

TEST_F(CatalogDeviceTest, EditingKeepsItsOwnNameAndReader)
{
    TestCatalogDevice dlg(Device("PC1"));
    // Its own reader is not reported, yet the dialog still selects it and saves it as the address.
    dlg.readers = {"host2:Reader 1"}; // its reader is not reported now
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.GetWindowCaption(), "Device Properties");
    EXPECT_EQ(dlg.m_strOkCaption, "Save");
    // When a device is edited, its kind and connection radios are disabled; only the reader choice
    // stays enabled.
    EXPECT_FALSE(dlg.m_bKindEnabled);
    EXPECT_FALSE(dlg.m_bTcpipEnabled);
    EXPECT_FALSE(dlg.m_bPcscEnabled);
    EXPECT_TRUE(dlg.m_bReadersEnabled);
    EXPECT_FALSE(dlg.m_bIpEnabled);
    ASSERT_GE(dlg.m_nReader, 0);
    EXPECT_EQ(dlg.m_Readers[dlg.m_nReader], "host1:Reader 0");
    // Its own name in other case does not count as a duplicate.
    dlg.SetField("name", "Pc1"); // its own name in other case
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_TRUE(Ui().Texts().empty());
    EXPECT_EQ(dlg.m_strAddress, "host1:Reader 0");

    TestCatalogDevice kr(Device("KR1"));
    kr.OnInitDialog();
    // The stored address is split into the four IP fields, "10" through "1".
    EXPECT_EQ(kr.m_ipFields[0], "10");
    EXPECT_EQ(kr.m_ipFields[3], "1");
    EXPECT_EQ(kr.m_strPortEdit, "2000");
    EXPECT_TRUE(kr.OnOK());
    EXPECT_EQ(kr.m_strCategory, CatalogCategory::IpKeyReaders);
}

TEST_F(CatalogDeviceTest, RadiosOfANewDevice)
{
    TestCatalogDevice dlg(TRUE);
    dlg.SetCategory(CatalogCategory::PcScKeyReaders);
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.m_bKeyReaderChecked);
    EXPECT_TRUE(dlg.m_bPcscChecked);
    EXPECT_FALSE(dlg.m_bGetLmkEnabled);
    EXPECT_FALSE(dlg.m_bIpEnabled);
    EXPECT_TRUE(dlg.m_ipFields[0].IsEmpty());
    // A new device's port field starts at 1500.
    EXPECT_EQ(dlg.m_strPortEdit, "1500");

    // Choosing HSM forces TCP/IP and disables the PC/SC radio and the reader list.
    dlg.OnHsm();
    EXPECT_TRUE(dlg.m_bHsmChecked);
    EXPECT_TRUE(dlg.m_bTcpipChecked);
    EXPECT_FALSE(dlg.m_bPcscChecked);
    EXPECT_FALSE(dlg.m_bPcscEnabled);
    EXPECT_FALSE(dlg.m_bReadersEnabled);
    EXPECT_TRUE(dlg.m_bIpEnabled);
    EXPECT_TRUE(dlg.m_bPortEnabled);
    EXPECT_TRUE(dlg.m_bGetLmkEnabled);
    // The HSM is saved over TCP/IP, never with a reader as its address.
    EXPECT_EQ(dlg.m_nConnection, CONNECTION_TCPIP);

    dlg.OnKeyReader();
    EXPECT_TRUE(dlg.m_bPcscEnabled);
    EXPECT_FALSE(dlg.m_bReadersEnabled); // TCP/IP is still checked
    EXPECT_FALSE(dlg.m_bGetLmkEnabled);
    dlg.OnPcsc();
    EXPECT_TRUE(dlg.m_bReadersEnabled);
    EXPECT_FALSE(dlg.m_bIpEnabled);
    EXPECT_EQ(dlg.m_nConnection, CONNECTION_PCSC);
    // Moving back to TCP/IP disables the readers again and sets the connection.
    dlg.OnTcpip();
    EXPECT_FALSE(dlg.m_bReadersEnabled);
    EXPECT_TRUE(dlg.m_bPortEnabled);
    EXPECT_EQ(dlg.m_nConnection, CONNECTION_TCPIP);
}

TEST_F(CatalogDeviceTest, ReaderTextWithoutSeparatorCannotBeTested)
{
    // A reader text with no colon, or with nothing before the colon, is reported as corrupt.
    for (const char* reader : {"noseparator", ":Reader 0"}) {
        SCOPED_TRACE(reader);
        Ui().Clear();
        TestCatalogDevice dlg(TRUE);
        // Added so the dialog can select ":Reader 0".
        dlg.readers.push_back(":Reader 0");
        dlg.SetCategory(CatalogCategory::PcScKeyReaders);
        dlg.OnInitDialog();
        dlg.SetField("reader", reader);
        dlg.OnTestDevice();
        EXPECT_EQ(Ui().Texts(), Texts{"Pcsc Reader Id - Value corrupt. Internal error occurred"});
    }
}

TEST_F(CatalogDeviceTest, LmkQuestionOnSave)
{
    FakeHsm hsm;
    CDeviceList& catalog = *app->GetDeviceCatalog();
    catalog.AddTail(new CDevice("HSM2", CatalogCategory::Crypto, "127.0.0.1", hsm.Port(), "OLDVALUE00000000"));
    // A different port that is still in the valid range: 40000 gives 40001, and 65535 wraps to
    // 1024.
    const std::string otherPort = std::to_string(hsm.Port() == 65535 ? 1024 : hsm.Port() + 1);

    // Unchanged: no question, the value stays.
    {
        TestCatalogDevice dlg(Device("HSM2"));
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.m_strLmkShown, "OLDVALUE00000000");
        EXPECT_TRUE(dlg.OnOK());
        EXPECT_TRUE(Ui().Texts().empty());
        EXPECT_EQ(dlg.m_strLmkCheckValue, "OLDVALUE00000000");
    }
    // Only the port changed: asked again; No saves an empty value.
    {
        Ui().Clear();
        TestCatalogDevice dlg(Device("HSM2"));
        dlg.OnInitDialog();
        dlg.SetField("port", otherPort.c_str());
        Ui().QueueAnswer(IDNO);
        EXPECT_TRUE(dlg.OnOK());
        ASSERT_EQ(Ui().Records().size(), 1u);
        // The LMK question is a Yes/No question.
        EXPECT_EQ(Ui().Records()[0].type, MB_YESNO | MB_ICONQUESTION);
        EXPECT_TRUE(dlg.m_strLmkCheckValue.IsEmpty());
        EXPECT_TRUE(dlg.m_strLmkShown.IsEmpty());
        // No empties the check value that is shown and the one that is saved, and marks it not
        // current.
        EXPECT_EQ(dlg.m_bLmkCurrent, 0);
        EXPECT_EQ(dlg.m_strCategory, CatalogCategory::Crypto);
    }
    // Yes with no HSM at the port: the request reports it and the dialog stays open.
    {
        Ui().Clear();
        TestCatalogDevice dlg(Device("HSM2"));
        dlg.OnInitDialog();
        dlg.SetField("port", otherPort.c_str());
        Ui().QueueAnswer(IDYES);
        // The request fails, so OnOK returns false with two texts (the question and the failure),
        // and the saved value stays as it was.
        EXPECT_FALSE(dlg.OnOK());
        EXPECT_EQ(Ui().Texts().size(), 2u);
        EXPECT_EQ(dlg.m_strLmkCheckValue, "OLDVALUE00000000");
    }
    // A new HSM: Yes asks the HSM and saves its value.
    {
        Ui().Clear();
        FakeHsm other;
        TestCatalogDevice dlg(TRUE);
        dlg.SetCategory(CatalogCategory::Crypto);
        dlg.OnInitDialog();
        dlg.SetField("name", "HSM3");
        dlg.SetField("ip", "127.0.0.1");
        dlg.SetField("port", std::to_string(other.Port()).c_str());
        Ui().QueueAnswer(IDYES);
        // Yes asks the second fake HSM at the address and port just entered; its check value is
        // saved and marked current.
        EXPECT_TRUE(dlg.OnOK());
        EXPECT_EQ(dlg.m_strLmkCheckValue, FakeHsm::kCheckValue);
        EXPECT_EQ(dlg.m_strLmkShown, FakeHsm::kCheckValue);
        EXPECT_EQ(dlg.m_bLmkCurrent, 1);
    }
}

TEST_F(CatalogDeviceTest, BlankedAddressCannotSaveAnEmptyCheckValue)
{
    // An invalid address fails validation and blanks the value shown. Once the device's own
    // address is restored, the save asks nothing and keeps the stored check value.
    TestCatalogDevice dlg(Device("HSM1"));
    dlg.OnInitDialog();
    dlg.SetField("ip", "10.0..9");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_TRUE(dlg.m_strLmkShown.IsEmpty());
    dlg.SetField("ip", "10.0.0.9");
    Ui().Clear();
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_TRUE(Ui().Texts().empty());
    EXPECT_EQ(dlg.m_strLmkCheckValue, "0123456789ABCDEF");
}

TEST_F(CatalogDeviceTest, GetLmkCheckValueButton)
{
    FakeHsm hsm;
    TestCatalogDevice dlg(TRUE);
    dlg.SetCategory(CatalogCategory::Crypto);
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.m_bGetLmkEnabled);
    dlg.SetField("ip", "127.0.0.1");
    dlg.SetField("port", std::to_string(hsm.Port()).c_str());
    // The button needs only the address and port, not the name.
    dlg.OnGetLmkCheckValue(); // no name needed
    EXPECT_TRUE(Ui().Texts().empty());
    EXPECT_EQ(dlg.m_strLmkShown, FakeHsm::kCheckValue);
    EXPECT_EQ(dlg.m_bLmkCurrent, 1);
    // Now current: saving asks nothing.
    dlg.SetField("name", "HSM3");
    // The value fetched is current, so saving asks no LMK question.
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_TRUE(Ui().Texts().empty());
}

} // namespace
