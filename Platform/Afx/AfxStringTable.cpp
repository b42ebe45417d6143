/*
 * Keeps one process-wide map from a (module, id) pair to a text pointer. A mutex guards the map,
 * so strings can be added and looked up from any thread.
 */
#include "AfxStringTable.h"

#include <map>
#include <mutex>

namespace {

struct Tables {
    std::mutex lock;
    std::map<std::pair<HMODULE, UINT>, const char*> entries;
};

Tables& GetTables()
{
    static Tables* tables = new Tables; // never destroyed: used by static objects at exit
    return *tables;
}

} // namespace

void AfxAddStrings(HMODULE module, const AfxStringEntry* entries, size_t count)
{
    Tables& t = GetTables();
    std::lock_guard<std::mutex> guard(t.lock);
    // A repeated id for the same module replaces the earlier text pointer.
    for (size_t i = 0; i < count; ++i)
        t.entries[{module, entries[i].id}] = entries[i].text;
}

void AfxAddStrings(HMODULE module, std::initializer_list<AfxStringEntry> entries)
{
    AfxAddStrings(module, entries.begin(), entries.size());
}

const char* AfxFindString(UINT id, HMODULE module)
{
    Tables& t = GetTables();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find({module, id});
    return it == t.entries.end() ? nullptr : it->second;
}
