// Kestrin's reading of general key objects from the product database's
// GENERALKEY table, through ODBC.
#pragma once

#include <string>
#include <vector>

#include "KestrinClient.h"

// Fills objects with the rows of the database the connection string opens
// that match the filter, in key number order. The filter's query bytes
// select the members compared; without query bytes every member that differs
// from its cleared value is compared (the numbers and the key blob only when
// selected). Values are bound, never spliced.
MorlApiStatus QueryGeneralKeys(const std::string& connect, const Kestrin::KeyObject& filter,
                               std::vector<Kestrin::KeyObject>& objects);
