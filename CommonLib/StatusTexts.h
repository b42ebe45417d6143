// Statuses of the Kestrin client and their texts. The texts live in a string
// table of a module that the application hands over at start-up.
#pragma once

#include "Afx.h"
#include "MorlStatus.h"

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
