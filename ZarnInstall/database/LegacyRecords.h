// The record classes of the 1.x conversion: one per table layout, "Old" for
// the 1.x tables (the 1_1 ones for layout 1.1 only), "New" for the current
// tables. The members of an old class are its columns in exchange order, long
// binaries last; a new class takes its table's columns from the product
// schema and holds one member per column, in the schema's order.
#pragma once

#include <variant>
#include <vector>

#include "ProductSchema.h"
#include "Records.h"

// A record class of a product table: names, order and text lengths of its
// columns come from the schema; the class lists its members in that order.
class CProductRecordset : public CRecordset {
public:
    using Member = std::variant<CString*, long*, int*, BYTE*, CLongBinary*, CByteArray*>;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    // Throws CDBException when the members do not match the table's columns.
    void DoFieldExchange(CFieldExchange* fx) override;
    // Every number of the table but its identity that holds the null marker
    // of its type is marked changed and not NULL, so that the marker itself
    // is written.
    void FixPseudoNulls();

protected:
    CProductRecordset(CDatabase* database, const char* table, std::vector<Member> members);

private:
    const ProductSchema::Table& m_table;
    std::vector<Member> m_members;
    std::vector<Member> m_numbers;
};

class CUserSecurityOld : public CRecordset {
public:
    explicit CUserSecurityOld(CDatabase* database);
    long Access_right;
    CString Group_name;

    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* fx) override;
};

class CUserSecurityNew : public CProductRecordset {
public:
    explicit CUserSecurityNew(CDatabase* database);
    long Id = 0;
    CString GroupName;
    long AccessRights = 0;
    int ZarnVersion = 0;
    long RecordVersion = 0;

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

class CEventLogNew : public CProductRecordset {
public:
    explicit CEventLogNew(CDatabase* database);
    long Id = 0;
    CString DateTime;
    CString KeepTo;
    long ComponentID = 0;
    CString UserName;
    CString Event;
    CLongBinary Detail;
    CString MachineName;
    CString MachineIP;
    int ZarnVersion = 0;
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

class CGeneralKeyNew : public CProductRecordset {
public:
    explicit CGeneralKeyNew(CDatabase* database);
    long KEYNUM = 0;
    CString KEYIDENT;
    CString KEYGEN;
    CString KEYVER;
    CString KEYINJ;
    CString KEYCHK;
    CLongBinary KEYBLOB;
    CString KEYHOLD;
    CString ENTDATE;
    CString EXPDATE;
    CString COMMENT;
    CString KEYXFORM;
    int ZarnVersion = 0;
    long RecordVersion = 0;
    CString KEKCV;
    CString KeyPath;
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

class CRomIDNew : public CProductRecordset {
public:
    explicit CRomIDNew(CDatabase* database);
    int ROM_id = 0;
    BYTE MULTOS_version = 0;
    CString Platform;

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

class CApplicationNew : public CProductRecordset {
public:
    explicit CApplicationNew(CDatabase* database);
    CString AID;
    int App_variant = 0;
    CString Application_desp;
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

class CIssuerNew : public CProductRecordset {
public:
    explicit CIssuerNew(CDatabase* database);
    long Issuer_id = 0;
    CString Issuer_name;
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

class CMCDIDConsignmentNew : public CProductRecordset {
public:
    explicit CMCDIDConsignmentNew(CDatabase* database);
    CString Consignment_file_id;
    long Issuer_id = 0;
    BYTE Issuer_product_id = 0;
    CString Primary_atr;
    CString Secondary_atr;
    CString AMD_id;
    CString X_parameter;
    CString Y_parameter;
    CString Ic_manufacture_id;
    CString Ic_type;
    CString Loading_time;
    long MCDID_amount = 0;
    CString File_protection_id;
    CString File_structure_id;
    CString MSM_permission_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Comment;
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

class CMCDIDListNew : public CProductRecordset {
public:
    explicit CMCDIDListNew(CDatabase* database);
    CString MCD_ID;
    long Issuer_id = 0;
    CString Consignment_file_id;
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

class CMSMConsignmentNew : public CProductRecordset {
public:
    explicit CMSMConsignmentNew(CDatabase* database);
    CString Consignment_file_id;
    CString CA_consignment_id;
    long Issuer_id = 0;
    BYTE Issuer_product_id = 0;
    BYTE MSM_data_date = 0;
    CString Loading_time;
    long MSM_amount = 0;
    long MSM_used = 0;
    CString Last_accessed;
    CString File_protection_id;
    CString File_structure_id;
    CString MSM_permission_id;
    CString Bureau_id;
    int MSM_control_data_len = 0;
    int MKD_PK_C_len = 0;
    CString File_creation_date;
    CString File_creation_time;
    CString Comment;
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

class CMSMNew : public CProductRecordset {
public:
    explicit CMSMNew(CDatabase* database);
    CString MCD_ID;
    long Issuer_id = 0;
    BYTE Issuer_product_id = 0;
    BYTE MSM_data_date = 0;
    CString MCD_number;
    CLongBinary MSM_data;
    BYTE Access_log = 0;
    CString Last_accessed;
    CString Consignment_file_id;
    CString CA_consignment_id;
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

class CALUConsignmentNew : public CProductRecordset {
public:
    explicit CALUConsignmentNew(CDatabase* database);
    CString Consignment_file_id;
    CString AP_consignment_id;
    long Issuer_id = 0;
    CString AID;
    int App_variant = 0;
    CString Loading_time;
    long ALU_amount = 0;
    long ALU_used = 0;
    CString Last_accessed;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    long ALU_len = 0;
    CString Comment;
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

class CALUNew : public CProductRecordset {
public:
    explicit CALUNew(CDatabase* database);
    CString MCD_number;
    long Issuer_id = 0;
    CString AID;
    int App_variant = 0;
    CLongBinary ALU_data;
    long Access_count = 0;
    CString Last_accessed;
    CString Consignment_file_id;
    CString AP_consignment_id;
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

class CALCDataNew : public CProductRecordset {
public:
    explicit CALCDataNew(CDatabase* database);
    long Issuer_id = 0;
    CString Issuer_product_ids;
    CString MSM_data_dates;
    CString MCD_number;
    long Cert_method_id = 0;
    long Hash_method_id = 0;
    CString AID;
    int App_variant = 0;
    CString ALC_id;
    CLongBinary ALC_data;
    int ROM_identifier = 0;
    CString MULTOS_version;
    int App_code_size = 0;
    CString App_code_hash;
    int App_data_size = 0;
    int App_dir_size = 0;
    int App_fci_size = 0;
    long Access_count = 0;
    CString Last_accessed;
    CString Loading_time;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CString Comment;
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

class CADCDataNew : public CProductRecordset {
public:
    explicit CADCDataNew(CDatabase* database);
    long Issuer_id = 0;
    CString Issuer_product_ids;
    CString MSM_data_dates;
    CString MCD_number;
    long Cert_method_id = 0;
    long Hash_method_id = 0;
    CString AID;
    int App_variant = 0;
    CString ADC_id;
    CLongBinary ADC_data;
    int ROM_identifier = 0;
    CString MULTOS_version;
    long Access_count = 0;
    CString Last_accessed;
    CString Loading_time;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CString Comment;

    CString GetDefaultConnect() override;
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

class CTkckpkNew : public CProductRecordset {
public:
    explicit CTkckpkNew(CDatabase* database);
    CString Consignment_file_id;
    long MKD_cert_method_id = 0;
    CByteArray Tkckpk_data;
    CByteArray Asn1der_tkckpk_data;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Loading_time;
    CString Last_accessed;
    CString Comment;
};
