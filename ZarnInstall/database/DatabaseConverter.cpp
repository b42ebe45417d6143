// The 1.x product database's detection, and its table-by-table conversion
// into the current one. Each step reads its old table forward only and
// appends (or, for UserSecurity and ROMID, edits by key) through the new
// record class.
#include "DatabaseConverter.h"

#include <atomic>
#include <mutex>

#include "DatabaseLog.h"
#include "DatabasePassword.h"
#include "LegacyDatabase.h"
#include "LegacyRecords.h"
#include "MswBytes.h"
#include "MswRegistry.h"
#include "OdbcInfo.h"
#include "OdbcInstaller.h"
#include "OdbcSession.h"
#include "UiPort.h"

namespace {

// The data source that Detect probes for the 1.x tables; OpenDatabases names the same source in
// its default connect string.
constexpr const char* kLegacyDataSource = "Stelmar";
// The login Detect uses when it is given an empty user name.
constexpr const char* kLegacyUser = "Stelmar";
constexpr const char* kSqlServerDriver = "SQL Server";
// The size limit on the attribute list in ConfigureSqlServerDsn: every "KEY=value" entry, each
// entry's zero, and the closing zero must fit in it.
constexpr size_t kAttributeListSize = 1024;

// The counter behind NextNullKey. It is shared by every step and every conversion in the process
// and is never reset, so each placeholder is unique within the process.
std::atomic<int> g_nullKeys{0};

// Guards g_progress. Report copies the reporter under the lock and calls it after the lock is
// released, so a reporter may call SetReporter without deadlocking.
std::mutex g_progressLock;
std::function<void(const CString&)> g_progress;

// Rows between two progress lines of one table.
constexpr long kProgressEvery = 5000;

// Old sets are only read; new sets are opened writable. Both run their statements directly.
const DWORD kOldOptions = CRecordset::readOnly | CRecordset::executeDirect;
const DWORD kNewOptions = CRecordset::executeDirect;

void Log(const CString& line)
{
    DatabaseLog(line.GetString());
}

// A real value: written as it stands, even when it equals a marker.
template <class T, class V>
void Put(CRecordset& set, T& member, V value)
{
    // The cast narrows the value to the member's type. For example, a long from DecimalTextToInt
    // becomes the member's int or BYTE type. Clearing the null flag makes the update write the
    // field.
    member = static_cast<T>(value);
    set.SetFieldNull(&member, FALSE);
}

// A number copied from the old row; a NULL stays unassigned.
template <class T, class U>
void CopyNumber(CRecordset& to, T& member, const CRecordset& from, const U& value)
{
    // Null status is taken from the old set's field. When it is NULL, the new member keeps
    // whatever AddNew left there.
    if (!from.IsFieldNull(&value))
        Put(to, member, value);
}

// A long binary moved: marked changed and not NULL, so it is written even
// when empty.
void MoveLong(CRecordset& set, CLongBinary& to, const CLongBinary& from)
{
    // An old long binary with no data becomes an empty one rather than a missing one.
    if (from.HasData())
        to.Set(from.Data());
    else
        to.Set({});
    set.SetFieldNull(&to, FALSE);
}

// A NULL key column becomes a fresh placeholder. For example, three NULL KEYGEN values become
// "n(1)", "n(2)" and "n(3)" if no earlier step used the counter. A non-NULL value is passed
// through unchanged.
CString KeyOrPlaceholder(const CRecordset& from, const CString& value)
{
    return from.IsFieldNull(&value) ? NextNullKey() : value;
}

// Yields an empty array when the long binary has no data or is empty, because
// LongBinaryToByteArray then leaves the array untouched.
CByteArray BlobOf(const CLongBinary& lb)
{
    CByteArray a;
    LongBinaryToByteArray(lb, a);
    return a;
}

// Reports once when a step starts, then every kProgressEvery rows, then at Done, which also writes
// the total to the log. For example, 12000 rows give "5000 rows", "10000 rows" and "12000 rows
// converted". The failure paths return before Done, so a failed step logs no total.
struct Progress {
    const char* table;
    long rows = 0;
    explicit Progress(const char* t) : table(t)
    {
        CString s;
        s.Format("Converting %s", table);
        ConversionProgress::Report(s);
    }
    void Row()
    {
        if (++rows % kProgressEvery == 0) {
            CString s;
            s.Format("%s: %ld rows", table, rows);
            ConversionProgress::Report(s);
        }
    }
    void Done()
    {
        CString s;
        s.Format("%s: %ld rows converted", table, rows);
        ConversionProgress::Report(s);
        Log(s);
    }
};

// The message text is the text for id, then the table prefix, then the driver's error. It is
// logged and shown in a box. The function always returns false so that callers can write "return
// Fail(...)".
bool Fail(CDatabaseConverter& c, UINT id, const char* prefix, const CString& error)
{
    const CString text = c.LoadMessage(id) + prefix + error;
    Log(text);
    AfxMessageBox(text.GetString(), MB_OK);
    return false;
}

// The edits and additions of a keyed step in one transaction: a commit
// apiece costs the engine a sync to disk per row. The engine undoes a
// failing statement alone (SQLite by statement atomicity, psqlodbc by its
// savepoint per statement), so committing what stands keeps exactly the rows
// before a failing one, as a commit per row did.
class StepTransaction {
public:
    // The transaction opens with the object, so it covers every edit and addition made while the
    // object lives.
    explicit StepTransaction(CDatabase& db) : m_db(db)
    {
        m_db.BeginTrans();
        m_open = true;
    }
    // Leaving the scope commits what stands, even when a CDBException unwinds it. A read failure
    // in a keyed step therefore still keeps the rows written before it.
    ~StepTransaction() { EndQuietly(); }
    StepTransaction(const StepTransaction&) = delete;
    StepTransaction& operator=(const StepTransaction&) = delete;
    // Commits what stands; throws CDBException.
    void End()
    {
        // The flag is cleared before the commit, so a commit that throws is not tried again by
        // EndQuietly or the destructor.
        if (!m_open)
            return;
        m_open = false;
        m_db.CommitTrans();
    }
    // On the way out of a failure that is reported already.
    void EndQuietly()
    {
        // Swallows a failing commit, because the caller has already reported the failure that led
        // here.
        try {
            End();
        } catch (const CDBException&) {
        }
    }

private:
    CDatabase& m_db;
    bool m_open = false;
};

// Ends a step's transaction; a commit that fails is a write failure.
bool EndStep(CDatabaseConverter& c, StepTransaction& tx, const char* writePrefix)
{
    // A failed commit is reported as message 12 with the write prefix, like a failed row.
    try {
        tx.End();
    } catch (const CDBException& e) {
        return Fail(c, 12, writePrefix, e.m_strError);
    }
    return true;
}

} // namespace

