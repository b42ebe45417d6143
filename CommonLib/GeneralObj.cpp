/*
 * Holds one key record as public members, writes and reads them through a CPackageStream, and
 * renders them as text. Write and Read must handle the members in the same order, and a new member
 * has to be added to both, to CopyMembers and to Clear. ToString gives a short form. ToByteArray
 * extends it with every other member. GetQueryCondition turns the Query selector bytes into a
 * condition of the form NAME='value' AND …. Both stream methods report failure by throwing, so any
 * value they return is true.
 */
#include "GeneralObj.h"

#include "MswBytes.h"
#include "MswString.h"

namespace {

CString Quoted(const CString& text)
{
    // The text is escaped and then wrapped in single quotes, the form GetQueryCondition uses for
    // every string member.
    return FormatString("'%s'", MswString::EscapeQuotes(text).GetString());
}

} // namespace

CGeneralObj::CGeneralObj() : CComPackage(PT_GENERALOBJ, 0)
{
    // Clear sets the defaults, among them ZarnVersion 2, so a default-built object is not all
    // zeros.
    Clear();
}

// The base part is built anew with PT_GENERALOBJ instead of being copied from other; only the
// members listed in CopyMembers are taken from other.
CGeneralObj::CGeneralObj(const CGeneralObj& other) : CComPackage(PT_GENERALOBJ, 0)
{
    CopyMembers(other);
}

CGeneralObj& CGeneralObj::operator=(const CGeneralObj& other)
{
    // Skipping self-assignment keeps Copy from copying an array onto itself.
    if (this != &other)
        CopyMembers(other);
    return *this;
}

void CGeneralObj::CopyMembers(const CGeneralObj& o)
{
    KEYNUM = o.KEYNUM;
    KEYINJ = o.KEYINJ;
    KEYCHK = o.KEYCHK;
    // The byte arrays are copied element by element with Copy.
    KEYBLOB.Copy(o.KEYBLOB);
    KEYHOLD = o.KEYHOLD;
    KEYGEN = o.KEYGEN;
    ENTDATE = o.ENTDATE;
    KEYVER = o.KEYVER;
    EXPDATE = o.EXPDATE;
    COMMENT = o.COMMENT;
    KEYIDENT = o.KEYIDENT;
    KEYXFORM = o.KEYXFORM;
    ZarnVersion = o.ZarnVersion;
    RecordVersion = o.RecordVersion;
    KEKCV = o.KEKCV;
    KeyPath = o.KeyPath;
    Query.Copy(o.Query);
}

void CGeneralObj::Clear()
{
    KEYNUM = 0;
    KEYINJ.Empty();
    KEYCHK.Empty();
    KEYBLOB.RemoveAll();
    KEYHOLD.Empty();
    KEYGEN.Empty();
    ENTDATE.Empty();
    KEYVER.Empty();
    EXPDATE.Empty();
    COMMENT.Empty();
    KEYIDENT.Empty();
    KEYXFORM.Empty();
    ZarnVersion = 2;
    RecordVersion = 0;
    KEKCV.Empty();
    KeyPath.Empty();
    Query.RemoveAll();
}

bool CGeneralObj::Write(CPackageStream& s)
{
    auto bytes = [&s](const CByteArray& a) {
        // An empty array passes a null pointer with length 0, so GetData is never used on an empty
        // array.
        return s.WriteElement(a.GetSize() ? a.GetData() : nullptr, static_cast<DWORD>(a.GetSize()), ET_BYTES);
    };
    // The && chain stops at the first element that fails, and the members after it are not
    // written.
    const bool ok = s.WriteElement(&KEYNUM, sizeof KEYNUM, ET_INT64) && s.WriteString(KEYINJ) && s.WriteString(KEYCHK)
        && bytes(KEYBLOB) && s.WriteString(KEYHOLD) && s.WriteString(KEYGEN) && s.WriteString(ENTDATE)
        && s.WriteString(KEYVER) && s.WriteString(EXPDATE) && s.WriteString(COMMENT) && s.WriteString(KEYIDENT)
        && s.WriteString(KEYXFORM) && s.WriteElement(&ZarnVersion, sizeof ZarnVersion, ET_DWORD)
        && s.WriteElement(&RecordVersion, sizeof RecordVersion, ET_DWORD) && s.WriteString(KEKCV)
        && s.WriteString(KeyPath) && bytes(Query);
    // Failure is reported only by the exception; the return value is always true.
    if (!ok)
        THROW_ZARN_EXCEPTION(ZARN_E_PACKAGE_WRITE);
    return true;
}

bool CGeneralObj::Read(CPackageStream& s)
{
    // The members are read in exactly the order Write used.
    const bool ok = s.ReadInt64(KEYNUM) && s.ReadString(KEYINJ) && s.ReadString(KEYCHK) && s.ReadBytes(KEYBLOB)
        && s.ReadString(KEYHOLD) && s.ReadString(KEYGEN) && s.ReadString(ENTDATE) && s.ReadString(KEYVER)
        && s.ReadString(EXPDATE) && s.ReadString(COMMENT) && s.ReadString(KEYIDENT) && s.ReadString(KEYXFORM)
        && s.ReadDword(ZarnVersion) && s.ReadDword(RecordVersion) && s.ReadString(KEKCV) && s.ReadString(KeyPath)
        && s.ReadBytes(Query);
    if (!ok) {
        // Clearing discards the members read before the failure, so the caller never sees a
        // half-filled object.
        Clear();
        THROW_ZARN_EXCEPTION(ZARN_E_PACKAGE_READ);
    }
    return true;
}

