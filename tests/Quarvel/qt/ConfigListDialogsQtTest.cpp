// The windows of the file commands' dialogs (Open, Delete, Export, the name of
// Save As) over configurations stored in the test's prefix, with a PNG of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "ConfigListDialogs.h"
#include "QtAppTestSupport.h"
#include "QtConfigListDialogs.h"
#include "QtUiPort.h"
#include "TestPrefix.h"
#include "TestRegistry.h"
#include "WinReg.h"
#include "dlgConfigName.h"

namespace {

// Fixture for the configuration dialogs on an offscreen Qt platform, with helpers that store
// configurations as keys under AppConfig and drive a list as a mouse would.
class ConfigListDialogsQtTest : public PrefixTest {
protected:
    static void SetUpTestSuite() { OffscreenQt(); }
    // A failed ASSERT here ends only this helper, and the test goes on with fewer configurations.
    void AddConfigs(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            ASSERT_TRUE(
                ztest::reg::CreateKey(CString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\AppConfig\\") + n));
    }
    static QStringList Items(const QListWidget& list)
    {
        QStringList out;
        for (int k = 0; k < list.count(); ++k)
            out << list.item(k)->text();
        return out;
    }
    // Requires exactly one entry with that exact text and clicks the middle of its rectangle in
    // the viewport, so the list's own selection rules apply.
    static void Click(QListWidget& list, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const auto found = list.findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, list.visualItemRect(found[0]).center());
    }
    // The window must hold a QDialogButtonBox with an OK button.
    static void PressOk(QDialog& window)
    {
        window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }
};

TEST_F(ConfigListDialogsQtTest, OpenWindowListsSortedNamesAndOkTakesTheSelection)
{
    // Keys are added out of order and in mixed case; the list sorts them ignoring case.
    AddConfigs({"zeta", "Alpha", "beta", "Gamma"});
    CdlgOpenConfig model("Open Configuration");
    ASSERT_TRUE(model.OnInitDialog());
    CQtConfigListDialog window(model);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Open Configuration");
    auto* list = window.findChild<QListWidget*>("control1036");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Items(*list), (QStringList{"Alpha", "beta", "Gamma", "zeta"}));

    // OK without a choice is refused and the window stays.
    PressOk(window);
    EXPECT_TRUE(Ui().Shown("You need to select a configuration"));
    EXPECT_TRUE(window.isVisible());
    // With no choice made the result stays IDCANCEL.
    EXPECT_EQ(window.Result(), IDCANCEL);

    // One choice only: the second click replaces the first.
    Click(*list, "zeta");
    Click(*list, "Gamma", Qt::ControlModifier);
    EXPECT_EQ(list->selectedItems().size(), 1);
    SaveWindowShot(window, "open-config-dialog.png");
    PressOk(window);
    EXPECT_EQ(window.Result(), IDOK);
    EXPECT_FALSE(window.isVisible());
    // OK copies the chosen name into the model.
    EXPECT_EQ(model.m_strConfigName, "Gamma");
}

TEST_F(ConfigListDialogsQtTest, DoubleClickOnAnEntryDoesOk)
{
    AddConfigs({"Second", "First"});
    // The Open model with another title: the window takes its title from the model.
    CdlgOpenConfig model("Delete Configuration");
    ASSERT_TRUE(model.OnInitDialog());
    CQtConfigListDialog window(model);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Delete Configuration");
    auto* list = window.findChild<QListWidget*>("control1036");
    ASSERT_NE(list, nullptr);
    SaveWindowShot(window, "delete-config-dialog.png");
    const QPoint at = list->visualItemRect(list->findItems("Second", Qt::MatchExactly).value(0)).center();
    // A double click is a press and release followed by the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The double click alone accepts, without pressing OK.
    EXPECT_EQ(window.Result(), IDOK);
    EXPECT_EQ(model.m_strConfigName, "Second");
}

TEST_F(ConfigListDialogsQtTest, ExportWindowTakesSeveralNamesInListOrder)
{
    // Sorted ignoring case, these four show as alpha, beta, Delta, Gamma.
    AddConfigs({"Gamma", "alpha", "Delta", "beta"});
    CdlgExportConfig model("Export Configuration");
    ASSERT_TRUE(model.OnInitDialog());
    CQtConfigListDialog window(model);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Export Configuration");
    auto* list = window.findChild<QListWidget*>("control1071");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Items(*list), (QStringList{"alpha", "beta", "Delta", "Gamma"}));

    PressOk(window);
    // OK with nothing chosen shows this message and leaves the window open.
    EXPECT_TRUE(Ui().Shown("Please select atleast one configuration to export"));
    EXPECT_TRUE(window.isVisible());

