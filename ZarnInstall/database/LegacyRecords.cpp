#include "LegacyRecords.h"

#include <cstring>

CUserSecurityOld::CUserSecurityOld(CDatabase* database) : CRecordset(database)
{
    Access_right = 0;
    m_nFields = 2;
    m_nDefaultType = forwardOnly;
}

CString CUserSecurityOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CUserSecurityOld::GetDefaultSQL()
{
    return "[UserSecurity]";
}

void CUserSecurityOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(fx, "[Access_right]", Access_right);
    RFX_Text(fx, "[Group_name]", Group_name);
}

CEventLogOld::CEventLogOld(CDatabase* database) : CRecordset(database)
{
    Identity_number = 0;
    Source = 0;
    m_nFields = 6;
    m_nDefaultType = forwardOnly;
}

CString CEventLogOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CEventLogOld::GetDefaultSQL()
{
    return "[EVENTLOG]";
}

void CEventLogOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(fx, "[Identity_number]", Identity_number);
    RFX_Long(fx, "[Source]", Source);
    RFX_Text(fx, "[Date_and_time]", Date_and_time);
    RFX_Text(fx, "[Keep_to]", Keep_to);
    RFX_Text(fx, "[Username]", Username);
    RFX_Text(fx, "[Event]", Event);
}

CGeneralKeyOld::CGeneralKeyOld(CDatabase* database) : CRecordset(database)
{
    KEYNUM = 0;
    m_nFields = 12;
    m_nDefaultType = forwardOnly;
}

CString CGeneralKeyOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CGeneralKeyOld::GetDefaultSQL()
{
    return "[GeneralKey]";
}

void CGeneralKeyOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(fx, "[KEYNUM]", KEYNUM);
    RFX_Text(fx, "[KEYINJ]", KEYINJ);
    RFX_Text(fx, "[KEYCHK]", KEYCHK);
    RFX_Text(fx, "[KEYHOLD]", KEYHOLD);
    RFX_Text(fx, "[KEYGEN]", KEYGEN);
    RFX_Text(fx, "[ENTDATE]", ENTDATE);
    RFX_Text(fx, "[KEYVER]", KEYVER);
    RFX_Text(fx, "[EXPDATE]", EXPDATE);
    RFX_Text(fx, "[COMMENT]", COMMENT);
    RFX_Text(fx, "[KEYIDENT]", KEYIDENT);
    RFX_Text(fx, "[KEYXFORM]", KEYXFORM);
    RFX_LongBinary(fx, "[KEYBLOB]", KEYBLOB);
}

CRomIDOld::CRomIDOld(CDatabase* database) : CRecordset(database)
{
    m_nFields = 3;
    m_nDefaultType = forwardOnly;
}

CString CRomIDOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CRomIDOld::GetDefaultSQL()
{
    return "[ROMID]";
}

void CRomIDOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[ROM_id]", ROM_id);
    RFX_Text(fx, "[MULTOS_version]", MULTOS_version);
    RFX_Text(fx, "[Platform]", Platform);
}

CApplicationOld::CApplicationOld(CDatabase* database) : CRecordset(database)
{
    AID_size = 0;
    m_nFields = 3;
    m_nDefaultType = forwardOnly;
}

CString CApplicationOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CApplicationOld::GetDefaultSQL()
{
    return "[Application]";
}

void CApplicationOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Byte(fx, "[AID_size]", AID_size);
    RFX_Text(fx, "[AID]", AID);
    RFX_Text(fx, "[Application_desp]", Application_desp);
}

CIssuerOld::CIssuerOld(CDatabase* database) : CRecordset(database)
{
    m_nFields = 2;
    m_nDefaultType = forwardOnly;
}

CString CIssuerOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CIssuerOld::GetDefaultSQL()
{
    return "[Issuer]";
}

void CIssuerOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Issuer_name]", Issuer_name);
}

CMCDIDConsignmentOld1_1::CMCDIDConsignmentOld1_1(CDatabase* database) : CRecordset(database)
{
    MCDID_amount = 0;
    m_nFields = 11;
    m_nDefaultType = forwardOnly;
}

