// Choosing stored configurations: one (Open, Delete) or several (Export).
#pragma once

#include <vector>

#include "Dialog.h"

// A sorted list box of the configurations stored in the registry.
class CConfigListDialog : public CDialog {
public:
    CConfigListDialog(UINT templateId, const char* caption) : CDialog(templateId), m_strCaption(caption) {}

    // Lists the stored configurations; an empty store shows a message and
    // ends the dialog as cancelled.
    BOOL OnInitDialog() override;
    // Scripts select entries by their text: "select=NAME" (repeatable).
    bool SetField(const char* name, const CString& value) override;

    const CStringArray& GetEntries() const { return m_entries; }
    // Selects the entry with this text; false when there is none.
    bool Select(const CString& text);
    void ClearSelection() { m_selected.clear(); }
    CString m_strCaption;

protected:
    bool m_multiple = false;
    CStringArray m_entries; // in list order (sorted)
    std::vector<int> m_selected; // indexes, in list order
};

class CdlgOpenConfig : public CConfigListDialog {
public:
    enum { IDD = 160, IDC_CONFIG_LIST = 1036 };
    CdlgOpenConfig(const char* caption, HWND parent = nullptr) : CConfigListDialog(IDD, caption) {}

    const char* DialogName() const override { return "OpenConfig"; }
    bool OnOK() override;
    // A double click on an entry does what OK does.
    bool OnDblclkList() { return OnOK(); }

    CString m_strConfigName;
};

class CdlgExportConfig : public CConfigListDialog {
public:
    enum { IDD = 175, IDC_CONFIG_LIST = 1071 };
    CdlgExportConfig(const char* caption, HWND parent = nullptr) : CConfigListDialog(IDD, caption)
    {
        m_multiple = true;
    }

    const char* DialogName() const override { return "ExportConfig"; }
    bool OnOK() override;

    CStringList m_configNames;
};
