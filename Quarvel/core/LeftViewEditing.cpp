// The commands that edit a configuration in memory: add, remove, rename and
// the property dialogs of its equipment, devices and resources.
#include "LeftView.h"

#include "DocumentCommands.h"
#include "QUARVELDoc.h"

bool CLeftView::CheckResourcesConfigured()
{
    return true;
}

void CLeftView::CreateApplicationResources() {}

void CLeftView::AddResource() {}

bool CLeftView::RenameEquipment(const CString&, const CString&)
{
    return false;
}

void RegisterTreeEditingCommands(CQUARVELDoc&) {}