CString CMCDIDConsignmentOld1_1::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CMCDIDConsignmentOld1_1::GetDefaultSQL()
{
    return "[CONSIGNMENT_MCDID]";
}

void CMCDIDConsignmentOld1_1::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(fx, "[MCDID_amount]", MCDID_amount);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Issuer_product_id]", Issuer_product_id);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[MSM_permission_id]", MSM_permission_id);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Text(fx, "[Comment]", Comment);
}

CMCDIDConsignmentOld::CMCDIDConsignmentOld(CDatabase* database) : CRecordset(database)
{
    Primary_atr_length = 0;
    Secondary_atr_length = 0;
    MCDID_amount = 0;
    m_nFields = 20;
    m_nDefaultType = forwardOnly;
}

CString CMCDIDConsignmentOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CMCDIDConsignmentOld::GetDefaultSQL()
{
    return "[CONSIGNMENT_MCDID]";
}

void CMCDIDConsignmentOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Double(fx, "[Primary_atr_length]", Primary_atr_length);
    RFX_Double(fx, "[Secondary_atr_length]", Secondary_atr_length);
    RFX_Long(fx, "[MCDID_amount]", MCDID_amount);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Issuer_product_id]", Issuer_product_id);
    RFX_Text(fx, "[Primary_atr]", Primary_atr);
    RFX_Text(fx, "[Secondary_atr]", Secondary_atr);
    RFX_Text(fx, "[AMD_id]", AMD_id);
    RFX_Text(fx, "[X_parameter]", X_parameter);
    RFX_Text(fx, "[Y_parameter]", Y_parameter);
    RFX_Text(fx, "[Ic_manufacturer_id]", Ic_manufacturer_id);
    RFX_Text(fx, "[Ic_type]", Ic_type);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[MSM_permission_id]", MSM_permission_id);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Text(fx, "[Comment]", Comment);
}

CMCDIDListOld1_1::CMCDIDListOld1_1(CDatabase* database) : CRecordset(database)
{
    m_nFields = 3;
    m_nDefaultType = forwardOnly;
}

CString CMCDIDListOld1_1::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CMCDIDListOld1_1::GetDefaultSQL()
{
    return "[MCDIDlist]";
}

void CMCDIDListOld1_1::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[MCD_ID]", MCD_ID);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
}

CMCDIDListOld::CMCDIDListOld(CDatabase* database) : CRecordset(database)
{
    m_nFields = 3;
    m_nDefaultType = forwardOnly;
}

CString CMCDIDListOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CMCDIDListOld::GetDefaultSQL()
{
    return "[MCDIDlist]";
}

void CMCDIDListOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[MCD_ID]", MCD_ID);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
}

CMSMConsignmentOld::CMSMConsignmentOld(CDatabase* database) : CRecordset(database)
{
    MSM_amount = 0;
    MSM_used = 0;
    MSM_control_data_len = 0;
    MKD_PK_C_len = 0;
    m_nFields = 18;
    m_nDefaultType = forwardOnly;
}

CString CMSMConsignmentOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CMSMConsignmentOld::GetDefaultSQL()
{
    return "[CONSIGNMENT_MSM]";
}

void CMSMConsignmentOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(fx, "[MSM_amount]", MSM_amount);
    RFX_Long(fx, "[MSM_used]", MSM_used);
    RFX_Int(fx, "[MSM_control_data_len]", MSM_control_data_len);
    RFX_Int(fx, "[MKD_PK_C_len]", MKD_PK_C_len);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[CA_consignment_id]", CA_consignment_id);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Issuer_product_id]", Issuer_product_id);
    RFX_Text(fx, "[MSM_data_date]", MSM_data_date);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[MSM_permission_id]", MSM_permission_id);
    RFX_Text(fx, "[Bureau_id]", Bureau_id);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Text(fx, "[Comment]", Comment);
}

CMSMOld::CMSMOld(CDatabase* database) : CRecordset(database)
{
    MSM_data_size = 0;
    Access_log = 0;
    m_nFields = 11;
    m_nDefaultType = forwardOnly;
}

CString CMSMOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CMSMOld::GetDefaultSQL()
{
    return "[MSMdata]";
}

void CMSMOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Int(fx, "[MSM_data_size]", MSM_data_size);
    RFX_Byte(fx, "[Access_log]", Access_log);
    RFX_Text(fx, "[MCD_ID]", MCD_ID);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Issuer_product_id]", Issuer_product_id);
    RFX_Text(fx, "[MSM_data_date]", MSM_data_date);
    RFX_Text(fx, "[MCD_number]", MCD_number);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[CA_consignment_id]", CA_consignment_id);
    RFX_LongBinary(fx, "[MSM_data]", MSM_data);
}

CALUConsignmentOld::CALUConsignmentOld(CDatabase* database) : CRecordset(database)
{
    AID_size = 0;
    ALU_amount = 0;
    ALU_used = 0;
    ALU_len = 0;
    m_nFields = 15;
    m_nDefaultType = forwardOnly;
}

CString CALUConsignmentOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CALUConsignmentOld::GetDefaultSQL()
{
    return "[CONSIGNMENT_ALU]";
}

void CALUConsignmentOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Byte(fx, "[AID_size]", AID_size);
    RFX_Long(fx, "[ALU_amount]", ALU_amount);
    RFX_Long(fx, "[ALU_used]", ALU_used);
    RFX_Long(fx, "[ALU_len]", ALU_len);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[AP_consignment_id]", AP_consignment_id);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[AID]", AID);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Text(fx, "[Comment]", Comment);
}

CALUOld::CALUOld(CDatabase* database) : CRecordset(database)
{
    AID_size = 0;
    ALU_data_size = 0;
    Access_count = 0;
    m_nFields = 10;
    m_nDefaultType = forwardOnly;
}

CString CALUOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CALUOld::GetDefaultSQL()
{
    return "[ALUdata]";
}

void CALUOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Byte(fx, "[AID_size]", AID_size);
    RFX_Long(fx, "[ALU_data_size]", ALU_data_size);
    RFX_Long(fx, "[Access_count]", Access_count);
    RFX_Text(fx, "[MCD_number]", MCD_number);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[AID]", AID);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[AP_consignment_id]", AP_consignment_id);
    RFX_LongBinary(fx, "[ALU_data]", ALU_data);
}

CALCConsignmentOld::CALCConsignmentOld(CDatabase* database) : CRecordset(database)
{
    AID_size = 0;
    Count_used = 0;
    ALC_len = 0;
    m_nFields = 17;
    m_nDefaultType = snapshot;
}

CString CALCConsignmentOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CALCConsignmentOld::GetDefaultSQL()
{
    return "[CONSIGNMENT_ALC]";
}

void CALCConsignmentOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Byte(fx, "[AID_size]", AID_size);
    RFX_Long(fx, "[Count_used]", Count_used);
    RFX_Long(fx, "[ALC_len]", ALC_len);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[CA_consignment_id]", CA_consignment_id);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[AID]", AID);
    RFX_Text(fx, "[Issuer_product_ids]", Issuer_product_ids);
    RFX_Text(fx, "[MSM_data_dates]", MSM_data_dates);
    RFX_Text(fx, "[ROM_identifier]", ROM_identifier);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Text(fx, "[Comment]", Comment);
}

CALCDataOld::CALCDataOld(CDatabase* database) : CRecordset(database)
{
    AID_size = 0;
    ALC_data_size = 0;
    Access_count = 0;
    m_nFields = 13;
    m_nDefaultType = snapshot;
}

CString CALCDataOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CALCDataOld::GetDefaultSQL()
{
    return "[ALCdata]";
}

void CALCDataOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Byte(fx, "[AID_size]", AID_size);
    RFX_Int(fx, "[ALC_data_size]", ALC_data_size);
    RFX_Long(fx, "[Access_count]", Access_count);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Issuer_product_ids]", Issuer_product_ids);
    RFX_Text(fx, "[MSM_data_dates]", MSM_data_dates);
    RFX_Text(fx, "[MCD_number]", MCD_number);
    RFX_Text(fx, "[AID]", AID);
    RFX_Text(fx, "[MULTOS_version]", MULTOS_version);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[CA_consignment_id]", CA_consignment_id);
    RFX_LongBinary(fx, "[ALC_data]", ALC_data);
}

