// What an application module reports about itself. A module of interface
// version 3.x receives a pointer to this object and fills it through its own
// build of this class, so the members, their order and their types are part
// of the module interface.
#pragma once

#include "Afx.h"
#include "AppResponseField.h"
#include "ZarnException.h"

class CApplicationConfiguration {
public:
    CApplicationConfiguration();
    virtual ~CApplicationConfiguration();

    CString GetName() const { return m_strName; }
    CString GetVersion() const { return m_strVersion; }

    // The next name of all resource names in the map's order; start with
    // m_mapAllResourceNames.GetStartPosition(), null after the last name.
    CString GetNextResourceName(POSITION& pos) const;

    // Field p (1 for the first) and p moved on, 0 after the last; an empty
    // holder and 0 when p is out of range.
    CRCPtr<CAppResponseField> GetNextResponseField(int& p) const;

    // Throw CRCPtr<VantrellZarn::CZarnApiException> for a reserved name or a
    // name already used by either kind; an empty name is skipped.
    void AddCryptoDevice(const CString& name, bool permitReserved = false);
    void AddKeyReader(const CString& name);

    void Clear();

    CString m_strName;
    CString m_strVersion;
    bool m_bProduction;
    CMapStringToPtr m_mapCryptoDevices;
    CMapStringToPtr m_mapKeyReaders;
    CArray<CRCPtr<CAppResponseField>> m_arrResponseFields;
    CMapStringToPtr m_mapAllResourceNames;
    bool m_bFinal;
    unsigned m_uReserved;
};

// Accepts the name and enters it into allNames, or throws; false for an empty
// name. "ZIRK" is always reserved, "EZIRK" unless permitReserved is set.
bool ValidateDeviceName(const CString& name, CMapStringToPtr& allNames, bool permitReserved);
