// A record layer in the shape of the class library's database classes, over
// the ODBC session (OdbcSession): CDatabase, CRecordset with field exchange of seven field kinds,
// forward-only and snapshot cursors, AddNew / Edit / Update as bound INSERT
// and searched UPDATE on the key a class declares, CLongBinary, and the
// pseudo-null markers a NULL number reads as. Values are always bound.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Afx.h"

namespace OdbcSession {
class Connection;
class Statement;
struct Value;
enum class Kind;
} // namespace OdbcSession

// The values a NULL number reads as.
constexpr long kPseudoNullLong = 0x4A4D4120; // 1246576928
constexpr short kPseudoNullInt = 0x7EE4; // 32484
constexpr BYTE kPseudoNullByte = 255;

class CDBException {
public:
    explicit CDBException(const CString& error) : m_strError(error) {}
    CString m_strError;
};

// A long binary value: no data ("no handle") or n bytes, n possibly 0.
class CLongBinary {
public:
    bool HasData() const { return m_data.has_value(); }
    const std::vector<BYTE>& Data() const
    {
        static const std::vector<BYTE> none;
        return m_data ? *m_data : none;
    }
    void Set(std::vector<BYTE> bytes)
    {
        m_dwDataLength = static_cast<DWORD>(bytes.size());
        m_data = std::move(bytes);
    }
    void Free()
    {
        m_data.reset();
        m_dwDataLength = 0;
    }
    DWORD m_dwDataLength = 0;

private:
    std::optional<std::vector<BYTE>> m_data;
};

class CDatabase {
public:
    enum { openReadOnly = 0x4, useCursorLib = 0x8, openExclusive = 0x2, noOdbcDialog = 0x10 };
    CDatabase();
    virtual ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // connect may start with "ODBC;". Throws CDBException with the driver's
    // diagnostics (never the connection string).
    BOOL OpenEx(const CString& connect, DWORD options = 0);
    void Close();
    BOOL IsOpen() const;
    bool IsReadOnly() const { return m_readOnly; }
    // Writes of the plain record sets stay in one transaction until
    // CommitTrans (an append-only set keeps its own). Throw CDBException; a
    // commit that fails rolls back.
    BOOL BeginTrans();
    BOOL CommitTrans();
    OdbcSession::Connection& Connection() { return *m_connection; }

private:
    std::unique_ptr<OdbcSession::Connection> m_connection;
    bool m_readOnly = false;
};

class CRecordset;

// Collects the columns a record class exchanges, in order.
class CFieldExchange {
public:
    enum FieldType { noFieldType, outputColumn };
    void SetFieldType(UINT type) { m_type = type; }

private:
    friend class CRecordset;
    friend void RFX_Text(CFieldExchange*, const char*, CString&, int, int, short);
    friend void RFX_Long(CFieldExchange*, const char*, long&);
    friend void RFX_Int(CFieldExchange*, const char*, int&);
    friend void RFX_Byte(CFieldExchange*, const char*, BYTE&);
    friend void RFX_Double(CFieldExchange*, const char*, double&);
    friend void RFX_LongBinary(CFieldExchange*, const char*, CLongBinary&);
    friend void RFX_Binary(CFieldExchange*, const char*, CByteArray&, int);
    explicit CFieldExchange(CRecordset* set) : m_set(set) {}
    CRecordset* m_set;
    UINT m_type = noFieldType;
};

void RFX_Text(CFieldExchange* fx, const char* name, CString& value, int maxLength = 255, int columnType = 12,
              short scale = 0);
void RFX_Long(CFieldExchange* fx, const char* name, long& value);
void RFX_Int(CFieldExchange* fx, const char* name, int& value); // a 16-bit column
void RFX_Byte(CFieldExchange* fx, const char* name, BYTE& value);
void RFX_Double(CFieldExchange* fx, const char* name, double& value);
void RFX_LongBinary(CFieldExchange* fx, const char* name, CLongBinary& value);
void RFX_Binary(CFieldExchange* fx, const char* name, CByteArray& value, int maxLength = 255);