// --- transforms ---

bool HexDigitValue(char ch, int& value)
{
    // Accepts upper- and lower-case hex digits. Any other character sets value to 0 and returns
    // false.
    if (ch >= '0' && ch <= '9')
        value = ch - '0';
    else if (ch >= 'A' && ch <= 'F')
        value = ch - 'A' + 10;
    else if (ch >= 'a' && ch <= 'f')
        value = ch - 'a' + 10;
    else {
        value = 0;
        return false;
    }
    return true;
}

// Returns 0 for empty text, for more than 8 digits, or for any character that is not a hex digit;
// no spaces, sign or "0x" are allowed. The 32 bits are read as signed, so "1A" gives 26 and
// "FFFFFFFF" gives -1.
long HexTextToInt(const CString& text)
{
    const int n = text.GetLength();
    if (n == 0 || n > 8)
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        int d = 0;
        if (!HexDigitValue(text[i], d))
            return 0;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return static_cast<int32_t>(v);
}

// Skips leading white space, takes one optional sign, then reads digits up to the first non-digit.
// Text with no digits gives 0, and " -12x" gives -12. The value is kept in 32 unsigned bits and
// then read as signed, so "4294967295" gives -1.
long DecimalTextToInt(const CString& text)
{
    const char* p = text.GetString();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = v * 10u + static_cast<uint32_t>(*p - '0');
    return static_cast<int32_t>(negative ? 0u - v : v);
}

// Returns false and leaves to unchanged when the long binary has no data or holds zero bytes.
// Otherwise to is resized to the data's size and filled with a copy.
bool LongBinaryToByteArray(const CLongBinary& from, CByteArray& to)
{
    if (!from.HasData() || from.Data().empty())
        return false;
    to.SetSize(static_cast<INT_PTR>(from.Data().size()));
    std::copy(from.Data().begin(), from.Data().end(), to.GetData());
    return true;
}

// Frees to first, so an empty array leaves it holding nothing. The function always returns true.
bool ByteArrayToLongBinary(const CByteArray& from, CLongBinary& to)
{
    to.Free();
    if (from.IsEmpty())
        return true;
    to.Set(std::vector<BYTE>(from.GetData(), from.GetData() + from.GetSize()));
    return true;
}

// Both bytes must lie inside the blob. The first byte is the high one, so 0x01 then 0x02 gives
// 258. A negative offset, or one in the last byte, returns false and leaves value unchanged.
bool ReadBE16(const CByteArray& blob, INT_PTR offset, long& value)
{
    if (offset < 0 || offset + 1 >= blob.GetSize())
        return false;
    value = (static_cast<long>(blob[offset]) << 8) | blob[offset + 1];
    return true;
}

// Needs more than 164 bytes. Byte 164 holds the length of the hash, which starts at byte 165. A
// length of 20, for example, needs at least 185 bytes. A blob that is too short sets shortBlob.
// Byte 123 above 16 returns empty text without setting shortBlob. Otherwise the hash bytes come
// back as hex text.
CString ApplicationCodeHash(const CByteArray& blob, bool* shortBlob)
{
    if (shortBlob)
        *shortBlob = false;
    if (blob.GetSize() <= 164) {
        if (shortBlob)
            *shortBlob = true;
        return CString();
    }
    if (blob[123] > 16)
        return CString();
    const INT_PTR length = blob[164];
    if (165 + length > blob.GetSize()) {
        if (shortBlob)
            *shortBlob = true;
        return CString();
    }
    CString hex;
    MswString::BytesToHex(blob.GetData() + 165, static_cast<int>(length), hex);
    return hex;
}

// The counter is incremented before use, so the first placeholder is "n(1)".
CString NextNullKey()
{
    CString key;
    key.Format("n(%d)", ++g_nullKeys);
    return key;
}

namespace ConversionProgress {
// An empty function turns reporting off, because Report calls the reporter only when it is set.
void SetReporter(std::function<void(const CString&)> reporter)
{
    std::lock_guard<std::mutex> lock(g_progressLock);
    g_progress = std::move(reporter);
}
void Report(const CString& status)
{
    std::function<void(const CString&)> r;
    {
        std::lock_guard<std::mutex> lock(g_progressLock);
        r = g_progress;
    }
    if (r)
        r(status);
}
} // namespace ConversionProgress

// --- detection ---

CDatabaseConverter::CDatabaseConverter() = default;
CDatabaseConverter::~CDatabaseConverter() = default;

void CDatabaseConverter::SetConnection(const CString& server, const CString& user, const CString& password)
{
    m_server = server;
    m_user = user;
    m_password = password;
}

