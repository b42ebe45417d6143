/*
 * Holds the process-wide port and application name behind one mutex, with a scripted port created
 * on first use. Box types are turned into buttons and default answers, and answer IDs into names
 * and back. CScriptedUiPort keeps a FIFO of answers, each a plain ID or a dialog callback, and a
 * list of records. ShowMessage and RunDialog take answers from the front. m_dialogDepth marks
 * boxes shown from inside a running dialog answer: these get their default button and take no
 * answer. MessageBox and AfxMessageBox build a UiMessage and pass it to whatever port Get returns.
 */
#include "UiPort.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace {

struct PortHolder {
    std::mutex lock;
    std::shared_ptr<IUiPort> port;
    CString appName = "Zarn";
};

PortHolder& Holder()
{
    static PortHolder* holder = new PortHolder; // outlives static objects that may still show boxes
    return *holder;
}

// A single table serves both directions; AnswerFromName compares ignoring case, so "idyes" gives
// IDYES.
const struct {
    int id;
    const char* name;
} kAnswers[] = {{IDOK, "IDOK"},         {IDCANCEL, "IDCANCEL"}, {IDABORT, "IDABORT"}, {IDRETRY, "IDRETRY"},
                {IDIGNORE, "IDIGNORE"}, {IDYES, "IDYES"},       {IDNO, "IDNO"}};

std::string LinePrefix(int line)
{
    return line > 0 ? "line " + std::to_string(line) + ": " : std::string();
}

} // namespace

int DefaultAnswer(UINT type)
{
    // Rows are the kinds MB_OK to MB_RETRYCANCEL and columns are default buttons 1 to 3; short
    // rows repeat their last button, so MB_DEFBUTTON3 on an OK/Cancel box gives IDCANCEL.
    static const int buttons[6][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    UINT kind = type & MB_TYPEMASK;
    // Kinds 6 to 15 read as MB_OK and default numbers above 2 read as the first button, e.g. 0x103
    // gives kind 3, default 1, and so IDNO.
    if (kind > 5)
        kind = 0;
    UINT def = (type & MB_DEFMASK) >> 8;
    if (def > 2)
        def = 0;
    return buttons[kind][def];
}

bool IsButtonOf(UINT type, int answer)
{
    // The zeros only pad shorter rows and are skipped below, so an answer of 0 never counts as a
    // button.
    static const int buttons[6][3] = {
        {IDOK, 0, 0},     {IDOK, IDCANCEL, 0},    {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0},
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind > 5)
        kind = 0; // as DefaultAnswer reads it
    for (int b : buttons[kind])
        if (b != 0 && b == answer)
            return true;
    return false;
}

const char* AnswerName(int answer)
{
    for (const auto& a : kAnswers)
        if (a.id == answer)
            return a.name;
    // An unknown ID is named "?", which keeps error texts readable.
    return "?";
}

int AnswerFromName(const char* name)
{
    for (const auto& a : kAnswers)
        if (CString(a.name).CompareNoCase(name) == 0)
            return a.id;
    return 0;
}

namespace UiPort {

IUiPort& Get()
{
    PortHolder& h = Holder();
    std::lock_guard<std::mutex> guard(h.lock);
    // Created lazily, not strict and with no answers, so every box gets its default button and
    // every dialog is cancelled.
    if (!h.port)
        h.port = std::make_shared<CScriptedUiPort>();
    return *h.port;
}

std::shared_ptr<IUiPort> Install(std::shared_ptr<IUiPort> port)
{
    PortHolder& h = Holder();
    std::lock_guard<std::mutex> guard(h.lock);
    // The old port is swapped out and returned; installing null makes the next Get create a fresh
    // scripted port.
    std::swap(h.port, port);
    return port;
}

} // namespace UiPort

void CScriptedUiPort::QueueAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Answer a;
    // The line stays 0 until LoadScript tags it through SetLastAnswerLine.
    a.value = answer;
    m_answers.push_back(std::move(a));
}

void CScriptedUiPort::QueueDialog(DialogAnswer answer, const char* expectedName)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Answer a;
    a.isDialog = true;
    a.dialog = std::move(answer);
    // A null name becomes empty, and RunDialog matches an empty name against any dialog.
    a.expected = expectedName ? expectedName : "";
    m_answers.push_back(std::move(a));
}

