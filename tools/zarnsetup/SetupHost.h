// The setup host: holds an installer session, loads ZarnInstall and calls the
// named custom actions in turn, as the product's setup does.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Msi.h"
#include "UiPort.h"

namespace ZarnSetup {

struct Options {
    std::string prefix; // --prefix
    std::vector<std::pair<std::string, std::string>> properties; // --property, in order
    std::string answersFile; // --answers
    std::vector<std::string> actions;
    std::string script; // --install FILE or --uninstall FILE
    bool uninstall = false; // the script's part to run
    std::string media; // --media: where the script's files come from
    bool help = false;
};

// Parses the command line; false with a message in error on bad usage.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);
const char* Usage();

// The properties every session starts with, before --property.
std::vector<std::pair<std::string, std::string>> DefaultProperties();

// Passes every box and dialog to an inner port and writes each text and its
// answer to the transcript. A script that does not fit what is shown is
// recorded (ScriptError) and the box gets its default button, the dialog
// is cancelled.
class CTranscriptUiPort : public IUiPort {
public:
    CTranscriptUiPort(std::shared_ptr<IUiPort> inner, FILE* transcript);
    int ShowMessage(const UiMessage& message) override;
    int RunDialog(CUiDialog& dialog) override;
    // A modeless window's lines: "[window NAME] shown", its text after each
    // change, "[window NAME] closed".
    void ShowModeless(CUiModeless& window) override;
    void UpdateModeless(CUiModeless& window) override;
    void CloseModeless(CUiModeless& window) override;
    const std::string& ScriptError() const { return m_scriptError; }

private:
    std::shared_ptr<IUiPort> m_inner;
    FILE* m_out;
    std::string m_scriptError;
};

// Exit codes: 0 every action returned success, 1 an action failed (the rest
// were not run), 2 the host could not run (usage, answers, library).
enum ExitCode { kSuccess = 0, kActionFailed = 1, kHostError = 2 };

// Runs the actions against the given UI port (already wrapped for the
// transcript). Messages of the host itself go to err.
int Run(const Options& options, const std::shared_ptr<CTranscriptUiPort>& ui, FILE* out, FILE* err);

// The whole program without a display decision: the scripted port answers
// (from --answers, else default buttons). Used by main when no Qt port is.
int Main(const Options& options, std::shared_ptr<IUiPort> interactive, FILE* out, FILE* err);

} // namespace ZarnSetup
