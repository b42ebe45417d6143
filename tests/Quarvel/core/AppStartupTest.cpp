/*
 * Drives application start-up and shut-down against a scripted UI and services that each test can
 * replace on the app object: socket start-up, registry writes, MORL initialisation, perso-device
 * queries and the after-first-show scheduler. A test arranges registry values or swaps a service,
 * calls InitInstance, then checks the recorded messages, the MORL initialisation count, the Device
 * Catalog window and the frame. Shut-down is then checked to end the session with one "App Config"
 * termination. Table-driven tests call TearDown and SetUp for each row, so each row starts with a
 * fresh app and fixture. Static helpers for the MORL failure text and for perso device names are
 * tested without starting the app.
 */
#include <gtest/gtest.h>

#include <functional>

#include "AppTestSupport.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "ClientInfo.h"
#include "MorlApi.h"
#include "MswNet.h"
#include "MswRegistryTestSeam.h"
#include "MswRegistry.h"
#include "OpenDocuments.h"
#include "QUARVELDoc.h"
#include "QUARVELView.h"
#include "SettingsCatalogue.h"
#include "TestRegistry.h"
#include "ViewsTestSupport.h"
#include "WinReg.h"

namespace {

// Writes the default value of HKEY_CLASSES_ROOT\.cfg. The size includes the terminating null, as
// REG_SZ data expects. An ASSERT failure here only returns from this helper, not from the test.
void SetCfgDefault(const char* text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, ".cfg", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                            static_cast<DWORD>(strlen(text) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Reads back the .cfg default. The markers "<no key>" and "<no value>" keep a missing key or a
// missing value apart from an empty string.
std::string CfgDefault()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, ".cfg", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char value[200] = {};
    // The buffer starts zeroed and one byte is held back, so a terminator remains even if the
    // stored data has none. strnlen then stops at the first null within the returned size.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LONG rc = RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return "<no value>";
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    return std::string(value, strnlen(value, size));
}

} // namespace

using StartupTest = AppTest;

TEST_F(StartupTest, APlainStartOpensTheDeviceCatalogWindowUnderMenu128)
{
    ZarnSettings::InstallDir.Set("C:\\Program Files\\Vantrell\\Zarn");
    ASSERT_TRUE(app->InitInstance());
    EXPECT_TRUE(Ui().Records().empty());
    // A plain start initialises MORL exactly once.
    EXPECT_EQ(morlInits, 1);
    ASSERT_NE(app->GetDeviceCatalog(), nullptr);
    EXPECT_FALSE(app->IsCreatingDeviceCatalog());
    EXPECT_EQ(host.property, "Quarvel");
    EXPECT_EQ(host.shown, 1);
    ASSERT_EQ(Frame().GetChildren().size(), 1u);
    CQUARVELDoc* doc = Frame().GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsDeviceCatalog());
    EXPECT_EQ(doc->GetConfigName(), "Device Catalog");
    EXPECT_EQ(app->FindOpenDocument("Device Catalog"), doc);
    // Document lookup by name is case-sensitive.
    EXPECT_EQ(app->FindOpenDocument("device catalog"), nullptr);
    EXPECT_EQ(g_nOpenWindows, 1);
    EXPECT_EQ(Frame().GetMenuId(), 128u);
    EXPECT_EQ(Frame().GetToolbarId(), 128u);
    EXPECT_TRUE(Frame().IsMenuChecked(ID_WINDOW_DEVICE_CATALOG));
    EXPECT_EQ(Frame().GetActiveDocumentName(), "Device Catalog");
    EXPECT_EQ(app->GetInstallDir(), "C:\\Program Files\\Vantrell\\Zarn");
    // The child frame: tree pane 200 x 100, then the list pane.
    CChildFrame* child = Frame().MDIGetActive();
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child->GetTreeView(), nullptr);
    EXPECT_NE(dynamic_cast<CQUARVELView*>(child->GetPane(1).view), nullptr);
    EXPECT_EQ(child->GetPane(0).cx, 200);
    EXPECT_EQ(child->GetPane(0).cy, 100);
    EXPECT_EQ(doc->GetTreeView(), child->GetTreeView());
    app->ExitInstance();
    // Shut-down records exactly one termination, named "App Config".
    EXPECT_EQ(terminated, std::vector<std::string>{"App Config"});
}