// Reading stops at the first bad line and returns false, but answers queued from the earlier lines
// stay queued.
bool CScriptedUiPort::LoadScript(const std::string& text, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // The carriage return of CRLF scripts is stripped before the words are split.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string first;
        // The first word decides the line: none skips it, and a leading # after any indent makes
        // it a comment.
        if (!(words >> first) || first[0] == '#')
            continue;
        if (first == "dialog") {
            std::string name;
            if (!(words >> name)) {
                if (error)
                    *error = "line " + std::to_string(lineNo) + ": dialog needs a name";
                return false;
            }
            std::vector<std::pair<std::string, std::string>> fields;
            bool cancel = false;
            std::string w;
            // Values are split at whitespace and at the first '=', so "path=a=b" sets path to
            // "a=b"; "cancel" may appear anywhere.
            while (words >> w) {
                if (w == "cancel") {
                    cancel = true;
                    continue;
                }
                size_t eq = w.find('=');
                if (eq == std::string::npos) {
                    if (error)
                        *error = "line " + std::to_string(lineNo) + ": expected field=value, got " + w;
                    return false;
                }
                fields.emplace_back(w.substr(0, eq), w.substr(eq + 1));
            }
            // Every field is set, even on a cancel line, before the result is chosen; an unknown
            // field throws out of RunDialog, and refused OK rules give kRuleFailed.
            QueueDialog(
                [fields, cancel](CUiDialog& d) {
                    // The fields are typed in, then OK or Cancel is pressed.
                    for (const auto& [k, v] : fields)
                        if (!d.SetField(k.c_str(), v.c_str()))
                            throw std::runtime_error("dialog " + std::string(d.DialogName()) + " has no field " + k);
                    if (cancel)
                        return IDCANCEL;
                    return d.OnOK() ? IDOK : kRuleFailed;
                },
                name.c_str());
            // This tags the entry just pushed at the back of the queue with its script line.
            SetLastAnswerLine(lineNo);
            continue;
        }
        int answer = AnswerFromName(first.c_str());
        if (!answer) {
            if (error)
                *error = "line " + std::to_string(lineNo) + ": unknown answer " + first;
            return false;
        }
        QueueAnswer(answer);
        SetLastAnswerLine(lineNo);
    }
    return true;
}

int CScriptedUiPort::ShowMessage(const UiMessage& message)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // The default answer stands unless a queued answer replaces it below.
    int answer = DefaultAnswer(message.type);
    // Strict checks come before anything is used; a box answer that is not a button is popped
    // before the throw, so the next box does not meet it again.
    if (m_strict && m_dialogDepth == 0) {
        const std::string box = "the box [" + message.caption.str() + "] " + message.text.str();
        if (m_answers.empty())
            throw std::logic_error("the script has no answer left for " + box);
        const Answer& a = m_answers.front();
        if (!a.isDialog && !IsButtonOf(message.type, a.value)) {
            const std::string what = LinePrefix(a.line) + AnswerName(a.value) + " is not a button of " + box;
            m_answers.pop_front();
            throw std::logic_error(what);
        }
    }
    // Even when not strict, a dialog answer at the front throws, while an empty queue quietly
    // leaves the default.
    if (!m_answers.empty()) {
        // A box shown by a dialog's own rules, while a scripted answer fills
        // the dialog, gets its default button and takes no answer.
        if (m_dialogDepth > 0)
            ;
        else if (m_answers.front().isDialog)
            throw std::logic_error(LinePrefix(m_answers.front().line)
                                   + "script expects a dialog, but a message box was shown: "
                                   + std::string(message.text));
        else {
            answer = m_answers.front().value;
            m_answers.pop_front();
        }
    }
    // Every box is recorded with the answer it got, including boxes shown inside a dialog answer.
    m_records.push_back({Record::Message, message.caption, message.text, message.type, answer});
    return answer;
}

