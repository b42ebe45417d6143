/*
 * Checks names before they become registry key names, returning false with a message that names
 * the kind of name and the rule it breaks.
 */
#include "KeyNameCheck.h"

namespace {

// Picks the article by the first letter: "equipment" gives "an", "resource" gives "a".
const char* Article(const char* what)
{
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

} // namespace

bool CheckKeyName(const char* what, const CString& name, CString& message)
{
    // Length is checked first, so an overlong name gets the length message even if it breaks other
    // rules too.
    if (name.GetLength() > 255) {
        message = CString("Error: The configuration contains ") + Article(what) + " " + what
            + " name greater than 255 characters: " + name;
        return false;
    }
    if (name.IsEmpty() || name == "." || name == ".." || name.FindOneOf("\\/") >= 0
        || name.str().find('\0') != std::string::npos) {
        message = CString("Error: The configuration contains an invalid ") + what + " name: \"" + name
            + "\"\nNames must not be empty, \".\" or \"..\", and backslashes and slashes are not allowed.";
        return false;
    }
    return true;
}

bool CheckDeviceName(const CString& name, CString& message)
{
    if (!CheckKeyName("device", name, message))
        return false;
    if (name.Find(';') >= 0) {
        message =
            "Error: The configuration contains an invalid device name: \"" + name + "\"\nSemicolons are not allowed.";
        return false;
    }
    return true;
}
