/*
 * Describes the product's database as data (tables, indexes and seed rows) and renders it as SQL
 * for several targets. MakeTables, MakeIndexes, MakeRows and MakeRows33 each build a list once,
 * which Tables, Indexes, Rows and Rows33 keep in function-local statics. Every writer walks those
 * lists in their stored order: Db2BaseCreate and Db2MultosCreate for DB2, Create33, Index33 and
 * Insert33 for the version 3.3 step in a dialect chosen by an int, SqlServerScript for one
 * PostgreSQL script per group, and AccessTemplateStatements for SQLite. Because of that order,
 * each table a foreign key references sits earlier in the list than the tables that reference it.
 */
#include "ProductSchema.h"

#include <stdexcept>
#include <strings.h>

namespace ProductSchema {

namespace {

// These one-letter aliases keep each column of MakeTables on one line as {name, kind, length,
// notNull}. NN and NUL fill the notNull flag, and a length of 0 marks kinds that carry no length.
constexpr Kind I = Kind::Integer;
constexpr Kind S = Kind::SmallInt;
constexpr Kind C = Kind::Char;
constexpr Kind V = Kind::VarChar;
constexpr Kind B = Kind::Binary;
constexpr bool NN = true;
constexpr bool NUL = false;

// Each Table is read positionally as: name, group, columns, key constraint name (nullptr when
// unnamed), key columns, identity column (nullptr when none), unique constraints, and foreign keys
// as {name, columns, referenced table}. The order of the pushes is the order the scripts create
// the tables in.
std::vector<Table> MakeTables()
{
    std::vector<Table> t;
    // --- base tables
    t.push_back({"EVENTLOG",
                 Group::Base,
                 {{"ID", I, 0, NN},
                  {"DATETIME", C, 14, NN},
                  {"KEEPTO", C, 8, NN},
                  {"COMPONENTID", I, 0, NN},
                  {"USERNAME", V, 255, NUL},
                  {"EVENT", V, 255, NUL},
                  {"DETAIL", B, 0, NUL},
                  {"MACHINENAME", V, 100, NUL},
                  {"MACHINEIP", V, 30, NUL},
                  {"ZARNVERSION", S, 0, NN}},
                 nullptr,
                 {"ID"},
                 "ID",
                 {},
                 {}});
    // KEYNUM is both the key and the identity. SqliteCreate therefore makes it INTEGER NOT NULL
    // PRIMARY KEY AUTOINCREMENT and adds no separate key constraint.
    t.push_back({"GENERALKEY",
                 Group::Base,
                 {{"KEYNUM", I, 0, NN},
                  {"KEYIDENT", V, 64, NN},
                  {"KEYGEN", V, 128, NN},
                  {"KEYVER", V, 24, NN},
                  {"KEYINJ", V, 4, NUL},
                  {"KEYCHK", V, 64, NUL},
                  {"KEYBLOB", B, 0, NUL},
                  {"KEYHOLD", V, 64, NUL},
                  {"ENTDATE", C, 8, NUL},
                  {"EXPDATE", C, 8, NUL},
                  {"COMMENT", V, 64, NUL},
                  {"KEYXFORM", V, 4, NUL},
                  {"ZARNVERSION", S, 0, NN},
                  {"RECORDVERSION", I, 0, NN},
                  {"KEKCV", V, 64, NUL},
                  {"KEYPATH", V, 255, NUL}},
                 nullptr,
                 {"KEYNUM"},
                 "KEYNUM",
                 {},
                 {}});
    // GROUPNAME is unique while ID is generated. MakeRows inserts the groups without ID, and on a
    // rerun the PostgreSQL script's ON CONFLICT DO NOTHING is triggered by this unique constraint.
    t.push_back({"USERSECURITY",
                 Group::Base,
                 {{"ID", I, 0, NN},
                  {"GROUPNAME", V, 255, NN},
                  {"ACCESSRIGHTS", I, 0, NN},
                  {"ZARNVERSION", S, 0, NN},
                  {"RECORDVERSION", I, 0, NN}},
                 nullptr,
                 {"ID"},
                 "ID",
                 {{"IXUSERSEC", {"GROUPNAME"}, nullptr}},
                 {}});
    // --- MULTOS tables
    t.push_back({"ISSUER",
                 Group::Multos,
                 {{"Issuer_id", I, 0, NN}, {"Issuer_name", V, 255, NUL}},
                 nullptr,
                 {"Issuer_id"},
                 nullptr,
                 {},
                 {}});
    // With no constraint name, the key here is written inline by MultosBody, while PgCreate and
    // SqliteCreate name it PK_Application.
    t.push_back({"Application",
                 Group::Multos,
                 {{"AID", V, 32, NN}, {"App_variant", S, 0, NUL}, {"Application_desp", V, 255, NUL}},
                 nullptr,
                 {"AID"},
                 nullptr,
                 {},
                 {}});
    t.push_back({"ROMID",
                 Group::Multos,
                 {{"ROM_id", I, 0, NN}, {"MULTOS_version", S, 0, NN}, {"Platform", V, 255, NUL}},
                 nullptr,
                 {"ROM_id"},
                 nullptr,
                 {},
                 {}});
    t.push_back({"CertMethod",
                 Group::Multos,
                 {{"Cert_method_id", I, 0, NN}, {"Live", S, 0, NN}, {"Comment", V, 255, NUL}},
                 nullptr,
                 {"Cert_method_id"},
                 nullptr,
                 {},
                 {}});
    // The key lists Issuer_id before Consignment_file_id. The foreign key of MCDIDlist names its
    // columns in this same order.
    t.push_back({"CONSIGNMENT_MCDID",
                 Group::Multos,
                 {{"Consignment_file_id", C, 8, NN},
                  {"Issuer_id", I, 0, NN},
                  {"Issuer_product_id", S, 0, NN},
                  {"Primary_atr", V, 38, NUL},
                  {"Secondary_atr", V, 38, NUL},
                  {"AMD_id", C, 8, NUL},
                  {"X_parameter", C, 2, NUL},
                  {"Y_parameter", C, 2, NUL},
                  {"Ic_manufacture_id", C, 2, NUL},
                  {"Ic_type", C, 2, NUL},
                  {"Loading_time", C, 14, NUL},
                  {"MCDID_amount", I, 0, NUL},
                  {"File_protection_id", C, 2, NUL},
                  {"File_structure_id", C, 2, NUL},
                  {"MSM_permission_id", C, 2, NUL},
                  {"File_creation_date", C, 8, NUL},
                  {"File_creation_time", C, 6, NUL},
                  {"Comment", V, 255, NUL}},
                 "PK_CON_MCDID_1__11",
                 {"Issuer_id", "Consignment_file_id"},
                 nullptr,
                 {},
                 {{"FK_CONS_MCDID_ISS", {"Issuer_id"}, "ISSUER"}}});
    // The composite foreign key requires CONSIGNMENT_MCDID to exist before this table is created,
    // which is why it is pushed after it.
    t.push_back({"MCDIDlist",
                 Group::Multos,
                 {{"MCD_ID", C, 12, NN}, {"Issuer_id", I, 0, NN}, {"Consignment_file_id", C, 8, NN}},
                 nullptr,
                 {"MCD_ID"},
                 nullptr,
                 {},
                 {{"FK_MCDID_CONS_2_0", {"Issuer_id", "Consignment_file_id"}, "CONSIGNMENT_MCDID"}}});
    t.push_back({"CONSIGNMENT_MSM",
                 Group::Multos,
                 {{"Consignment_file_id", C, 8, NN},
                  {"CA_consignment_id", C, 20, NN},
                  {"Issuer_id", I, 0, NN},
                  {"Issuer_product_id", S, 0, NN},
                  {"MSM_data_date", S, 0, NN},
                  {"Loading_time", C, 14, NUL},
                  {"MSM_amount", I, 0, NUL},
                  {"MSM_used", I, 0, NUL},
                  {"Last_accessed", C, 14, NUL},
                  {"File_protection_id", C, 2, NUL},
                  {"File_structure_id", C, 2, NUL},
                  {"MSM_permission_id", C, 2, NUL},
                  {"Bureau_id", C, 8, NUL},
                  {"MSM_control_data_len", S, 0, NUL},
                  {"MKD_PK_C_len", S, 0, NUL},
                  {"File_creation_date", C, 8, NUL},
                  {"File_creation_time", C, 6, NUL},
                  {"Comment", V, 255, NUL}},
                 "PK_CON_MSM_1__11",
                 {"Issuer_id", "Consignment_file_id", "CA_consignment_id"},
                 nullptr,
                 {},
                 {{"FK_CONS_MSM_ISS", {"Issuer_id"}, "ISSUER"}}});
    // The three foreign-key columns match the key of CONSIGNMENT_MSM column for column, in order.
    t.push_back({"MSMdata",
                 Group::Multos,
                 {{"MCD_ID", C, 12, NN},
                  {"Issuer_id", I, 0, NN},
                  {"Issuer_product_id", S, 0, NN},
                  {"MSM_data_date", S, 0, NN},
                  {"MCD_number", C, 16, NN},
                  {"MSM_data", B, 0, NUL},
                  {"Access_log", S, 0, NUL},
                  {"Last_accessed", C, 14, NUL},
                  {"Consignment_file_id", C, 8, NN},
                  {"CA_consignment_id", C, 20, NN}},
                 nullptr,
                 {"MCD_ID"},
                 nullptr,
                 {},
                 {{"FK_MSMD_CONS_2_0", {"Issuer_id", "Consignment_file_id", "CA_consignment_id"}, "CONSIGNMENT_MSM"}}});
    t.push_back({"CONSIGNMENT_ALU",
                 Group::Multos,
                 {{"Consignment_file_id", C, 8, NN},
                  {"AP_consignment_id", C, 20, NN},
                  {"Issuer_id", I, 0, NN},
                  {"AID", V, 32, NN},
                  {"App_variant", S, 0, NUL},
                  {"Loading_time", C, 14, NUL},
                  {"ALU_amount", I, 0, NUL},
                  {"ALU_used", I, 0, NUL},
                  {"Last_accessed", C, 14, NUL},
                  {"File_protection_id", C, 2, NUL},
                  {"File_structure_id", C, 2, NUL},
                  {"File_creation_date", C, 8, NUL},
                  {"File_creation_time", C, 6, NUL},
                  {"ALU_len", I, 0, NUL},
                  {"Comment", V, 255, NUL}},
                 "PK_CON_ALU_1_11",
                 {"Issuer_id", "Consignment_file_id", "AP_consignment_id"},
                 nullptr,
                 {},
                 {{"FK_CONS_ALU_ISS", {"Issuer_id"}, "ISSUER"}}});
    // The four-column named key makes one row per MCD_number, issuer, AID and variant. The foreign
    // key points at CONSIGNMENT_ALU's three-column key.
    t.push_back({"ALUdata",
                 Group::Multos,
                 {{"MCD_number", C, 16, NN},
                  {"Issuer_id", I, 0, NN},
                  {"AID", V, 32, NN},
                  {"App_variant", S, 0, NN},
                  {"ALU_data", B, 0, NUL},
                  {"Access_count", I, 0, NUL},
                  {"Last_accessed", C, 14, NUL},
                  {"Consignment_file_id", C, 8, NN},
                  {"AP_consignment_id", C, 20, NN}},
                 "PK_ALUdata_1__11",
                 {"MCD_number", "Issuer_id", "AID", "App_variant"},
                 nullptr,
                 {},
                 {{"FK_CON_ALU_MULTI", {"Issuer_id", "Consignment_file_id", "AP_consignment_id"}, "CONSIGNMENT_ALU"}}});
    // One pass builds ALCdata (alc true) and then ADCdata from a shared column list. Only the
    // names of two columns and the five App_* columns differ. ALCdata ends with 12 + 5 + 10 = 27
    // columns and ADCdata with 12 + 10 = 22.
    for (const bool alc : {true, false}) {
        std::vector<Column> c = {{"Issuer_id", I, 0, NN},
                                 {"Issuer_product_ids", C, 64, NN},
                                 {"MSM_data_dates", C, 64, NN},
                                 {"MCD_number", C, 16, NN},
                                 {"Cert_method_id", I, 0, NN},
                                 {"Hash_method_id", I, 0, NN},
                                 {"AID", V, 32, NN},
                                 {"App_variant", S, 0, NUL},
                                 {alc ? "ALC_id" : "ADC_id", V, 255, NUL},
                                 {alc ? "ALC_data" : "ADC_data", B, 0, NUL},
                                 {"ROM_identifier", I, 0, NN},
                                 {"MULTOS_version", C, 1, NUL}};
        // The App_* columns are pushed before the common tail, so they fall between MULTOS_version
        // and Access_count.
        if (alc) {
            c.push_back({"App_code_size", S, 0, NN});
            c.push_back({"App_code_hash", V, 64, NUL});
            c.push_back({"App_data_size", S, 0, NN});
            c.push_back({"App_dir_size", S, 0, NN});
            c.push_back({"App_fci_size", S, 0, NN});
        }
        // This is the shared tail, copied onto the end of both tables' column lists.
        for (const Column& x : std::vector<Column>{{"Access_count", I, 0, NUL},
                                                   {"Last_accessed", C, 14, NUL},
                                                   {"Loading_time", C, 14, NUL},
                                                   {"File_protection_id", C, 2, NUL},
                                                   {"File_structure_id", C, 2, NUL},
                                                   {"File_creation_date", C, 8, NUL},
                                                   {"File_creation_time", C, 6, NUL},
                                                   {"Consignment_file_id", C, 8, NN},
                                                   {"CA_consignment_id", C, 20, NN},
                                                   {"Comment", V, 255, NUL}})
            c.push_back(x);
        // The key columns are ordered differently in the two tables: ALCdata puts
        // Consignment_file_id first and ADCdata puts Issuer_id first. Both tables reference only
        // ISSUER.
        if (alc)
            t.push_back({"ALCdata",
                         Group::Multos,
                         c,
                         "PK_ALCdata_1__11",
                         {"Consignment_file_id", "Issuer_id", "CA_consignment_id"},
                         nullptr,
                         {},
                         {{"FK_ALC_ISSUER_2_0", {"Issuer_id"}, "ISSUER"}}});
        else
            t.push_back({"ADCdata",
                         Group::Multos,
                         c,
                         "PK_ADCdata_1__11",
                         {"Issuer_id", "Consignment_file_id", "CA_consignment_id"},
                         nullptr,
                         {},
                         {{"FK_ADC_ISSUER_2_0", {"Issuer_id"}, "ISSUER"}}});
    }
    // This table has a single-column key and no constraint name, so MultosBody marks
    // Consignment_file_id PRIMARY KEY NOT NULL inline.
    t.push_back({"Tkck_pk",
                 Group::Multos,
                 {{"Consignment_file_id", C, 8, NN},
                  {"MKD_cert_method_id", I, 0, NN},
                  {"Tkckpk_data", B, 0, NN},
                  {"Asn1der_tkckpk_data", B, 0, NUL},
                  {"File_protection_id", C, 2, NUL},
                  {"File_structure_id", C, 2, NUL},
                  {"File_creation_date", C, 8, NUL},
                  {"File_creation_time", C, 6, NUL},
                  {"Loading_time", C, 14, NUL},
                  {"Last_accessed", C, 14, NUL},
                  {"Comment", V, 255, NUL}},
                 nullptr,
                 {"Consignment_file_id"},
                 nullptr,
                 {},
                 {}});
    // --- version 3.3 tables
    t.push_back({"HASH_MODULUS",
                 Group::Version33,
                 {{"CONSIGNMENT_FILE_ID", V, 8, NN},
                  {"HASH_METHOD_ID", I, 0, NUL},
                  {"HASH_MODULUS", B, 0, NUL},
                  {"FILE_PROTECTION_ID", V, 2, NUL},
                  {"FILE_STRUCTURE_ID", V, 2, NUL},
                  {"FILE_CREATION_DATE", V, 8, NUL},
                  {"FILE_CREATION_TIME", V, 6, NUL},
                  {"LOADING_TIME", V, 14, NUL},
                  {"LAST_ACCESSED", V, 14, NUL},
                  {"COMMENT", V, 255, NUL}},
                 nullptr,
                 {"CONSIGNMENT_FILE_ID"},
                 nullptr,
                 {},
                 {}});
    // The two consignment tables share every column and differ only in their names and key
    // constraint names. Neither has a foreign key.
    for (const bool alc : {true, false}) {
        t.push_back({alc ? "ALCS1CONSIGNMENT" : "ADCS1CONSIGNMENT",
                     Group::Version33,
                     {{"Consignment_file_id", C, 8, NN},
                      {"CA_consignment_id", C, 20, NN},
                      {"Issuer_id", I, 0, NN},
                      {"AID", V, 32, NN},
                      {"Loading_time", C, 14, NUL},
                      {"Access_count", I, 0, NUL},
                      {"Last_accessed", C, 14, NUL},
                      {"File_protection_id", C, 2, NUL},
                      {"File_structure_id", C, 2, NUL},
                      {"File_creation_date", C, 8, NUL},
                      {"File_creation_time", C, 6, NUL},
                      {"Comment", V, 255, NUL}},
                     alc ? "PK_ALCS1data_1__11" : "PK_ADCS1data_1__11",
                     {"Consignment_file_id", "Issuer_id", "CA_consignment_id"},
                     nullptr,
                     {},
                     {}});
    }
    // The same pattern as the ALCdata loop, but shorter: ALCS1DATA gets 7 + 5 + 4 = 16 columns and
    // ADCS1DATA gets 11.
    for (const bool alc : {true, false}) {
        std::vector<Column> c = {{"Issuer_id", I, 0, NN},
                                 {"MCD_number", C, 16, NN},
                                 {"Cert_method_id", I, 0, NN},
                                 {"Hash_method_id", I, 0, NN},
                                 {"AID", V, 32, NN},
                                 {"App_variant", S, 0, NUL},
                                 {alc ? "ALC_data" : "ADC_data", B, 0, NUL}};
        if (alc) {
            c.push_back({"App_code_size", S, 0, NN});
            c.push_back({"App_code_hash", V, 64, NUL});
            c.push_back({"App_data_size", S, 0, NN});
            c.push_back({"App_dir_size", S, 0, NN});
            c.push_back({"App_fci_size", S, 0, NN});
        }
        c.push_back({"Access_count", I, 0, NUL});
        c.push_back({"Last_accessed", C, 14, NUL});
        c.push_back({"Consignment_file_id", C, 8, NN});
        c.push_back({"CA_consignment_id", C, 20, NN});
        // Both the key name and the key column list are empty. MultosBody's columnKey test
        // (exactly one key column) and its pkName test both fail, so Create33 writes no key for
        // these tables.
        t.push_back({alc ? "ALCS1DATA" : "ADCS1DATA", Group::Version33, c, nullptr, {}, nullptr, {}, {}});
    }
    return t;
}

// Each Index is {name, table, group, columns}, where each column's flag decides whether " ASC" is
// written after it. For example, IDXKEYID renders as "KEYIDENT ASC, KEYGEN ASC, KEYVER ASC".
std::vector<Index> MakeIndexes()
{
    return {
        {"IDXKEYID", "GENERALKEY", Group::Base, {{"KEYIDENT", true}, {"KEYGEN", true}, {"KEYVER", true}}},
        {"MCD_number", "MSMdata", Group::Multos, {{"MCD_number", true}, {"Issuer_id", false}}},
        {"ALCLookup",
         "ALCdata",
         Group::Multos,
         {{"Issuer_id", true},
          {"AID", false},
          {"App_variant", false},
          {"MCD_number", false},
          {"Issuer_product_ids", false},
          {"MSM_data_dates", false}}},
        {"ADCLookup",
         "ADCdata",
         Group::Multos,
         {{"Issuer_id", false},
          {"AID", false},
          {"App_variant", false},
          {"MCD_number", false},
          {"Issuer_product_ids", false},
          {"MSM_data_dates", false}}},
        {"hmLookup", "HASH_MODULUS", Group::Version33, {{"HASH_METHOD_ID", false}}},
        {"ALCS1Lookup",
         "ALCS1DATA",
         Group::Version33,
         {{"Issuer_id", true}, {"AID", false}, {"App_variant", false}, {"MCD_number", false}}},
        {"ADCS1Lookup",
         "ADCS1DATA",
         Group::Version33,
         {{"Issuer_id", true}, {"AID", false}, {"App_variant", false}, {"MCD_number", false}}},
        {"idx_MCD_ID", "MSMdata", Group::Version33, {{"MCD_ID", false}}},
    };
}

// One ROMID seed row: id, MULTOS_version and Platform text.
struct RomRow {
    long id;
    int version;
    const char* platform;
};
// MakeRows turns each entry into one ROMID insert, in this order.
const RomRow kRomRows[] = {
    {1, 3, "H8/3112"},
    {3, 4, "H8/3114 4b, 4b2, 4c, 4c2"},
    {4, 4, "SLE66 1K 1L 1M 1N 1N'"},
    {6, 4, "SLE66 1P (32K)"},
    {7, 4, "H8/3114 4f"},
    {8, 4, "H8/3114 4c3"},
    {9, 4, "AE45c 4.032a"},
    {10, 4, "SLE66 1Q (32/64K), 1QCR2, I4C(1-1-1), I4C(2-1-4), I4C(3-1-5)"},
    {11, 4, "SLE66 1Q (16K)"},
    {12, 4, "H8/3114 4j"},
    {13, 4, "AE43c 4.08a"},
    {14, 4, "AE45c 4.032c"},
    {15, 4, "AE45c 4.032b"},
    {16, 4, "AE45c 4.032d"},
    {17, 4, "AE43c 4.08b"},
    {18, 4, "I4D(0-1-7)"},
    {19, 4, "AE45c 4.032f"},
    {20, 4, "AE45ch 4.016b"},
    {256, 4, "JSS H8/3114 4j"},
    {257, 4, "JSS AE45c 4.032b"},
    {258, 4, "JSS AE45X 4.032Xa"},
    {259, 4, "JSS AE45c 4.032d"},
    {260, 4, "JSS AE43c 4.08b"},
    {261, 4, "JSS AE45c 4.032e, JSS AE43c 4.016a"},
    {262, 4, "JSS AE45X 4.032Xb"},
    {512, 4, "HK SLE66 1QCR2"},
    {513, 4, "HK Live 1 Blue I4C(1-3-0)"},
};

// Each id becomes one CertMethod row in this order. CertComment supplies a comment for a few of
// them, and MakeRows marks three of them not live.
const long kCertIds[] = {61952, 0,   1,   2,   257, 258, 259, 260, 512, 513, 514, 515, 516, 517, 519, 520, 523,
                         524,   525, 526, 527, 528, 529, 530, 531, 532, 533, 534, 535, 536, 537, 538, 539, 540,
                         541,   542, 543, 544, 545, 546, 547, 548, 549, 550, 551, 552, 553, 554, 555, 556, 557,
                         560,   561, 562, 563, 564, 565, 566, 567, 568, 569, 576, 577, 578, 579};

// The comments the product fixes; the others are stored as NULL.
const char* CertComment(long id)
{
    // Ids 0, 1 and 2 share one text. Any id not listed returns nullptr, which Text writes as SQL
    // NULL.
    switch (id) {
    case 61952:
        return "All other developer mask";
    case 0:
    case 1:
    case 2:
        return "3112";
    case 257:
        return "3114 4.0b(1), 4.0b(2), 4.0c, 4.0c(2), 4.0c(3)";
    case 549:
        return "JSS Contingency(a)";
    case 552:
        return "Unallocated";
    case 562:
        return "HK Live 1 Blue I4C(1-3-0)";
    default:
        return nullptr;
    }
}

// Maps nullptr to the bare keyword NULL and any other text to a quoted literal. For example,
// Text(nullptr) gives NULL and Text("3112") gives '3112'.
std::string Text(const char* t)
{
    return t ? Literal(t) : std::string("NULL");
}

// Each Row holds the table name, its parenthesised column list and its values tuple as ready SQL
// text, so the writers only concatenate.
std::vector<Row> MakeRows()
{
    std::vector<Row> rows;
    // The ID column is left out so the identity fills it. ZARNVERSION 2 and RECORDVERSION 1 are
    // fixed in every tuple.
    const struct {
        const char* name;
        int rights;
    } groups[] = {{"Administrators", 4095}, {"Zarn Admin", 4095},     {"Zarn Multos Power User", 1015},
                  {"Zarn Multos User", 81}, {"Zarn Power User", 245}, {"Zarn User", 81}};
    // For example, the first group yields the values "('Administrators',4095,2,1)".
    for (const auto& g : groups)
        rows.push_back({"USERSECURITY", "(GROUPNAME,ACCESSRIGHTS,ZARNVERSION,RECORDVERSION)",
                        "(" + Literal(g.name) + "," + std::to_string(g.rights) + ",2,1)"});
    // For example, {1, 3, "H8/3112"} yields "(1, 3, 'H8/3112')".
    for (const RomRow& r : kRomRows)
        rows.push_back(
            {"ROMID", "(ROM_id, MULTOS_version, Platform)",
             "(" + std::to_string(r.id) + ", " + std::to_string(r.version) + ", " + Literal(r.platform) + ")"});
    // Live is 0 only for ids 61952, 1 and 257. So id 0 yields "(0,1,'3112')", id 1 yields
    // "(1,0,'3112')" and id 513 yields "(513,1,NULL)".
    for (long id : kCertIds) {
        const bool live = id != 61952 && id != 1 && id != 257;
        rows.push_back({"CertMethod", "(Cert_method_id, Live, Comment)",
                        "(" + std::to_string(id) + "," + (live ? "1" : "0") + "," + Text(CertComment(id)) + ")"});
    }
    return rows;
}

// These are the extra seed rows of the version 3.3 step, returned through Rows33. Neither
// SqlServerScript nor AccessTemplateStatements reads them.
std::vector<Row> MakeRows33()
{
    std::vector<Row> rows;
    // Each tuple is written as id, a tab, the literal '4', then the platform. For example, id 21
    // gives "(21,\t'4', 'I4D(1-1-9), I4D(1-1-9+), I4D(2-1-9)')".
    const RomRow rom[] = {{21, 4, "I4D(1-1-9), I4D(1-1-9+), I4D(2-1-9)"},
                          {263, 4, "JSS AE45C1 4.036a"},
                          {264, 4, "JSS I4D(1-2-9)"},
                          {768, 4, "Turkey I4D(1-4-12)"}};
    for (const RomRow& r : rom)
        rows.push_back({"ROMID", "(ROM_id, MULTOS_version, Platform)",
                        "(" + std::to_string(r.id) + ",\t'4', " + Literal(r.platform) + ")"});
    // Every entry is written as live (1) with its comment quoted by Literal.
    const struct {
        long id;
        const char* comment;
    } cert[] = {{521, "AE45C1 4.036a"},
                {522, "AE45C1 4.036a"},
                {580, "I4D(1-1-9), I4D(1-1-9+), I4D(2-1-9)"},
                {581, "I4D(1-1-9), I4D(1-1-9+), I4D(2-1-9)"},
                {582, "I4Dc(4-1-9)"},
                {583, "I4Dc(4-1-9)"},
                {640, "I4D(1-4-12) on 165p and 322p"}};
    // For example, {640, ...} yields "(640,1,'I4D(1-4-12) on 165p and 322p')".
    for (const auto& c : cert)
        rows.push_back({"CertMethod", "(Cert_method_id, Live, Comment)",
                        "(" + std::to_string(c.id) + ",1," + Literal(c.comment) + ")"});
    return rows;
}

// The separator goes only between names, so an empty list gives an empty string. For example,
// {"Issuer_id", "Consignment_file_id"} joined with ", " gives "Issuer_id, Consignment_file_id".
std::string Join(const std::vector<const char*>& names, const char* separator)
{
    std::string out;
    for (const char* n : names) {
        if (!out.empty())
            out += separator;
        out += n;
    }
    return out;
}

// ---- DB2 dialects

std::string Db2Type(const Column& c, bool baseTables)
{
    // The length is read only for Char and VarChar: a VarChar of 255 gives VARCHAR(255) and a Char
    // of 8 gives CHAR(8). For Binary, only the DB2 base tables get the sized BLOB with its logging
    // options; every other caller gets lowercase blob.
    switch (c.kind) {
    case Kind::Integer:
        return "INTEGER";
    case Kind::SmallInt:
        return "SMALLINT";
    case Kind::Char:
        return "CHAR(" + std::to_string(c.length) + ")";
    case Kind::VarChar:
        return "VARCHAR(" + std::to_string(c.length) + ")";
    case Kind::Binary:
        return baseTables ? "BLOB(1000000) NOT LOGGED NOT COMPACT" : "blob";
    }
    // Reached only for a kind outside the five handled above, and yields an empty type.
    return std::string();
}

// The double quotes make DB2 treat the name as a delimited identifier, which keeps its case as
// written.
std::string Quoted(const char* name)
{
    return std::string("\"") + name + "\"";
}

// The MULTOS form of the columns and keys: unquoted names, keys declared inside
// the CREATE TABLE; for the MULTOS tables on DB2 and the version 3.3 step's tables.
std::string MultosBody(const Table& t, const std::string& prefix, const char* binary)
{
    // A table with an unnamed single-column key declares that key inline on the column. A named
    // key becomes a trailing CONSTRAINT clause. A table with neither gets no key. For example,
    // ISSUER gives "Issuer_id INTEGER PRIMARY KEY NOT NULL, Issuer_name VARCHAR(255)".
    std::string body;
    const bool columnKey = !t.pkName && t.pkColumns.size() == 1;
    for (const Column& c : t.columns) {
        if (!body.empty())
            body += ", ";
        body += c.name;
        body += " ";
        // Binary columns take the caller's type text, which is how DB2 gets blob and the 3.3
        // dialects get IMAGE or BLOB from the same body.
        if (c.kind == Kind::Binary)
            body += binary;
        else
            body += Db2Type(c, false);
        // The comparison ignores case, so the key column matches even when the two lists spell it
        // differently.
        if (columnKey && strcasecmp(c.name, t.pkColumns[0]) == 0)
            body += " PRIMARY KEY NOT NULL";
        else if (c.notNull)
            body += " NOT NULL";
    }
    if (t.pkName)
        body += std::string(", CONSTRAINT ") + t.pkName + " PRIMARY KEY (" + Join(t.pkColumns, ", ") + ")";
    // Each foreign key references the same prefix as the table itself, and deleting a parent row
    // deletes its children.
    for (const Constraint& fk : t.foreignKeys)
        body += std::string(", CONSTRAINT ") + fk.name + " FOREIGN KEY (" + Join(fk.columns, ", ") + ") REFERENCES "
            + prefix + fk.references + " ON DELETE CASCADE";
    return body;
}

// Joins index columns with ", " and adds " ASC" only where the flag asks for it. For example,
// MCD_number on MSMdata gives "MCD_number ASC, Issuer_id".
std::string IndexColumns(const Index& index)
{
    std::string out;
    for (const IndexColumn& c : index.columns) {
        if (!out.empty())
            out += ", ";
        out += c.name;
        if (c.ascWritten)
            out += " ASC";
    }
    return out;
}

// Dialect 0 gives "dbo.", dialect 2 gives the DB2 schema prefix, and any other value gives no
// prefix, leaving names unqualified.
const char* Prefix33(int dialect)
{
    return dialect == 0 ? "dbo." : dialect == 2 ? "STELMAR." : "";
}

// ---- the support files

std::string PgType(const Column& c)
{
    // "image" is created by SqlServerScript's header as a domain in schema dbo. Every other kind
    // is typed as in DB2.
    if (c.kind == Kind::Binary)
        return "image";
    return Db2Type(c, false);
}

// A base or MULTOS table in the scripts' PostgreSQL dialect (schema dbo).
std::string PgCreate(const Table& t)
{
    // Every table gets a key constraint here, either the stored name or PK_<table>. For example,
    // ISSUER gets "CONSTRAINT PK_ISSUER PRIMARY KEY (Issuer_id)". The identity column is GENERATED
    // BY DEFAULT, so inserts that supply an id are still accepted.
    std::string body;
    for (const Column& c : t.columns) {
        if (!body.empty())
            body += ",\n  ";
        body += std::string(c.name) + " " + PgType(c);
        if (t.identity && strcasecmp(c.name, t.identity) == 0)
            body += " GENERATED BY DEFAULT AS IDENTITY";
        if (c.notNull)
            body += " NOT NULL";
    }
    // The SQL Server MULTOS scripts name the MSMdata key so that the 3.3
    // step can drop it.
    const std::string pkName = t.pkName ? t.pkName : "PK_" + std::string(t.name);
    body += ",\n  CONSTRAINT " + pkName + " PRIMARY KEY (" + Join(t.pkColumns, ", ") + ")";
    for (const Constraint& u : t.uniques)
        body += std::string(",\n  CONSTRAINT ") + u.name + " UNIQUE (" + Join(u.columns, ", ") + ")";
    for (const Constraint& fk : t.foreignKeys)
        body += std::string(",\n  CONSTRAINT ") + fk.name + " FOREIGN KEY (" + Join(fk.columns, ", ")
            + ") REFERENCES dbo." + fk.references + " ON DELETE CASCADE";
    // IF NOT EXISTS is what lets the script run again on a database that already has the table.
    return std::string("CREATE TABLE IF NOT EXISTS dbo.") + t.name + " (\n  " + body + "\n)";
}

// A base or MULTOS table in SQLite for the Access template.
std::string SqliteCreate(const Table& t)
{
    std::string body;
    for (const Column& c : t.columns) {
        if (!body.empty())
            body += ", ";
        body += c.name;
        body += " ";
        if (t.identity && strcasecmp(c.name, t.identity) == 0) {
            body += "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT";
            continue;
        }
        body += c.kind == Kind::Binary ? std::string("IMAGE") : Db2Type(c, false);
        if (c.notNull)
            body += " NOT NULL";
    }
    if (!t.identity) {
        // MSMdata takes a fixed constraint name. Any other table uses its stored key name, or
        // PK_<table> when it has none.
        const std::string pkName = strcasecmp(t.name, "MSMdata") == 0 ? "Index_19FB6AF8_0AB3_48DC"
            : t.pkName                                                ? t.pkName
                                                                      : "PK_" + std::string(t.name);
        body += ", CONSTRAINT " + pkName + " PRIMARY KEY (" + Join(t.pkColumns, ", ") + ")";
    }
    for (const Constraint& u : t.uniques)
        body += std::string(", CONSTRAINT ") + u.name + " UNIQUE (" + Join(u.columns, ", ") + ")";
    // References are unqualified because the SQLite tables are created without a schema.
    for (const Constraint& fk : t.foreignKeys)
        body += std::string(", CONSTRAINT ") + fk.name + " FOREIGN KEY (" + Join(fk.columns, ", ") + ") REFERENCES "
            + fk.references + " ON DELETE CASCADE";
    return std::string("CREATE TABLE ") + t.name + " (" + body + ")";
}

} // namespace

// Built on the first call; every later call returns the same vector. Since C++11, the
// initialisation of a function-local static is thread-safe.
const std::vector<Table>& Tables()
{
    static const std::vector<Table> t = MakeTables();
    return t;
}

const std::vector<Index>& Indexes()
{
    static const std::vector<Index> i = MakeIndexes();
    return i;
}

const std::vector<Row>& Rows()
{
    static const std::vector<Row> r = MakeRows();
    return r;
}

const std::vector<Row>& Rows33()
{
    static const std::vector<Row> r = MakeRows33();
    return r;
}

// Case-insensitive linear search that returns the first match. An unknown name throws
// std::invalid_argument carrying the name.
const Table& Find(const char* name)
{
    for (const Table& t : Tables())
        if (strcasecmp(t.name, name) == 0)
            return t;
    throw std::invalid_argument(std::string("no table ") + name);
}

// Quotes the text and doubles each single quote inside it. For example, it's becomes 'it''s'. The
// text must not be null; Text guards that case.
std::string Literal(const char* text)
{
    std::string out = "'";
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == '\'')
            out += '\'';
    }
    return out + "'";
}