int CScriptedUiPort::RunDialog(CUiDialog& dialog)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_strict && m_dialogDepth == 0 && m_answers.empty())
        throw std::logic_error(std::string("the script has no answer left for dialog ") + dialog.DialogName());
    // The record is pushed first and kept by index, because boxes shown during the answer push
    // after it and may move the vector; its result is written at the end.
    const size_t at = m_records.size();
    m_records.push_back({Record::Dialog, dialog.DialogName(), CString(), 0, IDCANCEL});
    int result = IDCANCEL;
    bool first = true;
    // The first pass takes any front answer and throws on a box answer or a wrong name. Later
    // passes run only after kRuleFailed and only while the front is a dialog answer for this
    // dialog, e.g. two "dialog Save" lines where the first is refused lead to a second try. An
    // empty queue on the first pass gives IDCANCEL.
    for (;;) {
        if (m_answers.empty()
            || (!first
                && (!m_answers.front().isDialog
                    || (!m_answers.front().expected.empty() && m_answers.front().expected != dialog.DialogName()))))
            break;
        Answer& a = m_answers.front();
        if (!a.isDialog)
            throw std::logic_error(LinePrefix(a.line) + "script expects a message box, but dialog "
                                   + dialog.DialogName() + " was shown");
        if (!a.expected.empty() && a.expected != dialog.DialogName())
            throw std::logic_error(LinePrefix(a.line) + "script expects dialog " + a.expected + ", but "
                                   + dialog.DialogName() + " was shown");
        // The callable is moved out and popped before unlocking, so boxes it shows cannot take it
        // again.
        DialogAnswer answer = std::move(a.dialog);
        m_answers.pop_front();
        first = false;
        // The answer may show messages of its own (a failing OK rule).
        ++m_dialogDepth;
        // The lock is released because the answer's OnOK may call ShowMessage, which locks the
        // same non-recursive mutex.
        guard.unlock();
        try {
            result = answer(dialog);
        } catch (...) {
            guard.lock();
            --m_dialogDepth;
            throw;
        }
        guard.lock();
        --m_dialogDepth;
        if (result != kRuleFailed)
            break;
        result = IDCANCEL; // refused and nothing more in the script: the user gives up
    }
    m_records[at].answer = result;
    return result;
}

void CScriptedUiPort::ShowModeless(CUiModeless& window)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Window events reuse the type field for kWindowShown, kWindowChanged or kWindowClosed and
    // leave the answer 0.
    m_records.push_back({Record::Window, window.DialogName(), window.CurrentText(), kWindowShown, 0});
}

void CScriptedUiPort::UpdateModeless(CUiModeless& window)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_records.push_back({Record::Window, window.DialogName(), window.CurrentText(), kWindowChanged, 0});
}

void CScriptedUiPort::CloseModeless(CUiModeless& window)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_records.push_back({Record::Window, window.DialogName(), window.CurrentText(), kWindowClosed, 0});
}

std::vector<CScriptedUiPort::Record> CScriptedUiPort::Records() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records;
}

std::vector<CString> CScriptedUiPort::Texts() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<CString> texts;
    for (const auto& r : m_records)
        if (r.kind == Record::Message)
            texts.push_back(r.text);
    return texts;
}

bool CScriptedUiPort::Shown(const char* text) const
{
    // The match is exact and case-sensitive, on a copy of the message texts.
    for (const auto& t : Texts())
        if (t == text)
            return true;
    return false;
}

void CScriptedUiPort::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Records and answers are dropped; the strict flag stays as it was.
    m_records.clear();
    m_answers.clear();
}

void CScriptedUiPort::SetStrict(bool strict)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_strict = strict;
}

int CScriptedUiPort::FirstPendingLine() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_answers.empty() ? 0 : m_answers.front().line;
}

void CScriptedUiPort::SetLastAnswerLine(int line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The tag goes on the newest answer, which is the one LoadScript has just queued.
    if (!m_answers.empty())
        m_answers.back().line = line;
}

size_t CScriptedUiPort::PendingAnswers() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_answers.size();
}

int MessageBox(HWND, const char* text, const char* caption, UINT type)
{
    UiMessage m;
    m.text = text;
    // A null caption is shown as "Error".
    m.caption = caption ? caption : "Error";
    m.type = type;
    return UiPort::Get().ShowMessage(m);
}

void AfxSetAppName(const char* name)
{
    PortHolder& h = Holder();
    std::lock_guard<std::mutex> guard(h.lock);
    h.appName = name;
}

CString AfxGetAppName()
{
    PortHolder& h = Holder();
    std::lock_guard<std::mutex> guard(h.lock);
    return h.appName;
}

int AfxMessageBox(const char* text, UINT type, UINT)
{
    // The help ID is ignored; the caption is the name set through AfxSetAppName.
    return MessageBox(nullptr, text, AfxGetAppName(), type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId)
{
    CString text;
    // The text comes from the string resource promptId and is then shown like the text overload.
    text.LoadString(promptId);
    return AfxMessageBox(text, type, helpId);
}
