// The database dialogs' windows: what they show (a PNG of each in the build
// folder), OK through the model's rules, and no password left behind.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

#include "DatabaseDialogViews.h"
#include "QtUiPort.h"
#include "TestPrefix.h"

// Fontconfig keeps a cache for the process that the leak checker would report.
extern "C" const char* __lsan_default_suppressions()
{
    // The text holds one suppression per line; any leak whose stack passes through the fontconfig
    // library is not reported.
    return "leak:libfontconfig.so\n";
}

namespace {

// Builds one QApplication on the first call and returns that same one on every later call, so the
// tests can call it in any order. argc and argv are static because QApplication keeps references
// to them for its whole life.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The platform has to be chosen before the QApplication is made, so windows can be shown
        // and grabbed without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Shows the widget and runs pending events so layout and painting happen, then grabs it and writes
// the PNG into ZARN_PNG_DIR. A failed assertion returns from this helper only, not from the
// calling test.
void Save(QWidget& w, const char* file)
{
    w.show();
    App().processEvents();
    const QPixmap shot = w.grab();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QString(ZARN_PNG_DIR) + "/" + file));
}

// Returns the first child of type T whose text matches. Only QPushButton is compared, so for any
// other T nothing matches and the result is nullptr.
template <typename T>
T* Find(QWidget& w, const QString& text)
{
    for (T* child : w.findChildren<T*>())
        if constexpr (std::is_same_v<T, QPushButton>) {
            if (child->text() == text)
                return child;
        }
    return nullptr;
}

// Each test runs PrefixTest's setup first, then makes sure the QApplication exists before any
// widget is built.
class DatabaseDialogViewTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        App();
    }
};

TEST_F(DatabaseDialogViewTest, CreateDatabaseShowsTheModelAndRunsItsRules)
{
    CdlgCreateDatabase model;
    model.m_instanceChoices = {"(local)", "BUILDHOST\\ZARN"};
    model.m_instance = "(local)";
    model.m_location = "C:\\ZarnData";
    model.m_password = "s3cret";
    CDatabaseDialogView view(model);
    Save(view, "CdlgCreateDatabase.png");

    auto edits = view.findChildren<QLineEdit*>();
    QLineEdit* dataSize = nullptr;
    // The data size field is found by its shown value of 64; the first such edit wins.
    for (QLineEdit* e : edits)
        if (e->text() == "64" && !dataSize)
            dataSize = e;
    ASSERT_TRUE(dataSize);
    // 0 is outside 1 to 10000, so Apply must fail, show the message through Ui() and leave the
    // model's focus on the data size control.
    dataSize->setText("0");
    EXPECT_FALSE(view.Apply());
    EXPECT_TRUE(Ui().Shown("Please enter an integer between 1 and 10000."));
    EXPECT_EQ(model.GetFocusControl(), UINT(IDC_DATA_SIZE));
    dataSize->setText("128");
    EXPECT_TRUE(view.Apply());
    EXPECT_EQ(model.m_dataSize, 128);
    // The password stays in the model after Apply; Forget clears only the view's edit.
    EXPECT_STREQ(model.m_password.GetString(), "s3cret");
    view.Forget();
    EXPECT_TRUE(view.PasswordEdit()->text().isEmpty());
}

TEST_F(DatabaseDialogViewTest, ThePortFindsTheViewsByName)
{
    RegisterDatabaseDialogViews();
    CdlgServerName server;
    server.m_serverName = "DBHOST";
    {
        CDatabaseDialogView view(server);
        Save(view, "CdlgServerName.png");
        QPushButton* cancel = Find<QPushButton>(view, "Cancel");
        ASSERT_TRUE(cancel);
        EXPECT_FALSE(cancel->isVisible());
    }
    CQtUiPort port;
    // Escape cancels although Cancel is hidden.
    QTimer::singleShot(100, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            static_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(port.RunDialog(server), IDCANCEL);

    // OK through the port's view: the model's members come back.
    QTimer::singleShot(100, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            static_cast<QDialog*>(w)->accept();
    });
    CdlgInstallMultos multos;
    multos.m_instanceChoices = {"(local)"};
    multos.m_instance = "(local)";
    EXPECT_EQ(port.RunDialog(multos), IDOK);
    // The test never sets the user name, so after OK the model must hold sa.
    EXPECT_STREQ(multos.m_userName.GetString(), "sa");
}

