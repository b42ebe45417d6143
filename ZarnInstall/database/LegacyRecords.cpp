/*
 * Defines the two record-set families of the 1.x conversion. One reads 1.x tables through the data
 * source "Stelmar"; the other maps current tables through "Stelmar2_0" (ADC data through
 * "StelmarTemp"). A legacy class hands its base a list of bracketed column names paired with
 * pointers to its own members. A product class hands over only member pointers, and the base pairs
 * them by position with the columns of the schema entry it looks up by table name. On each
 * exchange, std::visit picks the Exchange overload for the member's pointer type, and so the RFX
 * routine used.
 */
#include "LegacyRecords.h"

#include <cstring>

namespace {

// The room a fixed binary is exchanged with: the schema's binary columns
// have no length.
constexpr int kBinaryLength = 1024;

// Compares only the member's C++ type with the column's kind, never its length. A CString* fits
// Char or VarChar; a CLongBinary* or CByteArray* fits Binary; any other member (long*, int* or
// BYTE*) fits Integer or SmallInt. So a long over a SmallInt column passes, and a CString over an
// Integer column fails.
bool Fits(const ProductSchema::Column& c, const CProductRecordset::Member& m)
{
    using ProductSchema::Kind;
    if (std::holds_alternative<CString*>(m))
        return c.kind == Kind::Char || c.kind == Kind::VarChar;
    if (std::holds_alternative<CLongBinary*>(m) || std::holds_alternative<CByteArray*>(m))
        return c.kind == Kind::Binary;
    return c.kind == Kind::Integer || c.kind == Kind::SmallInt;
}

// One column, by its member's type; textLength is a text column's room.
void Exchange(CFieldExchange* fx, const char* name, CString* v, int textLength)
{
    RFX_Text(fx, name, *v, textLength);
}
void Exchange(CFieldExchange* fx, const char* name, long* v, int)
{
    RFX_Long(fx, name, *v);
}
void Exchange(CFieldExchange* fx, const char* name, int* v, int)
{
    RFX_Int(fx, name, *v);
}
void Exchange(CFieldExchange* fx, const char* name, BYTE* v, int)
{
    RFX_Byte(fx, name, *v);
}
void Exchange(CFieldExchange* fx, const char* name, double* v, int)
{
    RFX_Double(fx, name, *v);
}
void Exchange(CFieldExchange* fx, const char* name, CLongBinary* v, int)
{
    // A CLongBinary is fetched as long data, with no room passed, unlike the CByteArray overload
    // below.
    RFX_LongBinary(fx, name, *v);
}
void Exchange(CFieldExchange* fx, const char* name, CByteArray* v, int)
{
    // Every CByteArray gets the same 1024-byte room whatever it holds, since the schema's Binary
    // columns carry no length to use instead.
    RFX_Binary(fx, name, *v, kBinaryLength);
}

// The text room of the 1.x tables' columns.
constexpr int kLegacyTextLength = 255;

} // namespace

// The table is looked up once here and kept for the object's life. m_nFields is the member count,
// which is what the exchange binds. The member list is not checked here; DoFieldExchange does
// that.
CProductRecordset::CProductRecordset(CDatabase* database, const char* table, std::vector<Member> members)
    : CRecordset(database),
      m_table(ProductSchema::Find(table)),
      m_members(std::move(members))
{
    m_nFields = static_cast<UINT>(m_members.size());
    m_nDefaultType = snapshot;
    // Gathers the members FixPseudoNulls may touch: each Integer or SmallInt column except the one
    // the schema names as identity, compared by name. A table whose identity is null excludes
    // none. The loop stops at the shorter list, so a mismatched list is not overrun here. Example:
    // members {&Id, &GroupName, &AccessRights} over an identity Integer column Id, a VarChar
    // GroupName and an Integer AccessRights keep only &AccessRights.
    for (size_t i = 0; i < m_members.size() && i < m_table.columns.size(); ++i) {
        const ProductSchema::Column& c = m_table.columns[i];
        const bool identity = m_table.identity && std::strcmp(m_table.identity, c.name) == 0;
        if (!identity && (c.kind == ProductSchema::Kind::Integer || c.kind == ProductSchema::Kind::SmallInt))
            m_numbers.push_back(m_members[i]);
    }
}

