// The database dialogs' models: their OK rules, the instance list and the
// scripted answers that fill them.
#include "DatabaseDialogs.h"
#include "DatabaseTestSupport.h"
#include "IntegerTextCases.h"
#include "MswNet.h"
#include "OdbcIni.h"
#include "OdbcTestSeam.h"
#include "SetupHost.h"

namespace {

// Adds nothing to PrefixTest; each test gets its prefix set up and cleared around it.
class DatabaseDialogsTest : public PrefixTest {};

TEST_F(DatabaseDialogsTest, SizeRulesKeepTheDialogOpenOnTheField)
{
    // A null message means OnOK accepts; otherwise exactly one exclamation box appears and focus
    // goes to the given field, and the sizes are checked only when accepted.
    const struct Case {
        const char* data;
        const char* log;
        const char* message; // nullptr: accepted
        int focus;
        int dataSize;
        int logSize;
    } cases[] = {
        {"64", "64", nullptr, 0, 64, 64},
        {"1", "10000", nullptr, 0, 1, 10000},
        {" 12 ", "+7", nullptr, 0, 12, 7},
        {"0", "64", "Please enter an integer between 1 and 10000.", IDC_DATA_SIZE, 0, 0},
        {"64", "10001", "Please enter an integer between 1 and 10000.", IDC_LOG_SIZE, 0, 0},
        {"abc", "64", "Please enter an integer.", IDC_DATA_SIZE, 0, 0},
        {"", "64", "Please enter an integer.", IDC_DATA_SIZE, 0, 0},
        {"12abc", "64", "Please enter an integer.", IDC_DATA_SIZE, 0, 0},
        {"99999999999", "64", "Please enter an integer.", IDC_DATA_SIZE, 0, 0},
        // The log size is exchanged first.
        {"0", "x", "Please enter an integer.", IDC_LOG_SIZE, 0, 0},
    };
    // A new dialog and a cleared record list for each case keep the cases apart.
    for (const Case& c : cases) {
        Ui().Clear();
        CdlgCreateDatabase dlg;
        dlg.m_dataSizeText = c.data;
        dlg.m_logSizeText = c.log;
        const bool ok = dlg.OnOK();
        EXPECT_EQ(ok, c.message == nullptr) << c.data << "/" << c.log;
        if (c.message) {
            ASSERT_EQ(Ui().Records().size(), 1u);
            EXPECT_STREQ(Ui().Records()[0].text.GetString(), c.message);
            EXPECT_EQ(Ui().Records()[0].type, unsigned(MB_ICONEXCLAMATION));
            // The last case has both fields bad but shows a single box, about the log field; this
            // shows the log field is checked first and the check stops at the first refusal.
            EXPECT_EQ(dlg.GetFocusControl(), UINT(c.focus)) << c.data << "/" << c.log;
        } else {
            EXPECT_TRUE(Ui().Records().empty());
            EXPECT_EQ(dlg.m_dataSize, c.dataSize);
            EXPECT_EQ(dlg.m_logSize, c.logSize);
        }
    }
}

// The size fields read their texts as every dialog's integer field does.
TEST_F(DatabaseDialogsTest, SizeFieldsReadIntegersAsTheClassLibrary)
{
    // The shared table gives each text's parsed value and whether it parses; OnOK must accept only
    // values that parse and also lie in kMinFileSizeMB..kMaxFileSizeMB.
    for (const ztest::IntegerTextCase& c : ztest::kIntegerTextCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        Ui().Clear();
        CdlgCreateDatabase dlg;
        dlg.m_dataSizeText = c.text;
        // Example: a text that parses to 0 is accepted by the parser but below 1, so the range
        // message is expected rather than the integer one.
        const bool inRange = c.accepted && c.value >= kMinFileSizeMB && c.value <= kMaxFileSizeMB;
        EXPECT_EQ(inRange, dlg.OnOK());
        if (inRange) {
            EXPECT_TRUE(Ui().Records().empty());
            EXPECT_EQ(c.value, dlg.m_dataSize);
            continue;
        }
        ASSERT_EQ(1u, Ui().Records().size());
        EXPECT_STREQ(c.accepted ? "Please enter an integer between 1 and 10000." : "Please enter an integer.",
                     Ui().Records()[0].text.GetString());
        EXPECT_EQ(unsigned(MB_ICONEXCLAMATION), Ui().Records()[0].type);
        EXPECT_EQ(UINT(IDC_DATA_SIZE), dlg.GetFocusControl());
        // 64 is the default from the template, which a refused entry never overwrites.
        EXPECT_EQ(64, dlg.m_dataSize) << "a refused size keeps the former value";
    }
}

// Path punctuation such as & ; % ^ ' is allowed; < > | " * ? and control characters, DEL (0x7f)
// included, are refused with focus on the field that holds them.
TEST_F(DatabaseDialogsTest, Db2LocationsWithCharactersNoPathHoldsAreRefused)
{
    const char kRefusedDatabase[] = "The database location cannot hold any of the characters < > | \" * ? or control "
                                    "characters. Please choose another location.";
    const char kRefusedLog[] = "The log file location cannot hold any of the characters < > | \" * ? or control "
                               "characters. Please choose another location.";
    const struct {
        const char* location;
        const char* log;
        const char* message;
        int focus;
    } cases[] = {
        {"C:\\ZarnData", "C:\\ZarnData\\Logs", nullptr, 0},
        {"C:\\Zarn&Data;%1^'", "D:\\Logs", nullptr, 0},
        {"C:\\Zd>pwn.txt", "C:\\Logs", kRefusedDatabase, IDC_DB2_LOCATION},
        {"C:\\a<b", "C:\\Logs", kRefusedDatabase, IDC_DB2_LOCATION},
        {"C:\\a|b", "C:\\Logs", kRefusedDatabase, IDC_DB2_LOCATION},
        {"C:\\a\" \"b", "C:\\Logs", kRefusedDatabase, IDC_DB2_LOCATION},
        {"C:\\a*", "C:\\Logs", kRefusedDatabase, IDC_DB2_LOCATION},
        {"C:\\a?", "C:\\Logs", kRefusedDatabase, IDC_DB2_LOCATION},
        {"C:\\a\nb", "C:\\Logs", kRefusedDatabase, IDC_DB2_LOCATION},
        {"C:\\a\tb", "C:\\Logs", kRefusedDatabase, IDC_DB2_LOCATION},
        {"C:\\ZarnData", "C:\\Logs>x", kRefusedLog, IDC_DB2_LOG_LOCATION},
        {"C:\\ZarnData", "C:\\Logs\x7f", kRefusedLog, IDC_DB2_LOG_LOCATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location + std::string(" / ") + c.log);
        Ui().Clear();
        CdlgCreateDb2Database dlg;
        dlg.m_location = c.location;
        dlg.m_logLocation = c.log;
        EXPECT_EQ(c.message == nullptr, dlg.OnOK());
        if (c.message) {
            ASSERT_EQ(1u, Ui().Records().size());
            EXPECT_STREQ(c.message, Ui().Records()[0].text.GetString());
            EXPECT_EQ(UINT(c.focus), dlg.GetFocusControl());
        } else {
            EXPECT_TRUE(Ui().Records().empty());
        }
    }
}

// Both dialogs start with user "sa", and the create dialog starts with 64 MB for each file.
TEST_F(DatabaseDialogsTest, DefaultsAsTheTemplatesHaveThem)
{
    CdlgCreateDatabase create;
    EXPECT_STREQ(create.m_userName.GetString(), "sa");
    EXPECT_EQ(create.m_dataSize, 64);
    EXPECT_EQ(create.m_logSize, 64);
    EXPECT_TRUE(create.m_password.IsEmpty());
    CdlgInstallMultos multos;
    EXPECT_STREQ(multos.m_userName.GetString(), "sa");
    EXPECT_TRUE(multos.m_instance.IsEmpty());
}

// Choices sort without regard to case; the selection is the first sorted item that begins with the
// first listed entry's text, case ignored, and an empty list selects "".
TEST_F(DatabaseDialogsTest, ComboOrderAndSelectionOfTheFirstListedInstance)
{
    const struct Case {
        std::vector<const char*> list;
        std::vector<const char*> sorted;
        const char* selected;
    } cases[] = {
        {{"ZED", "alpha", "Beta"}, {"alpha", "Beta", "ZED"}, "ZED"},
        // The first item that begins with the first entry's text.
        {{"HOST", "HOST\\ZARN", "AHOST"}, {"AHOST", "HOST", "HOST\\ZARN"}, "HOST"},
        {{"host\\b", "HOST\\A", "Host\\B2"}, {"HOST\\A", "host\\b", "Host\\B2"}, "host\\b"},
        {{}, {}, ""},
    };
    for (const Case& c : cases) {
        CStringArray list;
        for (const char* s : c.list)
            list.Add(s);
        CString selected;
        const std::vector<CString> items = CdlgServerLogin::SortedChoices(list, selected);
        std::vector<std::string> got;
        for (const auto& i : items)
            got.push_back(i.GetString());
        EXPECT_EQ(got, std::vector<std::string>(c.sorted.begin(), c.sorted.end()));
        EXPECT_STREQ(selected.GetString(), c.selected);
    }
}

TEST_F(DatabaseDialogsTest, WithoutServerListTheHostNameInUpperCase)
{
    CdlgInstallMultos dlg;
    dlg.OnInitDialog();
    // With no SQL Server list, the only choice and the selection are the upper-case host name.
    ASSERT_EQ(dlg.m_instanceChoices.size(), 1u);
    EXPECT_STREQ(dlg.m_instanceChoices[0].GetString(), MswNet::GetHostName(true).GetString());
    EXPECT_STREQ(dlg.m_instance.GetString(), MswNet::GetHostName(true).GetString());
    EXPECT_TRUE(Ui().Records().empty()); // no SQL-DMO: no box

    // An empty server list selects nothing.
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", "127.0.0.1", 1));
    OdbcIni::File map = OdbcIni::Read(OdbcEnvironment::InstanceMapPath());
    map.Find("Instances")->entries.clear();
    map.Find("Instances")->entries.emplace_back("DB2", "127.0.0.1:2");
    ASSERT_TRUE(OdbcIni::Write(OdbcEnvironment::InstanceMapPath(), map));
    CdlgCreateDatabase create;
    create.OnInitDialog();
    EXPECT_EQ(create.m_instanceChoices.size(), 1u); // no SQL Server instance: the host name again
}

TEST_F(DatabaseDialogsTest, ScriptedAnswersRetryUntilTheRulesPass)
{
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", "127.0.0.1", 1));
    ASSERT_TRUE(OdbcEnvironment::SetInstance("BUILDHOST\\ZARN", "127.0.0.1", 1));
    std::string error;
    // The first answer's dataSize=0 is refused, so the dialog runs again with the second answer;
    // the password from the first answer carries over.
    ASSERT_TRUE(Ui().LoadScript("dialog CdlgCreateDatabase password=s3cret dataSize=0\n"
                                "dialog CdlgCreateDatabase dataSize=100 logSize=20 location=C:\\Data\n"
                                "dialog CdlgServerName serverName=DBHOST\n"
                                "dialog CdlgInstallMultos cancel\n",
                                &error))
        << error;
    CdlgCreateDatabase create;
    EXPECT_EQ(create.DoModal(), IDOK);
    // Both registered instances are offered, and "(local)" is chosen.
    EXPECT_STREQ(create.m_instance.GetString(), "(local)");
    EXPECT_EQ(create.m_instanceChoices.size(), 2u);
    EXPECT_STREQ(create.m_password.GetString(), "s3cret");
    EXPECT_EQ(create.m_dataSize, 100);
    EXPECT_EQ(create.m_logSize, 20);
    EXPECT_STREQ(create.m_location.GetString(), "C:\\Data");
    EXPECT_TRUE(Ui().Shown("Please enter an integer between 1 and 10000."));

    CdlgServerName server;
    EXPECT_EQ(server.DoModal(), IDOK);
    EXPECT_STREQ(server.m_serverName.GetString(), "DBHOST");
    // SetField accepts a 300-character value but keeps only 255 characters of it.
    EXPECT_TRUE(server.SetField("serverName", CString('x', 300)));
    EXPECT_EQ(server.m_serverName.GetLength(), 255);

    CdlgInstallMultos multos;
    EXPECT_EQ(multos.DoModal(), IDCANCEL);
    // No recorded box text contains the password.
    for (const auto& r : Ui().Records())
        EXPECT_EQ(r.text.Find("s3cret"), -1);
}

TEST_F(DatabaseDialogsTest, SetupHostAnswersFromItsAnswersFileAndKeepsThePasswordOut)
{
    // What zarnsetup does with --answers: a scripted port behind its transcript.
    auto answers = std::make_shared<CScriptedUiPort>();
    std::string error;
    // A '#' line loads with no error; the first answer's logSize=abc is refused, so the second
    // answer supplies 16, and the ';' stays part of the password.
    ASSERT_TRUE(answers->LoadScript("# the database dialog\n"
                                    "dialog CdlgCreateDatabase instance=(local) password=Pa55;word logSize=abc\n"
                                    "dialog CdlgCreateDatabase logSize=16\n",
                                    &error))
        << error;
    FILE* transcript = std::tmpfile();
    ASSERT_TRUE(transcript);
    ZarnSetup::CTranscriptUiPort host(answers, transcript);
    CdlgCreateDatabase dlg;
    EXPECT_EQ(host.RunDialog(dlg), IDOK);
    EXPECT_TRUE(host.ScriptError().empty()) << host.ScriptError();
    EXPECT_STREQ(dlg.m_password.GetString(), "Pa55;word");
    EXPECT_EQ(dlg.m_logSize, 16);
    std::rewind(transcript);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, transcript))
        text += buffer;
    std::fclose(transcript);
    // The transcript logs the dialog and its result but never the password.
    EXPECT_NE(text.find("[dialog CdlgCreateDatabase] -> IDOK"), std::string::npos) << text;
    EXPECT_EQ(text.find("Pa55"), std::string::npos) << text;
    // Both answers were used up: one by the refused try, one by the accepted try.
    EXPECT_EQ(answers->PendingAnswers(), 0u);
}