CADCConsignmentOld::CADCConsignmentOld(CDatabase* database) : CRecordset(database)
{
    AID_size = 0;
    Count_used = 0;
    ADC_len = 0;
    m_nFields = 17;
    m_nDefaultType = snapshot;
}

CString CADCConsignmentOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CADCConsignmentOld::GetDefaultSQL()
{
    return "[CONSIGNMENT_ADC]";
}

void CADCConsignmentOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Byte(fx, "[AID_size]", AID_size);
    RFX_Long(fx, "[Count_used]", Count_used);
    RFX_Long(fx, "[ADC_len]", ADC_len);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[CA_consignment_id]", CA_consignment_id);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[AID]", AID);
    RFX_Text(fx, "[Issuer_product_ids]", Issuer_product_ids);
    RFX_Text(fx, "[MSM_data_dates]", MSM_data_dates);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Text(fx, "[ROM_identifier]", ROM_identifier);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Text(fx, "[Comment]", Comment);
}

CADCDataOld::CADCDataOld(CDatabase* database) : CRecordset(database)
{
    AID_size = 0;
    ADC_data_size = 0;
    Access_count = 0;
    m_nFields = 13;
    m_nDefaultType = snapshot;
}

CString CADCDataOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CADCDataOld::GetDefaultSQL()
{
    return "[ADCdata]";
}

void CADCDataOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Byte(fx, "[AID_size]", AID_size);
    RFX_Int(fx, "[ADC_data_size]", ADC_data_size);
    RFX_Long(fx, "[Access_count]", Access_count);
    RFX_Text(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Issuer_product_ids]", Issuer_product_ids);
    RFX_Text(fx, "[MSM_data_dates]", MSM_data_dates);
    RFX_Text(fx, "[MCD_number]", MCD_number);
    RFX_Text(fx, "[AID]", AID);
    RFX_Text(fx, "[MULTOS_version]", MULTOS_version);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[CA_consignment_id]", CA_consignment_id);
    RFX_LongBinary(fx, "[ADC_data]", ADC_data);
}

CTkckpkOld::CTkckpkOld(CDatabase* database) : CRecordset(database)
{
    m_nFields = 11;
    m_nDefaultType = forwardOnly;
}

CString CTkckpkOld::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar";
}

CString CTkckpkOld::GetDefaultSQL()
{
    return "[Tkck_pk]";
}

void CTkckpkOld::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[MKD_cert_method_id]", MKD_cert_method_id);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[Comment]", Comment);
    RFX_LongBinary(fx, "[Tkckpk_data]", Tkckpk_data);
    RFX_LongBinary(fx, "[Asn1der_tkckpk_data]", Asn1der_tkckpk_data);
}

namespace {

// The room a fixed binary is exchanged with: the schema's binary columns
// have no length.
constexpr int kBinaryLength = 1024;

bool Fits(const ProductSchema::Column& c, const CProductRecordset::Member& m)
{
    using ProductSchema::Kind;
    if (std::holds_alternative<CString*>(m))
        return c.kind == Kind::Char || c.kind == Kind::VarChar;
    if (std::holds_alternative<CLongBinary*>(m) || std::holds_alternative<CByteArray*>(m))
        return c.kind == Kind::Binary;
    return c.kind == Kind::Integer || c.kind == Kind::SmallInt;
}

void Exchange(CFieldExchange* fx, const ProductSchema::Column& c, CString* v)
{
    RFX_Text(fx, c.name, *v, c.length);
}
void Exchange(CFieldExchange* fx, const ProductSchema::Column& c, long* v)
{
    RFX_Long(fx, c.name, *v);
}
void Exchange(CFieldExchange* fx, const ProductSchema::Column& c, int* v)
{
    RFX_Int(fx, c.name, *v);
}
void Exchange(CFieldExchange* fx, const ProductSchema::Column& c, BYTE* v)
{
    RFX_Byte(fx, c.name, *v);
}
void Exchange(CFieldExchange* fx, const ProductSchema::Column& c, CLongBinary* v)
{
    RFX_LongBinary(fx, c.name, *v);
}
void Exchange(CFieldExchange* fx, const ProductSchema::Column& c, CByteArray* v)
{
    RFX_Binary(fx, c.name, *v, kBinaryLength);
}

} // namespace