CString CProductRecordset::GetDefaultConnect()
{
    // Every product class connects here unless it overrides this, as CADCDataNew does.
    return "ODBC;DSN=Stelmar2_0";
}

CString CProductRecordset::GetDefaultSQL()
{
    // The schema's table name in brackets, so it reaches SQL as one identifier.
    return CString("[") + m_table.name + "]";
}

void CProductRecordset::DoFieldExchange(CFieldExchange* fx)
{
    // The check runs on every exchange, before anything is bound. The counts must be equal and
    // each member's type must fit its column. A 16-member list over a 17-column table, or a
    // CString over an Integer column, throws with the table's name.
    bool matches = m_members.size() == m_table.columns.size();
    for (size_t i = 0; matches && i < m_members.size(); ++i)
        matches = Fits(m_table.columns[i], m_members[i]);
    if (!matches)
        throw CDBException(CString("The record class does not match the columns of ") + m_table.name);
    // Each member is bound as an output column under the name and length at its own index. The
    // length matters only to text members.
    fx->SetFieldType(CFieldExchange::outputColumn);
    for (size_t i = 0; i < m_members.size(); ++i)
        std::visit([&](auto* m) { Exchange(fx, m_table.columns[i].name, m, m_table.columns[i].length); }, m_members[i]);
}

namespace {

// Only long, int and BYTE members can hold a marker, each compared with its own type's constant.
bool HoldsMarker(long* v)
{
    return *v == kPseudoNullLong;
}
bool HoldsMarker(int* v)
{
    return *v == kPseudoNullInt;
}
bool HoldsMarker(BYTE* v)
{
    return *v == kPseudoNullByte;
}
// Catches every other member type (CString, CLongBinary, CByteArray) and answers false. For the
// three number types the non-template overloads win, being exact matches.
template <class T>
bool HoldsMarker(T*)
{
    return false;
}

} // namespace

// Works only on m_numbers, so identity and non-number columns are left alone even when their value
// equals a marker. It tests current member contents, so it belongs after the values are assigned.
void CProductRecordset::FixPseudoNulls()
{
    for (const Member& m : m_numbers)
        std::visit(
            [this](auto* v) {
                // Only a member whose value equals its marker is touched; any other number keeps
                // its status.
                if (HoldsMarker(v))
                    SetFieldNull(v, FALSE);
            },
            m);
}

// Unlike the product base, the cursor type comes from the subclass and no schema check is made.
// m_nFields is simply the number of listed columns.
CLegacyRecordset::CLegacyRecordset(CDatabase* database, const char* table, UINT defaultType,
                                   std::vector<Column> columns)
    : CRecordset(database),
      m_table(table),
      m_columns(std::move(columns))
{
    m_nFields = static_cast<UINT>(m_columns.size());
    m_nDefaultType = defaultType;
}

CString CLegacyRecordset::GetDefaultConnect()
{
    // No 1.x class overrides this, so each reads through "Stelmar".
    return "ODBC;DSN=Stelmar";
}

CString CLegacyRecordset::GetDefaultSQL()
{
    // m_table is kept without brackets; they are added here.
    return "[" + m_table + "]";
}

void CLegacyRecordset::DoFieldExchange(CFieldExchange* fx)
{
    // Names already carry their brackets and go to RFX as they stand. Every text column gets room
    // for 255 characters, whatever its real size.
    fx->SetFieldType(CFieldExchange::outputColumn);
    for (const auto& [name, member] : m_columns)
        std::visit([&](auto* m) { Exchange(fx, name, m, kLegacyTextLength); }, member);
}

