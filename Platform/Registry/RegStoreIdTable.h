// The store's tables by key id: flat, open-addressed, wiped rather than freed
// between loads. A load finds thousands of keys, and a node per id cost more
// than the lookups.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace RegStore {

// Key id -> index, in one open-addressed table (0 is no key).
class IdMap {
public:
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t Find(int64_t id) const
    {
        if (m_slots.empty() || id == 0)
            return kNone;
        for (size_t i = Slot(id);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i].id == id)
                return m_slots[i].value;
            if (m_slots[i].id == 0)
                return kNone;
        }
    }
    void Put(int64_t id, uint32_t value)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        for (size_t i = Slot(id);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i].id == id) {
                m_slots[i].value = value;
                return;
            }
            if (m_slots[i].id == 0) {
                m_slots[i] = Entry{id, value};
                ++m_count;
                return;
            }
        }
    }
    // Room for n more ids without growing on the way.
    void Reserve(size_t n)
    {
        size_t slots = m_slots.empty() ? 64 : m_slots.size();
        while ((m_count + n) * 2 > slots)
            slots *= 2;
        if (slots > m_slots.size())
            Rehash(slots);
    }
    void Clear()
    {
        // A configuration's keys fit and are wiped, not grown again at
        // every load; a larger table is not wiped at every change.
        if (m_slots.size() > 16384)
            std::vector<Entry>().swap(m_slots);
        else if (m_count > 0)
            std::fill(m_slots.begin(), m_slots.end(), Entry{});
        m_count = 0;
    }

private:
    struct Entry {
        int64_t id = 0;
        uint32_t value = 0;
    };
    size_t Slot(int64_t id) const
    {
        return static_cast<size_t>(static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull >> 20) & (m_slots.size() - 1);
    }
    void Grow() { Rehash(m_slots.empty() ? 64 : m_slots.size() * 2); }
    void Rehash(size_t slots)
    {
        std::vector<Entry> old(slots);
        old.swap(m_slots);
        m_count = 0;
        for (const Entry& e : old)
            if (e.id != 0)
                Put(e.id, e.value);
    }
    std::vector<Entry> m_slots;
    size_t m_count = 0;
};

// Listings of one kind, found by key id.
template <class Entry>
struct EntryTable {
    IdMap index;
    std::vector<Entry> entries;

    Entry* Find(int64_t id)
    {
        const uint32_t at = index.Find(id);
        return at == IdMap::kNone ? nullptr : &entries[at];
    }
    Entry& Put(int64_t id, Entry&& entry)
    {
        const uint32_t at = index.Find(id);
        if (at != IdMap::kNone)
            return entries[at] = std::move(entry);
        index.Put(id, static_cast<uint32_t>(entries.size()));
        entries.push_back(std::move(entry));
        return entries.back();
    }
    // Room for n more entries. Reserved again for every listed parent of a
    // walk: the room grows at least twice over, so a walk of many parents
    // does not copy every entry at each.
    void Reserve(size_t n)
    {
        index.Reserve(n);
        if (entries.size() + n > entries.capacity())
            entries.reserve(std::max(entries.size() + n, entries.capacity() * 2));
    }
    void Clear()
    {
        index.Clear();
        entries.clear();
    }
};

// Key ids known to exist.
class IdSet {
public:
    bool Contains(int64_t id) const { return m_ids.Find(id) != IdMap::kNone; }
    void Insert(int64_t id)
    {
        if (id != 0)
            m_ids.Put(id, 0);
    }
    void Reserve(size_t n) { m_ids.Reserve(n); }
    void Clear() { m_ids.Clear(); }

private:
    IdMap m_ids;
};

} // namespace RegStore
