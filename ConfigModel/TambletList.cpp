/*
 * Deletes the list's equipment when the list is cleared or destroyed, and finds equipment by name
 * with a linear, case-insensitive scan from the head.
 */
#include "TambletList.h"

CTambletList::~CTambletList()
{
    DeleteAll();
}

void CTambletList::DeleteAll()
{
    while (!IsEmpty())
        delete static_cast<CEquipment*>(RemoveHead());
}

POSITION CTambletList::FindByName(const CString& name) const
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        POSITION at = pos;
        if (GetNextEquipment(pos)->GetName().CompareNoCase(name) == 0)
            return at;
    }
    return nullptr;
}