// Base tables on DB2 use quoted names, the sized BLOB and an identity that is GENERATED ALWAYS
// with cache 20, and are placed in tablespace USERSPACE1. Unlike MultosBody, no key or foreign-key
// clause is written.
std::string Db2BaseCreate(const Table& t)
{
    std::string body;
    for (const Column& c : t.columns) {
        if (!body.empty())
            body += " , \n\t\t  ";
        body += Quoted(c.name) + " " + Db2Type(c, true);
        if (c.notNull)
            body += " NOT NULL";
        if (t.identity && strcasecmp(c.name, t.identity) == 0)
            body += " GENERATED ALWAYS AS IDENTITY ( START WITH +1 , INCREMENT BY +1 , CACHE 20 )";
    }
    return "CREATE TABLE " + Quoted("STELMAR") + "." + Quoted(t.name) + "  (\n\t\t  " + body + " ) \n\t\t IN "
        + Quoted("USERSPACE1");
}

// MULTOS tables on DB2 use unquoted names qualified by the schema, with keys and foreign keys
// inside the CREATE TABLE.
std::string Db2MultosCreate(const Table& t)
{
    return std::string("CREATE TABLE STELMAR.") + t.name + " (" + MultosBody(t, "STELMAR.", "blob") + ")";
}

// The index is qualified with the same schema as the tables from Db2MultosCreate.
std::string Db2MultosIndex(const Index& index)
{
    return std::string("CREATE INDEX ") + index.name + " ON STELMAR." + index.table + " (" + IndexColumns(index) + ")";
}

