// The Add Equipment windows, the property sheets and the About box, driven as
// a user would, with a PNG of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "AboutBox.h"
#include "DocPropSheet.h"
#include "EquipmentDialogs.h"
#include "QUARVELApp.h"
#include "QtEquipmentDialogs.h"
#include "QuarvelTestSeam.h"
#include "SerialPortList.h"
#include "QtAppTestSupport.h"
#include "TestPrefix.h"
#include "TestRegistry.h"

namespace {

// Fixture with two serial ports in the registry and an app whose device service returns two
// devices, Tamblet and Embosser.
class EquipmentDialogsQtTest : public PrefixTest {
protected:
    static void SetUpTestSuite() { OffscreenQt(); }
    void SetUp() override
    {
        PrefixTest::SetUp();
        // The SERIALCOMM values are the ports the dialogs offer; the cached port list is forgotten
        // so it is read again from these.
        HKEY key = ztest::reg::Create(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
        ztest::reg::SetSz(key, "\\Device\\ttyS0", "/dev/ttyS0");
        ztest::reg::SetSz(key, "\\Device\\ttyUSB0", "/dev/ttyUSB0");
        RegCloseKey(key);
        QuarvelTesting::ForgetSerialPortList();
        app = std::make_unique<CQUARVELApp>();
        // Replaces the service with a stub whose KEYBLOB holds each device name's bytes; its other
        // arguments are ignored.
        app->GetServices().persoDevices = [](const CClientInfo&, const CGeneralObj&, bool,
                                             CComPackageArray<CGeneralObj, 7, 0>& out) {
            for (const char* device : {"Tamblet", "Embosser"}) {
                CGeneralObj o;
                for (const char* c = device; *c; ++c)
                    o.KEYBLOB.Add(static_cast<BYTE>(*c));
                o.KEYHOLD = "020102";
                out.Add(o);
            }
            return MORL_SUCCESS;
        };
    }
    void TearDown() override
    {
        // The app is destroyed before the port cache is cleared and the prefix torn down.
        app.reset();
        QuarvelTesting::ForgetSerialPortList();
        PrefixTest::TearDown();
    }
    static QStringList Items(const QComboBox& combo)
    {
        QStringList out;
        for (int k = 0; k < combo.count(); ++k)
            out << combo.itemText(k);
        return out;
    }
    std::unique_ptr<CQUARVELApp> app;
};

} // namespace

TEST_F(EquipmentDialogsQtTest, AddEquipmentWindowChoosesNameAndPort)
{
    CdlgAddEquipment model(nullptr);
    model.OnInitDialog();
    CQtAddEquipmentDialog window(model);
    window.show();
    const auto combos = window.findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 2);
    QComboBox* name = combos[0];
    QComboBox* port = combos[1];
    // Each device gives two numbered names, listed with Embosser first although the stub returns
    // Tamblet first.
    EXPECT_EQ(Items(*name), (QStringList{"Embosser_1", "Embosser_2", "Tamblet_1", "Tamblet_2"}));
    // The port list starts with a blank entry, selected, before the two registry ports.
    EXPECT_EQ(Items(*port), (QStringList{" ", "/dev/ttyS0", "/dev/ttyUSB0"}));
    EXPECT_EQ(port->currentIndex(), 0);
    // Four key reader buttons, A to D, are present.
    for (const char* key : {"Key Reader - A", "Key Reader - B", "Key Reader - C", "Key Reader - D"})
        EXPECT_NE(FindButton(window, key), nullptr) << key;
    // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's pick
    // would.
    name->setCurrentIndex(2);
    emit name->activated(2);
    port->setCurrentIndex(2);
    emit port->activated(2);
    SaveWindowShot(window, "add-equipment-dialog.png");
    FindButton(window, "Add")->click();
    EXPECT_EQ(window.Result(), IDOK);
    // Index 2 in each combo is Tamblet_1 and /dev/ttyUSB0.
    EXPECT_EQ(model.m_strEquipmentName, "Tamblet_1");
    EXPECT_EQ(model.m_strComPort, "/dev/ttyUSB0");
}