LegacyDetection CDatabaseConverter::Detect(const CString& userName, const CString& passwordText, CString* error)
{
    m_version11 = 0;
    MswLib::OdbcInfo info(nullptr, false);
    const CString user = userName.IsEmpty() ? CString(kLegacyUser) : userName;
    const CString password = passwordText.IsEmpty() ? GetDatabasePassword() : passwordText;
    CStringArray columns;
    if (!info.GetColumnList(user, password, kLegacyDataSource, "UserSecurity", columns, false)) {
        // The connection worked but the table could not be listed, so this is a database of
        // another kind.
        if (info.IsConnected())
            return LegacyDetection::NotLegacy;
        // No connection: a missing data source is a machine without 1.x.
        // (read from the data source registry, not through the driver
        // manager's cached list)
        const bool known =
            !MswRegistry::GetStringValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources\\Stelmar")
                 .IsEmpty()
            || !MswRegistry::GetStringValue("HKEY_CURRENT_USER\\SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources\\Stelmar")
                    .IsEmpty();
        if (!known)
            return LegacyDetection::NotLegacy;
        // The error text is filled only for NoConnection, where a "Stelmar" entry is registered
        // but could not be reached.
        if (error)
            *error = info.LastReport();
        return LegacyDetection::NoConnection;
    }
    if (columns.GetSize() != 2)
        return LegacyDetection::NotLegacy;
    if (!info.GetColumnList(user, password, kLegacyDataSource, "CONSIGNMENT_MCDID", columns, false))
        return LegacyDetection::NotLegacy;
    if (columns.GetSize() == 20)
        return LegacyDetection::Legacy;
    if (columns.GetSize() == 11) {
        m_version11 = 1;
        return LegacyDetection::Legacy;
    }
    return LegacyDetection::NotLegacy;
}

// Also sets m_version11 as a side effect, which ConvertMcdid and ConvertTables read later.
bool CDatabaseConverter::DetectLegacyDatabase(const CString& user, const CString& password)
{
    return Detect(user, password) == LegacyDetection::Legacy;
}

// Probes the "VeskSIMULATOR" data source with an empty login. The result is true only when
// VeskJobCardDetails has exactly 6 columns.
bool CDatabaseConverter::IsLegacySimulatorDatabase()
{
    MswLib::OdbcInfo info(nullptr, false);
    CStringArray columns;
    return info.GetColumnList("", "", "VeskSIMULATOR", "VeskJobCardDetails", columns, false) && columns.GetSize() == 6;
}

// SetConnection must have supplied a server first; an empty data source, database or server
// returns false without a message. The request changes an existing system data source instead of
// adding one.
bool CDatabaseConverter::ConfigureSqlServerDsn(const CString& dataSource, const CString& database)
{
    if (dataSource.IsEmpty() || database.IsEmpty() || m_server.IsEmpty())
        return false;
    std::string list;
    for (const std::string& entry :
         {std::string("DSN=") + dataSource.GetString(), std::string("DATABASE=") + database.GetString(),
          std::string("DESCRIPTION=Driver for Zarn"), std::string("SERVER=") + m_server.GetString()}) {
        list += entry;
        // Each entry ends with its own zero. The closing zero of the list is counted in the size
        // check below rather than stored here.
        list.push_back('\0');
    }
    std::string error;
    // The list and its closing zero must fit the 1024 bytes the call takes.
    if (list.size() + 1 > kAttributeListSize)
        error = "The data source, database or server name is too long";
    else if (OdbcInstaller::ConfigDataSource(OdbcInstaller::kConfigSystemDsn, kSqlServerDriver, list, error))
        return true;
    else if (error.empty())
        error = "The data source could not be configured";
    // On every failure path the data source, the database and the reason are logged, and message 5
    // is shown together with the reason.
    Log(CString("The data source ") + dataSource + " could not be pointed at " + database + ": " + error.c_str());
    AfxMessageBox((LoadMessage(5) + "\n" + error.c_str()).GetString());
    return false;
}

// --- the run ---

CString CDatabaseConverter::LoadMessage(UINT id)
{
    // The library's string table comes first. The built-in texts are used only when the id is
    // missing there, and an unknown id gives empty text.
    if (const char* s = AfxFindString(id))
        return s;
    switch (id) {
    case 5:
        return "The installation could not point the data source at the database.";
    case 7:
        return "The databases could not be opened: ";
    case 8:
        return "The databases could not be opened.";
    case 9:
        return "The databases could not be closed: ";
    case 10:
        return "The databases could not be closed.";
    case 11:
        return "The 1.x database could not be read. ";
    case 12:
        return "A converted row could not be written. ";
    default:
        return CString();
    }
}

// When a data source is given, the old connect string is built from it with each value braced.
// Otherwise OpenDatabases uses the default "Stelmar" login. An empty newConnect selects the
// default target that m_sqlServer names.
bool CDatabaseConverter::Convert(bool baseTables, bool multosTables, const CString& dataSource, const CString& user,
                                 const CString& password, const CString& newConnect)
{
    CString oldConnect;
    if (!dataSource.IsEmpty())
        oldConnect = CString("ODBC;DSN=") + OdbcSession::Braced(dataSource.GetString()).c_str()
            + ";UID=" + OdbcSession::Braced(user.GetString()).c_str()
            + ";PWD=" + OdbcSession::Braced(password.GetString()).c_str();
    // Its result is ignored. It is called to set the 1.1 or 1.2 layout that the MCDID and TKCKPK
    // steps depend on.
    DetectLegacyDatabase(user, password);
    CDatabase oldDb, newDb;
    if (!OpenDatabases(oldDb, newDb, oldConnect, newConnect))
        return false;
    // For example, both groups on a 1.2 database log "Converting the 1.x base and MULTOS tables,
    // layout 1.2".
    Log(CString("Converting the 1.x ") + (baseTables ? "base" : "") + (baseTables && multosTables ? " and " : "")
        + (multosTables ? "MULTOS" : "") + " tables, layout " + (IsVersion11() ? "1.1" : "1.2"));
    const bool converted = ConvertTables(oldDb, newDb, baseTables, multosTables);
    // The databases are closed even after a failed conversion, and the run succeeds only when both
    // the conversion and the close succeed.
    const bool closed = CloseDatabases(oldDb, newDb);
    Log(converted && closed ? "Conversion done" : "Conversion failed");
    return converted && closed;
}

