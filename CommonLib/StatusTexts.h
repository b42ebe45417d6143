// Statuses of the Kestrin client and their texts. The texts live in a string
// table of a module that the application hands over at start-up.
#pragma once

#include "Afx.h"

// The status every Kestrin client call returns. Statuses come in four groups:
// 0 and 1; -144 to -255; -65537 to -65550; -131072 to -131176.
enum MorlApiStatus : int {
    MORL_SUCCESS = 0,
    MORL_WARNING = 1,
    MORL_NO_OBJECT_FOUND = -144,
    MORL_OBJECT_EXISTS = -145,
    MORL_DATABASE_ERROR = -160,
    MORL_DATABASE_OPEN_FAILED = -161,
    MORL_DATABASE_CONNECTION_LOST = -162,
    MORL_DATABASE_INTERNAL_ERROR = -170,
    MORL_PARAMETER_MISSING = -171,
    MORL_PARAMETER_INVALID = -172,
    MORL_PACKAGE_INVALID = -180,
    MORL_SETTING_UNKNOWN = -231,
    MORL_SETTING_INVALID = -232,
    MORL_SETTING_MISSING = -233,
    MORL_SETTING_WRITE_FAILED = -236,
    MORL_SETTING_READ_FAILED = -237,
    MORL_SERVICE_INTERNAL_ERROR = -255,
    MORL_SERVICE_UNREACHABLE = -65537,
    MORL_CONNECTION_LOST = -65538,
    MORL_SERVER_UNAVAILABLE = -65539,
    MORL_TIMEOUT = -65542,
    MORL_ACCESS_DENIED = -65545,
    MORL_NOT_INITIALIZED = -65546,
    MORL_ALREADY_INITIALIZED = -65547,
    MORL_CLIENT_NAME_INVALID = -65548,
    MORL_CLIENT_INTERNAL_ERROR = -65550,
    MORL_SERVER_ERROR_FIRST = -131072,
    MORL_SERVER_ERROR_LAST = -131176,
};

// The string id of the text of any status not in the table.
enum { MORL_UNKNOWN_STATUS_STRING_ID = 27137 };

// The string id that holds the text of a status.
UINT GetMorlApiStatusStringId(MorlApiStatus status);

// Adds the texts of every status to the string table of a module (null: the
// program itself). The application calls this for the module it hands over.
void AddMorlApiStatusTexts(HMODULE module);

// Remembers the module whose string table holds the status texts, for the
// rest of the process.
void SetStatusTextModule(HMODULE module);

// "MORL Error: <text>: 0x<absolute status, 8 hex digits>"; the text is empty
// when no module was set or the module lacks it.
CString GetMorlApiStatusText(MorlApiStatus status);

// The number of statuses with a text of their own.
int GetMorlApiStatusCount();
