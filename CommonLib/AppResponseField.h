// One response field that an application module produces. Modules make them
// with their own build of this class; the last holder deletes the field
// through the virtual destructor, that is, in the module's code.
#pragma once

#include "Afx.h"

class CAppResponseField {
public:
    CAppResponseField(const CString& name, int type) : m_strName(name), m_nType(type) {}
    virtual ~CAppResponseField();

    CString m_strName;
    int m_nType;
};
