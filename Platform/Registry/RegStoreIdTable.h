// The store's tables by key id: flat, open-addressed, wiped rather than freed
// between loads. A load finds thousands of keys, and a node per id cost more
// than the lookups.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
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

// Listings found by key id, kept in blocks that never move: a walk adds an
// entry for every key it passes, and a vector grown under them copied every
// entry made so far, each time into fresh pages.
template <class Entry>
class EntryTable {
public:
    Entry* Find(int64_t id)
    {
        const uint32_t at = m_index.Find(id);
        return at == IdMap::kNone ? nullptr : &At(at);
    }
    Entry& Put(int64_t id, Entry&& entry)
    {
        const uint32_t at = m_index.Find(id);
        if (at != IdMap::kNone)
            return At(at) = std::move(entry);
        if (m_size == m_blocks.size() * kBlock)
            m_blocks.push_back(std::make_unique<Entry[]>(kBlock));
        m_index.Put(id, static_cast<uint32_t>(m_size));
        Entry& put = At(m_size++);
        put = std::move(entry);
        return put;
    }
    // Room in the index for n more entries.
    void Reserve(size_t n) { m_index.Reserve(n); }
    void Clear()
    {
        m_index.Clear();
        for (size_t i = 0; i < m_size; ++i)
            At(i) = Entry{};
        m_size = 0;
        // A configuration's entries stay for the next load; more are given back.
        if (m_blocks.size() > kBlocksKept)
            m_blocks.resize(kBlocksKept);
    }

private:
    static constexpr size_t kBlock = 1024, kBlocksKept = 8;
    Entry& At(size_t i) { return m_blocks[i / kBlock][i % kBlock]; }

    IdMap m_index;
    std::vector<std::unique_ptr<Entry[]>> m_blocks;
    size_t m_size = 0;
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
