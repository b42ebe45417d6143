// The registry helpers every user of the registry shares: an owning key
// handle and the one table of root key names.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "WinReg.h"

// Closes its key when it goes; moves, never copies.
class CRegKeyHandle {
public:
    CRegKeyHandle() = default;
    explicit CRegKeyHandle(HKEY key) : m_key(key) {}
    ~CRegKeyHandle() { Close(); }
    CRegKeyHandle(CRegKeyHandle&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
    CRegKeyHandle& operator=(CRegKeyHandle&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_key = std::exchange(other.m_key, nullptr);
        }
        return *this;
    }
    CRegKeyHandle(const CRegKeyHandle&) = delete;
    CRegKeyHandle& operator=(const CRegKeyHandle&) = delete;

    // For the Reg* calls that hand out a key: closes the one held first.
    HKEY* Out()
    {
        Close();
        return &m_key;
    }
    HKEY Get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }
    HKEY Release() { return std::exchange(m_key, nullptr); }
    void Close();

    LSTATUS Open(HKEY parent, const char* subKey, REGSAM access);
    LSTATUS Create(HKEY parent, const char* subKey, REGSAM access, DWORD* disposition = nullptr);
    // A text value with its terminating zero (REG_SZ or REG_EXPAND_SZ).
    LSTATUS SetString(const char* name, const std::string& text, DWORD type = REG_SZ);

private:
    HKEY m_key = nullptr;
};

struct RegRootName {
    const char* full; // "HKEY_LOCAL_MACHINE"
    const char* abbrev; // "HKLM"
    HKEY key;
};

// The root named by its full name or, when abbreviations are allowed, its
// short one, compared ignoring case; nullptr when none.
const RegRootName* FindRegRoot(std::string_view name, bool allowAbbreviation);
// The full name of a root key; nullptr for any other key.
const char* RegRootFullName(HKEY root);
