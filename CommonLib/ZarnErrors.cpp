/*
 * Maps numeric Zarn API error codes to fixed English messages and uses that lookup to describe a
 * CZarnApiException. The messages sit in a constant table kept in ascending code order, which
 * GetZarnApiErrorMessage binary-searches. Describe joins the code, the looked-up message and the
 * file and line the exception was raised at into one line of text. The table and lookup change no
 * state.
 */
#include "ZarnErrors.h"

#include <algorithm>
#include <iterator>

namespace VantrellZarn {

namespace {

// One entry of the lookup table: a code and a pointer to its static message text, which callers
// receive directly and must not free.
struct ApiErrorRow {
    DWORD code;
    const char* message;
};

// Sorted by code.
const ApiErrorRow kApiErrors[] = {
    {0x1, "Time out happened while waiting to receive data."},
    {0x2, "Cannot access device because it is locked by another thread."},
    {0x90, "Object is not in the database."},
    {0x92, "Object has expired."},
    {0x95, "Invalid date parameter."},
    {0x96, "Object already exists."},
    {0xA0, "Error accessing database."},
    {0xA2, "Multiple Objects have been found."},
    {0xA3, "Internal database error."},
    {0xA4, "Internal memory error."},
    {0xA5, "Invalid object ID."},
    {0xA6, "No object content."},
    {0xA7, "Key number required for operation."},
    {0xAB, "The record version is missing or not current."},
    {0xAE, "Error getting a database connection lock."},
    {0xAF, "No query information was provided in request for object."},
    {0xF2, "A requested record is locked."},
    {0xF5, "Bad SQL query expression."},
    {0x100, "An invalid handle was specified."},
    {0x101, "An internal error occurred."},
    {0x102, "General object pointer is NULL."},
    {0x103, "Record version of general object does not allow operations."},
    {0x104, "An internal database error occurred."},
    {0x1000, "Unknown destination."},
    {0x1001, "Invalid VCC."},
    {0x1002, "Invalid baud rate."},
    {0x1003, "Invalid frequency."},
    {0x1004, "Invalid ISO APDU case."},
    {0x1005, "Command is not a valid ISO command; probably length is wrong."},
    {0x1006, "Invalid accept code for ZarnComplete()."},
    {0x1009, "Cannot mix ports in bulk command."},
    {0x1011, "APDU length doesn't match with command contents."},
    {0x1012, "Embedded application timed out while waiting to receive response."},
    {0x1013, "Response data does not follow specification."},
    {0x1015, "Use of API function available only in initialization phase."},
    {0x1016, "Use of API function available only in production phase."},
    {0x1017, "Use of API function available only in terminate phase."},
    {0x1022, "Invalid variable type."},
    {0x1024, "Cannot find global value."},
    {0x1026, "Variable name cannot be blank."},
    {0x1027, "Buffer for retrieving data is too small."},
    {0x1029, "Invalid baud rate."},
    {0x1030, "Invalid parity."},
    {0x1031, "Invalid data bits."},
    {0x1032, "Invalid stop bit."},
    {0x1033, "Invalid flow control."},
    {0x1034, "Use of API function not available in production phase"},
    {0x1036, "The actual data type is BSTRING."},
    {0x1037, "The actual data type is CSTRING."},
    {0x1038, "The actual data type is INTEGER."},
    {0x1041, "Index is out of range."},
    {0x1042, "Length is invalid."},
    {0x1043, "The converted value is too large."},
    {0x1045, "Integer string contains an invalid character."},
    {0x1046, "String encoding is invalid."},
    {0x1047, "Invalid station number."},
    {0x1048, "Low-level driver returned non-zero status."},
    {0x1049, "Invalid VPP."},
    {0x104A, "Invalid reader attribute value."},
    {0x104B, "Invalid F or D value."},
    {0x1200, "Size of the array for audit data is too small."},
    {0x1201, "Invalid response field name."},
    {0x2000, "Internal error."},
    {0x2001, "The API function is not available."},
    {0x2030, "Use of global value that has not been created."},
    {0x2037, "Time out happened while waiting to create global value."},
    {0x2038, "Internal error."},
    {0x2039, "Internal error."},
    {0x2103, "Received a request for an unknown resource device."},
    {0x2111, "Device not responding: a resource isn't present, or network problems occurred."},
    {0x2124, "Key reader received unrecognized command."},
    {0x2125, "External ZIRK not present."},
    {0x2200, "Brantock COM error: Brantock not present or invalid hostname specified."},
    {0x2203, "Brantock experienced an internal error."},
    {0x2204, "Timeout in getting response from device."},
    {0x2220, "The response field has already been defined."},
    {0x2221, "The device name has already been defined."},
    {0x2222, "The device name is reserved."},
    {0x2223, "The response field name is reserved."},
    {0x2300, "Unknown check flag for addition of sub command."},
    {0x2301, "Sub command cannot be added without exceeding the maximum buffer size."},
    {0x2302, "Index for retrieving sub command result is invalid."},
    {0x2303, "Attempt to use a bulk command without first initializing."},
    {0x2304, "Attempt to add to or run a bulk command that has already been run."},
    {0x2305, "Card type is incompatible with hardware version or port."},
    {0x2306, "This function is available for MIFARE only, but the card type is not CT_MIFARE."},
    {0x2307, "This function is available for FeliCa only, but the card type is not CT_FELICA."},
    {0x2308, "Invalid DRI or DSI value."},
    {0x2309, "Invalid field strength value."},
    {0x2404, "Supplied data is not long enough."},
    {0x2405, "Supplied data is too long."},
    {0x2406, "The requested serial memory operation is unavailable."},
    {0x2407, "Invalid pad."},
    {0x20020, "Database server connection was lost; unable to reconnect."},
    {0x20021, "Database communication error."},
};

} // namespace

// The lookup is a binary search, so the table must stay in ascending code order; a row placed out
// of order can make nearby codes fall through to the fallback. For 0x92, lower_bound lands on the
// 0x92 row and returns "Object has expired.". For 0x91 it lands on that same row, the codes
// differ, and the fallback is returned. For 0x30000 it reaches the end.
const char* GetZarnApiErrorMessage(DWORD code)
{
    const ApiErrorRow* end = std::end(kApiErrors);
    // The comparator takes the row first and the searched code second, the order lower_bound
    // passes them in.
    const ApiErrorRow* it = std::lower_bound(std::begin(kApiErrors), end, code,
                                             [](const ApiErrorRow& row, DWORD c) { return row.code < c; });
    // lower_bound gives the first row not below the code, so equality must still be checked: a
    // miss yields a later row or the end.
    if (it != end && it->code == code)
        return it->message;
    // The fallback is a string literal, so every return points at storage that lives for the whole
    // process.
    return "Zarn API exception";
}

CString CZarnApiException::Describe() const
{
    return FormatString("Zarn API [0x%08X] %s (%s:%d)", m_dwErrorCode, GetZarnApiErrorMessage(m_dwErrorCode),
                        m_strFile.GetString(), m_nLine);
}

} // namespace VantrellZarn