namespace {

using Column = CLegacyRecordset::Column;

// A 1.x column is named as the member that holds it.
#define COLUMN_OF(record, member) (Column{"[" #member "]", &(record).member})
// The member token is stringized into the column name: COLUMN(Access_right) gives
// {"[Access_right]", &(*this).Access_right}. Inside an initializer list it takes the address of a
// member of the object being built; the pointer is read only at exchange time.
#define COLUMN(member) COLUMN_OF(*this, member)

// The ALC and ADC consignment tables: their length column, and ROM_identifier
// and Loading_time in each table's order.
std::vector<Column> CertificateConsignmentColumns(CCertificateConsignmentOldColumns& c, Column length, Column ninth,
                                                  Column tenth)
{
    // ALC and ADC share this list except in three places: the length column third, and the ninth
    // and tenth columns. For ALC the callers pass ROM_identifier then Loading_time, and for ADC
    // the reverse.
    return {COLUMN_OF(c, AID_size),
            COLUMN_OF(c, Count_used),
            length,
            COLUMN_OF(c, Consignment_file_id),
            COLUMN_OF(c, CA_consignment_id),
            COLUMN_OF(c, Issuer_id),
            COLUMN_OF(c, AID),
            COLUMN_OF(c, Issuer_product_ids),
            COLUMN_OF(c, MSM_data_dates),
            ninth,
            tenth,
            COLUMN_OF(c, Last_accessed),
            COLUMN_OF(c, File_protection_id),
            COLUMN_OF(c, File_structure_id),
            COLUMN_OF(c, File_creation_date),
            COLUMN_OF(c, File_creation_time),
            COLUMN_OF(c, Comment)};
}

// The ALC and ADC data tables: their size and data columns.
std::vector<Column> CertificateDataColumns(CCertificateDataOldColumns& c, Column size, Column data)
{
    // The size column is second, and the long binary data column is last, after every fixed
    // column.
    return {COLUMN_OF(c, AID_size),
            size,
            COLUMN_OF(c, Access_count),
            COLUMN_OF(c, Issuer_id),
            COLUMN_OF(c, Issuer_product_ids),
            COLUMN_OF(c, MSM_data_dates),
            COLUMN_OF(c, MCD_number),
            COLUMN_OF(c, AID),
            COLUMN_OF(c, MULTOS_version),
            COLUMN_OF(c, Last_accessed),
            COLUMN_OF(c, Consignment_file_id),
            COLUMN_OF(c, CA_consignment_id),
            data};
}

} // namespace

// Each 1.x class names its table and lists its columns in exchange order.
CUserSecurityOld::CUserSecurityOld(CDatabase* database)
    : CLegacyRecordset(database, "UserSecurity", forwardOnly, {COLUMN(Access_right), COLUMN(Group_name)})
{
}

CEventLogOld::CEventLogOld(CDatabase* database)
    : CLegacyRecordset(database, "EVENTLOG", forwardOnly,
                       {COLUMN(Identity_number), COLUMN(Source), COLUMN(Date_and_time), COLUMN(Keep_to),
                        COLUMN(Username), COLUMN(Event)})
{
}

CGeneralKeyOld::CGeneralKeyOld(CDatabase* database)
    : CLegacyRecordset(database, "GeneralKey", forwardOnly,
                       {COLUMN(KEYNUM), COLUMN(KEYINJ), COLUMN(KEYCHK), COLUMN(KEYHOLD), COLUMN(KEYGEN),
                        COLUMN(ENTDATE), COLUMN(KEYVER), COLUMN(EXPDATE), COLUMN(COMMENT), COLUMN(KEYIDENT),
                        COLUMN(KEYXFORM), COLUMN(KEYBLOB)})
{
}

CRomIDOld::CRomIDOld(CDatabase* database)
    : CLegacyRecordset(database, "ROMID", forwardOnly, {COLUMN(ROM_id), COLUMN(MULTOS_version), COLUMN(Platform)})
{
}

CApplicationOld::CApplicationOld(CDatabase* database)
    : CLegacyRecordset(database, "Application", forwardOnly, {COLUMN(AID_size), COLUMN(AID), COLUMN(Application_desp)})
{
}

CIssuerOld::CIssuerOld(CDatabase* database)
    : CLegacyRecordset(database, "Issuer", forwardOnly, {COLUMN(Issuer_id), COLUMN(Issuer_name)})
{
}

// Both MCDID consignment classes read CONSIGNMENT_MCDID. This one lists only layout 1.1's columns:
// no ATR lengths or ATRs, no AMD, X or Y parameters, no IC columns.
CMCDIDConsignmentOld1_1::CMCDIDConsignmentOld1_1(CDatabase* database)
    : CLegacyRecordset(database, "CONSIGNMENT_MCDID", forwardOnly,
                       {COLUMN(MCDID_amount), COLUMN(Consignment_file_id), COLUMN(Issuer_id), COLUMN(Issuer_product_id),
                        COLUMN(Loading_time), COLUMN(File_protection_id), COLUMN(File_structure_id),
                        COLUMN(MSM_permission_id), COLUMN(File_creation_date), COLUMN(File_creation_time),
                        COLUMN(Comment)})
{
}

