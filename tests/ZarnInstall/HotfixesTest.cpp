// Release notes and the hot-fix back-ups, on files of the test's own prefix.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "FileApi.h"
#include "Hotfixes.h"
#include "MsiHost.h"
#include "MswRegistry.h"
#include "SettingsCatalogue.h"
#include "TestPrefix.h"
#include "ZarnInstallApp.h"
#include "ZarnInstallExports.h"
#include "ZarnPrefix.h"

namespace {

namespace fs = std::filesystem;

// Each test gets the library started, an installer session in h, and a binaries folder created
// under the prefix and registered as BinDir, so the hot-fix steps find their files there.
class HotfixesTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // A fatal failure here skips the test body; TearDown still runs and closes h while it is
        // still 0.
        ASSERT_TRUE(EnsureZarnInstallStarted());
        h = ZMsi::OpenSession();
        // ToNative maps the Windows path into the test prefix, while the registry value below
        // keeps the Windows form; both must name the same folder.
        m_bin = ZarnPrefix::ToNative("C:\\Zarn\\Bin");
        fs::create_directories(m_bin);
        ASSERT_TRUE(MswRegistry::SetString("HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\BinDir", "C:\\Zarn\\Bin"));
        // Reload makes the setting pick up the registry value just written instead of a value held
        // from an earlier test.
        ZarnSettings::BinDir.Reload();
    }
    void TearDown() override
    {
        // The setting keeps its value for the whole process, so it is cleared before later tests
        // read it.
        ZarnSettings::BinDir.SetHeld("");
        ZMsi::CloseSession(h);
        PrefixTest::TearDown();
    }
    // Joins with a forward slash, so the result is a native path for the file functions, not a
    // Windows path.
    std::string Bin(const std::string& name) const { return m_bin + "/" + name; }
    static std::string Read(const std::string& path) { return ztest::ReadFile(path); }

    std::string m_bin;
    MSIHANDLE h = 0;
};

