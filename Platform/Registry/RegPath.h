// Full registry paths, "ROOT\key\...\name", split into the root key, the key
// below it and (for a value) the value name. Every reader of such a path
// splits it here, so all of them read its edges alike:
// - the first part names the root, compared ignoring case: the full name
//   ("HKEY_LOCAL_MACHINE") always, the short one ("HKLM") only when the form
//   allows it; a path that starts with a backslash names no root;
// - one backslash at the end of a key path is dropped, as the registry itself
//   drops it ("HKLM\A\" is HKLM\A, "HKLM\" the root), and said so; two are
//   refused (the registry would drop one of them and take the rest);
// - a value path's last part is the value name, so a backslash at its end
//   names the key's unnamed value, and "ROOT\name" a value of the root itself;
// - other empty parts stay where they are, for the registry to refuse.
#pragma once

#include <string_view>

#include "Afx.h"
#include "WinReg.h"

enum RegPathForm : unsigned {
    REG_PATH_KEY = 0,
    REG_PATH_VALUE = 1, // the last part is a value name
    REG_PATH_SHORT_ROOTS = 2, // "HKLM" names HKEY_LOCAL_MACHINE too
};

struct RegPath {
    HKEY root = nullptr;
    const char* rootName = nullptr; // the root's full name
    CString subKey; // the key below the root; "" is the root itself
    CString valueName; // value paths: "" is the unnamed value
    bool trailingBackslash = false; // the key path ended in a backslash, dropped from subKey
};

// False, leaving path as it was, when the first part names no root, a value
// path has no part after it, or the key path ends in two backslashes.
bool ParseRegPath(std::string_view text, unsigned form, RegPath& path);