CProductRecordset::CProductRecordset(CDatabase* database, const char* table, std::vector<Member> members)
    : CRecordset(database),
      m_table(ProductSchema::Find(table)),
      m_members(std::move(members))
{
    m_nFields = static_cast<UINT>(m_members.size());
    m_nDefaultType = snapshot;
    for (size_t i = 0; i < m_members.size() && i < m_table.columns.size(); ++i) {
        const ProductSchema::Column& c = m_table.columns[i];
        const bool identity = m_table.identity && std::strcmp(m_table.identity, c.name) == 0;
        if (!identity && (c.kind == ProductSchema::Kind::Integer || c.kind == ProductSchema::Kind::SmallInt))
            m_numbers.push_back(m_members[i]);
    }
}

CString CProductRecordset::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CProductRecordset::GetDefaultSQL()
{
    return CString("[") + m_table.name + "]";
}

void CProductRecordset::DoFieldExchange(CFieldExchange* fx)
{
    bool matches = m_members.size() == m_table.columns.size();
    for (size_t i = 0; matches && i < m_members.size(); ++i)
        matches = Fits(m_table.columns[i], m_members[i]);
    if (!matches)
        throw CDBException(CString("The record class does not match the columns of ") + m_table.name);
    fx->SetFieldType(CFieldExchange::outputColumn);
    for (size_t i = 0; i < m_members.size(); ++i)
        std::visit([&](auto* m) { Exchange(fx, m_table.columns[i], m); }, m_members[i]);
}

namespace {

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
template <class T>
bool HoldsMarker(T*)
{
    return false;
}

} // namespace

void CProductRecordset::FixPseudoNulls()
{
    for (const Member& m : m_numbers)
        std::visit(
            [this](auto* v) {
                if (HoldsMarker(v))
                    SetFieldNull(v, FALSE);
            },
            m);
}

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

CALCDataNew::CALCDataNew(CDatabase* database)
    : CProductRecordset(database, "ALCdata",
                        {&Issuer_id,
                         &Issuer_product_ids,
                         &MSM_data_dates,
                         &MCD_number,
                         &Cert_method_id,
                         &Hash_method_id,
                         &AID,
                         &App_variant,
                         &ALC_id,
                         &ALC_data,
                         &ROM_identifier,
                         &MULTOS_version,
                         &App_code_size,
                         &App_code_hash,
                         &App_data_size,
                         &App_dir_size,
                         &App_fci_size,
                         &Access_count,
                         &Last_accessed,
                         &Loading_time,
                         &File_protection_id,
                         &File_structure_id,
                         &File_creation_date,
                         &File_creation_time,
                         &Consignment_file_id,
                         &CA_consignment_id,
                         &Comment})
{
}

CADCDataNew::CADCDataNew(CDatabase* database)
    : CProductRecordset(database, "ADCdata",
                        {&Issuer_id,
                         &Issuer_product_ids,
                         &MSM_data_dates,
                         &MCD_number,
                         &Cert_method_id,
                         &Hash_method_id,
                         &AID,
                         &App_variant,
                         &ADC_id,
                         &ADC_data,
                         &ROM_identifier,
                         &MULTOS_version,
                         &Access_count,
                         &Last_accessed,
                         &Loading_time,
                         &File_protection_id,
                         &File_structure_id,
                         &File_creation_date,
                         &File_creation_time,
                         &Consignment_file_id,
                         &CA_consignment_id,
                         &Comment})
{
}

CString CADCDataNew::GetDefaultConnect()
{
    return "ODBC;DSN=StelmarTemp";
}

CTkckpkNew::CTkckpkNew(CDatabase* database)
    : CProductRecordset(database, "Tkck_pk",
                        {&Consignment_file_id, &MKD_cert_method_id, &Tkckpk_data, &Asn1der_tkckpk_data,
                         &File_protection_id, &File_structure_id, &File_creation_date, &File_creation_time,
                         &Loading_time, &Last_accessed, &Comment})
{
}