class CRecordset {
public:
    enum OpenType { dynaset, snapshot, dynamic, forwardOnly };
    enum OpenOptions { none = 0, readOnly = 0x4, appendOnly = 0x8, executeDirect = 0x2000 };

    explicit CRecordset(CDatabase* database);
    virtual ~CRecordset();
    CRecordset(const CRecordset&) = delete;
    CRecordset& operator=(const CRecordset&) = delete;

    virtual CString GetDefaultConnect() = 0;
    virtual CString GetDefaultSQL() = 0;
    virtual void DoFieldExchange(CFieldExchange* fx) = 0;

    // Runs "SELECT <exchanged columns> FROM <GetDefaultSQL()>". Throws
    // CDBException; a record set cannot be opened without an open database.
    // An append-only snapshot writes its rows in one transaction, sent a
    // hundred or so to a statement, committed by Close; a row that fails
    // leaves the rows before it written and committed, as if each had been
    // written on its own, and nothing after it.
    virtual BOOL Open(UINT openType = AFX_DB_USE_DEFAULT_TYPE, const char* sql = nullptr, DWORD options = none);
    // Throws CDBException when the rows still pending cannot be committed.
    virtual void Close();
    BOOL IsOpen() const { return m_open; }

    BOOL IsBOF() const;
    BOOL IsEOF() const;
    void MoveNext();
    void MoveFirst(); // snapshots only

    void AddNew();
    void Edit();
    // Writes the new or edited row; throws CDBException.
    BOOL Update();

    BOOL IsFieldNull(const void* member) const;
    void SetFieldNull(const void* member, BOOL null = TRUE);

    static constexpr UINT AFX_DB_USE_DEFAULT_TYPE = 0xFFFFFFFF;

    UINT m_nFields = 0;
    UINT m_nDefaultType = snapshot;

protected:
    // The key a searched UPDATE of Edit names; nullptr when the class is never
    // edited. Rows added to a keyed snapshot stay visible in it.
    virtual const void* KeyField() const { return nullptr; }

    CDatabase* m_pDatabase;

private:
    friend void RFX_Text(CFieldExchange*, const char*, CString&, int, int, short);
    friend void RFX_Long(CFieldExchange*, const char*, long&);
    friend void RFX_Int(CFieldExchange*, const char*, int&);
    friend void RFX_Byte(CFieldExchange*, const char*, BYTE&);
    friend void RFX_Double(CFieldExchange*, const char*, double&);
    friend void RFX_LongBinary(CFieldExchange*, const char*, CLongBinary&);
    friend void RFX_Binary(CFieldExchange*, const char*, CByteArray&, int);

    struct Field;
    using Row = std::vector<OdbcSession::Value>;
    void AddField(const char* name, int kind, void* member, int maxLength);
    Field* Find(const void* member);
    const Field* Find(const void* member) const;
    void Load(const Row& row);
    void LoadNulls();
    bool FetchForward();
    void ReadRow(Row& row);
    OdbcSession::Value Current(const Field& f) const;
    bool IsNullValue(const Field& f) const;
    std::string Table() const;
    struct Writer;
    struct Pending;
    void WriteBatched(Writer* writer, std::vector<OdbcSession::Kind>& kinds, std::vector<OdbcSession::Value>& params);
    void SendRows();
    void SendOneByOne(const std::string& chunkError);
    void Commit();

    std::vector<Field> m_fields;
    std::unique_ptr<OdbcSession::Statement> m_select;
    std::vector<Row> m_rows;
    Row m_current; // the forward-only row, its buffers kept between rows
    long m_position = -1;
    bool m_open = false;
    bool m_snapshot = false;
    bool m_readOnly = false;
    bool m_eof = true;
    bool m_bof = true;
    int m_mode = 0; // 0 none, 1 add, 2 edit
    Row m_before;
    std::vector<std::unique_ptr<Writer>> m_writers;
    bool m_batched = false;
    bool m_inTransaction = false;
    std::vector<Pending> m_pending; // added, not yet sent to the engine
};