// The default login is "Stelmar" with the braced product password. m_sqlServer chooses between the
// SQL Server and the Access 2000 target.
bool CDatabaseConverter::OpenDatabases(CDatabase& oldDb, CDatabase& newDb, const CString& oldConnect,
                                       const CString& newConnect)
{
    const std::string login = ";UID=Stelmar;PWD=" + OdbcSession::Braced(GetDatabasePassword().GetString());
    const CString oldText = oldConnect.IsEmpty() ? CString(("ODBC;DSN=Stelmar" + login).c_str()) : oldConnect;
    const CString newText = !newConnect.IsEmpty()
        ? newConnect
        : CString(((m_sqlServer ? "ODBC;DSN=Stelmar20_SQL" : "ODBC;DSN=Stelmar20_2000") + login).c_str());
    try {
        oldDb.OpenEx(oldText, CDatabase::openReadOnly | CDatabase::useCursorLib);
        newDb.OpenEx(newText, CDatabase::useCursorLib);
        return true;
    } catch (const CDBException& e) {
        // Either open may have thrown, so the old database, which may already be open, is closed
        // before the failure is reported. A driver error gives message 7 with its text; any other
        // exception gives message 8.
        oldDb.Close();
        return Fail(*this, 7, "", e.m_strError);
    } catch (...) {
        oldDb.Close();
        return Fail(*this, 8, "", "");
    }
}

// A CDBException gives message 9 with the driver text, and any other exception gives message 10.
bool CDatabaseConverter::CloseDatabases(CDatabase& oldDb, CDatabase& newDb)
{
    try {
        oldDb.Close();
        newDb.Close();
        return true;
    } catch (const CDBException& e) {
        return Fail(*this, 9, "", e.m_strError);
    } catch (...) {
        return Fail(*this, 10, "", "");
    }
}

// The steps run in this order, and && stops at the first step that fails. A failed base step skips
// every MULTOS step. When baseTables is false, ok starts as true and the MULTOS group runs on its
// own. The 1.1 layout has no TKCKPK step.
bool CDatabaseConverter::ConvertTables(CDatabase& oldDb, CDatabase& newDb, bool baseTables, bool multosTables)
{
    bool ok = true;
    if (baseTables)
        ok = ConvertUserSecurity(oldDb, newDb) && ConvertEventLog(oldDb, newDb) && ConvertGeneralKey(oldDb, newDb);
    PumpMessages();
    if (ok && multosTables) {
        ok = ConvertRomId(oldDb, newDb) && ConvertApplication(oldDb, newDb) && ConvertIssuer(oldDb, newDb)
            && ConvertMcdid(oldDb, newDb) && ConvertMsm(oldDb, newDb) && ConvertAlu(oldDb, newDb)
            && ConvertAlc(oldDb, newDb) && ConvertAdc(oldDb, newDb) && (IsVersion11() || ConvertTkckpk(oldDb, newDb));
    }
    return ok;
}

namespace {

// The new-table groups that the final pass of ConvertUserSecurity gives the extra right.
bool IsAdminGroup(const CString& name)
{
    return name == "Administrators" || name == "Zarn Admin" || name == "Stelm Admin";
}

} // namespace

// Copies each group by name, editing a matching row or adding one. A second pass then sets bit
// 0x800 on the administrator groups, which includes groups that were already in the new table
// before this run. The whole step runs in one transaction.
bool CDatabaseConverter::ConvertUserSecurity(CDatabase& oldDb, CDatabase& newDb)
{
    const char* prefix = "UserSecurity Table: ";
    CUserSecurityOld o(&oldDb);
    CUserSecurityNew n(&newDb);
    Progress progress("UserSecurity");
    try {
        o.Open(CRecordset::forwardOnly, nullptr, kOldOptions);
        n.Open(CRecordset::snapshot, nullptr, kNewOptions);
        StepTransaction tx(newDb);
        while (!o.IsEOF()) {
            // A set that is both at BOF and at EOF is empty, so MoveFirst is skipped. The scan
            // leaves the cursor on the match, which is the row Edit changes.
            auto find = [&] {
                bool found = false;
                if (!(n.IsBOF() && n.IsEOF())) {
                    n.MoveFirst();
                    while (!n.IsEOF() && !(found = n.GroupName == o.Group_name))
                        n.MoveNext();
                }
                return found;
            };
            bool found = find();
            if (found && n.IsFieldNull(&n.Id)) {
                // A group added earlier in this run: the set learns the Id the
                // database gave it, which the edit names, by reading it anew.
                n.Close();
                n.Open(CRecordset::snapshot, nullptr, kNewOptions);
                found = find();
            }
            // The two cases carry differently cased prefixes, so a message shows whether an edit
            // or an addition failed.
            const char* writing = found ? "USERSECURITY Table: " : "UserSecurity Table: ";
            if (o.IsFieldNull(&o.Access_right))
                Log("UserSecurity: group \"" + o.Group_name
                    + "\" has no rights in the 1.x database; they are written as the null marker");
            try {
                if (found)
                    n.Edit();
                else
                    n.AddNew();
                Put(n, n.GroupName, o.Group_name);
                // A NULL reaches the new row as the marker the old set holds.
                Put(n, n.AccessRights, o.Access_right);
                // Only new rows get their version fields set to 0; an edited row keeps its own.
                if (!found) {
                    Put(n, n.ZarnVersion, 0);
                    Put(n, n.RecordVersion, 0);
                }
                n.FixPseudoNulls();
                n.Update();
            } catch (const CDBException& e) {
                n.Close();
                o.Close();
                tx.EndQuietly();
                return Fail(*this, 12, writing, e.m_strError);
            }
            progress.Row();
            o.MoveNext();
        }
        // Reopening the set lets the second pass see the rows added above with the values the
        // database stored for them.
        n.Close();
        n.Open(CRecordset::snapshot, nullptr, kNewOptions);
        while (!n.IsEOF()) {
            if (IsAdminGroup(n.GroupName)) {
                try {
                    n.Edit();
                    // The OR keeps every right the group already has.
                    Put(n, n.AccessRights, n.AccessRights | 0x800);
                    n.FixPseudoNulls();
                    n.Update();
                } catch (const CDBException& e) {
                    n.Close();
                    o.Close();
                    tx.EndQuietly();
                    return Fail(*this, 12, "USERSECURITY Table: ", e.m_strError);
                }
            }
            n.MoveNext();
        }
        if (!EndStep(*this, tx, "USERSECURITY Table: "))
            return false;
    } catch (const CDBException& e) {
        // Open and read failures end here as message 11. The transaction's destructor has already
        // committed the rows written before the failure.
        return Fail(*this, 11, prefix, e.m_strError);
    }
    progress.Done();
    return true;
}

