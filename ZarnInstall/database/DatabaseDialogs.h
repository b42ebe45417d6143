// The installer's database dialogs as models: members, initialisation and
// the OK rules of their data exchange. They run through the UI port by their
// class names; a script fills them with "dialog NAME field=value".
#pragma once

#include <vector>

#include "Afx.h"
#include "Dialog.h"
#include "UiPort.h"

// Control numbers the rules name as the one to get the focus.
constexpr int IDC_INSTANCE = 6000;
constexpr int IDC_USER_NAME = 6001;
constexpr int IDC_PASSWORD = 6002;
constexpr int IDC_LOCATION = 6003;
constexpr int IDC_BROWSE = 6004;
constexpr int IDC_DATA_SIZE = 6005;
constexpr int IDC_LOG_SIZE = 6007;
constexpr int IDC_STATUS = 6007;
constexpr int IDC_SERVER_NAME = 6009;
constexpr int IDC_DB2_LOCATION = 6010;
constexpr int IDC_DB2_LOG_LOCATION = 6011;

constexpr int kMinFileSizeMB = 1;
constexpr int kMaxFileSizeMB = 10000;
constexpr int kMaxDialogText = 255;

// The instance and login part both login dialogs share.
class CdlgServerLogin : public CDialog {
public:
    explicit CdlgServerLogin(UINT templateId) : CDialog(templateId) { GotoDlgCtrl(IDC_INSTANCE); }

    bool SetField(const char* name, const CString& value) override;

    // Fills the instance choices from the server list (this computer's name
    // in upper case when there is none) and selects as the sorted combo box
    // does. DoModal calls it before the dialog is shown.
    BOOL OnInitDialog() override;
    // The choices in the sorted combo box's order, and the one selected.
    static std::vector<CString> SortedChoices(const CStringArray& list, CString& selected);

    CString m_instance;
    CString m_userName = "sa";
    CString m_password;
    std::vector<CString> m_instanceChoices;
};

// "Create Database": the login, the file folder and the two file sizes.
class CdlgCreateDatabase : public CdlgServerLogin {
public:
    enum { IDD = 6000 };
    CdlgCreateDatabase() : CdlgServerLogin(IDD) {}

    const char* DialogName() const override { return "CdlgCreateDatabase"; }
    bool SetField(const char* name, const CString& value) override;
    // Location, instance, log size, data size, password, user name, in that
    // order; a size that is no integer in 1..10000 is refused with the class
    // library's message and keeps the focus.
    bool OnOK() override;
    // The "..." button: the folder browser, starting at the location.
    virtual void OnBrowse();

    CString m_location;
    // The size edits' texts, and their values after OK.
    CString m_dataSizeText = "64";
    CString m_logSizeText = "64";
    int m_dataSize = 64;
    int m_logSize = 64;
};

// "Install Multos Database Tables": the login only.
class CdlgInstallMultos : public CdlgServerLogin {
public:
    enum { IDD = 6001 };
    CdlgInstallMultos() : CdlgServerLogin(IDD) {}

    const char* DialogName() const override { return "CdlgInstallMultos"; }
};

// "Enter Server Name": the remote database server. Escape cancels although
// the Cancel button is hidden.
class CdlgServerName : public CDialog {
public:
    enum { IDD = 6004 };
    CdlgServerName() : CDialog(IDD) {}

    const char* DialogName() const override { return "CdlgServerName"; }
    bool SetField(const char* name, const CString& value) override;

    CString m_serverName; // at most 255 characters
};

// "Create Zarn Database in DB2": the database and log file locations; the
// user name is shown, the password kept, neither can be changed.
class CdlgCreateDb2Database : public CDialog {
public:
    enum { IDD = 6003 };
    CdlgCreateDb2Database() : CDialog(IDD) { GotoDlgCtrl(IDC_DB2_LOCATION); }

    const char* DialogName() const override { return "CdlgCreateDb2Database"; }
    // "location" and "logLocation" (at most 255 characters each).
    bool SetField(const char* name, const CString& value) override;
    // The focus starts on the database location.
    BOOL OnInitDialog() override;
    // The "..." buttons: the folder browser, starting at the edit's text.
    // Virtual, so that the setup host's window reaches the loaded library's.
    virtual void OnBrowseDatabase();
    virtual void OnBrowseLogFile();
    // Refuses a location holding a character no Windows path holds
    // (< > | " * ? or a control character): it reaches a command line.
    bool OnOK() override;

    CString m_location;
    CString m_userName;
    CString m_password;
    CString m_logLocation;
};

// The modeless "Zarn Install" window of a long database conversion. It is
// shown through the UI port while it is visible, and closed by the
// destructor at the latest, so no way out leaves it on the screen.
class CdlgConvertProgress : public CUiModeless {
public:
    static constexpr const char* kWaitText = "Please Wait!";
    static constexpr const char* kExplanation =
        "The installation is converting the existing database to the current version.  This procedure could take "
        "several minutes to many hours based on the size of the database. \nDo not re-boot the server.";

    CdlgConvertProgress() = default;
    CdlgConvertProgress(const CdlgConvertProgress&) = delete;
    CdlgConvertProgress& operator=(const CdlgConvertProgress&) = delete;
    ~CdlgConvertProgress() override;

    const char* DialogName() const override { return "CdlgConvertProgress"; }
    CString CurrentText() const override { return m_status; }

    void Create() { m_created = true; }
    void ShowWindow(bool show);
    // The status line (control 6007), at most 255 characters.
    void SetStatus(const CString& text);
    void DestroyWindow();

    bool IsVisible() const { return m_visible; }
    const CString& Status() const { return m_status; }

private:
    bool m_created = false;
    bool m_visible = false;
    CString m_status;
};
