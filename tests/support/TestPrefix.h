// Test support: every test gets its own prefix and its own scripted UI port.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "UiPort.h"

namespace ztest {

// Makes a fresh temporary folder, removed again by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Ends the programs whose file lies in the folder (a prefix's services that
// a test or a campaign left running): SIGTERM as a service stop does, then
// SIGKILL for what is left after a while.
void EndProgramsUnder(const std::string& dir);

void WriteFile(const std::string& nativePath, const std::string& content);
std::string ReadFile(const std::string& nativePath);

// The folder of the test programs' helper binaries and fixture files.
std::string BinaryDir();
std::string FixtureDir();

// A test application module built into <build>/modules.
std::string Module(const std::string& file);
// True when the file is mapped into this process (a loaded module).
bool IsMapped(const std::string& path);

// A free TCP port on 127.0.0.1, chosen by the system.
int FreeTcpPort();

} // namespace ztest

// Fixture: a prefix of its own in a temporary folder and a scripted UI port.
class PrefixTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& PrefixDir() const { return m_dir->path(); }
    CScriptedUiPort& Ui() { return *m_ui; }

private:
    std::unique_ptr<ztest::TempDir> m_dir;
    std::shared_ptr<CScriptedUiPort> m_ui;
    std::shared_ptr<IUiPort> m_previous;
};