    // Each click turns an entry's choice over; chosen bottom first, the
    // names come back top to bottom.
    Click(*list, "Gamma");
    Click(*list, "alpha");
    Click(*list, "beta");
    // The second click on beta clears it again, leaving Gamma and alpha chosen.
    Click(*list, "beta");
    SaveWindowShot(window, "export-config-dialog.png");
    PressOk(window);
    EXPECT_EQ(window.Result(), IDOK);
    // Walking m_configNames from its head gives alpha before Gamma, the list's order, though Gamma
    // was clicked first.
    std::vector<std::string> names;
    for (POSITION p = model.m_configNames.GetHeadPosition(); p;)
        names.push_back(model.m_configNames.GetNext(p).GetString());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Gamma"}));
}

TEST_F(ConfigListDialogsQtTest, NameWindowKeepsItsRulesAndTheLengthLimit)
{
    // The name dialog starts with the given name in its edit.
    CdlgConfigName model("Save As", "Payroll");
    ASSERT_TRUE(model.OnInitDialog());
    CQtConfigNameDialog window(model);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Save As");
    auto* edit = window.findChild<QLineEdit*>("control1037");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Payroll");

    // Typing stops at the model's limit.
    edit->clear();
    // Forty characters are typed; the edit keeps only the first kMaxNameLength.
    QTest::keyClicks(edit, QString(40, 'x'));
    // The unary plus passes the static constant as a value, so EXPECT_EQ's reference parameters do
    // not need it defined outside the class.
    EXPECT_EQ(edit->text().size(), +CdlgConfigName::kMaxNameLength);

    // Each refused entry with the message expected for it, if any.
    const struct {
        const char* typed;
        const char* message; // nullptr: refused without one
    } refused[] = {
        {"", nullptr},
        {"7Cards", "Please enter valid Configuration Name starting with an alphabet"},
        {"_cards", "Please enter valid Configuration Name starting with an alphabet"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.typed);
        // Counting the texts before OK shows whether this refusal added exactly one message or
        // none.
        const size_t shown = Ui().Texts().size();
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        // Focus is taken off the edit first, so the focus check below shows that a refusal puts it
        // back.
        edit->clearFocus();
        PressOk(window);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.Result(), IDCANCEL);
        EXPECT_EQ(Ui().Texts().size(), shown + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_TRUE(Ui().Shown(c.message));
        }
        EXPECT_EQ(window.focusWidget(), edit);
    }

    edit->clear();
    // A name that starts with a letter may hold spaces and digits.
    QTest::keyClicks(edit, "Cards 2027");
    SaveWindowShot(window, "config-name-dialog.png");
    PressOk(window);
    EXPECT_EQ(window.Result(), IDOK);
    EXPECT_EQ(model.m_strConfigName, "Cards 2027");
}

// Through the Qt port, as the file commands show them: each dialog name has
// its window, and the user's choice comes back from DoModal.
TEST_F(ConfigListDialogsQtTest, TheQtPortShowsTheWindowsOfTheFileCommands)
{
    AddConfigs({"Beta", "Alpha"});
    // Installs the Qt port, keeping the previous one to restore at the end, and registers the
    // windows for the dialog names.
    auto previous = UiPort::Install(std::make_shared<CQtUiPort>());
    RegisterQtConfigListDialogs();
    // DoModal blocks in a modal loop, so each action is queued on a zero timer to run inside that
    // loop against the active modal widget.
    const auto whenShown = [](std::function<void(QDialog&)> act) {
        QTimer::singleShot(0, [act] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            act(*window);
        });
    };
    // Builds an action that selects the named entry and presses OK; a missing entry records a
    // failure and rejects, so DoModal still returns.
    const auto choose = [](const char* name) {
        return [name](QDialog& window) {
            auto* list = window.findChild<QListWidget*>();
            const auto found = list ? list->findItems(name, Qt::MatchExactly) : QList<QListWidgetItem*>();
            if (found.isEmpty()) {
                ADD_FAILURE() << "no entry " << name;
                window.reject();
                return;
            }
            // setSelected changes the selection without a mouse click.
            found[0]->setSelected(true);
            PressOk(window);
        };
    };

    CdlgOpenConfig open("Open Configuration");
    whenShown(choose("Beta"));
    EXPECT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(open.m_strConfigName, "Beta");

    CdlgExportConfig exported("Export Configuration");
    whenShown(choose("Alpha"));
    EXPECT_EQ(exported.DoModal(), IDOK);
    // Choosing one name gives a one-entry export list.
    EXPECT_EQ(exported.m_configNames.GetCount(), 1);

    CdlgConfigName name("Save As", "Alpha");
    whenShown([](QDialog& window) {
        // Setting the text replaces the starting name Alpha.
        window.findChild<QLineEdit*>()->setText("Gamma");
        PressOk(window);
    });
    EXPECT_EQ(name.DoModal(), IDOK);
    EXPECT_EQ(name.m_strConfigName, "Gamma");

    // Cancel is still Cancel.
    CdlgOpenConfig cancelled("Open Configuration");
    // Rejecting the window makes DoModal return IDCANCEL.
    whenShown([](QDialog& window) { window.reject(); });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // Restores the port saved above, so later tests see the one they started with.
    UiPort::Install(previous);
}

} // namespace