// The added rows still pending are committed by closing their set; a row
// that fails there is reported as a write failure.
static bool CommitRows(CDatabaseConverter& c, CRecordset& n, CRecordset& o, const char* writePrefix)
{
    // On failure the old set is closed too, so the caller can return straight away.
    try {
        n.Close();
    } catch (const CDBException& e) {
        o.Close();
        return Fail(c, 12, writePrefix, e.m_strError);
    }
    return true;
}

// The shape of the appending steps: every old row becomes a new row.
template <class Old, class New, class Assign>
static bool AppendRows(CDatabaseConverter& c, CDatabase& oldDb, CDatabase& newDb, const char* table,
                       const char* readPrefix, const char* writePrefix, Assign assign,
                       UINT oldType = CRecordset::forwardOnly)
{
    // Each appending step runs without a transaction, unlike the keyed steps. A write failure is
    // reported with writePrefix and a read or open failure with readPrefix. Every call here keeps
    // the forward-only default for the old set.
    Old o(&oldDb);
    New n(&newDb);
    Progress progress(table);
    try {
        o.Open(oldType, nullptr, kOldOptions);
        n.Open(CRecordset::snapshot, nullptr, kNewOptions | CRecordset::appendOnly);
        while (!o.IsEOF()) {
            try {
                n.AddNew();
                assign(o, n);
                n.FixPseudoNulls();
                n.Update();
            } catch (const CDBException& e) {
                n.Close();
                o.Close();
                return Fail(c, 12, writePrefix, e.m_strError);
            }
            progress.Row();
            o.MoveNext();
        }
        if (!CommitRows(c, n, o, writePrefix))
            return false;
    } catch (const CDBException& e) {
        return Fail(c, 11, readPrefix, e.m_strError);
    }
    progress.Done();
    return true;
}

bool CDatabaseConverter::ConvertEventLog(CDatabase& oldDb, CDatabase& newDb)
{
    const char* p = "EventLog Table: ";
    // The old Source number becomes ComponentID, and every row is stamped with version 0.
    return AppendRows<CEventLogOld, CEventLogNew>(*this, oldDb, newDb, "EVENTLOG", p, p,
                                                  [](CEventLogOld& o, CEventLogNew& n) {
                                                      n.DateTime = o.Date_and_time;
                                                      n.KeepTo = o.Keep_to;
                                                      CopyNumber(n, n.ComponentID, o, o.Source);
                                                      n.UserName = o.Username;
                                                      n.Event = o.Event;
                                                      Put(n, n.ZarnVersion, 0);
                                                  });
}

bool CDatabaseConverter::ConvertGeneralKey(CDatabase& oldDb, CDatabase& newDb)
{
    const char* p = "GeneralKey Table: ";
    return AppendRows<CGeneralKeyOld, CGeneralKeyNew>(*this, oldDb, newDb, "GeneralKey", p, p,
                                                      [](CGeneralKeyOld& o, CGeneralKeyNew& n) {
                                                          // A NULL in any of the three identifying key columns
                                                          // becomes a unique placeholder, and the key blob is
                                                          // moved even when it is empty.
                                                          n.KEYINJ = o.KEYINJ;
                                                          n.KEYCHK = o.KEYCHK;
                                                          n.KEYHOLD = o.KEYHOLD;
                                                          n.ENTDATE = o.ENTDATE;
                                                          n.EXPDATE = o.EXPDATE;
                                                          n.COMMENT = o.COMMENT;
                                                          n.KEYXFORM = o.KEYXFORM;
                                                          n.KEYGEN = KeyOrPlaceholder(o, o.KEYGEN);
                                                          n.KEYVER = KeyOrPlaceholder(o, o.KEYVER);
                                                          n.KEYIDENT = KeyOrPlaceholder(o, o.KEYIDENT);
                                                          Put(n, n.ZarnVersion, 0);
                                                          Put(n, n.RecordVersion, 0);
                                                          MoveLong(n, n.KEYBLOB, o.KEYBLOB);
                                                      });
}

// ROM_id is parsed from hex text and used as the key: an existing row with the same value is
// edited, and otherwise a row is added. As in ConvertUserSecurity, the new set is searched from
// its start for every old row.
bool CDatabaseConverter::ConvertRomId(CDatabase& oldDb, CDatabase& newDb)
{
    const char* prefix = "ROMID Table: ";
    CRomIDOld o(&oldDb);
    CRomIDNew n(&newDb);
    Progress progress("ROMID");
    try {
        o.Open(CRecordset::forwardOnly, nullptr, kOldOptions);
        n.Open(CRecordset::snapshot, nullptr, kNewOptions);
        StepTransaction tx(newDb);
        while (!o.IsEOF()) {
            // Stored as a 16-bit column: compared as it is stored.
            const int key = static_cast<int16_t>(HexTextToInt(o.ROM_id));
            bool found = false;
            if (!(n.IsBOF() && n.IsEOF())) {
                n.MoveFirst();
                // A new row whose ROM_id is NULL never matches.
                while (!n.IsEOF() && !(found = !n.IsFieldNull(&n.ROM_id) && n.ROM_id == key))
                    n.MoveNext();
            }
            try {
                if (found)
                    n.Edit();
                else
                    n.AddNew();
                Put(n, n.ROM_id, key);
                // Only the low byte of the decimal version is kept, so "4" stays 4 and "260" also
                // gives 4.
                Put(n, n.MULTOS_version, static_cast<BYTE>(DecimalTextToInt(o.MULTOS_version) & 0xFF));
                n.Platform = o.Platform;
                n.FixPseudoNulls();
                n.Update();
            } catch (const CDBException& e) {
                n.Close();
                o.Close();
                tx.EndQuietly();
                return Fail(*this, 12, prefix, e.m_strError);
            }
            progress.Row();
            o.MoveNext();
        }
        if (!EndStep(*this, tx, prefix))
            return false;
    } catch (const CDBException& e) {
        return Fail(*this, 11, prefix, e.m_strError);
    }
    progress.Done();
    return true;
}

