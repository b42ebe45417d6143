// The install and uninstall chains, with every step replaced by a recorder.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "InstallSequences.h"
#include "MsiHost.h"
#include "MswRegistry.h"
#include "SettingsCatalogue.h"
#include "TestPrefix.h"
#include "ZarnInstallApp.h"
#include "ZarnInstallTestSeam.h"
#include "ZarnPrefix.h"

namespace {

class SequencesTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // Stop here if the library cannot start, since every chain needs it running before a step
        // is called.
        ASSERT_TRUE(EnsureZarnInstallStarted());
        // The session handle h is shared by Edition and every chain call, and TearDown closes it.
        h = ZMsi::OpenSession();
        SequenceSteps s;
        // Each plain step gets its own letter; Record appends that letter, so a whole chain reads
        // back as one string such as "grdmopcb".
        s.run = [this](MSIHANDLE, char l) { return Record(l); };
        // The database step keeps allowUpgrade for the upgrade test and reports m_convert through
        // its out-parameter; rows run with converted true end in an extra 'x', as "egrdm" against
        // "egrdmx".
        s.installDatabase = [this](MSIHANDLE, bool* converted, bool allowUpgrade) {
            m_upgradeAllowed = allowUpgrade;
            *converted = m_convert;
            return Record('d');
        };
        s.installAccessDatabase = [this](MSIHANDLE, bool* converted) {
            *converted = m_convert;
            return Record('a');
        };
        // The five DB2 arguments are joined with '|' so the DB2 test can check all of them in one
        // comparison.
        s.installDb2Database = [this](MSIHANDLE, const CString& user, const CString& password, const CString& folder,
                                      const CString& temp, const CString& dsn) {
            m_db2 = std::string(user) + "|" + std::string(password) + "|" + std::string(folder) + "|"
                + std::string(temp) + "|" + std::string(dsn);
            return Record('2');
        };
        s.sqlServerInstalled = [this] { return m_sqlServer; };
        s.relayonRunning = [this] { return m_relayon; };
        // The pause is written into the trace and not waited for, so each uninstall trace ends in
        // "[sleep 10000]" and the test runs at once.
        s.sleep = [this](DWORD ms) { m_trace += "[sleep " + std::to_string(ms) + "]"; };
        // The replacement steps stay in force while this object lives; TearDown drops it first,
        // the reverse of the order set up here.
        m_steps = std::make_unique<CScopedSequenceSteps>(s);
    }
    void TearDown() override
    {
        m_steps.reset();
        ZMsi::CloseSession(h);
        PrefixTest::TearDown();
    }
    // Returns false for a letter listed in m_failing: with m_failing = {'m'}, the 'm' step fails
    // and the chain sees that failure.
    bool Record(char letter)
    {
        m_trace += letter;
        return m_failing.count(letter) == 0;
    }
    // 0 is ERROR_SUCCESS; the chains choose their edition from this ProductName property.
    void Edition(const char* productName) { ASSERT_EQ(0u, MsiSetPropertyA(h, "ProductName", productName)); }

    MSIHANDLE h = 0;
    std::string m_trace, m_db2;
    std::set<char> m_failing;
    // By default SQL Server is present and Relayon is stopped, so the pre-checks pass unless a
    // test changes these flags.
    bool m_convert = false, m_sqlServer = true, m_relayon = false, m_upgradeAllowed = false;
    std::unique_ptr<CScopedSequenceSteps> m_steps;
};

// kFull is a prefix of the other two texts; the edition test below shows the longer matches win,
// with an exact, case-sensitive comparison at the start of the name.
const char kDatabaseServer[] = "Vantrell Zarn Database Server";
const char kServer[] = "Vantrell Zarn Server";
const char kFull[] = "Vantrell Zarn";

// run is the chain entry point, converted is what the database steps report, and expected is the
// whole trace the chain must leave.
struct ChainRow {
    bool (*run)(MSIHANDLE);
    const char* edition;
    bool converted;
    const char* expected;
};

TEST_F(SequencesTest, EditionAndExportChooseTheChain)
{
    const ChainRow rows[] = {
        {RunServicesInstall, kDatabaseServer, false, "grdm"},
        {RunServicesInstall, kServer, false, "sropcb"},
        {RunServicesInstall, kFull, false, "grdmopcb"},
        {RunServicesInstallSQLBrisvald, kDatabaseServer, false, "egrdm"},
        {RunServicesInstallSQLBrisvald, kDatabaseServer, true, "egrdmx"},
        {RunServicesInstallSQLBrisvald, kServer, false, "sropbx"},
        {RunServicesInstallSQLBrisvald, kFull, false, "grdmopb"},
        {RunServicesInstallSQLBrisvald, kFull, true, "grdmopbx"},
        {RunServicesInstallAccessBrisvald, kServer, false, "gramopb"},
        {RunServicesInstallAccessBrisvald, kFull, true, "gramopbx"},
        {RunServicesInstallDB2, kDatabaseServer, false, "egr2m"},
        {RunServicesInstallDB2, kServer, false, "sropbc"}, // mode 0: the collector too
        {RunServicesInstallDB2, kFull, false, "gr2mopcb"},
        {RunServicesUninstall, kDatabaseServer, false, "nMG[sleep 10000]"},
        {RunServicesUninstall, kServer, false, "tnOPCB[sleep 10000]"},
        {RunServicesUninstall, kFull, false, "tnOPCBMG[sleep 10000]"},
        {RunServicesUninstallBrisvald, kDatabaseServer, false, "nMG[sleep 10000]"},
        {RunServicesUninstallBrisvald, kServer, false, "tnOPBC[sleep 10000]"}, // mode 0: the collector too
        {RunServicesUninstallBrisvald, kFull, false, "tnOPBMG[sleep 10000]"},
    };
    // Each row sets its own edition and clears the trace, so rows do not depend on one another;
    // m_failing stays empty, so every chain must succeed.
    for (const ChainRow& r : rows) {
        SCOPED_TRACE(std::string(r.edition) + " -> " + r.expected);
        Edition(r.edition);
        m_trace.clear();
        m_convert = r.converted;
        EXPECT_TRUE(r.run(h));
        EXPECT_EQ(r.expected, m_trace);
    }
    // No chain that succeeds shows a message box.
    EXPECT_TRUE(Ui().Records().empty());
}