// The two ATR lengths are exchanged as double, the only double members of the 1.x classes.
CMCDIDConsignmentOld::CMCDIDConsignmentOld(CDatabase* database)
    : CLegacyRecordset(database, "CONSIGNMENT_MCDID", forwardOnly,
                       {COLUMN(Primary_atr_length),
                        COLUMN(Secondary_atr_length),
                        COLUMN(MCDID_amount),
                        COLUMN(Consignment_file_id),
                        COLUMN(Issuer_id),
                        COLUMN(Issuer_product_id),
                        COLUMN(Primary_atr),
                        COLUMN(Secondary_atr),
                        COLUMN(AMD_id),
                        COLUMN(X_parameter),
                        COLUMN(Y_parameter),
                        COLUMN(Ic_manufacturer_id),
                        COLUMN(Ic_type),
                        COLUMN(Loading_time),
                        COLUMN(File_protection_id),
                        COLUMN(File_structure_id),
                        COLUMN(MSM_permission_id),
                        COLUMN(File_creation_date),
                        COLUMN(File_creation_time),
                        COLUMN(Comment)})
{
}

CMCDIDListOld::CMCDIDListOld(CDatabase* database)
    : CLegacyRecordset(database, "MCDIDlist", forwardOnly,
                       {COLUMN(MCD_ID), COLUMN(Issuer_id), COLUMN(Consignment_file_id)})
{
}

CMSMConsignmentOld::CMSMConsignmentOld(CDatabase* database)
    : CLegacyRecordset(database, "CONSIGNMENT_MSM", forwardOnly,
                       {COLUMN(MSM_amount), COLUMN(MSM_used), COLUMN(MSM_control_data_len), COLUMN(MKD_PK_C_len),
                        COLUMN(Consignment_file_id), COLUMN(CA_consignment_id), COLUMN(Issuer_id),
                        COLUMN(Issuer_product_id), COLUMN(MSM_data_date), COLUMN(Loading_time), COLUMN(Last_accessed),
                        COLUMN(File_protection_id), COLUMN(File_structure_id), COLUMN(MSM_permission_id),
                        COLUMN(Bureau_id), COLUMN(File_creation_date), COLUMN(File_creation_time), COLUMN(Comment)})
{
}

CMSMOld::CMSMOld(CDatabase* database)
    : CLegacyRecordset(database, "MSMdata", forwardOnly,
                       {COLUMN(MSM_data_size), COLUMN(Access_log), COLUMN(MCD_ID), COLUMN(Issuer_id),
                        COLUMN(Issuer_product_id), COLUMN(MSM_data_date), COLUMN(MCD_number), COLUMN(Last_accessed),
                        COLUMN(Consignment_file_id), COLUMN(CA_consignment_id), COLUMN(MSM_data)})
{
}

CALUConsignmentOld::CALUConsignmentOld(CDatabase* database)
    : CLegacyRecordset(database, "CONSIGNMENT_ALU", forwardOnly,
                       {COLUMN(AID_size), COLUMN(ALU_amount), COLUMN(ALU_used), COLUMN(ALU_len),
                        COLUMN(Consignment_file_id), COLUMN(AP_consignment_id), COLUMN(Issuer_id), COLUMN(AID),
                        COLUMN(Loading_time), COLUMN(Last_accessed), COLUMN(File_protection_id),
                        COLUMN(File_structure_id), COLUMN(File_creation_date), COLUMN(File_creation_time),
                        COLUMN(Comment)})
{
}

CALUOld::CALUOld(CDatabase* database)
    : CLegacyRecordset(database, "ALUdata", forwardOnly,
                       {COLUMN(AID_size), COLUMN(ALU_data_size), COLUMN(Access_count), COLUMN(MCD_number),
                        COLUMN(Issuer_id), COLUMN(AID), COLUMN(Last_accessed), COLUMN(Consignment_file_id),
                        COLUMN(AP_consignment_id), COLUMN(ALU_data)})
{
}

// The ALC and ADC tables are opened as snapshot, where the other 1.x tables use forwardOnly. The
// shared helper fills the common columns around the three this constructor passes.
CALCConsignmentOld::CALCConsignmentOld(CDatabase* database)
    : CLegacyRecordset(
        database, "CONSIGNMENT_ALC", snapshot,
        CertificateConsignmentColumns(*this, COLUMN(ALC_len), COLUMN(ROM_identifier), COLUMN(Loading_time)))
{
}

