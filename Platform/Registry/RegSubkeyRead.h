// The subkeys of one key with all their values, read at once: what a walk of
// RegEnumKeyEx, RegOpenKeyEx, RegEnumValue and RegQueryValueEx over every
// subkey gives, in two queries of one read snapshot instead of several calls
// per subkey (a catalog of thousands of devices is read this way).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RegStore.h"
#include "WinReg.h"

class CRegSubkeyValues {
public:
    // Subkeys in enumeration order (as RegEnumKeyEx lists them).
    size_t size() const { return m_keys.size(); }
    std::string_view Name(size_t key) const
    {
        const Key& k = m_keys[key];
        return std::string_view(m_names.data() + k.nameAt, k.nameLength);
    }
    // A subkey's values in creation order (as RegEnumValue lists them).
    size_t ValueCount(size_t key) const { return m_keys[key].valueCount; }
    RegStore::ValueView Value(size_t key, size_t index) const { return m_values[m_keys[key].firstValue + index]; }

    void Clear()
    {
        m_names.clear();
        m_keys.clear();
        m_values.Clear();
    }

private:
    friend LONG RegReadSubkeysWithValues(HKEY key, CRegSubkeyValues* out);
    struct Key {
        int64_t id = 0;
        uint64_t nameAt = 0;
        uint32_t nameLength = 0, firstValue = 0, valueCount = 0;
    };
    std::string m_names;
    std::vector<Key> m_keys;
    RegStore::ValueRows m_values;
};

// Needs KEY_ENUMERATE_SUB_KEYS on key (the subkeys are read as keys opened
// with KEY_READ would be). ERROR_SUCCESS or the Win32 error code; out is
// cleared first and holds nothing after a failure.
LONG RegReadSubkeysWithValues(HKEY key, CRegSubkeyValues* out);