TEST_F(SequencesTest, EditionTextsCompareAtTheStartAndWithCase)
{
    const struct {
        const char* name;
        ZarnEdition edition;
    } rows[] = {
        {"Vantrell Zarn Database Server Plus", ZarnEdition::DatabaseServer},
        {"Vantrell Zarn Server", ZarnEdition::Server},
        {"Vantrell Zarn Serverless", ZarnEdition::Server},
        {"vantrell zarn server", ZarnEdition::Full},
        {"Zarn Vantrell Zarn Server", ZarnEdition::Full},
        {"", ZarnEdition::Full},
    };
    // "Serverless" still counts as Server because only the start of the name is compared; the
    // lowercase name and "" fall back to Full.
    for (const auto& r : rows) {
        Edition(r.name);
        EXPECT_EQ(r.edition, GetEdition(h)) << r.name;
    }
}

TEST_F(SequencesTest, AFailingStepStopsTheChainAndInstallationFailedShowsOnce)
{
    Edition(kFull);
    // With 'm' failing, the full chain "grdmopcb" stops after its fourth letter.
    m_failing = {'m'};
    EXPECT_FALSE(RunServicesInstall(h));
    EXPECT_EQ("grdm", m_trace);
    ASSERT_EQ(1u, Ui().Records().size());
    EXPECT_EQ("Installation failed", Ui().Records()[0].text);
    EXPECT_EQ("Zarn Install", Ui().Records()[0].caption);
    Ui().Clear();

    // An uninstall that stops returns at once, without its pause or a box.
    m_trace.clear();
    // 'O' is the third step of "tnOPCBMG", so the trace stops at "tnO" with no "[sleep ...]"
    // added.
    m_failing = {'O'};
    EXPECT_FALSE(RunServicesUninstall(h));
    EXPECT_EQ("tnO", m_trace);
    EXPECT_TRUE(Ui().Records().empty());
}

TEST_F(SequencesTest, PreChecksRefuseBeforeAnyStep)
{
    Edition(kFull);
    // With Relayon running, both calls refuse before any step runs, and each call shows one box.
    m_relayon = true;
    EXPECT_FALSE(RunServicesInstall(h));
    EXPECT_FALSE(RunServicesInstallAccessBrisvald(h));
    EXPECT_EQ("", m_trace);
    ASSERT_EQ(2u, Ui().Records().size());
    EXPECT_EQ("Relayon should not be started.\nEnsure all jobs are complete and use Relayon Status to stop Relayon.",
              Ui().Records()[0].text);
    EXPECT_EQ("ZarnInstall.DLL", Ui().Records()[0].caption);
    Ui().Clear();

    m_relayon = false;
    // With SQL Server missing, both calls refuse; only the second box's text is checked.
    m_sqlServer = false;
    EXPECT_FALSE(RunServicesInstall(h));
    EXPECT_FALSE(RunServicesInstallSQLBrisvald(h));
    ASSERT_EQ(2u, Ui().Records().size());
    EXPECT_EQ("SQL Server needs to be installed before Zarn can be installed", Ui().Records()[1].text);
    EXPECT_EQ("", m_trace);
    Ui().Clear();

    // The server edition of the upgrade needs no SQL Server, and always converts.
    Edition(kServer);
    // The server edition passes even though m_sqlServer is still false, and its trace ends in 'x'
    // with m_convert false.
    EXPECT_TRUE(RunServicesInstallSQLBrisvald(h));
    EXPECT_EQ("sropbx", m_trace);
}

// Only the SQL upgrade chain hands allowUpgrade = true to the database step.
TEST_F(SequencesTest, UpgradeIsAllowedOnlyByTheBrisvaldInstall)
{
    Edition(kFull);
    EXPECT_TRUE(RunServicesInstall(h));
    EXPECT_FALSE(m_upgradeAllowed);
    EXPECT_TRUE(RunServicesInstallSQLBrisvald(h));
    EXPECT_TRUE(m_upgradeAllowed);
}

TEST_F(SequencesTest, Db2InstallStoresTheDefaultDataSourceForAnEmptyOne)
{
    Edition(kFull);
    // Reload picks up the empty value just written, so the chain sees an empty data source name.
    ASSERT_TRUE(MswRegistry::SetString("HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\OdbcDSN", ""));
    ZarnSettings::OdbcDSN.Reload();
    ASSERT_EQ(0u, MsiSetPropertyA(h, "INSTALLDIR", "C:\\Zarn\\"));
    EXPECT_TRUE(RunServicesInstallDB2(h));
    EXPECT_EQ("Stelmar20_SQL",
              MswRegistry::GetStringValue("HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\OdbcDSN"));
    const std::string temp = ZarnPrefix::TempFolderWindows();
    // The expected string is user "Stelmar", an empty password, INSTALLDIR, the temp folder
    // followed by "$$$ZarnInsTemp$$$", and the default DSN.
    EXPECT_EQ("Stelmar||C:\\Zarn\\|" + temp + "$$$ZarnInsTemp$$$|Stelmar20_SQL", m_db2);
    // Leaves the setting's held value empty after this test.
    ZarnSettings::OdbcDSN.SetHeld("");
}

} // namespace
