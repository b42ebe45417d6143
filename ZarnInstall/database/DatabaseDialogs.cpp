#include "DatabaseDialogs.h"

#include <cstring>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "FolderBrowser.h"
#include "MswNet.h"
#include "SqlServerAdmin.h"

namespace {

const char kNotAnInteger[] = "Please enter an integer.";

bool StartsWithNoCase(const CString& text, const CString& prefix)
{
    return text.GetLength() >= prefix.GetLength()
        && strncasecmp(text.GetString(), prefix.GetString(), static_cast<size_t>(prefix.GetLength())) == 0;
}

// One size field: its text to a number in range, or the message and the focus.
bool ExchangeSize(const CString& text, int& value, int control, int& focus)
{
    int parsed = 0;
    if (!ParseDialogInteger(text, parsed)) {
        AfxMessageBox(kNotAnInteger, MB_ICONEXCLAMATION);
        focus = control;
        return false;
    }
    if (parsed < kMinFileSizeMB || parsed > kMaxFileSizeMB) {
        CString message;
        message.Format("Please enter an integer between %d and %d.", kMinFileSizeMB, kMaxFileSizeMB);
        AfxMessageBox(message, MB_ICONEXCLAMATION);
        focus = control;
        return false;
    }
    value = parsed;
    return true;
}

} // namespace

bool ParseDialogInteger(const CString& text, int& value)
{
    const char* p = text.GetString();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    long long n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        n = n * 10 + (*p++ - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p)
        return false;
    n = negative ? -n : n;
    if (n > INT_MAX || n < INT_MIN)
        return false;
    value = static_cast<int>(n);
    return true;
}

bool CdlgServerLogin::SetField(const char* name, const CString& value)
{
    const CString n = name;
    if (n.CompareNoCase("instance") == 0)
        m_instance = value;
    else if (n.CompareNoCase("user") == 0 || n.CompareNoCase("userName") == 0)
        m_userName = value;
    else if (n.CompareNoCase("password") == 0)
        m_password = value;
    else
        return false;
    return true;
}

std::vector<CString> CdlgServerLogin::SortedChoices(const CStringArray& list, CString& selected)
{
    std::vector<CString> items;
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        items.push_back(list[i]);
    // The sorted combo box orders ignoring case; equal names keep their order.
    std::stable_sort(items.begin(), items.end(),
                     [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
    if (list.GetSize() > 0)
        for (const CString& item : items)
            if (StartsWithNoCase(item, list[0])) {
                selected = item;
                break;
            }
    return items;
}

void CdlgServerLogin::OnInitDialog()
{
    CStringArray list;
    if (!ListSqlServerInstances(list)) {
        list.RemoveAll();
        list.Add(MswNet::GetHostName(true));
    }
    CString selected = m_instance;
    m_instanceChoices = SortedChoices(list, selected);
    m_instance = selected;
    m_focusControl = IDC_INSTANCE;
}

int CdlgServerLogin::DoModal()
{
    OnInitDialog();
    return UiPort::Get().RunDialog(*this);
}

bool CdlgCreateDatabase::SetField(const char* name, const CString& value)
{
    const CString n = name;
    if (n.CompareNoCase("location") == 0)
        m_location = value;
    else if (n.CompareNoCase("dataSize") == 0)
        m_dataSizeText = value;
    else if (n.CompareNoCase("logSize") == 0)
        m_logSizeText = value;
    else
        return CdlgServerLogin::SetField(name, value);
    return true;
}

bool CdlgCreateDatabase::OnOK()
{
    return ExchangeSize(m_logSizeText, m_logSize, IDC_LOG_SIZE, m_focusControl)
        && ExchangeSize(m_dataSizeText, m_dataSize, IDC_DATA_SIZE, m_focusControl);
}

void CdlgCreateDatabase::OnBrowse()
{
    const CString folder = MswFile::BrowseForFolder(m_location, "Select Database Location", nullptr);
    if (!folder.IsEmpty())
        m_location = folder;
}

bool CdlgServerName::SetField(const char* name, const CString& value)
{
    if (CString(name).CompareNoCase("serverName") != 0)
        return false;
    m_serverName = value.Left(kMaxDialogText);
    return true;
}

bool CdlgCreateDb2Database::SetField(const char* name, const CString& value)
{
    const CString n = name;
    if (n.CompareNoCase("location") == 0)
        m_location = value.Left(kMaxDialogText);
    else if (n.CompareNoCase("logLocation") == 0)
        m_logLocation = value.Left(kMaxDialogText);
    else
        return false;
    return true;
}

namespace {

bool IsPathText(const CString& path)
{
    for (int i = 0; i < path.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == 0x7f || std::strchr("<>|\"*?", c))
            return false;
    }
    return true;
}

} // namespace

bool CdlgCreateDb2Database::OnOK()
{
    const struct {
        const CString& path;
        int control;
        const char* label;
    } fields[] = {{m_location, IDC_DB2_LOCATION, "database"}, {m_logLocation, IDC_DB2_LOG_LOCATION, "log file"}};
    for (const auto& f : fields)
        if (!IsPathText(f.path)) {
            AfxMessageBox(CString("The ") + f.label
                              + " location cannot hold any of the characters < > | \" * ? or control characters. "
                                "Please choose another location.",
                          MB_ICONEXCLAMATION);
            m_focusControl = f.control;
            return false;
        }
    return true;
}

void CdlgCreateDb2Database::OnBrowseDatabase()
{
    const CString folder = MswFile::BrowseForFolder(m_location, "Select Database Location", nullptr);
    if (!folder.IsEmpty())
        m_location = folder;
}

void CdlgCreateDb2Database::OnBrowseLogFile()
{
    const CString folder = MswFile::BrowseForFolder(m_logLocation, "Select Log File Location", nullptr);
    if (!folder.IsEmpty())
        m_logLocation = folder;
}

CdlgConvertProgress::~CdlgConvertProgress()
{
    DestroyWindow();
}

void CdlgConvertProgress::ShowWindow(bool show)
{
    const bool visible = m_created && show;
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (visible)
        UiPort::Get().ShowModeless(*this);
    else
        UiPort::Get().CloseModeless(*this);
}

void CdlgConvertProgress::SetStatus(const CString& text)
{
    m_status = text.Left(kMaxDialogText);
    if (m_visible)
        UiPort::Get().UpdateModeless(*this);
}

void CdlgConvertProgress::DestroyWindow()
{
    ShowWindow(false);
    m_created = false;
}