TEST_F(HotfixesTest, ReleaseNotesReplaceAReadOnlyCopy)
{
    const std::string src = ZarnPrefix::ToNative("C:\\Setup"), dst = ZarnPrefix::ToNative("C:\\Zarn");
    fs::create_directories(src);
    ztest::WriteFile(src + "/ZarnReleaseNotes.htm", "new notes");
    ztest::WriteFile(dst + "/ZarnReleaseNotes.htm", "old notes");
    // SetFileAttributes and CopyFile take Windows paths, which the prefix maps to the same file as
    // dst.
    ASSERT_TRUE(SetFileAttributes("C:\\Zarn\\ZarnReleaseNotes.htm", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(CopyFile("C:\\Setup\\ZarnReleaseNotes.htm", "C:\\Zarn\\ZarnReleaseNotes.htm", FALSE))
        << "a read-only file is not replaced, even for root";

    // Here the source has no trailing backslash and the destination has one; the next test passes
    // the opposite forms. The call returns 1 although a plain CopyFile over the read-only copy
    // failed just above.
    EXPECT_EQ(1u, InstallReleaseNotes(0, "C:\\Setup", 0, "C:\\Zarn\\", 0));
    EXPECT_EQ("new notes", Read(dst + "/ZarnReleaseNotes.htm"));
    EXPECT_TRUE(Ui().Records().empty());

    // The installed copy is made read-only again, so the removal must also get past the attribute.
    ASSERT_TRUE(SetFileAttributes("C:\\Zarn\\ZarnReleaseNotes.htm", FILE_ATTRIBUTE_READONLY));
    // RemoveReleaseNotes finds the folder through the session's INSTALLDIR property, given here
    // without a trailing backslash.
    ASSERT_EQ(0u, MsiSetPropertyA(h, "INSTALLDIR", "C:\\Zarn"));
    EXPECT_TRUE(RemoveReleaseNotes(h));
    EXPECT_FALSE(fs::exists(dst + "/ZarnReleaseNotes.htm"));
}

TEST_F(HotfixesTest, ReleaseNotesIntoAMissingFolderFailWithTheSystemsText)
{
    fs::create_directories(ZarnPrefix::ToNative("C:\\Setup"));
    ztest::WriteFile(ZarnPrefix::ToNative("C:\\Setup") + "/ZarnReleaseNotes.htm", "notes");
    // The expected text keeps %s exactly as written, so the folder name is not treated as a
    // format; a failed copy returns 0.
    EXPECT_EQ(0u, InstallReleaseNotes(0, "C:\\Setup\\", 0, "C:\\Missing%s", 0));
    ASSERT_EQ(1u, Ui().Records().size());
    EXPECT_EQ("Release Notes", Ui().Records()[0].caption);
    // The system's text is embedded as returned, trailing CR LF included, so the comparison is
    // exact to the character.
    EXPECT_EQ("Error occured while copying file C:\\Setup\\ZarnReleaseNotes.htm to location "
              "C:\\Missing%s\\ZarnReleaseNotes.htm. The actual error message returned from the system is  The system "
              "cannot find the path specified.\r\n:",
              Ui().Records()[0].text);
}

TEST_F(HotfixesTest, InstallKeepsTheFirstBackupAndUninstallPutsTheOriginalsBack)
{
    ztest::WriteFile(Bin("ZarnMorlService.exe"), "original service");
    ztest::WriteFile(Bin("StelmCommAPI.dll"), "original api");
    // Backups go to this folder under the binaries folder; only files that exist are copied into
    // it.
    const std::string backup = m_bin + "/Uninstall 3.3 HF-A";

    EXPECT_EQ(1u, HotFixInstall(h));
    EXPECT_EQ("original service", Read(backup + "/ZarnMorlService.exe"));
    EXPECT_FALSE(fs::exists(backup + "/Feldwick.exe")) << "a file that is not there is skipped";
    // The setup replaces the files; a second install must not back up the replacements.
    ztest::WriteFile(Bin("ZarnMorlService.exe"), "hotfix service");
    ztest::WriteFile(Bin("StelmCommAPI.dll"), "hotfix api");
    EXPECT_EQ(1u, HotFixInstall(h));
    EXPECT_EQ("original service", Read(backup + "/ZarnMorlService.exe"));

    // The read-only attribute on the hot-fix file must not stop its original from being copied
    // back over it.
    ASSERT_TRUE(SetFileAttributes("C:\\Zarn\\Bin\\StelmCommAPI.dll", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(1u, HotFixUninstall(h));
    EXPECT_EQ("original service", Read(Bin("ZarnMorlService.exe")));
    EXPECT_EQ("original api", Read(Bin("StelmCommAPI.dll")));
    // Once every backed-up file is restored, the backup folder itself is removed.
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(Ui().Records().empty());
}

TEST_F(HotfixesTest, AFailedRestoreKeepsTheBackupAndOtherFilesKeepTheFolder)
{
    ztest::WriteFile(Bin("QUARVEL.exe"), "original");
    EXPECT_EQ(1u, HotFix3_3_F_Install(h));
    const std::string backup = m_bin + "/Uninstall 3.3 HF-F";
    // A file the hot fix never backed up sits in the backup folder, so the folder has to stay when
    // the uninstall ends.
    ztest::WriteFile(backup + "/notes.txt", "someone else's");
    // A folder where the file should go: the copy back cannot succeed.
    fs::remove(Bin("QUARVEL.exe"));
    fs::create_directory(Bin("QUARVEL.exe"));
    // The uninstall still returns 1 after the failed restore; the failure shows in exactly one
    // box.
    EXPECT_EQ(1u, HotFix3_3_F_Uninstall(h));
    ASSERT_EQ(1u, Ui().Records().size());
    // The message names the file in Windows form, so ToWindows turns the native m_bin back for the
    // comparison.
    EXPECT_EQ(ZarnPrefix::ToWindows(m_bin) + "\\QUARVEL.exe could not be restored.", Ui().Records()[0].text.str());
    EXPECT_EQ("Hotfix Installation", Ui().Records()[0].caption);
    // The backup copy is kept because its original could not be put back.
    EXPECT_EQ("original", Read(backup + "/QUARVEL.exe"));
    EXPECT_TRUE(fs::exists(backup + "/notes.txt"));
}

TEST_F(HotfixesTest, AnUninstallWithNothingBackedUpRemovesTheEmptyFolder)
{
    EXPECT_EQ(1u, HotFix3_3_F_Install(h)); // QUARVEL.exe is not there
    // The install creates the backup folder even when there is nothing to copy into it.
    EXPECT_TRUE(fs::is_directory(m_bin + "/Uninstall 3.3 HF-F"));
    EXPECT_EQ(1u, HotFix3_3_F_Uninstall(h));
    // An empty backup folder is removed by the uninstall, and no box is shown.
    EXPECT_FALSE(fs::exists(m_bin + "/Uninstall 3.3 HF-F"));
    EXPECT_TRUE(Ui().Records().empty());
}

TEST_F(HotfixesTest, WithoutABinariesFolderNothingLandsAtTheDriveRoot)
{
    // The held value is cleared and the registry value deleted, so after Reload BinDir is empty.
    ZarnSettings::BinDir.SetHeld("");
    ASSERT_TRUE(MswRegistry::DeleteValue("HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\BinDir"));
    ZarnSettings::BinDir.Reload();
    // The install still returns 1 but reports through one box under the hot-fix caption, and no
    // backup folder appears at the drive root.
    EXPECT_EQ(1u, HotFix3_3_DX1_Install(h));
    ASSERT_EQ(1u, Ui().Records().size());
    EXPECT_EQ("Hotfix Installation", Ui().Records()[0].caption);
    EXPECT_FALSE(fs::exists(ZarnPrefix::ToNative("C:\\Uninstall 3.3 HF-DX1")));
}

} // namespace
