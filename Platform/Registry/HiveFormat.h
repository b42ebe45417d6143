// Registry hive files (regf): the empty hive that hivex then fills, and the
// text conversions between the store's byte strings and the hive's forms.
#pragma once

#include <string>
#include <string_view>

#include "WinTypes.h"

namespace ZarnHive {

// A valid hive of one base block and one bin holding the root key (named
// rootName) and its security cell (sd: a self-relative security descriptor).
std::string EmptyHive(std::string_view rootName, std::string_view sd);

// hivex speaks UTF-8; the store keeps names as bytes (Latin-1).
std::string Latin1ToUtf8(std::string_view s);
// False when the text holds a character above U+00FF or is not UTF-8.
bool Utf8ToLatin1(std::string_view s, std::string* out);
// String values live in hives as UTF-16LE.
std::string Latin1ToUtf16(std::string_view s);
std::string Utf16ToLatin1(std::string_view s);

bool IsStringType(DWORD type);

} // namespace ZarnHive
