// The product tables as the documentation of the database tables lists them,
// written out by hand: columns in order, I integer, S smallint, Cn char(n),
// Vn varchar(n), B long binary; N means NOT NULL.
#pragma once

#include <vector>

namespace fixture {

// One table as the documentation lists it. Both fields point at string literals with static
// storage, so copies of an entry share the text and nothing needs freeing.
struct TableText {
    // The name keeps the documentation's own case. Base tables are upper case, while most MULTOS
    // and version 3.3 tables are mixed case, such as "MSMdata" or "CONSIGNMENT_MSM".
    const char* name;
    // The column text is comma-separated entries of name, kind and an optional N, in column order.
    // For example, "KEEPTO C8 N" is a not-null char(8) and "DETAIL B" is a nullable long binary.
    const char* columns;
};

// Builds the three base tables once, in a function-local static that C++11 initialises safely on
// first use. Every call returns a reference to that same vector.
inline const std::vector<TableText>& BaseTables()
{
    // The entries are in the order the documentation gives them. Each column string holds every
    // column of its table.
    static const std::vector<TableText> t = {
        {"EVENTLOG",
         "ID I N, DATETIME C14 N, KEEPTO C8 N, COMPONENTID I N, USERNAME V255, EVENT V255, DETAIL B, "
         "MACHINENAME V100, MACHINEIP V30, ZARNVERSION S N"},
        {"GENERALKEY",
         "KEYNUM I N, KEYIDENT V64 N, KEYGEN V128 N, KEYVER V24 N, KEYINJ V4, KEYCHK V64, KEYBLOB B, "
         "KEYHOLD V64, ENTDATE C8, EXPDATE C8, COMMENT V64, KEYXFORM V4, ZARNVERSION S N, "
         "RECORDVERSION I N, KEKCV V64, KEYPATH V255"},
        {"USERSECURITY", "ID I N, GROUPNAME V255 N, ACCESSRIGHTS I N, ZARNVERSION S N, RECORDVERSION I N"},
    };
    // The reference stays valid for the rest of the program, because the vector is static.
    return t;
}

// Builds the thirteen MULTOS tables, with the same single-instance static as BaseTables.
inline const std::vector<TableText>& MultosTables()
{
    // Column names keep their mixed case, as with "Issuer_id" or "MCD_number".
    static const std::vector<TableText> t = {
        {"ISSUER", "Issuer_id I N, Issuer_name V255"},
        {"Application", "AID V32 N, App_variant S, Application_desp V255"},
        {"ROMID", "ROM_id I N, MULTOS_version S N, Platform V255"},
        {"CertMethod", "Cert_method_id I N, Live S N, Comment V255"},
        {"CONSIGNMENT_MCDID",
         "Consignment_file_id C8 N, Issuer_id I N, Issuer_product_id S N, Primary_atr V38, Secondary_atr V38, "
         "AMD_id C8, X_parameter C2, Y_parameter C2, Ic_manufacture_id C2, Ic_type C2, Loading_time C14, "
         "MCDID_amount I, File_protection_id C2, File_structure_id C2, MSM_permission_id C2, File_creation_date C8, "
         "File_creation_time C6, Comment V255"},
        {"MCDIDlist", "MCD_ID C12 N, Issuer_id I N, Consignment_file_id C8 N"},
        {"CONSIGNMENT_MSM",
         "Consignment_file_id C8 N, CA_consignment_id C20 N, Issuer_id I N, Issuer_product_id S N, "
         "MSM_data_date S N, Loading_time C14, MSM_amount I, MSM_used I, Last_accessed C14, File_protection_id C2, "
         "File_structure_id C2, MSM_permission_id C2, Bureau_id C8, MSM_control_data_len S, MKD_PK_C_len S, "
         "File_creation_date C8, File_creation_time C6, Comment V255"},
        {"MSMdata",
         "MCD_ID C12 N, Issuer_id I N, Issuer_product_id S N, MSM_data_date S N, MCD_number C16 N, "
         "MSM_data B, Access_log S, Last_accessed C14, Consignment_file_id C8 N, CA_consignment_id C20 N"},
        {"CONSIGNMENT_ALU",
         "Consignment_file_id C8 N, AP_consignment_id C20 N, Issuer_id I N, AID V32 N, App_variant S, "
         "Loading_time C14, ALU_amount I, ALU_used I, Last_accessed C14, File_protection_id C2, "
         "File_structure_id C2, File_creation_date C8, File_creation_time C6, ALU_len I, Comment V255"},
        {"ALUdata",
         "MCD_number C16 N, Issuer_id I N, AID V32 N, App_variant S N, ALU_data B, Access_count I, "
         "Last_accessed C14, Consignment_file_id C8 N, AP_consignment_id C20 N"},
        {"ALCdata",
         "Issuer_id I N, Issuer_product_ids C64 N, MSM_data_dates C64 N, MCD_number C16 N, Cert_method_id I N, "
         "Hash_method_id I N, AID V32 N, App_variant S, ALC_id V255, ALC_data B, ROM_identifier I N, "
         "MULTOS_version C1, App_code_size S N, App_code_hash V64, App_data_size S N, App_dir_size S N, "
         "App_fci_size S N, Access_count I, Last_accessed C14, Loading_time C14, File_protection_id C2, "
         "File_structure_id C2, File_creation_date C8, File_creation_time C6, Consignment_file_id C8 N, "
         "CA_consignment_id C20 N, Comment V255"},
        {"ADCdata",
         "Issuer_id I N, Issuer_product_ids C64 N, MSM_data_dates C64 N, MCD_number C16 N, Cert_method_id I N, "
         "Hash_method_id I N, AID V32 N, App_variant S, ADC_id V255, ADC_data B, ROM_identifier I N, "
         "MULTOS_version C1, Access_count I, Last_accessed C14, Loading_time C14, File_protection_id C2, "
         "File_structure_id C2, File_creation_date C8, File_creation_time C6, Consignment_file_id C8 N, "
         "CA_consignment_id C20 N, Comment V255"},
        {"Tkck_pk",
         "Consignment_file_id C8 N, MKD_cert_method_id I N, Tkckpk_data B N, Asn1der_tkckpk_data B, "
         "File_protection_id C2, File_structure_id C2, File_creation_date C8, File_creation_time C6, "
         "Loading_time C14, Last_accessed C14, Comment V255"},
    };
    // The reference is to the single static vector, built on the first call.
    return t;
}

// Builds the five tables added by the version 3.3 step. HASH_MODULUS is the only one that spells
// its columns in upper case and uses varchar (V8, V2, V14) where the other tables use char for the
// same kinds of field.
inline const std::vector<TableText>& Tables33()
{
    // The ALCS1 and ADCS1 consignment tables have identical column lists. Only the table name
    // tells them apart.
    static const std::vector<TableText> t = {
        {"HASH_MODULUS",
         "CONSIGNMENT_FILE_ID V8 N, HASH_METHOD_ID I, HASH_MODULUS B, FILE_PROTECTION_ID V2, "
         "FILE_STRUCTURE_ID V2, FILE_CREATION_DATE V8, FILE_CREATION_TIME V6, LOADING_TIME V14, "
         "LAST_ACCESSED V14, COMMENT V255"},
        {"ALCS1CONSIGNMENT",
         "Consignment_file_id C8 N, CA_consignment_id C20 N, Issuer_id I N, AID V32 N, "
         "Loading_time C14, Access_count I, Last_accessed C14, File_protection_id C2, "
         "File_structure_id C2, File_creation_date C8, File_creation_time C6, Comment V255"},
        {"ADCS1CONSIGNMENT",
         "Consignment_file_id C8 N, CA_consignment_id C20 N, Issuer_id I N, AID V32 N, "
         "Loading_time C14, Access_count I, Last_accessed C14, File_protection_id C2, "
         "File_structure_id C2, File_creation_date C8, File_creation_time C6, Comment V255"},
        {"ALCS1DATA",
         "Issuer_id I N, MCD_number C16 N, Cert_method_id I N, Hash_method_id I N, AID V32 N, "
         "App_variant S, ALC_data B, App_code_size S N, App_code_hash V64, App_data_size S N, "
         "App_dir_size S N, App_fci_size S N, Access_count I, Last_accessed C14, "
         "Consignment_file_id C8 N, CA_consignment_id C20 N"},
        {"ADCS1DATA",
         "Issuer_id I N, MCD_number C16 N, Cert_method_id I N, Hash_method_id I N, AID V32 N, "
         "App_variant S, ADC_data B, Access_count I, Last_accessed C14, Consignment_file_id C8 N, "
         "CA_consignment_id C20 N"},
    };
    // The reference is to the single static vector.
    return t;
}

// Indexes named by the documentation, per table (lower case).
struct IndexText {
    // The table name, spelled as in the matching TableText entry, for example "MSMdata".
    const char* table;
    // The index name, in lower case.
    const char* index;
};
// Builds four table and index pairs, one per table. GENERALKEY is the only base table among them;
// the other three are MULTOS tables.
inline const std::vector<IndexText>& NamedIndexes()
{
    // Each table appears once in this list.
    static const std::vector<IndexText> i = {
        {"GENERALKEY", "idxkeyid"}, {"MSMdata", "mcd_number"}, {"ALCdata", "alclookup"}, {"ADCdata", "adclookup"}};
    // The reference is to the single static vector.
    return i;
}

} // namespace fixture