bool CDatabaseConverter::ConvertApplication(CDatabase& oldDb, CDatabase& newDb)
{
    const char* p = "Application Table: ";
    return AppendRows<CApplicationOld, CApplicationNew>(*this, oldDb, newDb, "Application", p, p,
                                                        [](CApplicationOld& o, CApplicationNew& n) {
                                                            n.AID = o.AID;
                                                            n.Application_desp = o.Application_desp;
                                                            // Every converted application is stamped with
                                                            // variant 0.
                                                            Put(n, n.App_variant, 0);
                                                        });
}

bool CDatabaseConverter::ConvertIssuer(CDatabase& oldDb, CDatabase& newDb)
{
    const char* p = "Issuer Table: ";
    return AppendRows<CIssuerOld, CIssuerNew>(*this, oldDb, newDb, "ISSUER", p, p, [](CIssuerOld& o, CIssuerNew& n) {
        // The issuer id is read from its decimal text.
        Put(n, n.Issuer_id, DecimalTextToInt(o.Issuer_id));
        n.Issuer_name = o.Issuer_name;
    });
}

bool CDatabaseConverter::ConvertMcdid(CDatabase& oldDb, CDatabase& newDb)
{
    // Relies on the layout that DetectLegacyDatabase recorded in Convert.
    return IsVersion11() ? ConvertMcdid11(oldDb, newDb) : ConvertMcdid12(oldDb, newDb);
}

template <class Old>
static void McdidCommon(Old& o, CMCDIDConsignmentNew& n)
{
    n.Consignment_file_id = o.Consignment_file_id;
    Put(n, n.Issuer_id, DecimalTextToInt(o.Issuer_id));
    // The product id is hex text and only its low byte is kept, so "1A3" gives 0xA3.
    Put(n, n.Issuer_product_id, static_cast<BYTE>(HexTextToInt(o.Issuer_product_id) & 0xFF));
    n.Loading_time = o.Loading_time;
    CopyNumber(n, n.MCDID_amount, o, o.MCDID_amount);
    n.File_protection_id = o.File_protection_id;
    n.File_structure_id = o.File_structure_id;
    n.MSM_permission_id = o.MSM_permission_id;
    n.File_creation_date = o.File_creation_date;
    n.File_creation_time = o.File_creation_time;
    n.Comment = o.Comment;
}

bool CDatabaseConverter::ConvertMcdid11(CDatabase& oldDb, CDatabase& newDb)
{
    // The write prefix ends in "1.1i", so a failed write can be told apart from a failed read in
    // the message.
    if (!AppendRows<CMCDIDConsignmentOld1_1, CMCDIDConsignmentNew>(
            *this, oldDb, newDb, "CONSIGNMENT_MCDID", "MCDID Consignment Table 1.1: ", "MCDID Consignment Table 1.1i: ",
            [](CMCDIDConsignmentOld1_1& o, CMCDIDConsignmentNew& n) {
                McdidCommon(o, n);
                // No ATR or chip columns in 1.1: written as NULL.
                n.Primary_atr = n.Secondary_atr = n.AMD_id = n.X_parameter = n.Y_parameter = n.Ic_manufacture_id =
                    n.Ic_type = "";
            }))
        return false;
    const char* p = "MCDID List Table: ";
    return AppendRows<CMCDIDListOld1_1, CMCDIDListNew>(
        *this, oldDb, newDb, "MCDIDlist", p, p, [](CMCDIDListOld1_1& o, CMCDIDListNew& n) {
            n.MCD_ID = o.MCD_ID;
            Put(n, n.Issuer_id, DecimalTextToInt(o.Issuer_id));
            // The 1.1 list may hold NULL consignment ids, which become placeholders; the 1.2 list
            // below copies its ids as they stand.
            n.Consignment_file_id = KeyOrPlaceholder(o, o.Consignment_file_id);
        });
}

bool CDatabaseConverter::ConvertMcdid12(CDatabase& oldDb, CDatabase& newDb)
{
    if (!AppendRows<CMCDIDConsignmentOld, CMCDIDConsignmentNew>(
            *this, oldDb, newDb, "CONSIGNMENT_MCDID", "MCDID Consignment Table 1.2: ", "MCDID Consignment Table 1.2i: ",
            [](CMCDIDConsignmentOld& o, CMCDIDConsignmentNew& n) {
                McdidCommon(o, n);
                n.Primary_atr = o.Primary_atr;
                n.Secondary_atr = o.Secondary_atr;
                n.AMD_id = o.AMD_id;
                n.X_parameter = o.X_parameter;
                n.Y_parameter = o.Y_parameter;
                n.Ic_manufacture_id = o.Ic_manufacturer_id;
                n.Ic_type = o.Ic_type;
            }))
        return false;
    const char* p = "MCDID List Table: ";
    return AppendRows<CMCDIDListOld, CMCDIDListNew>(*this, oldDb, newDb, "MCDIDlist", p, p,
                                                    [](CMCDIDListOld& o, CMCDIDListNew& n) {
                                                        n.MCD_ID = o.MCD_ID;
                                                        Put(n, n.Issuer_id, DecimalTextToInt(o.Issuer_id));
                                                        n.Consignment_file_id = o.Consignment_file_id;
                                                    });
}

