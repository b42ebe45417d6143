/*
 * Tests the Qt UI port on the offscreen platform. Dialogs are routed by their DialogName to
 * registered view functions, and message boxes are shown as real Qt widgets. The suite makes a
 * single QApplication. Each message box case schedules a timer that finds the active modal box,
 * saves a picture of it and clicks the wanted button, so ShowMessage's modal loop returns that
 * button's answer.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>
#include <string>

#include "CommonDialogs.h"
#include "QtUiPort.h"
#include "TestPrefix.h"

// Fontconfig keeps a cache for the life of the process; it is not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

class QtUiPortTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The variable is set before the QApplication is made, so no display is needed; the 1
        // overwrites any existing value.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // These are static because QApplication keeps references to argc and argv for as long as
        // it lives.
        static int argc = 1;
        static char name[] = "test_ui_qt";
        static char* argv[] = {name, nullptr};
        // The application is made at most once per process and is never deleted; if one already
        // exists, it is reused.
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};

class CNamedDialog : public CUiDialog {
public:
    explicit CNamedDialog(const char* name) : m_name(name) {}
    const char* DialogName() const override { return m_name; }
    const char* m_name;
    int m_shown = 0;
};

TEST_F(QtUiPortTest, DialogsGoToTheViewOfTheirNameOthersAreCancelled)
{
    CQtUiPort port;
    // This view counts how often it is shown and answers IDOK, and RunDialog returns the view's
    // answer.
    CQtUiPort::RegisterView("PortTestDialog", [](CUiDialog& dialog) {
        ++static_cast<CNamedDialog&>(dialog).m_shown;
        return IDOK;
    });
    CNamedDialog known("PortTestDialog");
    EXPECT_EQ(port.RunDialog(known), IDOK);
    EXPECT_EQ(known.m_shown, 1);

    CNamedDialog unknown("NoViewYet");
    // A name with no view registered is answered with IDCANCEL, and nothing is shown.
    EXPECT_EQ(port.RunDialog(unknown), IDCANCEL);

    // A later registration replaces the view of the name.
    CQtUiPort::RegisterView("PortTestDialog", [](CUiDialog&) { return IDCANCEL; });
    EXPECT_EQ(port.RunDialog(known), IDCANCEL);
    // The count is unchanged, so the replaced view was not called.
    EXPECT_EQ(known.m_shown, 1);
}

// Presses the named button of the box once it is shown, keeping a picture of it.
void PressWhenShown(const QString& buttonText, const std::string& png)
{
    // A zero-delay timer fires once the event loop runs, which happens inside the box's modal
    // loop, so the box is active by then.
    QTimer::singleShot(0, [buttonText, png] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->grab().save(QString::fromStdString(png));
        // The '&' mnemonic markers are removed before the texts are compared. If no button
        // matches, a failure is recorded and the box is rejected so that the modal loop ends.
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove('&') == buttonText) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << buttonText.toStdString();
        box->reject();
    });
}

TEST_F(QtUiPortTest, MessageBoxesAnswerWithTheButtonPressed)
{
    CQtUiPort port;
    const struct {
        UINT type;
        const char* press;
        int answer;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, "No", IDNO},
        {MB_YESNOCANCEL | MB_ICONWARNING, "Yes", IDYES},
        {MB_OKCANCEL | MB_ICONERROR, "Cancel", IDCANCEL},
        {MB_OK | MB_ICONINFORMATION, "OK", IDOK},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        const std::string png = ztest::BinaryDir() + "/qt-message-box-" + std::to_string(++n) + ".png";
        PressWhenShown(c.press, png);
        // The type chooses the buttons and the icon; the returned id must match the button
        // pressed, and the saved picture must load.
        EXPECT_EQ(port.ShowMessage({"Das Gerät antwortet nicht. Erneut versuchen?", "Quarvel", c.type}), c.answer);
        EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
    }
}

} // namespace
