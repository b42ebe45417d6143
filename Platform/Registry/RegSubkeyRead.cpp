#include "RegSubkeyRead.h"

#include <algorithm>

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
    std::vector<int64_t> ids; // of the rows of the subkey at hand
    std::vector<RegStore::ValueRows::Row> group;
    std::vector<uint32_t> order;
    const auto inCreationOrder = [&](const CRegSubkeyValues::Key& k) {
        RegStore::ValueRows::Row* r = rows.rows.data() + k.firstValue;
        const size_t n = ids.size();
        if (n <= 16) {
            // A device's handful of values: sorted in place.
            for (size_t i = 1; i < n; ++i)
                for (size_t j = i; j > 0 && ids[j - 1] > ids[j]; --j) {
                    std::swap(ids[j - 1], ids[j]);
                    std::swap(r[j - 1], r[j]);
                }
            return;
        }
        if (std::is_sorted(ids.begin(), ids.end()))
            return;
        order.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return ids[a] < ids[b]; });
        group.assign(r, r + n);
        for (size_t i = 0; i < n; ++i)
            r[i] = group[order[i]];
    };
    // The values come subkey by subkey in the subkeys' order, each subkey's in
    // its name order: put in creation order here.
    size_t at = 0; // the subkey whose values come now
    e = RegStore::EachChildValue(c, id, [&](int64_t owner, int64_t valueId, const RegStore::ValueView& v) {
        if (at == out->m_keys.size())
            return ERROR_REGISTRY_CORRUPT; // values without a subkey: not one state
        if (out->m_keys[at].id != owner || out->m_keys[at].valueCount == 0) {
            if (out->m_keys[at].valueCount > 0)
                inCreationOrder(out->m_keys[at]);
            // Subkeys without values have no rows: pass them.
            while (at < out->m_keys.size() && out->m_keys[at].id != owner)
                ++at;
            if (at == out->m_keys.size())
                return ERROR_REGISTRY_CORRUPT; // the two queries disagree: not one state
            if (out->m_keys[at].valueCount > 0)
                return ERROR_REGISTRY_CORRUPT; // a subkey's rows not together
            out->m_keys[at].firstValue = static_cast<uint32_t>(rows.size());
            ids.clear();
        }
        ++out->m_keys[at].valueCount;
        ids.push_back(valueId);
        rows.Append(v.name, v.type, v.data, std::string_view(), v.raw);
        return ERROR_SUCCESS;
    });
    if (e != ERROR_SUCCESS)
        return fail(e);
    if (at < out->m_keys.size() && out->m_keys[at].valueCount > 0)
        inCreationOrder(out->m_keys[at]);
    return ERROR_SUCCESS;
}