TEST_F(DatabaseDialogViewTest, InstallMultosAndProgressWindows)
{
    CdlgInstallMultos multos;
    multos.m_instanceChoices = {"(local)"};
    multos.m_instance = "(local)";
    CDatabaseDialogView view(multos);
    Save(view, "CdlgInstallMultos.png");

    CdlgConvertProgress progress;
    // The model is created and given its status before the view is built on it, so the grabbed
    // window shows the status text.
    progress.Create();
    progress.SetStatus("Converting table GENERALKEY");
    CConvertProgressView window(progress);
    Save(window, "CdlgConvertProgress.png");
}

TEST_F(DatabaseDialogViewTest, Db2DialogShowsTheLoginAndTakesTheLocations)
{
    CdlgCreateDb2Database model;
    model.m_userName = "Stelmar";
    model.m_password = "kept";
    model.m_location = "C:\\ZarnData";
    model.m_logLocation = "C:\\ZarnData\\Logs";
    CDatabaseDialogView view(model);
    Save(view, "CdlgCreateDb2Database.png");
    QLineEdit* user = nullptr;
    std::vector<QLineEdit*> locations;
    // Every edit other than the user one counts as a location, so the size check below would also
    // fail if the password were shown in an edit.
    for (QLineEdit* e : view.findChildren<QLineEdit*>()) {
        EXPECT_NE(e->text(), "kept"); // the password is never shown
        if (e->text() == "Stelmar")
            user = e;
        else
            locations.push_back(e);
    }
    ASSERT_TRUE(user);
    // The user name is shown but cannot be edited.
    EXPECT_FALSE(user->isEnabled());
    ASSERT_EQ(locations.size(), 2u);
    // Edits are taken in child order: the first is checked against m_location and the second
    // against m_logLocation.
    locations[0]->setText("D:\\Db");
    locations[1]->setText("D:\\Db\\Logs");
    EXPECT_TRUE(view.Apply());
    EXPECT_STREQ(model.m_location.GetString(), "D:\\Db");
    EXPECT_STREQ(model.m_logLocation.GetString(), "D:\\Db\\Logs");
}

TEST_F(DatabaseDialogViewTest, TheProgressWindowFollowsTheModelThroughThePort)
{
    RegisterDatabaseDialogViews();
    auto port = std::make_shared<CQtUiPort>();
    // Install returns the port that was in place before, and the test puts it back at the end.
    auto previous = UiPort::Install(port);
    {
        CdlgConvertProgress progress;
        progress.Create();
        // With the port installed, showing the model must open a visible CConvertProgressView,
        // which the lambda below looks for among the top-level widgets.
        progress.ShowWindow(true);
        progress.SetStatus("Creating new database");
        auto* window = []() -> CConvertProgressView* {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* v = dynamic_cast<CConvertProgressView*>(w); v && v->isVisible())
                    return v;
            return nullptr;
        }();
        ASSERT_TRUE(window);
        bool found = false;
        for (QLabel* l : window->findChildren<QLabel*>())
            found = found || l->text() == "Creating new database";
        EXPECT_TRUE(found);
        Save(*window, "CdlgConvertProgress-status.png");
        // Leaving the scope closes it.
    }
    // Once the model is destroyed at the end of the scope, no visible progress view may remain.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(dynamic_cast<CConvertProgressView*>(w) && w->isVisible());
    UiPort::Install(previous);
}

} // namespace
