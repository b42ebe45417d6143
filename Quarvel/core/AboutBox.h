// The Help menu's About box: product name from the settings, the product
// line given by the caller, and the program's version.
#pragma once

#include <cstdint>

#include "Dialog.h"

// The template and the controls that show the three texts.
struct AboutBoxIds {
    uint32_t templateId;
    uint32_t productLineId;
    uint32_t productNameId;
    uint32_t versionId;
};

class CAboutBox : public CDialog {
public:
    enum { IDD = 100, IDC_PICTURE = 1023, IDC_VERSION = 1081, IDC_PRODUCT_NAME = 1083, IDC_PRODUCT_LINE = 1107 };
    // The ids the utility passes.
    static constexpr AboutBoxIds kIds = {IDD, IDC_PRODUCT_LINE, IDC_PRODUCT_NAME, IDC_VERSION};
    // The file version of the program's version resource.
    static constexpr const char* kFileVersion = "3, 3, 0, 220";

    // Reads the product name setting and builds the version line.
    CAboutBox(const AboutBoxIds& ids, const char* productLine, HWND parent = nullptr);

    const char* DialogName() const override { return "About"; }

    // "Version " and the file version with commas as full stops, no blanks.
    static CString VersionLine(const char* fileVersion);

    // The text each of the three controls shows, in exchange order (product
    // line, product name, version line); empty for another id.
    CString ControlText(UINT controlId) const;

    UINT m_nProductLineId;
    UINT m_nProductNameId;
    UINT m_nVersionId;
    CString m_strProductLine;
    CString m_strProductName;
    CString m_strVersion;
};