std::string Db2Insert(const Row& row)
{
    // Row text is already parenthesised, so it is written as stored.
    return std::string("INSERT INTO STELMAR.") + row.table + " " + row.columns + " VALUES " + row.values;
}

std::string Create33(const Table& t, int dialect)
{
    // Dialect 2 writes binary columns as BLOB for HASH_MODULUS and blob for every other table; any
    // other dialect writes IMAGE. For example, Create33 of HASH_MODULUS with dialect 0 starts
    // "CREATE TABLE dbo.HASH_MODULUS (CONSIGNMENT_FILE_ID VARCHAR(8) PRIMARY KEY NOT NULL".
    const char* binary = dialect == 2 ? (strcasecmp(t.name, "HASH_MODULUS") == 0 ? "BLOB" : "blob") : "IMAGE";
    return std::string("CREATE TABLE ") + Prefix33(dialect) + t.name + " (" + MultosBody(t, Prefix33(dialect), binary)
        + ")";
}

// Builds the same column text as IndexColumns, but with the dialect's prefix on the table and no
// space before the column list.
std::string Index33(const Index& index, int dialect)
{
    std::string columns;
    for (const IndexColumn& c : index.columns) {
        if (!columns.empty())
            columns += ", ";
        columns += c.name;
        if (c.ascWritten)
            columns += " ASC";
    }
    return std::string("CREATE INDEX ") + index.name + " ON " + Prefix33(dialect) + index.table + "(" + columns + ")";
}

