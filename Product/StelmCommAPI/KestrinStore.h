// Kestrin's own store of the remote settings: a SQLite database in the prefix,
// shared by every process of the prefix and apart from the local registry.
#pragma once

#include <string>

#include "StatusTexts.h"

struct sqlite3;

class CKestrinStore {
public:
    // What a value is stored as; a read of another kind is a type mismatch.
    enum Kind { KIND_DWORD = 4, KIND_STRING = 31, KIND_BINARY = 1 };

    CKestrinStore() = default;
    ~CKestrinStore();
    CKestrinStore(const CKestrinStore&) = delete;
    CKestrinStore& operator=(const CKestrinStore&) = delete;

    // The folder of the store: <prefix>/Kestrin.
    static std::string Folder();

    // Opens (creating when missing) the store. Access is granted by the
    // permission bits of the folder and the database file, for every user
    // alike: the service keeps its own rights and does not exempt root.
    MorlApiStatus Open();

    // The value stored for a setting, found by its registry path (letter case ignored).
    MorlApiStatus Get(const std::string& key, Kind kind, std::string& value);
    MorlApiStatus Set(const std::string& key, Kind kind, const std::string& value);

private:
    sqlite3* m_db = nullptr;
};
