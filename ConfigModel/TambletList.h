// The owning list of a configuration's equipment.
#pragma once

#include "Afx.h"
#include "Equipment.h"

class CTambletList : public CObList {
public:
    CTambletList() = default;
    ~CTambletList() override;

    // Removes and deletes every equipment, head first.
    void DeleteAll();
    // First equipment whose name equals the text, ignoring case; null when none.
    POSITION FindByName(const CString& name) const;

    CEquipment* GetNextEquipment(POSITION& pos) { return static_cast<CEquipment*>(GetNext(pos)); }
    const CEquipment* GetNextEquipment(POSITION& pos) const { return static_cast<const CEquipment*>(GetNext(pos)); }
    CEquipment* GetEquipmentAt(POSITION pos) { return static_cast<CEquipment*>(GetAt(pos)); }
    const CEquipment* GetEquipmentAt(POSITION pos) const { return static_cast<const CEquipment*>(GetAt(pos)); }
};
