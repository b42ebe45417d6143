// The Resource Properties and catalog device windows, and the IP address
// control, driven as a user would, with a PNG of each window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "QtResourceDialogs.h"
#include "QtAppTestSupport.h"
#include "TestPrefix.h"
#include "dlgCatalogDevice.h"
#include "dlgResourceProp.h"

namespace {

// Replaces the reader list the catalog device model loads with one fixed entry, the same name as
// the PC/SC device that SetUp puts in the catalog, so the dialog's reader choice is the same on
// every machine.
class NoReaders : public CdlgCatalogDevice {
public:
    using CdlgCatalogDevice::CdlgCatalogDevice;

protected:
    void LoadReaderList(CStringArray& list) override { list.Add("host1:Reader 0"); }
};

class ResourceDialogsQtTest : public PrefixTest {
protected:
    static void SetUpTestSuite() { OffscreenQt(); }
    // The stored catalog is loaded first and three devices are appended after it: KR1, then PC1,
    // then KR2. The tests below count and index rows by this order.
    void SetUp() override
    {
        PrefixTest::SetUp();
        app = std::make_unique<CQUARVELApp>();
        app->LoadDeviceCatalog();
        CDeviceList& catalog = *app->GetDeviceCatalog();
        catalog.AddTail(new CDevice("KR1", CatalogCategory::IpKeyReaders, "10.0.0.1", 2000, ""));
        catalog.AddTail(new CDevice("PC1", CatalogCategory::PcScKeyReaders, "host1:Reader 0", 0, ""));
        catalog.AddTail(new CDevice("KR2", CatalogCategory::IpKeyReaders, "10.0.0.2", 2001, ""));
    }
    void TearDown() override
    {
        // The application is destroyed before the prefix is torn down, so it goes while the prefix
        // it was started in still exists.
        app.reset();
        PrefixTest::TearDown();
    }
    std::unique_ptr<CQUARVELApp> app;
};

// Each of the four octet fields holds its own text. A field left blank stays empty rather than
// reading as "0", and a keystroke that would take a field past 255 is dropped.
TEST_F(ResourceDialogsQtTest, IpControlBlankFieldIsNotZero)
{
    CQtIpAddressControl ip;
    ip.show();
    auto fields = ip.findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 4);
    QTest::keyClicks(fields[0], "10");
    QTest::keyClicks(fields[2], "256"); // over 255: the last digit is refused
    EXPECT_EQ(ip.Field(0), "10");
    EXPECT_EQ(ip.Field(1), "");
    EXPECT_EQ(ip.Field(2), "25");
    EXPECT_EQ(std::count_if(fields.begin(), fields.end(), [](QLineEdit* f) { return !f->text().isEmpty(); }), 2);
}

// KEYA starts with KR2 assigned, so the available list holds the other two catalog devices: KR1 in
// row 0, PC1 in row 1. Moving KR1 across and pressing OK appends it after KR2 in the model's
// assigned list.
TEST_F(ResourceDialogsQtTest, ResourcePropertiesReportListMovesRows)
{
    CQUARVELDoc doc;
    CStringArray assigned;
    assigned.Add("KR2");
    CDevice resource("KEYA", DEVICE_KIND_KEY_READER, CONNECTION_NONE, MAPPING_LOCAL_FIXED, "", 0, 0, assigned);
    CdlgResourceProp model(&resource, 1, CONFIG_VERSION_3_3, "EQ1", &doc);
    // The model is initialised before the window is built from it, the same order every dialog in
    // this document follows.
    model.OnInitDialog();
    CQtResourcePropDialog window(model);
    window.show();
    QTreeWidget* available = window.AvailableList();
    ASSERT_EQ(available->topLevelItemCount(), 2);
    EXPECT_EQ(available->headerItem()->text(0), "Type");
    EXPECT_EQ(available->topLevelItem(1)->text(0), "PC/SC");
    const QRect r = available->visualItemRect(available->topLevelItem(0));
    // Clicking the centre of row 0 selects KR1, and that selection is what enables the move and
    // test buttons.
    QTest::mouseClick(available->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(FindButton(window, ">>")->isEnabled());
    EXPECT_TRUE(FindButton(window, "Test Selected Device")->isEnabled());
    SaveWindowShot(window, "resource-properties-dialog.png");
    FindButton(window, ">>")->click();
    EXPECT_EQ(window.AssignedList()->topLevelItemCount(), 2);
    EXPECT_EQ(available->topLevelItemCount(), 1);
    FindButton(window, "OK")->click();
    EXPECT_EQ(window.Result(), IDOK);
    ASSERT_EQ(model.m_AssignedDevices.GetSize(), 2);
    EXPECT_EQ(model.m_AssignedDevices[1], "KR1");
}

TEST_F(ResourceDialogsQtTest, CatalogDeviceWindowValidatesAndFocuses)
{
    NoReaders model(TRUE);
    model.SetCategory(CatalogCategory::IpKeyReaders);
    model.OnInitDialog();
    CQtCatalogDeviceDialog window(model);
    window.show();
    auto edits = window.findChildren<QLineEdit*>();
    // Takes the first line edit in child order as the device name field.
    QLineEdit* name = edits[0];
    QTest::keyClicks(name, "KR9");
    window.IpControl()->SetField(0, "10");
    window.IpControl()->SetField(1, "1");
    window.IpControl()->SetField(3, "3");
    SaveWindowShot(window, "catalog-device-dialog.png");
    // With the third octet still blank the address is incomplete, so OK is refused: the result
    // stays IDCANCEL and a message names the problem.
    window.ClickOk();
    EXPECT_EQ(window.Result(), IDCANCEL);
    EXPECT_TRUE(Ui().Shown("Enter a valid IP Address"));
    window.IpControl()->SetField(2, "2");
    window.ClickOk();
    EXPECT_EQ(window.Result(), IDOK);
    EXPECT_EQ(model.m_strAddress, "10.1.2.3");
    EXPECT_EQ(model.m_strCategory, CatalogCategory::IpKeyReaders);

    // Built on an existing catalog device, the same dialog opens as the properties form, with a
    // Save button and its own title.
    CdlgCatalogDevice edit(app->GetDeviceCatalog()->GetDeviceAt(app->GetDeviceCatalog()->FindByDeviceName("KR1")));
    edit.OnInitDialog();
    CQtCatalogDeviceDialog properties(edit);
    properties.show();
    EXPECT_NE(FindButton(properties, "Save"), nullptr);
    EXPECT_EQ(properties.windowTitle(), "Device Properties");
    SaveWindowShot(properties, "catalog-device-properties-dialog.png");
}

} // namespace