TEST(ConvertProgress, StatusLineIsCut)
{
    CdlgConvertProgress progress;
    progress.ShowWindow(true);
    // ShowWindow before Create has no effect.
    EXPECT_FALSE(progress.IsVisible()); // not created yet
    progress.Create();
    progress.ShowWindow(true);
    EXPECT_TRUE(progress.IsVisible());
    progress.SetStatus(CString('s', 400));
    // A 400-character status is cut to 255 characters.
    EXPECT_EQ(progress.Status().GetLength(), 255);
    progress.DestroyWindow();
    EXPECT_FALSE(progress.IsVisible());
}

} // namespace

// Even when a stage throws, the port records shown, changed and closed; closed comes from the
// dialog's destruction as the stack unwinds.
TEST(ConvertProgress, ShownChangedAndClosedThroughThePortOnEveryWayOut)
{
    auto ui = std::make_shared<CScriptedUiPort>();
    auto previous = UiPort::Install(ui);
    try {
        CdlgConvertProgress progress;
        progress.SetStatus("before it is shown");
        // The status set before the window exists produces no record, which is why only three
        // records are expected.
        progress.ShowWindow(true); // not created: nothing is shown
        progress.Create();
        progress.ShowWindow(true);
        progress.SetStatus("Creating new database");
        throw std::runtime_error("a failing stage");
    } catch (const std::runtime_error&) {
    }
    // The earlier port is put back before the asserts, so a failing assert cannot leave this
    // test's port installed.
    UiPort::Install(previous);
    const auto records = ui->Records();
    ASSERT_EQ(records.size(), 3u);
    const UINT events[] = {CScriptedUiPort::kWindowShown, CScriptedUiPort::kWindowChanged,
                           CScriptedUiPort::kWindowClosed};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].kind, CScriptedUiPort::Record::Window);
        EXPECT_STREQ(records[i].caption.GetString(), "CdlgConvertProgress");
        EXPECT_EQ(records[i].type, events[i]);
    }
    EXPECT_STREQ(records[1].text.GetString(), "Creating new database");
}

TEST(ConvertProgress, TheSetupHostsTranscriptHasItsLines)
{
    FILE* out = std::tmpfile();
    ASSERT_TRUE(out);
    auto ui = std::make_shared<ZarnSetup::CTranscriptUiPort>(std::make_shared<CScriptedUiPort>(), out);
    auto previous = UiPort::Install(ui);
    {
        // Leaving this block destroys the dialog, which writes the "closed" line.
        CdlgConvertProgress progress;
        progress.Create();
        progress.ShowWindow(true);
        progress.SetStatus("Converting Zarn base tables");
    }
    UiPort::Install(previous);
    std::rewind(out);
    char buffer[512] = {};
    // Reads at most 511 bytes; the three expected lines fit well inside that.
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, n),
              "[window CdlgConvertProgress] shown\n"
              "[window CdlgConvertProgress] Converting Zarn base tables\n"
              "[window CdlgConvertProgress] closed\n");
}