CALCDataOld::CALCDataOld(CDatabase* database)
    : CLegacyRecordset(database, "ALCdata", snapshot,
                       CertificateDataColumns(*this, COLUMN(ALC_data_size), COLUMN(ALC_data)))
{
}

// Loading_time and ROM_identifier are passed in the reverse of the ALC order, so they are
// exchanged in that order.
CADCConsignmentOld::CADCConsignmentOld(CDatabase* database)
    : CLegacyRecordset(
        database, "CONSIGNMENT_ADC", snapshot,
        CertificateConsignmentColumns(*this, COLUMN(ADC_len), COLUMN(Loading_time), COLUMN(ROM_identifier)))
{
}

CADCDataOld::CADCDataOld(CDatabase* database)
    : CLegacyRecordset(database, "ADCdata", snapshot,
                       CertificateDataColumns(*this, COLUMN(ADC_data_size), COLUMN(ADC_data)))
{
}

// Tkck_pk's two long binary columns come last.
CTkckpkOld::CTkckpkOld(CDatabase* database)
    : CLegacyRecordset(database, "Tkck_pk", forwardOnly,
                       {COLUMN(Consignment_file_id), COLUMN(MKD_cert_method_id), COLUMN(File_protection_id),
                        COLUMN(File_structure_id), COLUMN(File_creation_date), COLUMN(File_creation_time),
                        COLUMN(Loading_time), COLUMN(Last_accessed), COLUMN(Comment), COLUMN(Tkckpk_data),
                        COLUMN(Asn1der_tkckpk_data)})
{
}

#undef COLUMN
#undef COLUMN_OF

// Each current-layout class lists one member per schema column, in the schema's order; a wrong
// count or type throws at exchange.
CUserSecurityNew::CUserSecurityNew(CDatabase* database)
    : CProductRecordset(database, "USERSECURITY", {&Id, &GroupName, &AccessRights, &ZarnVersion, &RecordVersion})
{
}

CEventLogNew::CEventLogNew(CDatabase* database)
    : CProductRecordset(
        database, "EVENTLOG",
        {&Id, &DateTime, &KeepTo, &ComponentID, &UserName, &Event, &Detail, &MachineName, &MachineIP, &ZarnVersion})
{
}

CGeneralKeyNew::CGeneralKeyNew(CDatabase* database)
    : CProductRecordset(database, "GENERALKEY",
                        {&KEYNUM, &KEYIDENT, &KEYGEN, &KEYVER, &KEYINJ, &KEYCHK, &KEYBLOB, &KEYHOLD, &ENTDATE, &EXPDATE,
                         &COMMENT, &KEYXFORM, &ZarnVersion, &RecordVersion, &KEKCV, &KeyPath})
{
}

CRomIDNew::CRomIDNew(CDatabase* database) : CProductRecordset(database, "ROMID", {&ROM_id, &MULTOS_version, &Platform})
{
}

CApplicationNew::CApplicationNew(CDatabase* database)
    : CProductRecordset(database, "Application", {&AID, &App_variant, &Application_desp})
{
}

CIssuerNew::CIssuerNew(CDatabase* database) : CProductRecordset(database, "ISSUER", {&Issuer_id, &Issuer_name}) {}

// The member is named Ic_manufacture_id, unlike the 1.x class's Ic_manufacturer_id. Only its
// position matters, since the column name comes from the schema.
CMCDIDConsignmentNew::CMCDIDConsignmentNew(CDatabase* database)
    : CProductRecordset(database, "CONSIGNMENT_MCDID",
                        {&Consignment_file_id, &Issuer_id, &Issuer_product_id, &Primary_atr, &Secondary_atr, &AMD_id,
                         &X_parameter, &Y_parameter, &Ic_manufacture_id, &Ic_type, &Loading_time, &MCDID_amount,
                         &File_protection_id, &File_structure_id, &MSM_permission_id, &File_creation_date,
                         &File_creation_time, &Comment})
{
}

CMCDIDListNew::CMCDIDListNew(CDatabase* database)
    : CProductRecordset(database, "MCDIDlist", {&MCD_ID, &Issuer_id, &Consignment_file_id})
{
}

