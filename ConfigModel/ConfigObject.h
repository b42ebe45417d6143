// Common base of the item data of a configuration tree: devices and key readers.
#pragma once

#include "Afx.h"

class CConfigObject : public CObject {
public:
    // Nonzero for a key reader.
    virtual int IsKeyReader() const = 0;

protected:
    CConfigObject() = default;
    CConfigObject(const CConfigObject&) = default;
    CConfigObject& operator=(const CConfigObject&) = default;
};
