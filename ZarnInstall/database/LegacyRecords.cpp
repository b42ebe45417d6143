#include "LegacyRecords.h"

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

CUserSecurityNew::CUserSecurityNew(CDatabase* database) : CRecordset(database)
{
    Id = 0;
    AccessRights = 0;
    ZarnVersion = 0;
    RecordVersion = 0;
    m_nFields = 5;
    m_nDefaultType = snapshot;
}

CString CUserSecurityNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CUserSecurityNew::GetDefaultSQL()
{
    return "[UserSecurity]";
}

void CUserSecurityNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(fx, "[Id]", Id);
    RFX_Text(fx, "[GroupName]", GroupName);
    RFX_Long(fx, "[AccessRights]", AccessRights);
    RFX_Int(fx, "[ZarnVersion]", ZarnVersion);
    RFX_Long(fx, "[RecordVersion]", RecordVersion);
}

void CUserSecurityNew::FixPseudoNulls()
{
    FixPseudoNullFields({&AccessRights, &RecordVersion, &ZarnVersion});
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

CEventLogNew::CEventLogNew(CDatabase* database) : CRecordset(database)
{
    Id = 0;
    ComponentID = 0;
    ZarnVersion = 0;
    m_nFields = 10;
    m_nDefaultType = snapshot;
}

CString CEventLogNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CEventLogNew::GetDefaultSQL()
{
    return "[EVENTLOG]";
}

void CEventLogNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(fx, "[Id]", Id);
    RFX_Text(fx, "[DateTime]", DateTime);
    RFX_Text(fx, "[KeepTo]", KeepTo);
    RFX_Long(fx, "[ComponentID]", ComponentID);
    RFX_Text(fx, "[UserName]", UserName);
    RFX_Text(fx, "[Event]", Event);
    RFX_Text(fx, "[MachineName]", MachineName);
    RFX_Text(fx, "[MachineIP]", MachineIP);
    RFX_Int(fx, "[ZarnVersion]", ZarnVersion);
    RFX_LongBinary(fx, "[Detail]", Detail);
}

void CEventLogNew::FixPseudoNulls()
{
    FixPseudoNullFields({&ComponentID, &ZarnVersion});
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

CGeneralKeyNew::CGeneralKeyNew(CDatabase* database) : CRecordset(database)
{
    KEYNUM = 0;
    ZarnVersion = 0;
    RecordVersion = 0;
    m_nFields = 16;
    m_nDefaultType = snapshot;
}

CString CGeneralKeyNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CGeneralKeyNew::GetDefaultSQL()
{
    return "[GeneralKey]";
}

void CGeneralKeyNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(fx, "[KEYNUM]", KEYNUM);
    RFX_Text(fx, "[KEYIDENT]", KEYIDENT);
    RFX_Text(fx, "[KEYGEN]", KEYGEN);
    RFX_Text(fx, "[KEYVER]", KEYVER);
    RFX_Text(fx, "[KeyPath]", KeyPath);
    RFX_Text(fx, "[KEYINJ]", KEYINJ);
    RFX_Text(fx, "[KEYCHK]", KEYCHK);
    RFX_Text(fx, "[KEYHOLD]", KEYHOLD);
    RFX_Text(fx, "[ENTDATE]", ENTDATE);
    RFX_Text(fx, "[EXPDATE]", EXPDATE);
    RFX_Text(fx, "[COMMENT]", COMMENT);
    RFX_Text(fx, "[KEYXFORM]", KEYXFORM);
    RFX_Int(fx, "[ZarnVersion]", ZarnVersion);
    RFX_Long(fx, "[RecordVersion]", RecordVersion);
    RFX_Text(fx, "[KEKCV]", KEKCV);
    RFX_LongBinary(fx, "[KEYBLOB]", KEYBLOB);
}

void CGeneralKeyNew::FixPseudoNulls()
{
    FixPseudoNullFields({&RecordVersion, &ZarnVersion});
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

CRomIDNew::CRomIDNew(CDatabase* database) : CRecordset(database)
{
    ROM_id = 0;
    MULTOS_version = 0;
    m_nFields = 3;
    m_nDefaultType = snapshot;
}

CString CRomIDNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CRomIDNew::GetDefaultSQL()
{
    return "[ROMID]";
}

void CRomIDNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Int(fx, "[ROM_id]", ROM_id);
    RFX_Byte(fx, "[MULTOS_version]", MULTOS_version);
    RFX_Text(fx, "[Platform]", Platform);
}

