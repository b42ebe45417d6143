// The machine's and the user's names, with the Win32 call shapes.
#pragma once

#include "WinTypes.h"

typedef enum _COMPUTER_NAME_FORMAT {
    ComputerNameNetBIOS,
    ComputerNameDnsHostname,
} COMPUTER_NAME_FORMAT;

// The host name as the host's resolver knows it; only ComputerNameDnsHostname
// is served (ERROR_INVALID_PARAMETER for the others). On entry size holds the
// buffer's length; on success the name's length, on ERROR_MORE_DATA the length
// needed with the terminator.
BOOL GetComputerNameEx(COMPUTER_NAME_FORMAT format, LPSTR buffer, LPDWORD size);

// The effective user's logon name. size as for GetComputerNameEx, except that
// on success it counts the terminator too, as Windows does.
BOOL GetUserName(LPSTR buffer, LPDWORD size);