TEST_F(EquipmentDialogsQtTest, PickEquipmentWindow)
{
    CdlgPickEquipment model;
    model.OnInitDialog();
    CQtPickEquipmentDialog window(model);
    window.show();
    auto* name = window.findChild<QComboBox*>();
    ASSERT_NE(name, nullptr);
    // The first name is chosen at start.
    EXPECT_EQ(name->currentText(), "Embosser_1");
    SaveWindowShot(window, "pick-equipment-dialog.png");
    // Only activated is emitted, without moving the combo, and the model still takes entry 3,
    // Tamblet_2.
    emit name->activated(3);
    window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(window.Result(), IDOK);
    EXPECT_EQ(model.m_strEquipmentName, "Tamblet_2");
}

TEST_F(EquipmentDialogsQtTest, PropertySheetsOfADocumentAndAnEquipment)
{
    {
        // The first sheet is in its own block so its window is gone before the equipment sheet is
        // shown.
        CDocProp page;
        page.m_nEquipmentCount = 2;
        page.m_strFileName = "Issuing";
        page.m_strVersion = "1.0";
        CDocPropSheet sheet("Document Properties", &page);
        CQtDocPropSheet window(sheet);
        window.show();
        EXPECT_EQ(window.windowTitle(), "Document Properties");
        auto* tabs = window.findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->count(), 1);
        EXPECT_EQ(tabs->tabText(0), "General");
        const auto edits = window.findChildren<QLineEdit*>();
        // Three read-only edits show the file name, the equipment count and the version, in that
        // order.
        ASSERT_EQ(edits.size(), 3);
        for (auto* edit : edits)
            EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edits[0]->text(), "Issuing");
        EXPECT_EQ(edits[1]->text(), "2");
        EXPECT_EQ(edits[2]->text(), "1.0");
        // The document sheet has no Help button.
        EXPECT_EQ(window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help), nullptr);
        SaveWindowShot(window, "document-properties.png");
    }
    CTambletPropPage page;
    page.m_strEquipmentName = "Tamblet_1";
    page.m_nDeviceCount = 3;
    page.m_strComPort = "/dev/ttyS0";
    CDocPropSheet sheet("Equipment Properties", &page);
    page.OnInitDialog();
    CQtDocPropSheet window(sheet);
    window.show();
    const auto combos = window.findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 2);
    EXPECT_EQ(combos[0]->currentText(), "Tamblet_1");
    EXPECT_EQ(combos[1]->currentText(), "/dev/ttyS0");
    SaveWindowShot(window, "equipment-properties.png");
    // Picking port index 2 changes only the port; the name stays Tamblet_1 after OK.
    emit combos[1]->activated(2);
    window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(window.Result(), IDOK);
    EXPECT_EQ(page.m_strComPort, "/dev/ttyUSB0");
    EXPECT_EQ(page.m_strEquipmentName, "Tamblet_1");
}

TEST_F(EquipmentDialogsQtTest, AboutBoxShowsItsThreeTexts)
{
    CAboutBox model(CAboutBox::kIds, "Zarn Application Configuration Utility");
    CQtAboutBox window(model);
    window.show();
    // Finds a label by its control id; a missing label reads (none), so a failure message says so.
    auto text = [&](int id) {
        auto* label = window.findChild<QLabel*>(QString("control%1").arg(id));
        return label ? label->text() : QString("(none)");
    };
    // The product name comes from the model, so it is not spelled out here.
    EXPECT_EQ(text(1083), QString::fromUtf8(model.m_strProductName.GetString()));
    EXPECT_EQ(text(1107), "Zarn Application Configuration Utility");
    EXPECT_EQ(text(1081), "Version 3.3.0.220");
    SaveWindowShot(window, "about-box.png");
    ASSERT_NE(FindButton(window, "&OK"), nullptr);
    FindButton(window, "&OK")->click();
    // The About window is checked through QDialog::result, not Result as for the other windows.
    EXPECT_EQ(window.result(), QDialog::Accepted);
}