void CRomIDNew::FixPseudoNulls()
{
    FixPseudoNullFields({&ROM_id, &MULTOS_version});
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

CApplicationNew::CApplicationNew(CDatabase* database) : CRecordset(database)
{
    App_variant = 0;
    m_nFields = 3;
    m_nDefaultType = snapshot;
}

CString CApplicationNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CApplicationNew::GetDefaultSQL()
{
    return "[Application]";
}

void CApplicationNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[AID]", AID);
    RFX_Int(fx, "[App_variant]", App_variant);
    RFX_Text(fx, "[Application_desp]", Application_desp);
}

void CApplicationNew::FixPseudoNulls()
{
    FixPseudoNullFields({&App_variant});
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

CIssuerNew::CIssuerNew(CDatabase* database) : CRecordset(database)
{
    Issuer_id = 0;
    m_nFields = 2;
    m_nDefaultType = snapshot;
}

CString CIssuerNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CIssuerNew::GetDefaultSQL()
{
    return "[ISSUER]";
}

void CIssuerNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Issuer_name]", Issuer_name);
}

void CIssuerNew::FixPseudoNulls()
{
    FixPseudoNullFields({&Issuer_id});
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

CMCDIDConsignmentNew::CMCDIDConsignmentNew(CDatabase* database) : CRecordset(database)
{
    Issuer_id = 0;
    Issuer_product_id = 0;
    MCDID_amount = 0;
    m_nFields = 18;
    m_nDefaultType = snapshot;
}

CString CMCDIDConsignmentNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CMCDIDConsignmentNew::GetDefaultSQL()
{
    return "[CONSIGNMENT_MCDID]";
}

void CMCDIDConsignmentNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Long(fx, "[Issuer_id]", Issuer_id);
    RFX_Byte(fx, "[Issuer_product_id]", Issuer_product_id);
    RFX_Text(fx, "[Primary_atr]", Primary_atr);
    RFX_Text(fx, "[Secondary_atr]", Secondary_atr);
    RFX_Text(fx, "[AMD_id]", AMD_id);
    RFX_Text(fx, "[X_parameter]", X_parameter);
    RFX_Text(fx, "[Y_parameter]", Y_parameter);
    RFX_Text(fx, "[Ic_manufacture_id]", Ic_manufacture_id);
    RFX_Text(fx, "[Ic_type]", Ic_type);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Long(fx, "[MCDID_amount]", MCDID_amount);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[MSM_permission_id]", MSM_permission_id);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Text(fx, "[Comment]", Comment);
}

