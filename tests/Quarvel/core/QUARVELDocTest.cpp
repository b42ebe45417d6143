/*
 * Tests the document class by registering test modules picked through a scripted file dialog, then
 * saving, closing and loading their configurations. Each test gets a fresh app whose document
 * manager has one template that creates a CQUARVELDoc, a CFrameWnd and a PlainView. New queues the
 * file-dialog answer on Ui() before calling OnFileNew, because the dialog opens inside that call.
 * Outcomes are read from the returned document, from the app-wide flags and counters
 * (g_bNewCreated, g_nOpenWindows, g_bSaveSucceeded, g_bCloseAccepted), from the texts Ui()
 * recorded as shown, and from ConfigurationExists.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AppState.h"
#include "CommonDialogs.h"
#include "ConfigLayout.h"
#include "OpenDocuments.h"
#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "QuarvelTestSeam.h"
#include "TestRegistry.h"
#include "TestPrefix.h"

using ztest::Module;

namespace {

// The view the template creates for each document; it adds nothing to CView.
class PlainView : public CView {};

// Copies the array into std::string values so that gtest can compare a whole list with a brace
// list and print both sides on failure.
std::vector<std::string> Names(const CStringArray& a)
{
    std::vector<std::string> out;
    for (const CString& s : a.vec())
        out.push_back(s.GetString());
    return out;
}

class QUARVELDocTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // App-wide state is reset before the app is built, so flags and counters left by an
        // earlier test cannot leak into this one.
        QuarvelTesting::ResetAppState();
        app = std::make_unique<CQUARVELApp>();
        app->GetDocManager().AddDocTemplate(new CMultiDocTemplate(
            129, [] { return new CQUARVELDoc; }, [] { return new CFrameWnd; }, [] { return new PlainView; }));
    }
    void TearDown() override
    {
        // The app, and with it the document manager and its documents, is destroyed before the
        // base class tears down.
        app.reset();
        PrefixTest::TearDown();
    }
    // Answers the file dialog of a New with this path (or cancels with "").
    void ChooseFile(const std::string& path)
    {
        Ui().QueueDialog(
            [path](CUiDialog& d) {
                // An empty path cancels without touching the dialog, which is how the
                // cancelled-New case is produced.
                if (path.empty())
                    return IDCANCEL;
                auto& f = dynamic_cast<CFileDialog&>(d);
                EXPECT_EQ(f.m_title, "Select Zarn Application");
                f.m_pathName = path.c_str();
                // IDOK is returned only if the dialog's own OnOK accepts the path, so a path that
                // the dialog refuses also counts as a cancel.
                return f.OnOK() ? IDOK : IDCANCEL;
            },
            "FileDialog");
    }
    CQUARVELDoc* New(const std::string& path)
    {
        ChooseFile(path);
        // The cast of a null result stays null, so a refused or cancelled registration comes back
        // as nullptr.
        return dynamic_cast<CQUARVELDoc*>(app->GetDocManager().OnFileNew());
    }
    std::unique_ptr<CQUARVELApp> app;
};

} // namespace

TEST_F(QUARVELDocTest, NewRegistersAResourceLayoutApplication)
{
    CQUARVELDoc* doc = New(Module("AppPlain33.dll"));
    ASSERT_NE(doc, nullptr);
    // The configuration name and title are the module's file name without its extension:
    // "AppPlain33.dll" gives "AppPlain33".
    EXPECT_EQ(doc->GetConfigName(), "AppPlain33");
    EXPECT_EQ(doc->GetTitle(), "AppPlain33");
    EXPECT_EQ(doc->GetVersion(), 7);
    // The version read from the module is also stored in the app-wide g_nConfigVersion.
    EXPECT_EQ(g_nConfigVersion, 7);
    EXPECT_EQ(g_bNewCreated, 1);
    EXPECT_EQ(g_nOpenWindows, 1);
    EXPECT_TRUE(doc->IsNew());
    EXPECT_EQ(Names(doc->GetKeyReaderResourceNames()),
              (std::vector<std::string>{"Reader 1", "Reader 2", "Virtual Dedicated Reader"}));
    EXPECT_EQ(Names(doc->GetCryptoResourceNames()), (std::vector<std::string>{"HSM-A"}));
    std::vector<std::string> fields;
    // Each field is flattened to name/type/sequence so that the whole list is checked in one
    // comparison; "Field2/3/1" is type 3 at sequence 1, and the sequences run 0, 1, 2 in list
    // order.
    for (POSITION p = doc->GetResponseFieldList().GetHeadPosition(); p;) {
        const CResponseField& f = doc->GetResponseFieldList().GetNext(p);
        fields.push_back(std::string(f.GetName().GetString()) + "/" + std::to_string(f.GetType()) + "/"
                         + std::to_string(f.GetSequence()));
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"Field1/0/0", "Field2/3/1", "Field3/1/2"}));
    // A clean registration shows no text at all.
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(QUARVELDocTest, ApplicationWithoutVersionContinuesAsVersionOne)
{
    CQUARVELDoc* doc = New(Module("AppVersion10.dll"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetVersion(), 1);
    EXPECT_TRUE(Ui().Shown("The application you selected doesn't contain version information. Zarn App Config "
                           "continues as if it is Zarn 1.0 application."));
    // The virtual reader that a version-7 module lists is absent when the document falls back to
    // version 1.
    for (const CString& n : doc->GetKeyReaderResourceNames().vec())
        EXPECT_NE(n, "Virtual Dedicated Reader");
}

TEST_F(QUARVELDocTest, RefusedRegistrationsMakeNoDocument)
{
    ztest::TempDir dir;
    // Both copies are the same valid module, so only their file names decide whether they are
    // refused.
    std::filesystem::copy_file(Module("AppPlain33.dll"), dir.path() + "/AppX_D.dll");
    std::filesystem::copy_file(Module("AppPlain33.dll"), dir.path() + "/_D.dll");

    struct Case {
        std::string path;
        const char* message; // the first text shown, null for none
    } cases[] = {
        {"", nullptr},
        {dir.path() + "/AppX_D.dll",
         "Zarn App Config can not register application in debug mode. Please use release version to register."},
        {Module("NotAModule.dll"), nullptr},
        {Module("AppThrowsAfterFields.dll"), nullptr},
        {Module("AppNoQueryConfig.dll"), nullptr},
    };
    for (const auto& c : cases) {
        Ui().Clear();
        // The flag is set to 1 before each attempt, so that reading 0 afterwards proves that the
        // refusal itself cleared it.
        g_bNewCreated = 1;
        EXPECT_EQ(New(c.path), nullptr) << c.path;
        EXPECT_EQ(g_bNewCreated, 0) << c.path;
        EXPECT_EQ(ztest::OpenDocumentCount(app->GetDocManager()), 0);
        if (c.message) {
            ASSERT_FALSE(Ui().Texts().empty());
            EXPECT_EQ(Ui().Texts().front(), c.message);
        } else if (!c.path.empty()) {
            EXPECT_EQ(Ui().Texts().size(), 1u) << c.path; // the error of the load or query
        }
    }
    // After all the refusals, no window is counted as open.
    EXPECT_EQ(g_nOpenWindows, 0);
    // The text at the very start is not a debug build.
    CQUARVELDoc* doc = New(dir.path() + "/_D.dll");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetConfigName(), "_D");
    Ui().Clear();
    EXPECT_EQ(New(Module("NotAModule.dll")), nullptr);
    // Only the fixed prefix is matched, because the details that follow it vary.
    EXPECT_NE(Ui().Texts().front().Find("Error: Unable to load the application.\nDetails: "), -1);
}

TEST_F(QUARVELDocTest, SaveStoresAndSaveAsAvoidsAStoredName)
{
    CQUARVELDoc* doc = New(Module("AppPlain31.dll"));
    ASSERT_NE(doc, nullptr);
    doc->OnSaveConfiguration();
    EXPECT_EQ(g_bSaveSucceeded, 1);
    EXPECT_FALSE(doc->IsNew());
    EXPECT_TRUE(CQUARVELDoc::ConfigurationExists("AppPlain31"));
    // The stored version is text: module AppPlain31 is saved as "3.1".
    EXPECT_EQ(ztest::reg::GetStringValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\AppConfig\\AppPlain31\\version"),
              "3.1");

    // A second registration of the same application is refused ...
    Ui().Clear();
    // A second New of an application that is already stored is refused before any document is
    // made.
    EXPECT_EQ(New(Module("AppPlain31.dll")), nullptr);
    EXPECT_EQ(Ui().Texts().front(),
              "A configuration already exists for the \"AppPlain31\" application. \nPlease "
              "use File|Open to select that configuration for editing");

    // ... and a new document of a stored name asks for another one.
    CQUARVELDoc* other = New(Module("AppPlain32.dll"));
    ASSERT_NE(other, nullptr);
    // Giving the new document the stored name makes the next save ask for another name.
    other->SetConfigName("AppPlain31");
    Ui().Clear();
    // The script answers the first "already exists" box, enters the same name in the ConfigName
    // dialog, then answers the second box, so the message is shown twice and the save reports
    // failure.
    ASSERT_TRUE(Ui().LoadScript("IDOK\ndialog ConfigName name=AppPlain31\nIDOK\n"));
    other->OnSaveConfiguration();
    EXPECT_EQ(g_bSaveSucceeded, 0);
    EXPECT_EQ(Ui().Texts(),
              (std::vector<CString>{"The configuration 'AppPlain31' already exists \n please select "
                                    "a different name",
                                    "The configuration 'AppPlain31' already exists \n please select "
                                    "a different name"}));
    // This time a free name is entered, and the save stores it and renames both the configuration
    // and the title.
    ASSERT_TRUE(Ui().LoadScript("IDOK\ndialog ConfigName name=Renamed\n"));
    other->OnSaveConfiguration();
    EXPECT_EQ(g_bSaveSucceeded, 1);
    EXPECT_EQ(other->GetConfigName(), "Renamed");
    EXPECT_EQ(other->GetTitle(), "Renamed");
    EXPECT_TRUE(CQUARVELDoc::ConfigurationExists("Renamed"));
}

TEST_F(QUARVELDocTest, CloseQuestion)
{
    CQUARVELDoc* doc = New(Module("AppPlain30.dll"));
    ASSERT_NE(doc, nullptr);
    // An unmodified document closes without asking, and 368 marks it modified so that every
    // following call asks.
    EXPECT_TRUE(doc->SaveModified()); // not modified: no question
    doc->SetModifiedFlag();

    const int windows = g_nOpenWindows;
    Ui().QueueAnswer(IDCANCEL);
    // Cancel keeps the document open and refuses the close.
    EXPECT_FALSE(doc->SaveModified());
    EXPECT_EQ(g_bCloseAccepted, 0);
    EXPECT_EQ(g_nOpenWindows, windows + 1); // the closing code had counted the window as closed
    EXPECT_TRUE(Ui().Shown("Do you want to save the changes to AppPlain30?"));

    Ui().QueueAnswer(IDNO);
    // No accepts the close without writing anything, so the configuration is still not stored.
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_EQ(g_bCloseAccepted, 1);
    EXPECT_FALSE(CQUARVELDoc::ConfigurationExists("AppPlain30"));

    Ui().QueueAnswer(IDYES);
    // Yes saves before accepting the close, which stores the configuration and clears the modified
    // flag.
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_TRUE(CQUARVELDoc::ConfigurationExists("AppPlain30"));
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(QUARVELDocTest, FailedSaveKeepsTheWindowAndTheStoredConfiguration)
{
    CQUARVELDoc* doc = New(Module("AppPlain33.dll"));
    ASSERT_NE(doc, nullptr);
    doc->OnSaveConfiguration();
    ASSERT_TRUE(CQUARVELDoc::ConfigurationExists("AppPlain33"));
    // A resource whose name cannot be a key makes the save fail before any write.
    doc->GetResourceList().AddTail(new CDevice("a/b", 0, 9));
    doc->SetModifiedFlag();
    Ui().Clear();
    Ui().QueueAnswer(IDYES);
    EXPECT_FALSE(doc->SaveModified());
    EXPECT_EQ(g_bSaveSucceeded, 0);
    // Both texts come from one call: the save question is answered Yes, then the layout reports
    // the bad name.
    EXPECT_EQ(Ui().Texts().size(), 2u); // the question, then the layout's message
    // The configuration saved earlier is left in place because the failed save never wrote.
    EXPECT_TRUE(CQUARVELDoc::ConfigurationExists("AppPlain33"));
}

TEST_F(QUARVELDocTest, DeviceCatalogWindowAndStoredResponseFields)
{
    // With the app's catalog flag set, the next OnFileNew makes the catalog document and clears
    // the flag.
    app->SetCreatingDeviceCatalog(true);
    auto* catalog = dynamic_cast<CQUARVELDoc*>(app->GetDocManager().OnFileNew());
    ASSERT_NE(catalog, nullptr);
    EXPECT_TRUE(catalog->IsDeviceCatalog());
    EXPECT_EQ(catalog->GetConfigName(), "Device Catalog");
    EXPECT_FALSE(app->IsCreatingDeviceCatalog());
    EXPECT_EQ(app->FindOpenDocument("Device Catalog"), catalog);
    // The lookup is case-sensitive: a lower-case title finds nothing.
    EXPECT_EQ(app->FindOpenDocument("device catalog"), nullptr);

    CQUARVELDoc* doc = New(Module("AppPlain33.dll"));
    ASSERT_NE(doc, nullptr);
    doc->OnSaveConfiguration();
    // Open makes a document without registering, then loads it.
    g_bNextIsNew = 0;
    auto* opened = dynamic_cast<CQUARVELDoc*>(app->GetDocManager().OnFileNew());
    ASSERT_NE(opened, nullptr);
    // The flag is set back to 1 by the New, so clearing it affects only one document.
    EXPECT_EQ(g_bNextIsNew, 1);
    // The name and version are set before the loads, which read the configuration stored by the
    // save above.
    opened->SetConfigName("AppPlain33");
    opened->SetVersion(7);
    opened->LoadResponseFields();
    // The three response fields from the registration come back from storage.
    EXPECT_EQ(opened->GetResponseFieldList().GetCount(), 3);
    EXPECT_TRUE(opened->LoadConfiguration());
    EXPECT_FALSE(opened->IsNew());
}

TEST_F(QUARVELDocTest, RegistrationRefusesNamesThatWouldShareOrBreakAKey)
{
    struct Case {
        const char* module;
        const char* shown;
    } cases[] = {
        {"AppVersion33.dll", "\"EZIRK\" and \"Virtual Dedicated Reader\""},
        {"AppKeyClash.dll", "\"HSM-A\" and \"hsm-a\""},
        {"AppFieldClash.dll", "\"Field1\" and \"FIELD1\""},
        {"AppBadField.dll", "invalid response field name: \"a\\b\""},
    };
    for (const Case& c : cases) {
        Ui().Clear();
        // Each module carries two names that would share one key, or a name that cannot be a key
        // at all; the single text shown quotes the offending names.
        EXPECT_EQ(New(Module(c.module)), nullptr) << c.module;
        EXPECT_EQ(g_bNewCreated, 0) << c.module;
        ASSERT_EQ(Ui().Texts().size(), 1u) << c.module;
        EXPECT_NE(Ui().Texts()[0].Find(c.shown), -1) << Ui().Texts()[0].GetString();
        // The configuration name is the module name minus its four-character ".dll", so
        // "AppKeyClash.dll" checks "AppKeyClash", and nothing may have been stored under it.
        EXPECT_FALSE(CQUARVELDoc::ConfigurationExists(CString(c.module).Left(CString(c.module).GetLength() - 4)));
    }
    EXPECT_EQ(ztest::OpenDocumentCount(app->GetDocManager()), 0);
}

TEST_F(QUARVELDocTest, ALoadWithSkippedEntriesWarnsOnceAndSucceeds)
{
    // Damaged configurations are written straight into the layout's keys, one for each layout
    // version.
    const CString k = ConfigLayout::ConfigurationKey("Damaged");
    ASSERT_TRUE(LayoutRegistry::SetString(k + "\\version", "3.3"));
    ASSERT_TRUE(LayoutRegistry::SetDword(k + "\\Global\\HSM\\Global", 1)); // Type and the rest missing
    const CString v1 = ConfigLayout::ConfigurationKey("DamagedV1");
    ASSERT_TRUE(LayoutRegistry::SetString(v1 + "\\version", "1.0"));
    ASSERT_TRUE(LayoutRegistry::SetDword(v1 + "\\Local\\Line1\\3\\Type", 1)); // not a crypto device

    for (const char* name : {"Damaged", "DamagedV1"}) {
        Ui().Clear();
        g_bNextIsNew = 0;
        auto* doc = dynamic_cast<CQUARVELDoc*>(app->GetDocManager().OnFileNew());
        ASSERT_NE(doc, nullptr);
        doc->SetConfigName(name);
        // The name picks the loader: "DamagedV1" uses LoadConfigurationV1 with version 1, and
        // "Damaged" uses LoadConfiguration with version 7.
        const bool v1Layout = CString(name) == "DamagedV1";
        doc->SetVersion(v1Layout ? 1 : 7);
        EXPECT_TRUE(v1Layout ? doc->LoadConfigurationV1() : doc->LoadConfiguration()) << name;
        // A skipped entry does not fail the load; it produces exactly one warning naming the
        // skipped key's path.
        ASSERT_EQ(Ui().Texts().size(), 1u) << name;
        EXPECT_NE(Ui().Texts()[0].Find(v1Layout ? "Local\\Line1\\3" : "Global\\HSM"), -1)
            << Ui().Texts()[0].GetString();
        EXPECT_FALSE(doc->IsNew());
    }

    // Only a configuration that is not there fails.
    Ui().Clear();
    g_bNextIsNew = 0;
    auto* missing = dynamic_cast<CQUARVELDoc*>(app->GetDocManager().OnFileNew());
    ASSERT_NE(missing, nullptr);
    missing->SetConfigName("Missing");
    missing->SetVersion(7);
    // A configuration that does not exist fails both loaders, and neither shows any text.
    EXPECT_FALSE(missing->LoadConfiguration());
    missing->SetVersion(1);
    EXPECT_FALSE(missing->LoadConfigurationV1());
    EXPECT_TRUE(Ui().Texts().empty());
}
