// A 1.x product database as sites have it, in layout 1.1 or 1.2, written
// through the record layer's connection with every value bound; and the
// reading of a table's rows as text for the expected-row checks.
#pragma once

#include <string>
#include <vector>

#include "OdbcSession.h"

namespace legacy {

enum class Layout { V11, V12 };

// Creates the 1.x tables and their rows. columnsOverride, when given, adds
// one extra column to UserSecurity (3 columns) or drops the last one of
// CONSIGNMENT_MCDID (19 columns), for the detection cases.
struct Variant {
    bool userSecurityExtraColumn = false;
    bool mcdidMissingColumn = false;
    bool withoutMcdid = false;
    bool tablesOnly = false; // the tables without their rows
};
bool Build(OdbcSession::Connection& db, Layout layout, std::string& error, const Variant& variant = {});

// The rows of a query, columns joined by '|', NULL as "NULL", trailing
// blanks of texts removed (CHAR columns come back padded on PostgreSQL).
std::vector<std::string> Rows(const std::string& connect, const std::string& sql, bool sorted = false);

// The ALC data blob: cert method 500, hash method 2, the four sizes, and a
// 20-byte code hash enabled by byte 123.
std::string AlcBlob();

} // namespace legacy