bool CDatabaseConverter::ConvertMsm(CDatabase& oldDb, CDatabase& newDb)
{
    const char* p1 = "MSM Consignment Table: ";
    // The product id and the data date are each hex text, and only the low byte of each is kept.
    if (!AppendRows<CMSMConsignmentOld, CMSMConsignmentNew>(
            *this, oldDb, newDb, "CONSIGNMENT_MSM", p1, p1, [](CMSMConsignmentOld& o, CMSMConsignmentNew& n) {
                n.Consignment_file_id = o.Consignment_file_id;
                n.CA_consignment_id = o.CA_consignment_id;
                Put(n, n.Issuer_id, DecimalTextToInt(o.Issuer_id));
                Put(n, n.Issuer_product_id, static_cast<BYTE>(HexTextToInt(o.Issuer_product_id) & 0xFF));
                Put(n, n.MSM_data_date, static_cast<BYTE>(HexTextToInt(o.MSM_data_date) & 0xFF));
                n.Loading_time = o.Loading_time;
                CopyNumber(n, n.MSM_amount, o, o.MSM_amount);
                CopyNumber(n, n.MSM_used, o, o.MSM_used);
                n.Last_accessed = o.Last_accessed;
                n.File_protection_id = o.File_protection_id;
                n.File_structure_id = o.File_structure_id;
                n.MSM_permission_id = o.MSM_permission_id;
                n.Bureau_id = o.Bureau_id;
                CopyNumber(n, n.MSM_control_data_len, o, o.MSM_control_data_len);
                CopyNumber(n, n.MKD_PK_C_len, o, o.MKD_PK_C_len);
                n.File_creation_date = o.File_creation_date;
                n.File_creation_time = o.File_creation_time;
                n.Comment = o.Comment;
            }))
        return false;
    const char* p2 = "MSM Data Table: ";
    // NULL consignment ids become placeholders, and the MSM blob is moved even when it is empty.
    return AppendRows<CMSMOld, CMSMNew>(*this, oldDb, newDb, "MSMdata", p2, p2, [](CMSMOld& o, CMSMNew& n) {
        n.MCD_ID = o.MCD_ID;
        n.MCD_number = o.MCD_number;
        CopyNumber(n, n.Access_log, o, o.Access_log);
        n.Last_accessed = o.Last_accessed;
        n.CA_consignment_id = o.CA_consignment_id;
        Put(n, n.Issuer_id, DecimalTextToInt(o.Issuer_id));
        Put(n, n.Issuer_product_id, static_cast<BYTE>(HexTextToInt(o.Issuer_product_id) & 0xFF));
        Put(n, n.MSM_data_date, static_cast<BYTE>(HexTextToInt(o.MSM_data_date) & 0xFF));
        n.Consignment_file_id = KeyOrPlaceholder(o, o.Consignment_file_id);
        MoveLong(n, n.MSM_data, o.MSM_data);
    });
}

bool CDatabaseConverter::ConvertAlu(CDatabase& oldDb, CDatabase& newDb)
{
    const char* p1 = "ALU Consignment Table: ";
    if (!AppendRows<CALUConsignmentOld, CALUConsignmentNew>(
            *this, oldDb, newDb, "CONSIGNMENT_ALU", p1, p1, [](CALUConsignmentOld& o, CALUConsignmentNew& n) {
                // NULL consignment ids become placeholders; the ALU data table below copies its
                // ids unchanged.
                n.Consignment_file_id = KeyOrPlaceholder(o, o.Consignment_file_id);
                Put(n, n.Issuer_id, DecimalTextToInt(o.Issuer_id));
                n.AP_consignment_id = o.AP_consignment_id;
                n.AID = o.AID;
                n.Loading_time = o.Loading_time;
                CopyNumber(n, n.ALU_amount, o, o.ALU_amount);
                CopyNumber(n, n.ALU_used, o, o.ALU_used);
                n.Last_accessed = o.Last_accessed;
                n.File_protection_id = o.File_protection_id;
                n.File_structure_id = o.File_structure_id;
                n.File_creation_date = o.File_creation_date;
                n.File_creation_time = o.File_creation_time;
                CopyNumber(n, n.ALU_len, o, o.ALU_len);
                n.Comment = o.Comment;
                // App_variant is not assigned: written as its null marker.
            }))
        return false;
    const char* p2 = "ALU Data Table: ";
    return AppendRows<CALUOld, CALUNew>(*this, oldDb, newDb, "ALUdata", p2, p2, [](CALUOld& o, CALUNew& n) {
        n.MCD_number = o.MCD_number;
        n.AID = o.AID;
        CopyNumber(n, n.Access_count, o, o.Access_count);
        n.Last_accessed = o.Last_accessed;
        n.Consignment_file_id = o.Consignment_file_id;
        n.AP_consignment_id = o.AP_consignment_id;
        Put(n, n.Issuer_id, DecimalTextToInt(o.Issuer_id));
        MoveLong(n, n.ALU_data, o.ALU_data);
        // App_variant is not assigned: written as its null marker.
    });
}

