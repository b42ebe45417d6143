#include "QUARVELApp.h"

#include "CatalogStore.h"
#include "ConfigLayout.h"
#include "MswRegistry.h"
#include "QUARVELDoc.h"
#include "UiPort.h"

namespace {
CQUARVELApp* g_app = nullptr;
}

CQUARVELApp* QuarvelApp()
{
    return g_app;
}

CQUARVELApp::CQUARVELApp() : m_folderBrowser(nullptr, "\nPlease Select Folder:")
{
    g_app = this;
}

CQUARVELApp::~CQUARVELApp()
{
    m_docManager.CloseAllDocuments(TRUE);
    if (g_app == this)
        g_app = nullptr;
}

void CQUARVELApp::LoadDeviceCatalog()
{
    if (!m_pDeviceCatalog)
        m_pDeviceCatalog = std::make_unique<CDeviceList>();
    CatalogStore::LoadDeviceCatalog(*m_pDeviceCatalog);
}

bool CQUARVELApp::SaveDeviceCatalog()
{
    if (!m_pDeviceCatalog)
        m_pDeviceCatalog = std::make_unique<CDeviceList>();
    CString message;
    if (CatalogStore::SaveDeviceCatalog(*m_pDeviceCatalog, message))
        return true;
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
    return false;
}

bool CQUARVELApp::DeleteConfigurationKey(const CString& name)
{
    return MswRegistry::DeleteKeyTree(ConfigLayout::ConfigurationKey(name)) != 0;
}

CQUARVELDoc* CQUARVELApp::FindOpenDocument(const CString& name) const
{
    POSITION t = m_docManager.GetFirstDocTemplatePosition();
    if (!t)
        return nullptr;
    CDocTemplate* docTemplate = m_docManager.GetNextDocTemplate(t);
    for (POSITION p = docTemplate->GetFirstDocPosition(); p;) {
        auto* doc = dynamic_cast<CQUARVELDoc*>(docTemplate->GetNextDoc(p));
        if (doc && doc->GetConfigName() == name)
            return doc;
    }
    return nullptr;
}
