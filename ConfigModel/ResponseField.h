// One response field of an application configuration, held by value.
#pragma once

#include "Afx.h"

class CResponseField {
public:
    CResponseField() = default;
    CResponseField(const CString& name, int type, int sequence) : m_name(name), m_type(type), m_sequence(sequence) {}

    CString GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    // The type number the application declares for the field.
    int GetType() const { return m_type; }
    int GetSequence() const { return m_sequence; }

    friend bool operator==(const CResponseField& a, const CResponseField& b)
    {
        return a.m_name == b.m_name && a.m_type == b.m_type && a.m_sequence == b.m_sequence;
    }

private:
    CString m_name;
    int m_type = 0;
    int m_sequence = 0;
};

typedef CList<CResponseField, const CResponseField&> CResponseFieldList;
