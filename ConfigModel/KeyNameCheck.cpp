/*
 * Validates names before they become registry key names and builds the error message. CheckKeyName
 * covers length, ".", "..", separators and zero bytes. CheckDeviceName adds ";" and first runs a
 * single table pass so that valid names skip the detailed checks. CSiblingKeys detects names that
 * collide once case is ignored. CheckNewKeyName combines the key check with a collision check
 * against the siblings.
 */
#include "KeyNameCheck.h"

#include <array>

#include "ConfigLayout.h"

namespace {

const char* Article(const char* what)
{
    // The choice rests only on a lower-case first letter: "equipment" gets "an" and "device" gets
    // "a".
    switch (what[0]) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
        return "an";
    default:
        return "a";
    }
}

// One pass over the name: loads check thousands of names.
bool HoldsKeySeparatorOrZero(const std::string& name)
{
    // The flags are ORed over the whole name with no branches or early exit.
    unsigned char bad = 0;
    for (const char ch : name)
        bad |= static_cast<unsigned char>(ch == '\\') | static_cast<unsigned char>(ch == '/')
            | static_cast<unsigned char>(ch == '\0');
    return bad != 0;
}

// The upper-case form the registry compares key names by; most names are
// ASCII and need no table.
std::string UpperKeyName(const CString& name)
{
    std::string upper = name.str();
    for (char& ch : upper) {
        // One byte at or above 0x80 sends the whole name through CString::MakeUpper. Otherwise
        // only a-z are shifted; "Key1" becomes "KEY1".
        if (static_cast<unsigned char>(ch) >= 0x80)
            return CString(name).MakeUpper().str();
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    }
    return upper;
}

} // namespace

bool CheckKeyName(const char* what, const CString& name, CString& message)
{
    // Length is checked first, so an over-long name gets the length message even if it also holds
    // a slash.
    if (name.GetLength() > 255) {
        message = CString("Error: The configuration contains ") + Article(what) + " " + what
            + " name greater than 255 characters: " + name;
        return false;
    }
    if (name.IsEmpty() || name == "." || name == ".." || HoldsKeySeparatorOrZero(name.str())) {
        message = CString("Error: The configuration contains an invalid ") + what + " name: \"" + name
            + "\"\nNames must not be empty, \".\" or \"..\", and backslashes and slashes are not allowed.";
        return false;
    }
    return true;
}

bool CheckDeviceName(const CString& name, CString& message)
{
    // One pass for the usual, valid name; the checks below say what is wrong.
    static constexpr auto kBad = [] {
        std::array<unsigned char, 256> bad{};
        for (const unsigned char ch : {'\\', '/', '\0', ';'})
            bad[ch] = 1;
        return bad;
    }();
    const std::string& s = name.str();
    // Short-circuiting means s[0] is read only when s is not empty. "." and ".." are flagged,
    // while ".x" is not.
    unsigned char bad = s.empty() || s.size() > 255 || (s[0] == '.' && (s.size() == 1 || s == ".."));
    for (const char ch : s)
        bad |= kBad[static_cast<unsigned char>(ch)];
    // This is the fast path. Only a flagged name goes on to the checks below, which produce the
    // message.
    if (!bad)
        return true;
    if (!CheckKeyName("device", name, message))
        return false;
    if (name.Find(';') >= 0) {
        message =
            "Error: The configuration contains an invalid device name: \"" + name + "\"\nSemicolons are not allowed.";
        return false;
    }
    return true;
}

bool CSiblingKeys::Add(const CString& keyName, const CString& name, CString& message)
{
    // emplace leaves an existing entry untouched, so on a collision the entry still holds the
    // earlier item's name for the message.
    const auto inserted = m_names.emplace(UpperKeyName(keyName), name);
    if (inserted.second)
        return true;
    message = CString("Error: The configuration contains the ") + m_what + " names \"" + inserted.first->second
        + "\" and \"" + name + "\", which would be stored under the same registry key.";
    return false;
}

bool CheckNewKeyName(const char* what, const CString& name, const CStringArray& siblings, CString& message)
{
    if (!CheckKeyName(what, name, message))
        return false;
    CSiblingKeys keys(what);
    CString ignored; // siblings that share a key already are not this name's fault
    // Siblings are added first with their messages discarded, so only a collision involving the
    // new name can make the final Add fail.
    for (INT_PTR i = 0; i < siblings.GetSize(); ++i)
        keys.Add(ConfigLayout::StorageName(siblings[i]), siblings[i], ignored);
    return keys.Add(ConfigLayout::StorageName(name), name, message);
}