// ALC and ADC: each data row completed from the first consignment row with
// the same issuer, consignment file and CA consignment.
template <class DataOld, class ConsOld, class DataNew, class Extra>
static bool MergeRows(CDatabaseConverter& c, CDatabase& oldDb, CDatabase& newDb, const char* table, const char* prefix,
                      CLongBinary DataOld::*oldBlob, CLongBinary DataNew::*newBlob, Extra extra)
{
    // The blob members are passed as member pointers so that ALC and ADC share this body. Both old
    // sets are snapshots: the consignment set is searched from its first row for each data row,
    // and no transaction is opened here.
    DataOld o(&oldDb);
    ConsOld k(&oldDb);
    DataNew n(&newDb);
    Progress progress(table);
    try {
        o.Open(CRecordset::snapshot, nullptr, kOldOptions);
        k.Open(CRecordset::snapshot, nullptr, kOldOptions);
        n.Open(CRecordset::snapshot, nullptr, kNewOptions | CRecordset::appendOnly);
        while (!o.IsEOF()) {
            try {
                n.AddNew();
                Put(n, n.Issuer_id, DecimalTextToInt(o.Issuer_id));
                n.Issuer_product_ids = o.Issuer_product_ids;
                n.MSM_data_dates = o.MSM_data_dates;
                n.MCD_number = o.MCD_number;
                n.AID = o.AID;
                n.MULTOS_version = o.MULTOS_version;
                CopyNumber(n, n.Access_count, o, o.Access_count);
                n.Last_accessed = o.Last_accessed;
                n.CA_consignment_id = o.CA_consignment_id;
                n.Consignment_file_id = KeyOrPlaceholder(o, o.Consignment_file_id);
                Put(n, n.App_variant, 0);
                MoveLong(n, n.*newBlob, o.*oldBlob);
                // A copy of the old blob, used for the fixed-offset reads. A blob too short for a
                // field leaves that field unset and marks the row short, but the row is still
                // written.
                const CByteArray blob = BlobOf(o.*oldBlob);
                long v = 0;
                bool shortBlob = false;
                if (ReadBE16(blob, 14, v))
                    Put(n, n.Cert_method_id, v);
                else
                    shortBlob = true;
                if (ReadBE16(blob, 16, v))
                    Put(n, n.Hash_method_id, v);
                else
                    shortBlob = true;
                bool matched = false;
                if (!(k.IsBOF() && k.IsEOF())) {
                    k.MoveFirst();
                    for (; !k.IsEOF(); k.MoveNext()) {
                        // The match compares the old fields as they stand, so the issuer ids are
                        // compared as text rather than as parsed numbers.
                        if (k.Issuer_id == o.Issuer_id && k.Consignment_file_id == o.Consignment_file_id
                            && k.CA_consignment_id == o.CA_consignment_id) {
                            matched = true;
                            break;
                        }
                    }
                }
                if (matched) {
                    // The ROM identifier is parsed from hex text; text that is not valid hex gives
                    // 0.
                    Put(n, n.ROM_identifier, HexTextToInt(k.ROM_identifier));
                    n.Loading_time = k.Loading_time;
                    n.File_protection_id = k.File_protection_id;
                    n.File_structure_id = k.File_structure_id;
                    n.File_creation_date = k.File_creation_date;
                    n.File_creation_time = k.File_creation_time;
                    n.Comment = k.Comment;
                    // Count_used replaces the Access_count copied from the data row. A NULL
                    // Count_used makes the field NULL even when the data row had a count.
                    if (k.IsFieldNull(&k.Count_used))
                        n.SetFieldNull(&n.Access_count, TRUE);
                    else
                        Put(n, n.Access_count, k.Count_used);
                } else {
                    Log(CString(table) + ": no consignment for MCD " + o.MCD_number + ", consignment "
                        + o.Consignment_file_id + "; its ROM identifier is left unset");
                }
                // The extra step runs after the merge, so it can read n.MULTOS_version and add to
                // the short-blob flag before the log line.
                extra(o, n, blob, shortBlob);
                if (shortBlob)
                    Log(CString(table) + ": the data of MCD " + o.MCD_number
                        + " is shorter than its layout; the missing values are left unset");
                n.FixPseudoNulls();
                n.Update();
            } catch (const CDBException& e) {
                n.Close();
                k.Close();
                o.Close();
                return Fail(c, 12, prefix, e.m_strError);
            }
            progress.Row();
            o.MoveNext();
        }
        // The consignment set is closed before the pending rows are committed through CommitRows.
        k.Close();
        if (!CommitRows(c, n, o, prefix))
            return false;
    } catch (const CDBException& e) {
        return Fail(c, 11, prefix, e.m_strError);
    }
    progress.Done();
    return true;
}

bool CDatabaseConverter::ConvertAlc(CDatabase& oldDb, CDatabase& newDb)
{
    return MergeRows<CALCDataOld, CALCConsignmentOld, CALCDataNew>(
        *this, oldDb, newDb, "ALCdata", "ALC Table: ", &CALCDataOld::ALC_data, &CALCDataNew::ALC_data,
        [](CALCDataOld&, CALCDataNew& n, const CByteArray& blob, bool& shortBlob) {
            long v = 0;
            // Each size is read as a big-endian 16-bit value at the matching offset, and any that
            // falls outside the blob marks the row short.
            int* sizes[] = {&n.App_code_size, &n.App_data_size, &n.App_dir_size, &n.App_fci_size};
            const INT_PTR offsets[] = {149, 151, 155, 157};
            for (int i = 0; i < 4; ++i) {
                if (ReadBE16(blob, offsets[i], v))
                    Put(n, *sizes[i], v);
                else
                    shortBlob = true;
            }
            // The version is read as decimal text, so "4", " 4" and "04" all select the code hash
            // read.
            if (DecimalTextToInt(n.MULTOS_version) == 4) {
                bool cut = false;
                n.App_code_hash = ApplicationCodeHash(blob, &cut);
                shortBlob = shortBlob || cut;
            }
        });
}

bool CDatabaseConverter::ConvertAdc(CDatabase& oldDb, CDatabase& newDb)
{
    // ADC rows need no fields beyond the shared merge.
    return MergeRows<CADCDataOld, CADCConsignmentOld, CADCDataNew>(
        *this, oldDb, newDb, "ADCdata", "ADC Table: ", &CADCDataOld::ADC_data, &CADCDataNew::ADC_data,
        [](CADCDataOld&, CADCDataNew&, const CByteArray&, bool&) {});
}

bool CDatabaseConverter::ConvertTkckpk(CDatabase& oldDb, CDatabase& newDb)
{
    const char* p = "TKCKPK Table: ";
    // Runs only for the 1.2 layout; ConvertTables skips it for 1.1. MKD_cert_method_id is parsed
    // from hex text.
    return AppendRows<CTkckpkOld, CTkckpkNew>(*this, oldDb, newDb, "Tkck_pk", p, p, [](CTkckpkOld& o, CTkckpkNew& n) {
        n.Consignment_file_id = KeyOrPlaceholder(o, o.Consignment_file_id);
        Put(n, n.MKD_cert_method_id, HexTextToInt(o.MKD_cert_method_id));
        n.File_protection_id = o.File_protection_id;
        n.File_structure_id = o.File_structure_id;
        n.File_creation_date = o.File_creation_date;
        n.File_creation_time = o.File_creation_time;
        n.Loading_time = o.Loading_time;
        n.Last_accessed = o.Last_accessed;
        n.Comment = o.Comment;
        // Moved whole, marked written even when empty.
        n.Tkckpk_data.RemoveAll();
        n.Asn1der_tkckpk_data.RemoveAll();
        LongBinaryToByteArray(o.Tkckpk_data, n.Tkckpk_data);
        LongBinaryToByteArray(o.Asn1der_tkckpk_data, n.Asn1der_tkckpk_data);
        n.SetFieldNull(&n.Tkckpk_data, FALSE);
        n.SetFieldNull(&n.Asn1der_tkckpk_data, FALSE);
    });
}