TEST_F(StartupTest, TheRealKestrinClientStartsAndEndsInAFreshPrefix)
{
    // Every service the real one.
    app.reset();
    // A fresh app replaces the fixture's app, so none of its stubbed services apply. Start-up must
    // still succeed without any UI message.
    app = std::make_unique<CQUARVELApp>();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_TRUE(Ui().Records().empty());
    app->ExitInstance();
}

// Each failing step: its message (or none), nothing after it, and shut-down
// still ends the Kestrin session.
TEST_F(StartupTest, EachFailingStepStopsStartUpWithItsOwnText)
{
    struct Case {
        const char* name;
        std::function<void(StartupTest&)> arrange;
        const char* message; // null: no message
        int morlInits; // Kestrin initialisations expected
        bool catalogLoaded;
        int exitCode;
    };
    // The cases follow start-up order, and morlInits and catalogLoaded show how far start-up got.
    // Sockets, a second instance and winsock 2.2 stop before MORL. A MORL failure stops before the
    // catalog is read. The frame, association and command-line failures come after the catalog is
    // read. Only the command-line case makes ExitInstance return 2.
    const std::vector<Case> cases = {
        {"sockets", [](StartupTest& t) { t.app->GetServices().socketInit = [] { return false; }; },
         "Windows sockets initialization failed.", 0, false, 0},
        {"second instance", [](StartupTest& t) { t.instance.running = true; }, nullptr, 0, false, 0},
        {"second instance, no window",
         [](StartupTest& t) {
             t.instance.running = true;
             t.instance.answers = false;
         },
         nullptr, 0, false, 0},
        {"winsock 2.2", [](StartupTest& t) { t.app->GetServices().winsock22 = [] { return false; }; }, nullptr, 0,
         false, 0},
        {"kestrin", [](StartupTest& t) { t.morlStatus = MORL_DATABASE_ERROR; },
         "MORL (local) failed to initialize: MORL Error: ", 1, false, 0},
        {"main frame", [](StartupTest& t) { t.frameCreated = false; }, nullptr, 1, true, 0},
        {"association",
         [](StartupTest& t) {
             // A default of exactly "QUARVEL" makes start-up try to write the registry, and the
             // write service is made to fail with access denied.
             SetCfgDefault("QUARVEL");
             t.app->GetServices().setRegistryValue = [](HKEY, const char*, DWORD, DWORD, const BYTE*, DWORD) {
                 return static_cast<LONG>(ERROR_ACCESS_DENIED);
             };
         },
         "Unable to set Registry entry", 1, true, 0},
        {"command line", [](StartupTest& t) { t.app->SetCommandLine({"/tmp/some.cfg"}); }, nullptr, 1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture for each case; gtest's own TearDown still runs once after the loop.
        TearDown();
        SetUp();
        c.arrange(*this);
        EXPECT_FALSE(app->InitInstance());
        const auto texts = Ui().Texts();
        if (c.message) {
            ASSERT_EQ(texts.size(), 1u);
            // Only the prefix is compared, because the MORL case appends status text after it.
            EXPECT_EQ(texts[0].Left(static_cast<int>(strlen(c.message))), c.message);
        } else {
            EXPECT_TRUE(texts.empty());
        }
        EXPECT_EQ(morlInits, c.morlInits);
        EXPECT_EQ(app->GetDeviceCatalog() != nullptr, c.catalogLoaded);
        // No document window was made, and nothing was shown.
        EXPECT_EQ(ztest::OpenDocumentCount(app->GetDocManager()), 0);
        EXPECT_EQ(host.shown, 0);
        EXPECT_EQ(app->ExitInstance(), c.exitCode);
        EXPECT_EQ(terminated, std::vector<std::string>{"App Config"});
    }
}

TEST_F(StartupTest, ASecondInstanceAsksTheFirstToComeToTheFront)
{
    instance.running = true;
    EXPECT_FALSE(app->InitInstance());
    // The second instance asks the first instance to activate exactly once, and InitInstance
    // returns false.
    EXPECT_EQ(instance.activations, 1);
}

TEST_F(StartupTest, AnIdentityThatCannotBeFilledEndsStartUpInOrder)
{
    // The host-name source answers "HOST", the second source answers with an empty string, and the
    // address lookup succeeds. Start-up must show the identity message before MORL is initialised,
    // and shut-down must still terminate once.
    MswNet::CScopedNetSources sources({[] { return CString("HOST"); }, [] { return CString(); },
                                       [](const CString&, BYTE a[4]) {
                                           a[0] = 127, a[1] = 0, a[2] = 0, a[3] = 1;
                                           return true;
                                       }});
    EXPECT_FALSE(app->InitInstance());
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_EQ(Ui().Texts()[0].Find("Unable to identify this machine and its user"), 0);
    EXPECT_EQ(morlInits, 0);
    app->ExitInstance();
    EXPECT_EQ(terminated.size(), 1u);
}

TEST_F(StartupTest, ARemoteKestrinServerGetsTheRemoteMessage)
{
    // The real client: a morl setting naming another machine is unavailable.
    app->GetServices().morlInitialize = [](CString name) { return CMorlApi::MorlInitialize(name); };
    ASSERT_TRUE(MswRegistry::SetString(ZarnSettings::morl.GetRegistryPath(), "KestrinHost"));
    EXPECT_FALSE(app->InitInstance());
    ASSERT_EQ(Ui().Records().size(), 1u);
    EXPECT_EQ(Ui().Records()[0].text,
              "Kestrin (MORL) service on remote server kestrinhost failed to initialize.\n"
              "The MORL server is unavailable (1722)");
    EXPECT_EQ(Ui().Records()[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(app->GetDeviceCatalog(), nullptr);
    app->ExitInstance();
}

TEST_F(StartupTest, LocalhostInAnyCaseGetsTheLocalMessage)
{
    // "LocalHost" in mixed case still counts as local, so the local form with the status text is
    // shown.
    morlStatus = MORL_SERVER_UNAVAILABLE;
    ASSERT_TRUE(MswRegistry::SetString(ZarnSettings::morl.GetRegistryPath(), "LocalHost"));
    EXPECT_FALSE(app->InitInstance());
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_EQ(Ui().Texts()[0], "MORL (local) failed to initialize: " + GetMorlApiStatusText(MORL_SERVER_UNAVAILABLE));
    app->ExitInstance();
}

TEST(MorlFailureMessage, ComposesByHostAndStatusText)
{
    const CString remote = "Kestrin (MORL) service on remote server srv failed to initialize.\n";
    const CString denied = "Access to the MORL server was denied; it may not have been installed correctly; group "
                           "'Everyone' not given COM Access Permissions (0x80070005)";
    struct Case {
        const char* status;
        const char* host;
        CString expected;
    };
    // An empty host or "localhost" gives the local form with the status text unchanged. For a
    // remote host, a status containing 0x00010003 gets the unavailable text, and one containing
    // 0x00010009 gets the access-denied text. A status that begins with "10003" or "10009" is
    // passed through as given, while "x10003 and 10009" gets the unavailable text. Any other
    // status is passed through.
    const Case cases[] = {
        {"MORL Error: x: 0x00010003", "", "MORL (local) failed to initialize: MORL Error: x: 0x00010003"},
        {"MORL Error: x: 0x00010003", "localhost", "MORL (local) failed to initialize: MORL Error: x: 0x00010003"},
        {"MORL Error: x: 0x00010003", "srv", remote + "The MORL server is unavailable (1722)"},
        {"MORL Error: x: 0x00010009", "srv", remote + denied},
        {"10003 first", "srv", remote + "10003 first"},
        {"10009 first", "srv", remote + "10009 first"},
        {"x10003 and 10009", "srv", remote + "The MORL server is unavailable (1722)"},
        {"MORL Error: y: 0x000000A0", "srv", remote + "MORL Error: y: 0x000000A0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQUARVELApp::MorlFailureMessage(c.status, c.host), c.expected) << c.status << " / " << c.host;
}

TEST_F(StartupTest, TheCfgAssociationIsClearedOnlyWhenItIsExactlyQuarvel)
{
    // Only an exact "QUARVEL" default is cleared, to an empty string. Other spellings, longer
    // values and a missing key are left as they were, and no message is shown.
    const struct {
        const char* stored; // null: no key
        std::string after;
    } cases[] = {
        {"QUARVEL", ""}, {"quarvel", "quarvel"}, {"QUARVEL.Document", "QUARVEL.Document"}, {nullptr, "<no key>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        TearDown();
        SetUp();
        if (c.stored)
            SetCfgDefault(c.stored);
        EXPECT_TRUE(app->InitInstance());
        EXPECT_TRUE(Ui().Texts().empty());
        EXPECT_EQ(CfgDefault(), c.after);
        app->ExitInstance();
    }
}

TEST(PersoDeviceNames, OnlyCompletePositionsUpToTheAnnouncedCount)
{
    // The first two digits give the count, then positions follow as two-digit pairs with leading
    // zeros dropped. "020103" gives HSM_1 and HSM_3. "0312" announces 3 but holds one complete
    // pair, giving HSM_12, and "03121" ignores its trailing "1". "0201030405" stops after 2 names.
    // A non-numeric count, "0" or an empty string gives nothing.
    const struct {
        const char* positions;
        std::vector<std::string> names;
    } cases[] = {
        {"020103", {"HSM_1", "HSM_3"}},
        {"00", {}},
        {"0110", {"HSM_10"}},
        {"0312", {"HSM_12"}},
        {"03121", {"HSM_12"}},
        {"0201030405", {"HSM_1", "HSM_3"}},
        {"xx0102", {}},
        {"0", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        CStringArray names;
        CQUARVELApp::AppendPersoDeviceNames("HSM", c.positions, names);
        std::vector<std::string> got;
        for (const CString& n : names.vec())
            got.push_back(n.GetString());
        EXPECT_EQ(got, c.names) << "positions " << c.positions;
    }
}

TEST_F(StartupTest, PersoDeviceNamesComeInTheOrderKestrinGivesThem)
{
    // Builds an object whose KEYBLOB holds the given bytes and whose KEYHOLD holds the positions.
    // "Zeta\0junk" with length 9 shows that the name ends at the first null byte.
    auto object = [](const char* name, size_t length, const char* positions) {
        CGeneralObj o;
        for (size_t i = 0; i < length; ++i)
            o.KEYBLOB.Add(static_cast<BYTE>(name[i]));
        o.KEYHOLD = positions;
        return o;
    };
    CString filterIdent;
    app->GetServices().persoDevices = [&](const CClientInfo& client, const CGeneralObj& filter, bool flag,
                                          CComPackageArray<CGeneralObj, 7, 0>& out) {
        // The query must use component 26, a false flag and the filter ident "PERSO DEVICE".
        EXPECT_EQ(client.m_dwComponent, 26u);
        EXPECT_FALSE(flag);
        filterIdent = filter.KEYIDENT;
        out.Add(object("Zeta\0junk", 9, "0102"));
        out.Add(object("Alpha", 5, "020104"));
        return MORL_SUCCESS;
    };
    CStringArray names;
    // The stale entry must be gone afterwards. Names follow the objects' returned order, and each
    // object's positions follow their own order.
    names.Add("stale");
    ASSERT_TRUE(app->GetPersoDeviceNames(names));
    EXPECT_EQ(filterIdent, "PERSO DEVICE");
    std::vector<std::string> got;
    for (const CString& n : names.vec())
        got.push_back(n.GetString());
    EXPECT_EQ(got, (std::vector<std::string>{"Zeta_2", "Alpha_1", "Alpha_4"}));
}

TEST_F(StartupTest, AFailedPersoDeviceQueryShowsItsMessage)
{
    const struct {
        MorlApiStatus status;
        CString message;
    } cases[] = {
        {MORL_NO_OBJECT_FOUND, "No perso devices are defined. Please add a perso device.\n"},
        {MORL_DATABASE_ERROR,
         "Error in getting Perso Device Informations :  " + GetMorlApiStatusText(MORL_DATABASE_ERROR)},
    };
    for (const auto& c : cases) {
        Ui().Clear();
        // Each case replaces the query with one that only returns the status.
        app->GetServices().persoDevices = [&](const CClientInfo&, const CGeneralObj&, bool,
                                              CComPackageArray<CGeneralObj, 7, 0>&) { return c.status; };
        CStringArray names;
        names.Add("stale");
        EXPECT_FALSE(app->GetPersoDeviceNames(names));
        // On failure the array is emptied as well, and exactly one message is shown.
        // MORL_NO_OBJECT_FOUND has its own text; other statuses get the generic prefix followed by
        // the status text.
        EXPECT_TRUE(names.IsEmpty());
        ASSERT_EQ(Ui().Texts().size(), 1u);
        EXPECT_EQ(Ui().Texts()[0], c.message);
    }
}

namespace {

// Rows as the catalog list view shows them: name, ip and port joined by "|". HSM-1's extra LMK
// Check Value does not appear.
const std::vector<std::string> kCatalogRows = {"HSM-1|10.0.0.1|1500", "HSM-2|10.0.0.2|1501"};

// Writes ip and port values under two device subkeys of the Crypto key, plus an LMK Check Value
// for HSM-1 only.
void WriteTwoCatalogDevices()
{
    const CString crypto = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\Devices\\Crypto";
    ztest::reg::SetString(crypto + "\\HSM-1\\ip", "10.0.0.1");
    ztest::reg::SetDword(crypto + "\\HSM-1\\port", 1500);
    ztest::reg::SetString(crypto + "\\HSM-1\\LMK Check Value", "ABC");
    ztest::reg::SetString(crypto + "\\HSM-2\\ip", "10.0.0.2");
    ztest::reg::SetDword(crypto + "\\HSM-2\\port", 1501);
}

// Returns no rows when the catalog document or its list view is missing, so a test can expect an
// empty result before the read.
std::vector<std::string> CatalogRows(CQUARVELApp& app)
{
    CQUARVELDoc* doc = app.FindOpenDocument("Device Catalog");
    auto* list = doc ? dynamic_cast<CQUARVELView*>(doc->GetListView()) : nullptr;
    return list ? Rows(list->GetListCtrl()) : std::vector<std::string>{};
}

} // namespace

TEST_F(StartupTest, ACatalogReadInItsPlaceFillsTheCatalogWindowAtOnce)
{
    WriteTwoCatalogDevices();
    // With no afterFirstShow service set, the catalog is read during InitInstance, and the rows
    // are present at once.
    ASSERT_TRUE(app->InitInstance());
    EXPECT_FALSE(app->IsDeviceCatalogPending());
    EXPECT_EQ(CatalogRows(*app), kCatalogRows);
    app->ExitInstance();
}

TEST_F(StartupTest, ACatalogReadOnceTheWindowShowsEndsWithTheSameRows)
{
    WriteTwoCatalogDevices();
    std::vector<std::function<void()>> tasks;
    int shownWhenAsked = -1;
    // The stub records the read task and how often the window had been shown when the task was
    // handed over. A value of 1 shows that the read is put off until after the first show.
    app->GetServices().afterFirstShow = [&](std::function<void()> task) {
        shownWhenAsked = host.shown;
        tasks.push_back(std::move(task));
    };
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(shownWhenAsked, 1);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(app->IsDeviceCatalogPending());
    EXPECT_TRUE(CatalogRows(*app).empty());
    tasks[0]();
    EXPECT_FALSE(app->IsDeviceCatalogPending());
    EXPECT_EQ(CatalogRows(*app), kCatalogRows);
    EXPECT_EQ(app->GetDeviceCatalog()->GetCount(), 2);
    app->ExitInstance();
}

TEST_F(StartupTest, WhatAsksForTheCatalogBeforeItsReadGetsItWhole)
{
    WriteTwoCatalogDevices();
    std::vector<std::function<void()>> tasks;
    app->GetServices().afterFirstShow = [&](std::function<void()> task) { tasks.push_back(std::move(task)); };
    ASSERT_TRUE(app->InitInstance());
    ASSERT_TRUE(app->IsDeviceCatalogPending());
    // Asking for the catalog while the read is pending reads it on the spot and clears the pending
    // flag.
    EXPECT_EQ(app->GetDeviceCatalog()->GetCount(), 2);
    EXPECT_FALSE(app->IsDeviceCatalogPending());
    // The task then reads nothing again and shows the rows.
    ASSERT_EQ(tasks.size(), 1u);
    tasks[0]();
    EXPECT_EQ(app->GetDeviceCatalog()->GetCount(), 2);
    EXPECT_EQ(CatalogRows(*app), kCatalogRows);
    app->ExitInstance();
}
