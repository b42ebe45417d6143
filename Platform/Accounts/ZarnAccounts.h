// What the accounts stand-in offers beyond the network management calls.
#pragma once

#include <string>

#include "LmAccess.h"

namespace ZarnAccounts {

// Where the accounts live under HKEY_LOCAL_MACHINE.
extern const char* const kUsersKey; // one subkey per user
extern const char* const kAliasesKey; // one subkey per local group, members below it

// The built-in group whose members hold administrator rights.
extern const char* const kAdministratorsGroup;

// This machine's name in upper case, as accounts are qualified with it.
std::string ComputerName();
// True for a null or empty server, or this machine's name (with or without
// the "\\" prefix), without regard to case.
bool IsLocalServer(LPCWSTR server);

// Whether the running process holds administrator rights: it runs as root,
// or userName (the process's user) belongs to the Administrators group.
bool ProcessIsAdministrator(const char* userName);

// Text conversions between the program's byte texts (UTF-8) and wide ones.
// Bytes that are not UTF-8 are read as Windows-1252; wide text that is not
// Unicode gives an empty text (never a valid name).
std::wstring Widen(const char* text);
std::string Narrow(const wchar_t* text);

} // namespace ZarnAccounts
