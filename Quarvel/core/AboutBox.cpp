/*
 * Builds the About box's three texts when it is constructed, then hands each to its control by id.
 */
#include "AboutBox.h"

#include "QUARVELApp.h"
#include "SettingsCatalogue.h"

CAboutBox::CAboutBox(const AboutBoxIds& ids, const char* productLine, HWND)
    : CDialog(ids.templateId),
      m_nProductLineId(ids.productLineId),
      m_nProductNameId(ids.productNameId),
      m_nVersionId(ids.versionId),
      m_strProductLine(productLine),
      m_strProductName(ZarnSettings::ProductName.Get()),
      m_strVersion(VersionLine(kFileVersion))
{
}

CString CAboutBox::VersionLine(const char* fileVersion)
{
    CString version(fileVersion);
    version.Replace(',', '.');
    version.Remove(' ');
    return "Version " + version;
}

CString CAboutBox::ControlText(UINT controlId) const
{
    // Ids are checked in this order, so if two ids are equal the first text wins.
    if (controlId == m_nProductLineId)
        return m_strProductLine;
    if (controlId == m_nProductNameId)
        return m_strProductName;
    if (controlId == m_nVersionId)
        return m_strVersion;
    return CString();
}

void CQUARVELApp::OnAppAbout()
{
    CAboutBox about(CAboutBox::kIds, "Zarn Application Configuration Utility");
    about.DoModal();
}