std::string Insert33(const Row& row)
{
    // Unlike the DB2 and PostgreSQL inserts, the table name carries no schema prefix.
    return std::string("INSERT INTO ") + row.table + " " + row.columns + " VALUES " + row.values;
}

std::string SqlServerScript(Group group)
{
    // The header creates schema dbo and the image domain, each only if missing; the DO block
    // checks pg_type first because CREATE DOMAIN has no IF NOT EXISTS. Tables, indexes, rows and
    // grants follow, in that order.
    std::string out = "-- Written by the build from the product schema; PostgreSQL stands in for SQL Server.\n"
                      "-- Every statement may run again on a database that has the tables.\n"
                      "CREATE SCHEMA IF NOT EXISTS dbo;\n"
                      "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace"
                      " WHERE t.typname = 'image' AND n.nspname = 'dbo') THEN CREATE DOMAIN dbo.image AS bytea;"
                      " END IF; END $$;\n";
    for (const Table& t : Tables())
        if (t.group == group)
            out += PgCreate(t) + ";\n";
    for (const Index& i : Indexes())
        if (i.group == group)
            out += std::string("CREATE INDEX IF NOT EXISTS ") + i.name + " ON dbo." + i.table + " (" + IndexColumns(i)
                + ");\n";
    for (const Row& r : Rows()) {
        // USERSECURITY rows go only into the Base script and all other Rows into the Multos
        // script. The Version33 script gets no rows.
        const bool base = strcasecmp(r.table, "USERSECURITY") == 0;
        if (base == (group == Group::Base) && group != Group::Version33)
            out += std::string("INSERT INTO dbo.") + r.table + " " + r.columns + " VALUES " + r.values
                + " ON CONFLICT DO NOTHING;\n";
    }
    // The product's own login works on the tables, as the MULTOS 3.3 tables grant it.
    out += "GRANT USAGE ON SCHEMA dbo TO Stelmar;\n";
    // Only the tables of the requested group are granted, one statement per table.
    for (const Table& t : Tables())
        if (t.group == group)
            out += std::string("GRANT REFERENCES, SELECT, INSERT, DELETE, UPDATE ON dbo.") + t.name + " TO Stelmar;\n";
    return out;
}

// Returns separate statements without semicolons: every non-3.3 table, then every non-3.3 index,
// then all of Rows. The statements are in the same table order as the schema, so each referenced
// table is created first.
std::vector<std::string> AccessTemplateStatements()
{
    std::vector<std::string> out;
    for (const Table& t : Tables())
        if (t.group != Group::Version33)
            out.push_back(SqliteCreate(t));
    for (const Index& i : Indexes())
        if (i.group != Group::Version33)
            out.push_back(std::string("CREATE INDEX ") + i.name + " ON " + i.table + " (" + IndexColumns(i) + ")");
    for (const Row& r : Rows())
        out.push_back(std::string("INSERT INTO ") + r.table + " " + r.columns + " VALUES " + r.values);
    return out;
}

} // namespace ProductSchema