void CMCDIDConsignmentNew::FixPseudoNulls()
{
    FixPseudoNullFields({&Issuer_id, &Issuer_product_id, &MCDID_amount});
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

CMCDIDListNew::CMCDIDListNew(CDatabase* database) : CRecordset(database)
{
    Issuer_id = 0;
    m_nFields = 3;
    m_nDefaultType = snapshot;
}

CString CMCDIDListNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CMCDIDListNew::GetDefaultSQL()
{
    return "[MCDIDlist]";
}

void CMCDIDListNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[MCD_ID]", MCD_ID);
    RFX_Long(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
}

void CMCDIDListNew::FixPseudoNulls()
{
    FixPseudoNullFields({&Issuer_id});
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

CMSMConsignmentNew::CMSMConsignmentNew(CDatabase* database) : CRecordset(database)
{
    Issuer_id = 0;
    Issuer_product_id = 0;
    MSM_data_date = 0;
    MSM_amount = 0;
    MSM_used = 0;
    MSM_control_data_len = 0;
    MKD_PK_C_len = 0;
    m_nFields = 18;
    m_nDefaultType = snapshot;
}

CString CMSMConsignmentNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CMSMConsignmentNew::GetDefaultSQL()
{
    return "[CONSIGNMENT_MSM]";
}

void CMSMConsignmentNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[CA_consignment_id]", CA_consignment_id);
    RFX_Long(fx, "[Issuer_id]", Issuer_id);
    RFX_Byte(fx, "[Issuer_product_id]", Issuer_product_id);
    RFX_Byte(fx, "[MSM_data_date]", MSM_data_date);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Long(fx, "[MSM_amount]", MSM_amount);
    RFX_Long(fx, "[MSM_used]", MSM_used);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[MSM_permission_id]", MSM_permission_id);
    RFX_Text(fx, "[Bureau_id]", Bureau_id);
    RFX_Int(fx, "[MSM_control_data_len]", MSM_control_data_len);
    RFX_Int(fx, "[MKD_PK_C_len]", MKD_PK_C_len);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Text(fx, "[Comment]", Comment);
}

void CMSMConsignmentNew::FixPseudoNulls()
{
    FixPseudoNullFields(
        {&Issuer_id, &Issuer_product_id, &MSM_data_date, &MSM_amount, &MSM_used, &MSM_control_data_len, &MKD_PK_C_len});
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

CMSMNew::CMSMNew(CDatabase* database) : CRecordset(database)
{
    Issuer_id = 0;
    Issuer_product_id = 0;
    MSM_data_date = 0;
    Access_log = 0;
    m_nFields = 10;
    m_nDefaultType = snapshot;
}

CString CMSMNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CMSMNew::GetDefaultSQL()
{
    return "[MSMdata]";
}

void CMSMNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[MCD_ID]", MCD_ID);
    RFX_Long(fx, "[Issuer_id]", Issuer_id);
    RFX_Byte(fx, "[Issuer_product_id]", Issuer_product_id);
    RFX_Byte(fx, "[MSM_data_date]", MSM_data_date);
    RFX_Text(fx, "[MCD_number]", MCD_number);
    RFX_Byte(fx, "[Access_log]", Access_log);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[CA_consignment_id]", CA_consignment_id);
    RFX_LongBinary(fx, "[MSM_data]", MSM_data);
}

void CMSMNew::FixPseudoNulls()
{
    FixPseudoNullFields({&Issuer_id, &Issuer_product_id, &MSM_data_date, &Access_log});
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

CALUConsignmentNew::CALUConsignmentNew(CDatabase* database) : CRecordset(database)
{
    Issuer_id = 0;
    App_variant = 0;
    ALU_amount = 0;
    ALU_used = 0;
    ALU_len = 0;
    m_nFields = 15;
    m_nDefaultType = snapshot;
}

CString CALUConsignmentNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CALUConsignmentNew::GetDefaultSQL()
{
    return "[CONSIGNMENT_ALU]";
}

void CALUConsignmentNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[AP_consignment_id]", AP_consignment_id);
    RFX_Long(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[AID]", AID);
    RFX_Int(fx, "[App_variant]", App_variant);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Long(fx, "[ALU_amount]", ALU_amount);
    RFX_Long(fx, "[ALU_used]", ALU_used);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Long(fx, "[ALU_len]", ALU_len);
    RFX_Text(fx, "[Comment]", Comment);
}

void CALUConsignmentNew::FixPseudoNulls()
{
    FixPseudoNullFields({&Issuer_id, &App_variant, &ALU_len, &ALU_amount, &ALU_used});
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

CALUNew::CALUNew(CDatabase* database) : CRecordset(database)
{
    Issuer_id = 0;
    App_variant = 0;
    Access_count = 0;
    m_nFields = 9;
    m_nDefaultType = snapshot;
}

CString CALUNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CALUNew::GetDefaultSQL()
{
    return "[ALUdata]";
}

void CALUNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[MCD_number]", MCD_number);
    RFX_Long(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[AID]", AID);
    RFX_Int(fx, "[App_variant]", App_variant);
    RFX_Long(fx, "[Access_count]", Access_count);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[AP_consignment_id]", AP_consignment_id);
    RFX_LongBinary(fx, "[ALU_data]", ALU_data);
}

void CALUNew::FixPseudoNulls()
{
    FixPseudoNullFields({&Issuer_id, &App_variant, &Access_count});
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

CALCDataNew::CALCDataNew(CDatabase* database) : CRecordset(database)
{
    Issuer_id = 0;
    Cert_method_id = 0;
    Hash_method_id = 0;
    App_variant = 0;
    ROM_identifier = 0;
    App_code_size = 0;
    App_data_size = 0;
    App_dir_size = 0;
    App_fci_size = 0;
    Access_count = 0;
    m_nFields = 27;
    m_nDefaultType = snapshot;
}

CString CALCDataNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CALCDataNew::GetDefaultSQL()
{
    return "[ALCdata]";
}

void CALCDataNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Issuer_product_ids]", Issuer_product_ids);
    RFX_Text(fx, "[MSM_data_dates]", MSM_data_dates);
    RFX_Text(fx, "[MCD_number]", MCD_number);
    RFX_Long(fx, "[Cert_method_id]", Cert_method_id);
    RFX_Long(fx, "[Hash_method_id]", Hash_method_id);
    RFX_Text(fx, "[AID]", AID);
    RFX_Int(fx, "[App_variant]", App_variant);
    RFX_Text(fx, "[ALC_id]", ALC_id);
    RFX_Int(fx, "[ROM_identifier]", ROM_identifier);
    RFX_Text(fx, "[MULTOS_version]", MULTOS_version);
    RFX_Int(fx, "[App_code_size]", App_code_size);
    RFX_Text(fx, "[App_code_hash]", App_code_hash);
    RFX_Int(fx, "[App_data_size]", App_data_size);
    RFX_Int(fx, "[App_dir_size]", App_dir_size);
    RFX_Int(fx, "[App_fci_size]", App_fci_size);
    RFX_Long(fx, "[Access_count]", Access_count);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[CA_consignment_id]", CA_consignment_id);
    RFX_Text(fx, "[Comment]", Comment);
    RFX_LongBinary(fx, "[ALC_data]", ALC_data);
}

void CALCDataNew::FixPseudoNulls()
{
    FixPseudoNullFields({&Issuer_id, &Cert_method_id, &Hash_method_id, &App_variant, &App_code_size, &App_data_size,
                         &App_dir_size, &App_fci_size, &ROM_identifier, &Access_count});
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

CADCDataNew::CADCDataNew(CDatabase* database) : CRecordset(database)
{
    Issuer_id = 0;
    Cert_method_id = 0;
    Hash_method_id = 0;
    App_variant = 0;
    ROM_identifier = 0;
    Access_count = 0;
    m_nFields = 22;
    m_nDefaultType = snapshot;
}

CString CADCDataNew::GetDefaultConnect()
{
    return "ODBC;DSN=StelmarTemp";
}

CString CADCDataNew::GetDefaultSQL()
{
    return "[ADCdata]";
}

void CADCDataNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(fx, "[Issuer_id]", Issuer_id);
    RFX_Text(fx, "[Issuer_product_ids]", Issuer_product_ids);
    RFX_Text(fx, "[MSM_data_dates]", MSM_data_dates);
    RFX_Text(fx, "[MCD_number]", MCD_number);
    RFX_Long(fx, "[Cert_method_id]", Cert_method_id);
    RFX_Long(fx, "[Hash_method_id]", Hash_method_id);
    RFX_Text(fx, "[AID]", AID);
    RFX_Int(fx, "[App_variant]", App_variant);
    RFX_Text(fx, "[ADC_id]", ADC_id);
    RFX_Int(fx, "[ROM_identifier]", ROM_identifier);
    RFX_Text(fx, "[MULTOS_version]", MULTOS_version);
    RFX_Long(fx, "[Access_count]", Access_count);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Text(fx, "[CA_consignment_id]", CA_consignment_id);
    RFX_Text(fx, "[Comment]", Comment);
    RFX_LongBinary(fx, "[ADC_data]", ADC_data);
}

void CADCDataNew::FixPseudoNulls()
{
    FixPseudoNullFields({&Issuer_id, &Cert_method_id, &Hash_method_id, &App_variant, &ROM_identifier, &Access_count});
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

CTkckpkNew::CTkckpkNew(CDatabase* database) : CRecordset(database)
{
    MKD_cert_method_id = 0;
    m_nFields = 11;
    m_nDefaultType = snapshot;
}

CString CTkckpkNew::GetDefaultConnect()
{
    return "ODBC;DSN=Stelmar2_0";
}

CString CTkckpkNew::GetDefaultSQL()
{
    return "[Tkck_pk]";
}

void CTkckpkNew::DoFieldExchange(CFieldExchange* fx)
{
    fx->SetFieldType(CFieldExchange::outputColumn);
    RFX_Text(fx, "[Consignment_file_id]", Consignment_file_id);
    RFX_Long(fx, "[MKD_cert_method_id]", MKD_cert_method_id);
    RFX_Binary(fx, "[Tkckpk_data]", Tkckpk_data, 1024);
    RFX_Binary(fx, "[Asn1der_tkckpk_data]", Asn1der_tkckpk_data, 1024);
    RFX_Text(fx, "[File_protection_id]", File_protection_id);
    RFX_Text(fx, "[File_structure_id]", File_structure_id);
    RFX_Text(fx, "[File_creation_date]", File_creation_date);
    RFX_Text(fx, "[File_creation_time]", File_creation_time);
    RFX_Text(fx, "[Loading_time]", Loading_time);
    RFX_Text(fx, "[Last_accessed]", Last_accessed);
    RFX_Text(fx, "[Comment]", Comment);
}

void CTkckpkNew::FixPseudoNulls()
{
    FixPseudoNullFields({&MKD_cert_method_id});
}
