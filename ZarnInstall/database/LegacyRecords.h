// The record classes of the 1.x conversion: one per table layout, "Old" for
// the 1.x tables (the 1_1 ones for layout 1.1 only), "New" for the current
// tables. An old class lists its columns in exchange order, long binaries
// last, each named as the member that holds it; a new class takes its
// table's columns from the product schema and lists one member per column, in
// the schema's order. Columns that several tables have alike are members of a
// base of their own.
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

    // The data source "Stelmar2_0", which a subclass may override.
    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    // Throws CDBException when the members do not match the table's columns.
    void DoFieldExchange(CFieldExchange* fx) override;
    // Every number of the table but its identity that holds the null marker
    // of its type is marked changed and not NULL, so that the marker itself
    // is written.
    void FixPseudoNulls();

protected:
    // Protected: only the table classes build it, passing pointers to their own members, one per
    // schema column and in the schema's order.
    CProductRecordset(CDatabase* database, const char* table, std::vector<Member> members);

private:
    // The schema entry of the table. It gives the column names, kinds, lengths and the identity
    // name.
    const ProductSchema::Table& m_table;
    // Pointers into the derived object, matched by index with m_table.columns.
    std::vector<Member> m_members;
    // The members of m_members bound to non-identity Integer or SmallInt columns; FixPseudoNulls
    // visits only these.
    std::vector<Member> m_numbers;
};

// A record class of a 1.x table: the class lists its columns, each with the
// member it is exchanged through, in exchange order.
class CLegacyRecordset : public CRecordset {
public:
    using Member = std::variant<CString*, long*, int*, BYTE*, double*, CLongBinary*>;
    // One column and the member it goes through. This variant allows double but not CByteArray,
    // the reverse of the product variant.
    struct Column {
        const char* name; // in brackets
        Member member;
    };

    // The data source "Stelmar"; no 1.x class overrides it.
    CString GetDefaultConnect() override;
    CString GetDefaultSQL() override;
    // Binds columns in list order, text with room for 255 characters, with no check against any
    // schema.
    void DoFieldExchange(CFieldExchange* fx) override;

protected:
    // defaultType is the cursor type: forwardOnly, or snapshot for the ALC and ADC tables.
    CLegacyRecordset(CDatabase* database, const char* table, UINT defaultType, std::vector<Column> columns);

private:
    // Held without brackets; GetDefaultSQL adds them.
    CString m_table;
    // Exchange order; each name carries its own brackets.
    std::vector<Column> m_columns;
};

// Columns that the tables of consignment files have in common. The classes
// that hold them give their places in their own column lists, and take them
// as their first base, so that the members exist before the record set is
// told of them.
struct CConsignmentFileColumns {
    CString Loading_time;
    CString File_protection_id;
    CString File_structure_id;
    CString File_creation_date;
    CString File_creation_time;
    CString Comment;
};

// The ALC and ADC tables are laid out alike: only their length and data
// columns have names of their own.
struct CCertificateConsignmentOldColumns : CConsignmentFileColumns {
    BYTE AID_size = 0;
    long Count_used = 0;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CString Issuer_id;
    CString AID;
    CString Issuer_product_ids;
    CString MSM_data_dates;
    // Text in 1.x; the current data classes hold ROM_identifier as an int.
    CString ROM_identifier;
    CString Last_accessed;
};

// Base of the 1.x ALC and ADC data classes. It has no consignment file columns, since these tables
// list none.
struct CCertificateDataOldColumns {
    BYTE AID_size = 0;
    long Access_count = 0;
    CString Issuer_id;
    CString Issuer_product_ids;
    CString MSM_data_dates;
    CString MCD_number;
    CString AID;
    CString MULTOS_version;
    CString Last_accessed;
    CString Consignment_file_id;
    CString CA_consignment_id;
};

// Base of the current ALC and ADC data classes. Unlike the 1.x data base, it includes the
// consignment file columns, which CertificateDataMembers places after the access columns.
struct CCertificateDataNewColumns : CConsignmentFileColumns {
    // A long here, where every 1.x table holds Issuer_id as text.
    long Issuer_id = 0;
    CString Issuer_product_ids;
    CString MSM_data_dates;
    CString MCD_number;
    long Cert_method_id = 0;
    long Hash_method_id = 0;
    CString AID;
    int App_variant = 0;
    int ROM_identifier = 0;
    CString MULTOS_version;
    long Access_count = 0;
    CString Last_accessed;
    CString Consignment_file_id;
    CString CA_consignment_id;
};

class CUserSecurityOld : public CLegacyRecordset {
public:
    explicit CUserSecurityOld(CDatabase* database);
    long Access_right = 0;
    CString Group_name;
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
    // Gives the address of Id as this record's key field.
    const void* KeyField() const override { return &Id; }
};

