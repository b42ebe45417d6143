// The one port through which every message box and modal dialog of both
// deliverables passes. The Qt build shows real windows; tests and headless
// runs answer from a script and keep a record of everything shown.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Afx.h"

// Message box styles.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

// Answers.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// The base of every modal dialog model. A dialog's caller fills its members,
// runs it through the port, and reads the members back after IDOK.
class CUiDialog {
public:
    virtual ~CUiDialog() = default;
    // A stable name that scripts and records use for this dialog.
    virtual const char* DialogName() const = 0;
    // Sets a member from a script ("name=value"); false when there is none.
    virtual bool SetField(const char* name, const CString& value) { return false; }
    // Runs the dialog's OK rules; true when they pass. A failing rule shows
    // its own message through the port.
    virtual bool OnOK() { return true; }
};

struct UiMessage {
    CString text;
    CString caption;
    UINT type = MB_OK;
};

class IUiPort {
public:
    virtual ~IUiPort() = default;
    virtual int ShowMessage(const UiMessage& message) = 0;
    virtual int RunDialog(CUiDialog& dialog) = 0;
};

// The button a box answers with when nobody chooses: its default button.
int DefaultAnswer(UINT type);
// True when the answer is one of the buttons the box type shows.
bool IsButtonOf(UINT type, int answer);
// "IDOK", "IDYES", ...
const char* AnswerName(int answer);
int AnswerFromName(const char* name); // 0 when unknown

namespace UiPort {
// The port in use. Until one is installed, a scripted port with no answers.
IUiPort& Get();
// Installs a port; returns the one it replaces.
std::shared_ptr<IUiPort> Install(std::shared_ptr<IUiPort> port);
} // namespace UiPort

// Answers from a script and records every text shown.
class CScriptedUiPort : public IUiPort {
public:
    struct Record {
        enum Kind { Message, Dialog } kind;
        CString caption; // message caption, or the dialog's name
        CString text; // message text ("" for dialogs)
        UINT type = 0;
        int answer = 0;
    };
    // A dialog answer: may fill members; returns the dialog's result, or
    // kRuleFailed when its OK rules refused (the dialog stays open and takes
    // the next dialog answer for it, if the script has one; else it is cancelled).
    using DialogAnswer = std::function<int(CUiDialog&)>;
    static constexpr int kRuleFailed = -1;

    // Queues answers, used in order. An answer for a message box given to a
    // dialog (or the other way round) is a script error: it throws.
    void QueueAnswer(int answer);
    void QueueDialog(DialogAnswer answer, const char* expectedName = nullptr);
    // Reads a script: one answer a line ("IDYES", "IDNO", ...), or
    // "dialog NAME [field=value]..." to fill and accept a dialog, or
    // "dialog NAME cancel". Blank lines and lines starting with # are skipped.
    // Boxes that a dialog's own rules show while it is answered get their
    // default button.
    bool LoadScript(const std::string& text, std::string* error = nullptr);

    int ShowMessage(const UiMessage& message) override;
    int RunDialog(CUiDialog& dialog) override;

    // Strict: every box and dialog (but the boxes a dialog's own rules show
    // while it is answered) must take a queued answer, and a box's answer must
    // be one of its buttons; else the call throws, naming the box and the
    // script line of the answer.
    void SetStrict(bool strict);
    // The script line of the first answer not used yet; 0 when none is left.
    int FirstPendingLine() const;

    std::vector<Record> Records() const;
    std::vector<CString> Texts() const; // message texts in order
    bool Shown(const char* text) const;
    void Clear();
    size_t PendingAnswers() const;

private:
    struct Answer {
        bool isDialog = false;
        int value = 0;
        DialogAnswer dialog;
        std::string expected;
        int line = 0; // in the script it was read from
    };
    void SetLastAnswerLine(int line);

    mutable std::mutex m_lock;
    std::deque<Answer> m_answers;
    std::vector<Record> m_records;
    int m_dialogDepth = 0;
    bool m_strict = false;
};

// The Win32 and class-library entry points, all through the port.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = 0);
// The caption AfxMessageBox uses: the application's name.
void AfxSetAppName(const char* name);
CString AfxGetAppName();
