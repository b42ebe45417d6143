#include "RegSubkeyRead.h"

#include "RegInternal.h"
#include "RegTransaction.h"

LONG RegReadSubkeysWithValues(HKEY key, CRegSubkeyValues* out)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    out->Clear();
    LONG e = ERROR_SUCCESS;
    RegStore::Connection* c = RegStore::Get(&e);
    if (!c)
        return e;
    // The key's existence and the two queries see one state, whatever other
    // processes write.
    CRegReadTransaction snapshot;
    if (snapshot.Status() != ERROR_SUCCESS)
        return snapshot.Status();
    int64_t id;
    e = RegInternal::Resolve(key, KEY_ENUMERATE_SUB_KEYS, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    const auto fail = [&](LONG error) {
        out->Clear();
        return error;
    };
    e = RegStore::EachSubkey(c, id, [&](int64_t subkey, std::string_view name) {
        CRegSubkeyValues::Key k;
        k.id = subkey;
        k.nameAt = out->m_names.size();
        k.nameLength = static_cast<uint32_t>(name.size());
        out->m_names.append(name);
        out->m_keys.push_back(k);
        return ERROR_SUCCESS;
    });
    if (e != ERROR_SUCCESS)
        return fail(e);
    RegStore::ValueRows& rows = out->m_values;
    // The values come subkey by subkey in the subkeys' order, each subkey's
    // in creation order.
    size_t at = 0; // the subkey whose values come now
    e = RegStore::EachChildValue(c, id, [&](int64_t owner, int64_t, const RegStore::ValueView& v) {
        if (at == out->m_keys.size())
            return ERROR_REGISTRY_CORRUPT; // values without a subkey: not one state
        if (out->m_keys[at].id != owner || out->m_keys[at].valueCount == 0) {
            // Subkeys without values have no rows: pass them.
            while (at < out->m_keys.size() && out->m_keys[at].id != owner)
                ++at;
            if (at == out->m_keys.size())
                return ERROR_REGISTRY_CORRUPT; // the two queries disagree: not one state
            if (out->m_keys[at].valueCount > 0)
                return ERROR_REGISTRY_CORRUPT; // a subkey's rows not together
            out->m_keys[at].firstValue = static_cast<uint32_t>(rows.size());
        }
        ++out->m_keys[at].valueCount;
        rows.Append(v.name, v.type, v.data, std::string_view(), v.raw);
        return ERROR_SUCCESS;
    });
    return e == ERROR_SUCCESS ? e : fail(e);
}
