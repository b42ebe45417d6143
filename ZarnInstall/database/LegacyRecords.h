// The record classes of the 1.x conversion: one per table layout, "Old" for
// the 1.x tables (the 1_1 ones for layout 1.1 only), "New" for the current
// tables. Members are the columns in exchange order; long binaries last.
#pragma once

#include "Records.h"

class CUserSecurityOld : public CRecordset {
public:
    explicit CUserSecurityOld(CDatabase* database);
    long Access_right;
    CString Group_name;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CUserSecurityNew : public CRecordset {
public:
    explicit CUserSecurityNew(CDatabase* database);
    long Id;
    CString GroupName;
    long AccessRights;
    int ZarnVersion;
    long RecordVersion;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();

protected:
    const void* KeyField() const override { return &Id; }
};

class CEventLogOld : public CRecordset {
public:
    explicit CEventLogOld(CDatabase* database);
    long Identity_number;
    long Source;
    CString Date_and_time;
    CString Keep_to;
    CString Username;
    CString Event;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CEventLogNew : public CRecordset {
public:
    explicit CEventLogNew(CDatabase* database);
    long Id;
    CString DateTime;
    CString KeepTo;
    long ComponentID;
    CString UserName;
    CString Event;
    CString MachineName;
    CString MachineIP;
    int ZarnVersion;
    CLongBinary Detail;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};

class CGeneralKeyOld : public CRecordset {
public:
    explicit CGeneralKeyOld(CDatabase* database);
    long KEYNUM;
    CString KEYINJ;
    CString KEYCHK;
    CString KEYHOLD;
    CString KEYGEN;
    CString ENTDATE;
    CString KEYVER;
    CString EXPDATE;
    CString COMMENT;
    CString KEYIDENT;
    CString KEYXFORM;
    CLongBinary KEYBLOB;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CGeneralKeyNew : public CRecordset {
public:
    explicit CGeneralKeyNew(CDatabase* database);
    long KEYNUM;
    CString KEYIDENT;
    CString KEYGEN;
    CString KEYVER;
    CString KeyPath;
    CString KEYINJ;
    CString KEYCHK;
    CString KEYHOLD;
    CString ENTDATE;
    CString EXPDATE;
    CString COMMENT;
    CString KEYXFORM;
    int ZarnVersion;
    long RecordVersion;
    CString KEKCV;
    CLongBinary KEYBLOB;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};

class CRomIDOld : public CRecordset {
public:
    explicit CRomIDOld(CDatabase* database);
    CString ROM_id;
    CString MULTOS_version;
    CString Platform;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CRomIDNew : public CRecordset {
public:
    explicit CRomIDNew(CDatabase* database);
    int ROM_id;
    BYTE MULTOS_version;
    CString Platform;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();

protected:
    const void* KeyField() const override { return &ROM_id; }
};

class CApplicationOld : public CRecordset {
public:
    explicit CApplicationOld(CDatabase* database);
    BYTE AID_size;
    CString AID;
    CString Application_desp;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CApplicationNew : public CRecordset {
public:
    explicit CApplicationNew(CDatabase* database);
    CString AID;
    int App_variant;
    CString Application_desp;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};

class CIssuerOld : public CRecordset {
public:
    explicit CIssuerOld(CDatabase* database);
    CString Issuer_id;
    CString Issuer_name;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CIssuerNew : public CRecordset {
public:
    explicit CIssuerNew(CDatabase* database);
    long Issuer_id;
    CString Issuer_name;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};

class CMCDIDConsignmentOld1_1 : public CRecordset {
public:
    explicit CMCDIDConsignmentOld1_1(CDatabase* database);
    long MCDID_amount;
    CString Consignment_file_id;
    CString Issuer_id;
    CString Issuer_product_id;
    CString Loading_time;
    CString File_protection_id;
    CString File_structure_id;
    CString MSM_permission_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Comment;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CMCDIDConsignmentOld : public CRecordset {
public:
    explicit CMCDIDConsignmentOld(CDatabase* database);
    double Primary_atr_length;
    double Secondary_atr_length;
    long MCDID_amount;
    CString Consignment_file_id;
    CString Issuer_id;
    CString Issuer_product_id;
    CString Primary_atr;
    CString Secondary_atr;
    CString AMD_id;
    CString X_parameter;
    CString Y_parameter;
    CString Ic_manufacturer_id;
    CString Ic_type;
    CString Loading_time;
    CString File_protection_id;
    CString File_structure_id;
    CString MSM_permission_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Comment;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CMCDIDConsignmentNew : public CRecordset {
public:
    explicit CMCDIDConsignmentNew(CDatabase* database);
    CString Consignment_file_id;
    long Issuer_id;
    BYTE Issuer_product_id;
    CString Primary_atr;
    CString Secondary_atr;
    CString AMD_id;
    CString X_parameter;
    CString Y_parameter;
    CString Ic_manufacture_id;
    CString Ic_type;
    CString Loading_time;
    long MCDID_amount;
    CString File_protection_id;
    CString File_structure_id;
    CString MSM_permission_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Comment;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};

class CMCDIDListOld1_1 : public CRecordset {
public:
    explicit CMCDIDListOld1_1(CDatabase* database);
    CString MCD_ID;
    CString Issuer_id;
    CString Consignment_file_id;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CMCDIDListOld : public CRecordset {
public:
    explicit CMCDIDListOld(CDatabase* database);
    CString MCD_ID;
    CString Issuer_id;
    CString Consignment_file_id;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CMCDIDListNew : public CRecordset {
public:
    explicit CMCDIDListNew(CDatabase* database);
    CString MCD_ID;
    long Issuer_id;
    CString Consignment_file_id;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};

class CMSMConsignmentOld : public CRecordset {
public:
    explicit CMSMConsignmentOld(CDatabase* database);
    long MSM_amount;
    long MSM_used;
    int MSM_control_data_len;
    int MKD_PK_C_len;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CString Issuer_id;
    CString Issuer_product_id;
    CString MSM_data_date;
    CString Loading_time;
    CString Last_accessed;
    CString File_protection_id;
    CString File_structure_id;
    CString MSM_permission_id;
    CString Bureau_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Comment;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CMSMConsignmentNew : public CRecordset {
public:
    explicit CMSMConsignmentNew(CDatabase* database);
    CString Consignment_file_id;
    CString CA_consignment_id;
    long Issuer_id;
    BYTE Issuer_product_id;
    BYTE MSM_data_date;
    CString Loading_time;
    long MSM_amount;
    long MSM_used;
    CString Last_accessed;
    CString File_protection_id;
    CString File_structure_id;
    CString MSM_permission_id;
    CString Bureau_id;
    int MSM_control_data_len;
    int MKD_PK_C_len;
    CString File_creation_date;
    CString File_creation_time;
    CString Comment;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};

class CMSMOld : public CRecordset {
public:
    explicit CMSMOld(CDatabase* database);
    int MSM_data_size;
    BYTE Access_log;
    CString MCD_ID;
    CString Issuer_id;
    CString Issuer_product_id;
    CString MSM_data_date;
    CString MCD_number;
    CString Last_accessed;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CLongBinary MSM_data;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CMSMNew : public CRecordset {
public:
    explicit CMSMNew(CDatabase* database);
    CString MCD_ID;
    long Issuer_id;
    BYTE Issuer_product_id;
    BYTE MSM_data_date;
    CString MCD_number;
    BYTE Access_log;
    CString Last_accessed;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CLongBinary MSM_data;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};

class CALUConsignmentOld : public CRecordset {
public:
    explicit CALUConsignmentOld(CDatabase* database);
    BYTE AID_size;
    long ALU_amount;
    long ALU_used;
    long ALU_len;
    CString Consignment_file_id;
    CString AP_consignment_id;
    CString Issuer_id;
    CString AID;
    CString Loading_time;
    CString Last_accessed;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Comment;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CALUConsignmentNew : public CRecordset {
public:
    explicit CALUConsignmentNew(CDatabase* database);
    CString Consignment_file_id;
    CString AP_consignment_id;
    long Issuer_id;
    CString AID;
    int App_variant;
    CString Loading_time;
    long ALU_amount;
    long ALU_used;
    CString Last_accessed;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    long ALU_len;
    CString Comment;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};

class CALUOld : public CRecordset {
public:
    explicit CALUOld(CDatabase* database);
    BYTE AID_size;
    long ALU_data_size;
    long Access_count;
    CString MCD_number;
    CString Issuer_id;
    CString AID;
    CString Last_accessed;
    CString Consignment_file_id;
    CString AP_consignment_id;
    CLongBinary ALU_data;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CALUNew : public CRecordset {
public:
    explicit CALUNew(CDatabase* database);
    CString MCD_number;
    long Issuer_id;
    CString AID;
    int App_variant;
    long Access_count;
    CString Last_accessed;
    CString Consignment_file_id;
    CString AP_consignment_id;
    CLongBinary ALU_data;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};

class CALCConsignmentOld : public CRecordset {
public:
    explicit CALCConsignmentOld(CDatabase* database);
    BYTE AID_size;
    long Count_used;
    long ALC_len;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CString Issuer_id;
    CString AID;
    CString Issuer_product_ids;
    CString MSM_data_dates;
    CString ROM_identifier;
    CString Loading_time;
    CString Last_accessed;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Comment;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CALCDataOld : public CRecordset {
public:
    explicit CALCDataOld(CDatabase* database);
    BYTE AID_size;
    int ALC_data_size;
    long Access_count;
    CString Issuer_id;
    CString Issuer_product_ids;
    CString MSM_data_dates;
    CString MCD_number;
    CString AID;
    CString MULTOS_version;
    CString Last_accessed;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CLongBinary ALC_data;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CALCDataNew : public CRecordset {
public:
    explicit CALCDataNew(CDatabase* database);
    long Issuer_id;
    CString Issuer_product_ids;
    CString MSM_data_dates;
    CString MCD_number;
    long Cert_method_id;
    long Hash_method_id;
    CString AID;
    int App_variant;
    CString ALC_id;
    int ROM_identifier;
    CString MULTOS_version;
    int App_code_size;
    CString App_code_hash;
    int App_data_size;
    int App_dir_size;
    int App_fci_size;
    long Access_count;
    CString Last_accessed;
    CString Loading_time;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CString Comment;
    CLongBinary ALC_data;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};

class CADCConsignmentOld : public CRecordset {
public:
    explicit CADCConsignmentOld(CDatabase* database);
    BYTE AID_size;
    long Count_used;
    long ADC_len;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CString Issuer_id;
    CString AID;
    CString Issuer_product_ids;
    CString MSM_data_dates;
    CString Loading_time;
    CString ROM_identifier;
    CString Last_accessed;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Comment;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CADCDataOld : public CRecordset {
public:
    explicit CADCDataOld(CDatabase* database);
    BYTE AID_size;
    int ADC_data_size;
    long Access_count;
    CString Issuer_id;
    CString Issuer_product_ids;
    CString MSM_data_dates;
    CString MCD_number;
    CString AID;
    CString MULTOS_version;
    CString Last_accessed;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CLongBinary ADC_data;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CADCDataNew : public CRecordset {
public:
    explicit CADCDataNew(CDatabase* database);
    long Issuer_id;
    CString Issuer_product_ids;
    CString MSM_data_dates;
    CString MCD_number;
    long Cert_method_id;
    long Hash_method_id;
    CString AID;
    int App_variant;
    CString ADC_id;
    int ROM_identifier;
    CString MULTOS_version;
    long Access_count;
    CString Last_accessed;
    CString Loading_time;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CString Comment;
    CLongBinary ADC_data;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};

class CTkckpkOld : public CRecordset {
public:
    explicit CTkckpkOld(CDatabase* database);
    CString Consignment_file_id;
    CString MKD_cert_method_id;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Loading_time;
    CString Last_accessed;
    CString Comment;
    CLongBinary Tkckpk_data;
    CLongBinary Asn1der_tkckpk_data;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CTkckpkNew : public CRecordset {
public:
    explicit CTkckpkNew(CDatabase* database);
    CString Consignment_file_id;
    long MKD_cert_method_id;
    CByteArray Tkckpk_data;
    CByteArray Asn1der_tkckpk_data;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Loading_time;
    CString Last_accessed;
    CString Comment;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
    void FixPseudoNulls();
};
