/*
 * Implements the setup dialogs for SQL Server login and instance choice, database creation sizes,
 * server name, DB2 file locations and a conversion progress window. Callers set dialog fields by
 * name through SetField, and the create-database dialog passes names it does not know on to the
 * login dialog. The OnOK handlers check the entered text before accepting it. The progress window
 * tracks whether it is created and visible, so repeated show or hide calls do not reach UiPort
 * again.
 */
#include "DatabaseDialogs.h"

#include <cstring>

#include "ComboBox.h"
#include "DataExchange.h"
#include "FolderBrowser.h"
#include "MswNet.h"
#include "SqlServerAdmin.h"

// Names are matched without case, and both "user" and "userName" set the user name. It returns
// false for an unknown name, so a caller or derived dialog can tell that the field was not taken.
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

// Fills a combo box and reads its items back in the combo's order. selected is overwritten only
// when the list is non-empty and the combo finds the first list entry. Otherwise the caller's
// value stays as it was.
std::vector<CString> CdlgServerLogin::SortedChoices(const CStringArray& list, CString& selected)
{
    CComboBox combo;
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        combo.AddString(list[i]);
    if (list.GetSize() > 0 && combo.SelectString(-1, list[0]) != CB_ERR)
        selected = combo.GetWindowText();
    return combo.Items();
}

BOOL CdlgServerLogin::OnInitDialog()
{
    CStringArray list;
    // When the instances cannot be listed, the host name is the only choice offered.
    if (!ListSqlServerInstances(list)) {
        list.RemoveAll();
        list.Add(MswNet::GetHostName(true));
    }
    CString selected = m_instance;
    m_instanceChoices = SortedChoices(list, selected);
    m_instance = selected;
    GotoDlgCtrl(IDC_INSTANCE);
    return TRUE;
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

// The log size is checked before the data size, and the first failure stops the loop. For example,
// a log size of "20" that passes is stored, and a data size of "abc" then fails, leaving the old
// data size in place.
bool CdlgCreateDatabase::OnOK()
{
    const struct {
        const CString& text;
        int& value;
        UINT control;
    } sizes[] = {{m_logSizeText, m_logSize, IDC_LOG_SIZE}, {m_dataSizeText, m_dataSize, IDC_DATA_SIZE}};
    for (const auto& f : sizes) {
        int value = 0;
        if (!DataExchange::TextToInt(*this, f.control, f.text, value)
            || !DataExchange::MinMaxInt(*this, f.control, value, kMinFileSizeMB, kMaxFileSizeMB))
            return false;
        f.value = value;
    }
    return true;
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
    // Text longer than kMaxDialogText is cut, not rejected.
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

// Rejects bytes below 0x20, DEL, and any of < > | " * ?; an empty path passes.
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
    // The database location is checked first, and focus moves to the first field that fails.
    for (const auto& f : fields)
        if (!IsPathText(f.path)) {
            AfxMessageBox(CString("The ") + f.label
                              + " location cannot hold any of the characters < > | \" * ? or control characters. "
                                "Please choose another location.",
                          MB_ICONEXCLAMATION);
            GotoDlgCtrl(f.control);
            return false;
        }
    return true;
}

BOOL CdlgCreateDb2Database::OnInitDialog()
{
    GotoDlgCtrl(IDC_DB2_LOCATION);
    return TRUE;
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

// Hides the window if it is shown, going through the same state checks as DestroyWindow.
CdlgConvertProgress::~CdlgConvertProgress()
{
    DestroyWindow();
}

void CdlgConvertProgress::ShowWindow(bool show)
{
    // A window that has not been created never shows, whatever show asks for.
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
    // The status is always stored, truncated, but the UI is refreshed only while the window is
    // visible.
    m_status = text.Left(kMaxDialogText);
    if (m_visible)
        UiPort::Get().UpdateModeless(*this);
}

// Clearing m_created after hiding makes later ShowWindow(true) calls do nothing.
void CdlgConvertProgress::DestroyWindow()
{
    ShowWindow(false);
    m_created = false;
}
