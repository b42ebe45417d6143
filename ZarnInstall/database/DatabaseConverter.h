// The 1.x product database's converter: the detection through the data
// source "Stelmar", and the table-by-table conversion into the current
// product database with its value transforms, placeholder keys and progress
// report.
#pragma once

#include <functional>

#include "Afx.h"
#include "Records.h"

// What the detection found: a connection failure is not "not 1.x".
enum class LegacyDetection { Legacy, NotLegacy, NoConnection };

class CDatabaseConverter {
public:
    CDatabaseConverter();
    virtual ~CDatabaseConverter();

    // Keeps the login; only the server name is used later.
    void SetConnection(const CString& server, const CString& user, const CString& password);
    // Sets the 1.1 flag. Empty texts mean the default login.
    bool DetectLegacyDatabase(const CString& user, const CString& password);
    // The same, telling a data source that exists but does not connect apart;
    // error receives the driver's text then.
    LegacyDetection Detect(const CString& user, const CString& password, CString* error = nullptr);
    bool IsLegacySimulatorDatabase();
    // Points an existing "SQL Server" system data source at a database on the
    // kept server.
    bool ConfigureSqlServerDsn(const CString& dataSource, const CString& database);

    bool Convert(bool baseTables, bool multosTables, const CString& dataSource, const CString& user,
                 const CString& password, const CString& newConnect);
    bool OpenDatabases(CDatabase& oldDb, CDatabase& newDb, const CString& oldConnect, const CString& newConnect);
    bool CloseDatabases(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertTables(CDatabase& oldDb, CDatabase& newDb, bool baseTables, bool multosTables);

    bool ConvertUserSecurity(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertEventLog(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertGeneralKey(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertRomId(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertApplication(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertIssuer(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertMcdid(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertMcdid11(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertMcdid12(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertMsm(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertAlu(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertAlc(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertAdc(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertTkckpk(CDatabase& oldDb, CDatabase& newDb);

    CString LoadMessage(UINT id);

    bool IsVersion11() const { return m_version11 != 0; }
    void SetSqlServer(bool sqlServer) { m_sqlServer = sqlServer ? 1 : 0; }

private:
    CString m_server;
    CString m_user;
    CString m_password;
    BYTE m_version11 = 0;
    BYTE m_sqlServer = 0;
};

bool HexDigitValue(char ch, int& value);
// Most significant digit first, as a 32-bit value; 0 for an empty text, more
// than 8 digits, or a character that is not a hex digit.
long HexTextToInt(const CString& text);
// Leading blanks, an optional sign, digits up to the first other character;
// 0 without digits. Wraps as a 32-bit value.
long DecimalTextToInt(const CString& text);
bool LongBinaryToByteArray(const CLongBinary& from, CByteArray& to);
bool ByteArrayToLongBinary(const CByteArray& from, CLongBinary& to);
// The big-endian 16-bit value at offset; false when the blob is too short.
bool ReadBE16(const CByteArray& blob, INT_PTR offset, long& value);
// The upper-case hex of the code hash of an ALC data blob, or "" when byte
// 123 exceeds 16 or the blob is too short for what it says.
CString ApplicationCodeHash(const CByteArray& blob, bool* shortBlob = nullptr);

// The next placeholder key "n(%d)"; the count runs for the whole process.
CString NextNullKey();

namespace ConversionProgress {
// Receives a status line ("GeneralKey: 12000 rows") while a conversion runs:
// the progress dialog's status, or the setup's transcript without one.
void SetReporter(std::function<void(const CString&)> reporter);
void Report(const CString& status);
} // namespace ConversionProgress
