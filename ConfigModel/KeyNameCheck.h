// Checks of names that become registry key names, made before anything is written.
#pragma once

#include <string>
#include <unordered_map>

#include "Afx.h"

// What the name names, for the message: "configuration", "equipment", "resource",
// "device", "response field".
// True when the name can be a key name: not empty, ".", "..", no backslash or
// slash, at most 255 characters. Otherwise the message says why.
bool CheckKeyName(const char* what, const CString& name, CString& message);

// A catalog device name: a key name that also holds no ";" (names are joined with it).
bool CheckDeviceName(const CString& name, CString& message);

// The key names of one parent key as they are collected: the registry compares
// key names ignoring case, so two names equal that way would share one key.
class CSiblingKeys {
public:
    explicit CSiblingKeys(const char* what) : m_what(what) {}
    // Takes the key name (keyName) of the item called name; false, with a
    // message naming both, when an earlier item already has that key.
    bool Add(const CString& keyName, const CString& name, CString& message);
    bool Add(const CString& name, CString& message) { return Add(name, name, message); }

private:
    const char* m_what;
    std::unordered_map<std::string, CString> m_names; // upper-cased key name -> item name
};

// The check every place a name enters through (registration, add, rename,
// import) makes first: a valid key name whose key (the Virtual Dedicated Reader
// taken as "EZIRK") is none of the siblings' keys. The siblings are the other
// items of the same parent, without the item being renamed.
bool CheckNewKeyName(const char* what, const CString& name, const CStringArray& siblings, CString& message);