CMSMConsignmentNew::CMSMConsignmentNew(CDatabase* database)
    : CProductRecordset(database, "CONSIGNMENT_MSM",
                        {&Consignment_file_id, &CA_consignment_id, &Issuer_id, &Issuer_product_id, &MSM_data_date,
                         &Loading_time, &MSM_amount, &MSM_used, &Last_accessed, &File_protection_id, &File_structure_id,
                         &MSM_permission_id, &Bureau_id, &MSM_control_data_len, &MKD_PK_C_len, &File_creation_date,
                         &File_creation_time, &Comment})
{
}

CMSMNew::CMSMNew(CDatabase* database)
    : CProductRecordset(database, "MSMdata",
                        {&MCD_ID, &Issuer_id, &Issuer_product_id, &MSM_data_date, &MCD_number, &MSM_data, &Access_log,
                         &Last_accessed, &Consignment_file_id, &CA_consignment_id})
{
}

CALUConsignmentNew::CALUConsignmentNew(CDatabase* database)
    : CProductRecordset(database, "CONSIGNMENT_ALU",
                        {&Consignment_file_id, &AP_consignment_id, &Issuer_id, &AID, &App_variant, &Loading_time,
                         &ALU_amount, &ALU_used, &Last_accessed, &File_protection_id, &File_structure_id,
                         &File_creation_date, &File_creation_time, &ALU_len, &Comment})
{
}

CALUNew::CALUNew(CDatabase* database)
    : CProductRecordset(database, "ALUdata",
                        {&MCD_number, &Issuer_id, &AID, &App_variant, &ALU_data, &Access_count, &Last_accessed,
                         &Consignment_file_id, &AP_consignment_id})
{
}

namespace {

// The ALC and ADC data tables of the new layout: their identifier and data
// columns, and the application columns that only the ALC table has.
std::vector<CProductRecordset::Member> CertificateDataMembers(CCertificateDataNewColumns& c, CString* id,
                                                              CLongBinary* data,
                                                              std::vector<CProductRecordset::Member> application)
{
    // Twelve leading members come first, then the application members, then ten trailing ones. ALC
    // passes five, for 27 members; ADC passes none, for 22. Each total must equal its table's
    // schema column count or the exchange throws.
    std::vector<CProductRecordset::Member> members{&c.Issuer_id,  &c.Issuer_product_ids, &c.MSM_data_dates,
                                                   &c.MCD_number, &c.Cert_method_id,     &c.Hash_method_id,
                                                   &c.AID,        &c.App_variant,        id,
                                                   data,          &c.ROM_identifier,     &c.MULTOS_version};
    members.insert(members.end(), application.begin(), application.end());
    members.insert(members.end(),
                   {&c.Access_count, &c.Last_accessed, &c.Loading_time, &c.File_protection_id, &c.File_structure_id,
                    &c.File_creation_date, &c.File_creation_time, &c.Consignment_file_id, &c.CA_consignment_id,
                    &c.Comment});
    return members;
}

} // namespace

CALCDataNew::CALCDataNew(CDatabase* database)
    : CProductRecordset(
        database, "ALCdata",
        CertificateDataMembers(*this, &ALC_id, &ALC_data,
                               {&App_code_size, &App_code_hash, &App_data_size, &App_dir_size, &App_fci_size}))
{
}

CADCDataNew::CADCDataNew(CDatabase* database)
    : CProductRecordset(database, "ADCdata", CertificateDataMembers(*this, &ADC_id, &ADC_data, {}))
{
}

// Only the ADC data class connects through "StelmarTemp" instead of "Stelmar2_0".
CString CADCDataNew::GetDefaultConnect()
{
    return "ODBC;DSN=StelmarTemp";
}

// Its two binary columns are CByteArray members with the fixed 1024-byte room, where the 1.x class
// reads them as long binaries.
CTkckpkNew::CTkckpkNew(CDatabase* database)
    : CProductRecordset(database, "Tkck_pk",
                        {&Consignment_file_id, &MKD_cert_method_id, &Tkckpk_data, &Asn1der_tkckpk_data,
                         &File_protection_id, &File_structure_id, &File_creation_date, &File_creation_time,
                         &Loading_time, &Last_accessed, &Comment})
{
}