class CEventLogOld : public CLegacyRecordset {
public:
    explicit CEventLogOld(CDatabase* database);
    long Identity_number = 0;
    long Source = 0;
    CString Date_and_time;
    CString Keep_to;
    CString Username;
    CString Event;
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
    // Detail exists only in the current layout and is exchanged as long data.
    CLongBinary Detail;
    CString MachineName;
    CString MachineIP;
    int ZarnVersion = 0;
};

class CGeneralKeyOld : public CLegacyRecordset {
public:
    explicit CGeneralKeyOld(CDatabase* database);
    long KEYNUM = 0;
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
    // Long binary, hence last in the column list.
    CLongBinary KEYBLOB;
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

class CRomIDOld : public CLegacyRecordset {
public:
    explicit CRomIDOld(CDatabase* database);
    CString ROM_id;
    CString MULTOS_version;
    CString Platform;
};

class CRomIDNew : public CProductRecordset {
public:
    explicit CRomIDNew(CDatabase* database);
    // ROM_id and MULTOS_version are numbers here but text in the 1.x class.
    int ROM_id = 0;
    BYTE MULTOS_version = 0;
    CString Platform;

protected:
    // Gives the address of ROM_id as this record's key field.
    const void* KeyField() const override { return &ROM_id; }
};

class CApplicationOld : public CLegacyRecordset {
public:
    explicit CApplicationOld(CDatabase* database);
    BYTE AID_size = 0;
    CString AID;
    CString Application_desp;
};

class CApplicationNew : public CProductRecordset {
public:
    explicit CApplicationNew(CDatabase* database);
    CString AID;
    int App_variant = 0;
    CString Application_desp;
};

class CIssuerOld : public CLegacyRecordset {
public:
    explicit CIssuerOld(CDatabase* database);
    CString Issuer_id;
    CString Issuer_name;
};

class CIssuerNew : public CProductRecordset {
public:
    explicit CIssuerNew(CDatabase* database);
    long Issuer_id = 0;
    CString Issuer_name;
};

class CMCDIDConsignmentOld1_1 : public CConsignmentFileColumns, public CLegacyRecordset {
public:
    explicit CMCDIDConsignmentOld1_1(CDatabase* database);
    long MCDID_amount = 0;
    CString Consignment_file_id;
    CString Issuer_id;
    CString Issuer_product_id;
    CString MSM_permission_id;
};

class CMCDIDConsignmentOld : public CConsignmentFileColumns, public CLegacyRecordset {
public:
    explicit CMCDIDConsignmentOld(CDatabase* database);
    // The only double members; the current MCDID class has no ATR length columns.
    double Primary_atr_length = 0;
    double Secondary_atr_length = 0;
    long MCDID_amount = 0;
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
    CString MSM_permission_id;
};

class CMCDIDConsignmentNew : public CConsignmentFileColumns, public CProductRecordset {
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
    // Spelled differently from the 1.x Ic_manufacturer_id; the schema, not this name, supplies the
    // column name.
    CString Ic_manufacture_id;
    CString Ic_type;
    long MCDID_amount = 0;
    CString MSM_permission_id;
};

class CMCDIDListOld : public CLegacyRecordset {
public:
    explicit CMCDIDListOld(CDatabase* database);
    CString MCD_ID;
    CString Issuer_id;
    CString Consignment_file_id;
};

// Layout 1.1 has the same columns.
class CMCDIDListOld1_1 : public CMCDIDListOld {
public:
    using CMCDIDListOld::CMCDIDListOld;
};

class CMCDIDListNew : public CProductRecordset {
public:
    explicit CMCDIDListNew(CDatabase* database);
    CString MCD_ID;
    long Issuer_id = 0;
    CString Consignment_file_id;
};

class CMSMConsignmentOld : public CConsignmentFileColumns, public CLegacyRecordset {
public:
    explicit CMSMConsignmentOld(CDatabase* database);
    long MSM_amount = 0;
    long MSM_used = 0;
    int MSM_control_data_len = 0;
    int MKD_PK_C_len = 0;
    CString Consignment_file_id;
    CString CA_consignment_id;
    CString Issuer_id;
    CString Issuer_product_id;
    CString MSM_data_date;
    CString Last_accessed;
    CString MSM_permission_id;
    CString Bureau_id;
};

class CMSMConsignmentNew : public CConsignmentFileColumns, public CProductRecordset {
public:
    explicit CMSMConsignmentNew(CDatabase* database);
    CString Consignment_file_id;
    CString CA_consignment_id;
    long Issuer_id = 0;
    // Issuer_product_id and MSM_data_date are single bytes here but text in 1.x.
    BYTE Issuer_product_id = 0;
    BYTE MSM_data_date = 0;
    long MSM_amount = 0;
    long MSM_used = 0;
    CString Last_accessed;
    CString MSM_permission_id;
    CString Bureau_id;
    int MSM_control_data_len = 0;
    int MKD_PK_C_len = 0;
};

class CMSMOld : public CLegacyRecordset {
public:
    explicit CMSMOld(CDatabase* database);
    int MSM_data_size = 0;
    BYTE Access_log = 0;
    CString MCD_ID;
    CString Issuer_id;
    CString Issuer_product_id;
    CString MSM_data_date;
    CString MCD_number;
    CString Last_accessed;
    CString Consignment_file_id;
    CString CA_consignment_id;
    // Long binary, listed last in the column list.
    CLongBinary MSM_data;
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

class CALUConsignmentOld : public CConsignmentFileColumns, public CLegacyRecordset {
public:
    explicit CALUConsignmentOld(CDatabase* database);
    BYTE AID_size = 0;
    long ALU_amount = 0;
    long ALU_used = 0;
    long ALU_len = 0;
    CString Consignment_file_id;
    CString AP_consignment_id;
    CString Issuer_id;
    CString AID;
    CString Last_accessed;
};

class CALUConsignmentNew : public CConsignmentFileColumns, public CProductRecordset {
public:
    explicit CALUConsignmentNew(CDatabase* database);
    CString Consignment_file_id;
    CString AP_consignment_id;
    long Issuer_id = 0;
    CString AID;
    int App_variant = 0;
    long ALU_amount = 0;
    long ALU_used = 0;
    CString Last_accessed;
    long ALU_len = 0;
};

class CALUOld : public CLegacyRecordset {
public:
    explicit CALUOld(CDatabase* database);
    BYTE AID_size = 0;
    long ALU_data_size = 0;
    long Access_count = 0;
    CString MCD_number;
    CString Issuer_id;
    CString AID;
    CString Last_accessed;
    CString Consignment_file_id;
    CString AP_consignment_id;
    CLongBinary ALU_data;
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

class CALCConsignmentOld : public CCertificateConsignmentOldColumns, public CLegacyRecordset {
public:
    explicit CALCConsignmentOld(CDatabase* database);
    long ALC_len = 0;
};

class CALCDataOld : public CCertificateDataOldColumns, public CLegacyRecordset {
public:
    explicit CALCDataOld(CDatabase* database);
    int ALC_data_size = 0;
    CLongBinary ALC_data;
};

class CALCDataNew : public CCertificateDataNewColumns, public CProductRecordset {
public:
    explicit CALCDataNew(CDatabase* database);
    CString ALC_id;
    // ALC_data sits tenth in the member list, not last, since product classes follow the schema's
    // order.
    CLongBinary ALC_data;
    int App_code_size = 0;
    CString App_code_hash;
    int App_data_size = 0;
    int App_dir_size = 0;
    // These five application members exist only in ALC data; CADCDataNew passes none in their
    // place.
    int App_fci_size = 0;
};

class CADCConsignmentOld : public CCertificateConsignmentOldColumns, public CLegacyRecordset {
public:
    explicit CADCConsignmentOld(CDatabase* database);
    long ADC_len = 0;
};

class CADCDataOld : public CCertificateDataOldColumns, public CLegacyRecordset {
public:
    explicit CADCDataOld(CDatabase* database);
    int ADC_data_size = 0;
    CLongBinary ADC_data;
};

class CADCDataNew : public CCertificateDataNewColumns, public CProductRecordset {
public:
    explicit CADCDataNew(CDatabase* database);
    CString ADC_id;
    CLongBinary ADC_data;

    // Connects through "StelmarTemp" rather than "Stelmar2_0".
    CString GetDefaultConnect() override;
};

class CTkckpkOld : public CConsignmentFileColumns, public CLegacyRecordset {
public:
    explicit CTkckpkOld(CDatabase* database);
    CString Consignment_file_id;
    CString MKD_cert_method_id;
    CString Last_accessed;
    // Both binaries are long data, listed after every fixed column.
    CLongBinary Tkckpk_data;
    CLongBinary Asn1der_tkckpk_data;
};

class CTkckpkNew : public CConsignmentFileColumns, public CProductRecordset {
public:
    explicit CTkckpkNew(CDatabase* database);
    CString Consignment_file_id;
    long MKD_cert_method_id = 0;
    // Fixed-room binaries exchanged with 1024 bytes, not long data as in 1.x.
    CByteArray Tkckpk_data;
    CByteArray Asn1der_tkckpk_data;
    CString Last_accessed;
};
