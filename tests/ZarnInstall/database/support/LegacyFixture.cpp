/*
 * Builds an old-layout database for tests through an OdbcSession connection, and reads rows back
 * as text. Tables gives the table list for a layout, with each column packed as a name and a type
 * code. Build creates each table, with SqlType turning each code into the engine's SQL type, then
 * fills the tables with fixed rows through Insert, using values made by the V helpers. Any Variant
 * flag changes the schema and stops Build before any row goes in. Rows opens a separate read-only
 * connection to check the result. Bytes and AlcBlob give binary values that are the same on every
 * run.
 */
#include "LegacyFixture.h"

#include <algorithm>
#include <sstream>

namespace legacy {

using OdbcSession::Kind;
using OdbcSession::Value;

namespace {

// columns is a list of comma-separated "name code" pairs. The code's letter picks the type in
// SqlType, and the digits after C or V are the length.
struct Table {
    const char* name;
    const char* columns; // "Name TYPE, ..." with I S T F Cn Vn B
};

// Every table as the 1.x record classes read it; the three copied-only
// tables have the columns the 1.x product gave them.
const std::vector<Table>& Tables(Layout layout)
{
    static const std::vector<Table> common = {
        {"UserSecurity", "Access_right I, Group_name V255"},
        {"EVENTLOG", "Identity_number I, Source I, Date_and_time C14, Keep_to C8, Username V255, Event V255"},
        {"GeneralKey",
         "KEYNUM I, KEYINJ V4, KEYCHK V64, KEYHOLD V64, KEYGEN V128, ENTDATE C8, KEYVER V24, "
         "EXPDATE C8, COMMENT V64, KEYIDENT V64, KEYXFORM V4, KEYBLOB B"},
        {"ROMID", "ROM_id V9, MULTOS_version V4, Platform V255"},
        {"Application", "AID_size T, AID V32, Application_desp V255"},
        {"Issuer", "Issuer_id V10, Issuer_name V255"},
        {"MCDIDlist", "MCD_ID C12, Issuer_id V10, Consignment_file_id C8"},
        {"CONSIGNMENT_MSM",
         "MSM_amount I, MSM_used I, MSM_control_data_len S, MKD_PK_C_len S, Consignment_file_id C8, "
         "CA_consignment_id C20, Issuer_id V10, Issuer_product_id V4, MSM_data_date V4, Loading_time C14, "
         "Last_accessed C14, File_protection_id C2, File_structure_id C2, MSM_permission_id C2, Bureau_id C8, "
         "File_creation_date C8, File_creation_time C6, Comment V255"},
        {"MSMdata",
         "MSM_data_size S, Access_log T, MCD_ID C12, Issuer_id V10, Issuer_product_id V4, MSM_data_date V4, "
         "MCD_number C16, Last_accessed C14, Consignment_file_id C8, CA_consignment_id C20, MSM_data B"},
        {"CONSIGNMENT_ALU",
         "AID_size T, ALU_amount I, ALU_used I, ALU_len I, Consignment_file_id C8, AP_consignment_id C20, "
         "Issuer_id V10, AID V32, Loading_time C14, Last_accessed C14, File_protection_id C2, "
         "File_structure_id C2, File_creation_date C8, File_creation_time C6, Comment V255"},
        {"ALUdata",
         "AID_size T, ALU_data_size I, Access_count I, MCD_number C16, Issuer_id V10, AID V32, Last_accessed C14, "
         "Consignment_file_id C8, AP_consignment_id C20, ALU_data B"},
        {"CONSIGNMENT_ALC",
         "AID_size T, Count_used I, ALC_len I, Consignment_file_id C8, CA_consignment_id C20, Issuer_id V10, "
         "AID V32, Issuer_product_ids C64, MSM_data_dates C64, ROM_identifier V8, Loading_time C14, "
         "Last_accessed C14, File_protection_id C2, File_structure_id C2, File_creation_date C8, "
         "File_creation_time C6, Comment V255"},
        {"ALCdata",
         "AID_size T, ALC_data_size S, Access_count I, Issuer_id V10, Issuer_product_ids C64, MSM_data_dates C64, "
         "MCD_number C16, AID V32, MULTOS_version V1, Last_accessed C14, Consignment_file_id C8, "
         "CA_consignment_id C20, ALC_data B"},
        {"CONSIGNMENT_ADC",
         "AID_size T, Count_used I, ADC_len I, Consignment_file_id C8, CA_consignment_id C20, Issuer_id V10, "
         "AID V32, Issuer_product_ids C64, MSM_data_dates C64, Loading_time C14, ROM_identifier V8, "
         "Last_accessed C14, File_protection_id C2, File_structure_id C2, File_creation_date C8, "
         "File_creation_time C6, Comment V255"},
        {"ADCdata",
         "AID_size T, ADC_data_size S, Access_count I, Issuer_id V10, Issuer_product_ids C64, MSM_data_dates C64, "
         "MCD_number C16, AID V32, MULTOS_version V1, Last_accessed C14, Consignment_file_id C8, "
         "CA_consignment_id C20, ADC_data B"},
        {"DravikGlobalData", "Setting_id I, Setting_name V64, Setting_value B"},
    };
    static const Table mcdid12 = {
        "CONSIGNMENT_MCDID",
        "Primary_atr_length F, Secondary_atr_length F, MCDID_amount I, Consignment_file_id C8, Issuer_id V10, "
        "Issuer_product_id V4, Primary_atr V38, Secondary_atr V38, AMD_id C8, X_parameter C2, Y_parameter C2, "
        "Ic_manufacturer_id C2, Ic_type C2, Loading_time C14, File_protection_id C2, File_structure_id C2, "
        "MSM_permission_id C2, File_creation_date C8, File_creation_time C6, Comment V255"};
    static const Table mcdid11 = {
        "CONSIGNMENT_MCDID",
        "MCDID_amount I, Consignment_file_id C8, Issuer_id V10, Issuer_product_id V4, Loading_time C14, "
        "File_protection_id C2, File_structure_id C2, MSM_permission_id C2, File_creation_date C8, "
        "File_creation_time C6, Comment V255"};
    static const std::vector<Table> only12 = {
        {"Tkck_pk",
         "Consignment_file_id C8, MKD_cert_method_id V8, File_protection_id C2, File_structure_id C2, "
         "File_creation_date C8, File_creation_time C6, Loading_time C14, Last_accessed C14, "
         "Comment V255, Tkckpk_data B, Asn1der_tkckpk_data B"},
        {"OrbiskJob", "Job_id I, Job_name V64, Job_state S"},
        {"OrbiskResult", "Job_id I, Result_code I, Result_text V255"},
    };
    // The two lists are built on the first call and kept. v11 is the common tables plus the short
    // CONSIGNMENT_MCDID. v12 is the common tables, the long CONSIGNMENT_MCDID and the three tables
    // in only12.
    static std::vector<Table> v11, v12;
    if (v11.empty()) {
        v11 = common;
        v11.push_back(mcdid11);
        v12 = common;
        v12.push_back(mcdid12);
        v12.insert(v12.end(), only12.begin(), only12.end());
    }
    // Any layout other than V11 gets the V12 list.
    return layout == Layout::V11 ? v11 : v12;
}

// code must not be empty, since its first letter is read. For example V255 gives VARCHAR(255) and
// C14 gives CHAR(14). On PostgreSQL, T, F and the binary type become SMALLINT, DOUBLE PRECISION
// and BYTEA. Any letter not listed, B among them, falls to the binary type.
std::string SqlType(const std::string& code, OdbcSession::Engine engine)
{
    const bool pg = engine == OdbcSession::Engine::PostgreSql;
    switch (code[0]) {
    case 'I':
        return "INTEGER";
    case 'S':
        return "SMALLINT";
    case 'T':
        return pg ? "SMALLINT" : "TINYINT";
    case 'F':
        return pg ? "DOUBLE PRECISION" : "FLOAT";
    case 'C':
        return "CHAR(" + code.substr(1) + ")";
    case 'V':
        return "VARCHAR(" + code.substr(1) + ")";
    default:
        return pg ? "BYTEA" : "BLOB";
    }
}

// One fixture value.
struct V {
    // kind tells Execute how to bind value, including when value is NULL.
    Kind kind;
    Value value;
};
// T, N, R and B clear isNull and fill text, a 32-bit integer, a double or bytes. Null sets only
// the kind, which is text unless given, and leaves value as its default.
V T(const char* s)
{
    V v{Kind::Text, {}};
    v.value.isNull = false;
    v.value.bytes = s;
    return v;
}
V N(long n)
{
    V v{Kind::Int32, {}};
    v.value.isNull = false;
    v.value.number = n;
    return v;
}
V R(double d)
{
    V v{Kind::Double, {}};
    v.value.isNull = false;
    v.value.real = d;
    return v;
}
V B(const std::string& bytes)
{
    V v{Kind::Binary, {}};
    v.value.isNull = false;
    v.value.bytes = bytes;
    return v;
}
V Null(Kind kind = Kind::Text)
{
    return V{kind, {}};
}

// Each row is its own prepared INSERT with one ? per value; for example three values give INSERT
// INTO t VALUES (?, ?, ?). The first failure stops the loop and puts the table name in front of
// the error. Rows inserted before it stay.
bool Insert(OdbcSession::Connection& db, const char* table, const std::vector<std::vector<V>>& rows, std::string& error)
{
    for (const auto& row : rows) {
        std::string marks;
        std::vector<Kind> kinds;
        std::vector<Value> values;
        for (const V& v : row) {
            marks += marks.empty() ? "?" : ", ?";
            kinds.push_back(v.kind);
            values.push_back(v.value);
        }
        auto s = db.NewStatement(error);
        if (!s || !s->Prepare(std::string("INSERT INTO ") + table + " VALUES (" + marks + ")", error)
            || !s->Execute(kinds, values, nullptr, error)) {
            error = std::string(table) + ": " + error;
            return false;
        }
    }
    return true;
}

// Byte i is (i*7 + seed) mod 256, so seed 1 gives 1, 8, 15 and so on; the same n and seed always
// give the same bytes.
std::string Bytes(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
    return s;
}

} // namespace

// Starts from 200 pattern bytes with seed 3 and overwrites fixed offsets. be16 writes a value high
// byte first, so 500 at offset 14 gives 0x01 at 14 and 0xF4 at 15.
std::string AlcBlob()
{
    std::string b = Bytes(200, 3);
    auto be16 = [&b](size_t at, int v) {
        b[at] = static_cast<char>(v >> 8);
        b[at + 1] = static_cast<char>(v & 0xFF);
    };
    be16(14, 500);
    be16(16, 2);
    be16(149, 1200);
    be16(151, 300);
    be16(155, 40);
    be16(157, 16);
    b[123] = 16;
    b[164] = 20;
    // Offsets 165 to 184 get 0xA0 up to 0xB3.
    for (int i = 0; i < 20; ++i)
        b[165 + i] = static_cast<char>(0xA0 + i);
    return b;
}

// Creates every table of the layout in list order, then inserts the fixed rows. It returns false
// at the first failing statement with error set, and the tables already made are left in place.
bool Build(OdbcSession::Connection& db, Layout layout, std::string& error, const Variant& variant)
{
    for (const Table& t : Tables(layout)) {
        const std::string name = t.name;
        if (name == "CONSIGNMENT_MCDID" && variant.withoutMcdid)
            continue;
        std::string create = "CREATE TABLE " + name + " (";
        std::istringstream columns(t.columns);
        std::string item;
        std::vector<std::string> defs;
        // Each item is split into name and code by stream extraction, so the space after each
        // comma does no harm.
        while (std::getline(columns, item, ',')) {
            std::istringstream parts(item);
            std::string column, type;
            parts >> column >> type;
            defs.push_back(column + " " + SqlType(type, db.GetEngine()));
        }
        // The extra column goes after all listed columns.
        if (name == "UserSecurity" && variant.userSecurityExtraColumn)
            defs.push_back("Description VARCHAR(64)");
        // Drops the last listed column, which is Comment in both layouts.
        if (name == "CONSIGNMENT_MCDID" && variant.mcdidMissingColumn)
            defs.pop_back();
        for (size_t i = 0; i < defs.size(); ++i)
            create += (i ? ", " : "") + defs[i];
        create += ")";
        auto s = db.NewStatement(error);
        if (!s || !s->ExecDirect(create, error))
            return false;
    }
    // If any variant flag is set, the tables stay empty; only the default variant gets rows.
    if (variant.userSecurityExtraColumn || variant.mcdidMissingColumn || variant.withoutMcdid || variant.tablesOnly)
        return true;

    const Kind I = Kind::Int32;
    const bool v12 = layout == Layout::V12;
    // The inserts are joined by &&, so the first failing table skips every later one and leaves
    // Insert's error in error. The rows include NULL integers, NULL text, an empty blob and a NULL
    // blob.
    bool ok = Insert(db, "UserSecurity",
                     {{N(0x101), T("Zarn Admin")},
                      {Null(I), T("Zarn User")},
                      {N(7), T("zarn admin")},
                      {N(9), T("Stelm Admin")},
                      {Null(I), T("Auditors")},
                      {N(3), T("Operators")}},
                     error)
        && Insert(db, "EVENTLOG",
                  {{N(1), N(100), T("20010203040506"), T("20020203"), T("alice"), T("Started")},
                   {N(2), Null(I), T("20010203040507"), T("20020203"), Null(), T("Stopped")}},
                  error)
        && Insert(db, "GeneralKey",
                  {{N(1), T("INJ1"), T("CHK1"), T("HOLD1"), Null(), T("20010101"), T("V1"), T("20300101"), T("first"),
                    T("ID1"), T("X1"), B(Bytes(5000, 1))},
                   {N(2), T("INJ2"), T("CHK2"), T("HOLD2"), Null(), T("20010102"), T("V2"), T("20300102"), T("second"),
                    T("ID2"), T("X2"), Null(Kind::Binary)},
                   {N(3), T("INJ3"), T("CHK3"), T("HOLD3"), Null(), T("20010103"), Null(), T("20300103"), T("third"),
                    T("ID3"), T("X3"), B("")}},
                  error)
        && Insert(db, "ROMID",
                  {{T("0012"), T("4"), T("Edited platform")},
                   {T("7F00"), T("3"), T("New platform")},
                   {T("G1"), T("2"), T("Bad digit")},
                   {T("123456789"), T("2"), T("Too long")}},
                  error)
        && Insert(db, "Application", {{N(5), T("A000000001"), T("App one")}, {N(5), T("A000000002"), Null()}}, error)
        && Insert(db, "Issuer", {{T("0012"), T("Issuer twelve")}, {T("7"), T("Issuer seven")}}, error);
    if (!ok)
        return false;
    // Each layout gets rows that fit its column list: 20 values for V12 and 11 for V11.
    if (v12)
        ok = Insert(db, "CONSIGNMENT_MCDID",
                    {{R(3),      R(4),          N(10),   T("CFM00001"), T("0012"),   T("1A"),   T("ATR1"),
                      T("ATR2"), T("AMD00001"), T("X1"), T("Y1"),       T("IM"),     T("IT"),   T("20010101000000"),
                      T("P1"),   T("S1"),       T("M1"), T("20010101"), T("000000"), T("mcdid")},
                     {R(3),    R(4),          Null(I), T("CFM00002"), T("7"),      T("2"),  T("ATR3"),
                      Null(),  T("AMD00002"), T("X2"), T("Y2"),       T("IN"),     T("IU"), T("20010102000000"),
                      T("P2"), T("S2"),       T("M2"), T("20010102"), T("000001"), Null()}},
                    error);
    else
        ok = Insert(db, "CONSIGNMENT_MCDID",
                    {{N(10), T("CFM00001"), T("0012"), T("1A"), T("20010101000000"), T("P1"), T("S1"), T("M1"),
                      T("20010101"), T("000000"), T("mcdid")},
                     {Null(I), T("CFM00002"), T("7"), T("2"), T("20010102000000"), T("P2"), T("S2"), T("M2"),
                      T("20010102"), T("000001"), Null()}},
                    error);
    // ok is carried in, so a failed CONSIGNMENT_MCDID insert skips the rest. Each data size column
    // matches its blob's length: 3 for MSMdata, 4 for ALUdata, 200 for the AlcBlob row and 10 for
    // the second ALCdata row. The 18-byte ADCdata blob is built with an explicit length because it
    // starts with NUL bytes, which a plain C string would cut off.
    ok = ok
        && Insert(db, "MCDIDlist",
                  {{T("MCD000000001"), T("0012"), T("CFM00001")}, {T("MCD000000002"), T("7"), T("CFM00002")}}, error)
        && Insert(db, "CONSIGNMENT_MSM",
                  {{N(1246576928), Null(I), N(32484), Null(I), T("CFS00001"), T("CA000000000000000001"), T("0012"),
                    T("1B"), T("0C"), T("20010101000000"), T("20010201000000"), T("P1"), T("S1"), T("M1"),
                    T("BUR00001"), T("20010101"), T("000000"), T("msm")}},
                  error)
        && Insert(db, "MSMdata",
                  {{N(3), Null(I), T("MCD000000001"), T("0012"), T("1B"), T("0C"), T("MN00000000000001"),
                    T("20010201000000"), T("CFS00001"), T("CA000000000000000001"), B("\x01\x02\x03")}},
                  error)
        && Insert(db, "CONSIGNMENT_ALU",
                  {{N(10), N(20), N(2), N(300), T("CFU00001"), T("AP000000000000000001"), T("0012"), T("A000000001"),
                    T("20010101000000"), T("20010201000000"), T("P1"), T("S1"), T("20010101"), T("000000"), T("alu")}},
                  error)
        && Insert(db, "ALUdata",
                  {{N(10), N(4), N(1), T("MN00000000000001"), T("0012"), T("A000000001"), T("20010201000000"),
                    T("CFU00001"), T("AP000000000000000001"), B(Bytes(4, 9))}},
                  error)
        && Insert(db, "CONSIGNMENT_ALC",
                  {{N(10), N(42), N(200), T("CFC00001"), T("CA000000000000000002"), T("0012"), T("A000000001"),
                    T("IPIDS"), T("MDATES"), T("0012"), T("20010101000000"), T("20010201000000"), T("P3"), T("S3"),
                    T("20010103"), T("000003"), T("alc consignment")}},
                  error)
        && Insert(db, "ALCdata",
                  {{N(10), N(200), N(5), T("0012"), T("IPIDS"), T("MDATES"), T("MN00000000000001"), T("A000000001"),
                    T("4"), T("20010301000000"), T("CFC00001"), T("CA000000000000000002"), B(AlcBlob())},
                   {N(10), N(10), N(6), T("0012"), T("IPIDS"), T("MDATES"), T("MN00000000000002"), T("A000000001"),
                    T("4"), T("20010302000000"), T("CFC00009"), T("CA000000000000000009"), B(Bytes(10, 4))}},
                  error)
        && Insert(db, "CONSIGNMENT_ADC",
                  {{N(10), N(8), N(18), T("CFD00001"), T("CA000000000000000003"), T("7"), T("A000000002"), T("IPIDS"),
                    T("MDATES"), T("20010101000000"), T("1A"), T("20010201000000"), T("P4"), T("S4"), T("20010104"),
                    T("000004"), T("adc consignment")}},
                  error)
        && Insert(db, "ADCdata",
                  {{N(10), N(18), N(1), T("7"), T("IPIDS"), T("MDATES"), T("MN00000000000003"), T("A000000002"), T("3"),
                    T("20010401000000"), T("CFD00001"), T("CA000000000000000003"),
                    B(std::string("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\x02\x00\x03", 18))}},
                  error)
        && Insert(db, "DravikGlobalData", {{N(1), T("Site"), B("x")}, {N(2), T("Region"), Null(Kind::Binary)}}, error);
    // Only V12 has these three tables, so they are filled only for that layout.
    if (ok && v12)
        ok = Insert(db, "Tkck_pk",
                    {{T("CFT00001"), T("0201"), T("P5"), T("S5"), T("20010105"), T("000005"), T("20010105000000"),
                      T("20010205000000"), T("tkck"), B(Bytes(1500, 2)), Null(Kind::Binary)}},
                    error)
            && Insert(db, "OrbiskJob", {{N(1), T("Nightly"), N(2)}}, error)
            && Insert(db, "OrbiskResult", {{N(1), N(0), T("done")}}, error);
    return ok;
}

// Returns each row as one line with its columns joined by |. NULL is written as NULL, and trailing
// spaces are cut from other values so that CHAR padding does not show; for example 0012 in
// CHAR(10) followed by a NULL gives 0012|NULL. If the open, the query or a column read fails, the
// result is the error alone in angle brackets.
std::vector<std::string> Rows(const std::string& connect, const std::string& sql, bool sorted)
{
    OdbcSession::Connection c;
    std::string error;
    if (!c.Open(connect, OdbcSession::Options{.readOnly = true}, error))
        return {"<" + error + ">"};
    std::unique_ptr<OdbcSession::Result> result;
    if (!c.Execute(sql, 0, nullptr, &result, error))
        return {"<" + error + ">"};
    std::vector<std::string> rows;
    // The loop ends when Fetch returns false. If that left an error, it is added as a last line
    // after the rows read so far.
    while (result && result->Fetch(error)) {
        std::string line;
        for (size_t i = 0; i < result->Columns().size(); ++i) {
            std::string text;
            bool isNull = false;
            if (!result->Get(i, text, isNull, error))
                return {"<" + error + ">"};
            if (isNull)
                text = "NULL";
            while (!isNull && !text.empty() && text.back() == ' ')
                text.pop_back();
            line += (i ? "|" : "") + text;
        }
        rows.push_back(line);
    }
    if (!error.empty())
        rows.push_back("<" + error + ">");
    // Sorting takes the engine's row order out of the result.
    if (sorted)
        std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace legacy