CString CGeneralObj::ToString() const
{
    // The result looks like "<type name>: KEYNUM='42', KEYIDENT='id', KEYGEN='g', KEYVER='1'".
    return FormatString("%s: %s='%lld', %s='%s', %s='%s', %s='%s'",
                        GetPackageTypeName(static_cast<LONG>(m_dwPackageType)).GetString(), "KEYNUM",
                        static_cast<long long>(KEYNUM), "KEYIDENT", KEYIDENT.GetString(), "KEYGEN", KEYGEN.GetString(),
                        "KEYVER", KEYVER.GetString());
}

CRCPtr<CByteArray> CGeneralObj::ToByteArray() const
{
    // "EMPTY" stands for an object without Query bytes.
    CString query = "EMPTY";
    if (Query.GetSize() > 0)
        GetQueryCondition(query);
    // The bytes 0x0a and 0xff become "0A FF".
    CString blob = MswBytes::BytesToHexText(KEYBLOB);
    blob.MakeUpper();

    CString text = ToString();
    auto text_pair = [&text](const char* name, const CString& value) {
        text.AppendFormat(", %s='%s'", name, value.GetString());
    };
    text_pair("KEYINJ", KEYINJ);
    text_pair("KEYCHK", KEYCHK);
    text_pair("KEYHOLD", KEYHOLD);
    text_pair("KEYGEN", KEYGEN);
    text_pair("ENTDATE", ENTDATE);
    text_pair("EXPDATE", EXPDATE);
    text_pair("COMMENT", COMMENT);
    text_pair("KEYXFORM", KEYXFORM);
    text_pair("KEKCV", KEKCV);
    text_pair("KeyPath", KeyPath);
    text.AppendFormat(", %s='%ld'", "ZarnVersion", static_cast<long>(static_cast<LONG>(ZarnVersion)));
    text.AppendFormat(", %s='%ld'", "RecordVersion", static_cast<long>(static_cast<LONG>(RecordVersion)));
    // Double quotes surround the condition because it contains the single-quoted values.
    text.AppendFormat(", %s=\"%s\"", "Query", query.GetString());
    text.AppendFormat(", %s='%s'", "KEYBLOB", blob.GetString());
    return TextBytes(text);
}

bool CGeneralObj::GetQueryCondition(CString& condition) const
{
    // Emptied first, so an empty Query gives "" and true.
    condition.Empty();
    if (Query.GetSize() == 0)
        return true;
    // A non-zero KEYNUM overrides every selector. KEYNUM 42 gives "KEYNUM = 42" (with spaces),
    // even when the Query bytes contain no valid selector.
    if (KEYNUM != 0) {
        condition.Format("%s = %lld", "KEYNUM", static_cast<long long>(KEYNUM));
        return true;
    }
    // For Query {6, 160}, KEYGEN "g" and ZarnVersion 2, the result is "KEYGEN='g' AND
    // ZarnVersion=2".
    for (INT_PTR i = 0; i < Query.GetSize(); ++i) {
        const char* name = nullptr;
        CString value;
        switch (Query[i]) {
        case QS_KEYINJ:
            name = "KEYINJ";
            value = Quoted(KEYINJ);
            break;
        case QS_KEYCHK:
            name = "KEYCHK";
            value = Quoted(KEYCHK);
            break;
        case QS_KEYHOLD:
            name = "KEYHOLD";
            value = Quoted(KEYHOLD);
            break;
        case QS_KEYGEN:
            name = "KEYGEN";
            value = Quoted(KEYGEN);
            break;
        case QS_ENTDATE:
            name = "ENTDATE";
            value = Quoted(ENTDATE);
            break;
        case QS_KEYVER:
            name = "KEYVER";
            value = Quoted(KEYVER);
            break;
        case QS_EXPDATE:
            name = "EXPDATE";
            value = Quoted(EXPDATE);
            break;
        case QS_COMMENT:
            name = "COMMENT";
            value = Quoted(COMMENT);
            break;
        case QS_KEYIDENT:
            name = "KEYIDENT";
            value = Quoted(KEYIDENT);
            break;
        case QS_KEYXFORM:
            name = "KEYXFORM";
            value = Quoted(KEYXFORM);
            break;
        case QS_ZarnVersion:
            name = "ZarnVersion";
            // The value is numeric and unquoted, printed through a signed LONG, so 4294967295
            // prints as -1.
            value.Format("%ld", static_cast<long>(static_cast<LONG>(ZarnVersion)));
            break;
        case QS_KEKCV:
            name = "KEKCV";
            value = Quoted(KEKCV);
            break;
        case QS_KeyPath:
            name = "KeyPath";
            value = Quoted(KeyPath);
            break;
        default:
            // Any byte not listed, such as 0 or 4, ends the condition with false.
            return false;
        }
        condition.AppendFormat(i == 0 ? "%s=%s" : " AND %s=%s", name, value.GetString());
    }
    return true;
}
