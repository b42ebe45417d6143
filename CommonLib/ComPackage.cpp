/*
 * Turns package objects into bytes and back, and names package types. ToBytes writes the type and
 * version as two DWORD elements and then lets the subclass's Write add its members. FromBytes
 * clears the object, checks the type against its own and reads the version before the subclass's
 * Read.
 */
#include "ComPackage.h"

#include <cstring>

namespace {

const char* const kPackageTypeNames[] = {
    "CLIENTINFO",
    "EVENTINFO",
    "EVENTINFO_ARR",
    "USERSECURITY",
    "USERSECURITY_ARR",
    "GENERALOBJ",
    "GENERALOBJ_ARR",
    "INT64",
    "INT64_ARR",
    "LONG",
    "LONG_ARR",
    "INT",
    "INT_ARR",
    "SHORT",
    "SHORT_ARR",
    "CHAR",
    "CHAR_ARR",
    "EVENTINFO_QUERY",
    "DWORD",
    "DWORD_ARR",
    "STRING_ARR",
    "SECURETOKEN",
    "SECURETOKEN_ARR",
    "KT_GENERALOBJ_HSM_NET",
    "PT_TRANS_INFO",
    "PT_TRANS_INFO_ARR",
    "MULTOS_CARD",
    "MULTOS_CARD_ARR",
    "MULTOS_MSM",
    "MULTOS_MSM_ARR",
    "MULTOS_ALU",
    "MULTOS_ALU_ARR",
    "MULTOS_ALC",
    "MULTOS_ALC_ARR",
    "MULTOS_ALC_CONSIGN_INFO",
    "MULTOS_ALC_CONSIGN_INFO_ARR",
    "MULTOS_ADC",
    "MULTOS_ADC_ARR",
    "MULTOS_ADC_CONSIGN_INFO",
    "MULTOS_ADC_CONSIGN_INFO_ARR",
    "MULTOS_CARD_CONSIGN",
    "MULTOS_CARD_CONSIGN_ARR",
    "MULTOS_CARD_CONSIGN_INFO",
    "MULTOS_CARD_CONSIGN_INFO_ARR",
    "MULTOS_MSM_CONSIGN",
    "MULTOS_MSM_CONSIGN_ARR",
    "MULTOS_MSM_CONSIGN_INFO",
    "MULTOS_MSM_CONSIGN_INFO_ARR",
    "MULTOS_ALU_CONSIGN",
    "MULTOS_ALU_CONSIGN_ARR",
    "MULTOS_ALU_CONSIGN_INFO",
    "MULTOS_ALU_CONSIGN_INFO_ARR",
    "MULTOS_TKCKPK",
    "MULTOS_TKCKPK_ARR",
    "MULTOS_CERT_METHOD",
    "MULTOS_CERT_METHOD_ARR",
    "MULTOS_ROM",
    "MULTOS_ROM_ARR",
    "MULTOS_ISSUER",
    "MULTOS_ISSUER_ARR",
    "MULTOS_APPLICATION",
    "MULTOS_APPLICATION_ARR",
    "MULTOS_MSM_INFO",
    "MULTOS_MSM_INFO_ARR",
    "MULTOS_ALU_BLOB_INFO",
    "MULTOS_ALU_BLOB_INFO_ARR",
    "MULTOS_MDO_REQUEST",
    "MULTOS_MDO_REQUEST_ARR",
    "MULTOS_MDO_RESULT",
    "MULTOS_MDO_RESULT_ARR",
    "MULTOS_MDO_ISSUER_TREE",
    "MULTOS_MDO_ISSUER_TREE_ARR",
    "MULTOS_MDO_INFO_TREE",
    "MULTOS_MDO_INFO_TREE_ARR",
    "MDO_TRACKER_JOB",
    "MDO_TRACKER_JOB_ARR",
    "MDO_TRACKER_RESULT",
    "MDO_TRACKER_RESULT_ARR",
    "STRING_ARR_ARR",
    "PT_LAST should not be returned, unless a string entry is missing!",
};
// There is one name per type from 1 to PT_LAST; type n reads entry n-1, so PT_LAST itself gets the
// table's last entry.
static_assert(sizeof kPackageTypeNames / sizeof kPackageTypeNames[0] == PT_LAST, "one name per package type");

} // namespace

CString GetPackageTypeName(LONG type)
{
    if (type >= 1 && type <= static_cast<LONG>(PT_LAST))
        return kPackageTypeNames[type - 1];
    // Example: 0 gives "UNKNOWN (0)" and 81 gives "UNKNOWN (81)".
    return FormatString("UNKNOWN (%ld)", static_cast<long>(type));
}

CRCPtr<CByteArray> CComPackage::ToBytes()
{
    CRCPtr<CByteArray> bytes(new CByteArray);
    CPackageStream stream;
    if (!stream.WriteElement(&m_dwPackageType, sizeof m_dwPackageType, ET_DWORD))
        THROW_ZARN_EXCEPTION(ZARN_E_PACKAGE_WRITE);
    if (!stream.WriteElement(&m_dwPackageVersion, sizeof m_dwPackageVersion, ET_DWORD))
        THROW_ZARN_EXCEPTION(ZARN_E_PACKAGE_WRITE);
    // Write's return value is not checked; a failed member write throws from inside Write.
    Write(stream);
    if (!stream.CopyTo(*bytes))
        THROW_ZARN_EXCEPTION(ZARN_E_PACKAGE_STREAM_EMPTY);
    return bytes;
}

void CComPackage::FromBytes(const CByteArray& bytes)
{
    // The object is cleared first, so a throw below leaves it empty rather than half old, half
    // new. The array class wraps this call to restore its elements.
    Clear();
    CPackageStream stream;
    if (!stream.Assign(bytes))
        THROW_ZARN_EXCEPTION(ZARN_E_PACKAGE_BYTES_EMPTY);
    DWORD type = 0;
    if (!stream.ReadDword(type))
        THROW_ZARN_EXCEPTION(ZARN_E_PACKAGE_READ);
    // Bytes of another package type are refused before any member is read.
    if (type != m_dwPackageType)
        THROW_ZARN_EXCEPTION(ZARN_E_PACKAGE_WRONG_TYPE);
    // The version comes from the bytes, so a read object carries the sender's version, not its own
    // default.
    if (!stream.ReadDword(m_dwPackageVersion))
        THROW_ZARN_EXCEPTION(ZARN_E_PACKAGE_READ);
    Read(stream);
}

CRCPtr<CByteArray> CComPackage::TextBytes(const CString& text)
{
    CRCPtr<CByteArray> bytes(new CByteArray);
    const BYTE* p = reinterpret_cast<const BYTE*>(text.GetString());
    // GetLength()+1 keeps the terminating zero: "ab" becomes 3 bytes, the last one 0.
    bytes->vec().assign(p, p + text.GetLength() + 1);
    return bytes;
}
