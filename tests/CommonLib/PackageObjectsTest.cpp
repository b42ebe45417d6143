/*
 * Tests the byte form and copy rules of the package classes: CComPackageArray of CGeneralObj,
 * CGeneralObj itself, CClientInfo and the type name lookup. An array is written as a type dword, a
 * version dword and a count. Each element's own package bytes follow, wrapped in a byte element.
 * The tests build such bytes by hand with the ptest helpers to check both writing and reading.
 * Truncated, oversized or mistyped input must fail with a specific Zarn code, and a refused array
 * read must leave the array as it was. CCountedPackage counts its constructions to bound what a
 * read allocates.
 */
#include <gtest/gtest.h>

#include "ClientInfo.h"
#include "ComPackage.h"
#include "GeneralObj.h"
#include "PackageTestBytes.h"

using namespace ptest;

// Array package of type 7, version 0; its elements are CGeneralObj packages, whose type is 6.
typedef CComPackageArray<CGeneralObj, 7, 0> CGeneralObjArray;

namespace {

// Every member is derived from n so that elements differ; KEYNUM is 1000+n, which later tests
// check.
CGeneralObj Sample(int n)
{
    CGeneralObj o;
    o.KEYNUM = 1000 + n;
    o.KEYIDENT = "PERSO DEVICE";
    o.KEYGEN = FormatString("gen %d", n);
    o.KEYVER = "v1";
    o.KEYBLOB.Add(static_cast<BYTE>(n));
    o.KEYBLOB.Add(0xFF);
    o.RecordVersion = static_cast<DWORD>(n);
    o.KeyPath = "C:\\keys";
    o.Query.Add(QS_KEYIDENT);
    return o;
}

Bytes ArrayOfOneClearedObject()
{
    // A cleared CGeneralObj as written: its type 6 and version 0 dwords, then the cleared members.
    const Bytes element = Cat({Dword(6), Dword(0), ClearedGeneralObjMembers()});
    const DWORD n = static_cast<DWORD>(element.size());
    // The array header with type 7, version 0 and count 1, then a byte element. Its five-byte
    // header is type 0x01 and the element length in big-endian order; for a 300-byte element those
    // length bytes are 0, 0, 1, 0x2C.
    return Cat({Dword(7), Dword(0), Dword(1), {0x01, BYTE(n >> 24), BYTE(n >> 16), BYTE(n >> 8), BYTE(n)}, element});
}

} // namespace

TEST(PackageArray, EmptyArrayByteForm)
{
    CGeneralObjArray a;
    EXPECT_EQ(FromArray(*a.ToBytes()), Cat({Dword(7), Dword(0), Dword(0)}));
    // An empty array describes itself as "EMPTY", and the byte form of that text ends in a zero
    // byte.
    EXPECT_EQ(a.ToString(), "EMPTY");
    const CRCPtr<CByteArray> text = a.ToByteArray();
    EXPECT_EQ(FromArray(*text), (Bytes{'E', 'M', 'P', 'T', 'Y', 0}));
}

TEST(PackageArray, ArrayOfOneClearedObjectBothWays)
{
    CGeneralObjArray a;
    a.Add(CGeneralObj());
    EXPECT_EQ(FromArray(*a.ToBytes()), ArrayOfOneClearedObject());

    CGeneralObjArray b;
    b.Add(Sample(1));
    // Reading replaces the contents rather than appending: the sample added before is gone and one
    // cleared element remains.
    b.FromBytes(ToArray(ArrayOfOneClearedObject()));
    ASSERT_EQ(b.GetSize(), 1);
    EXPECT_EQ(b.GetAt(0).ZarnVersion, 2u);
    EXPECT_EQ(b.GetAt(0).KEYIDENT, "");
}

TEST(PackageArray, SeveralObjectsRoundTrip)
{
    CGeneralObjArray a;
    for (int i = 0; i < 5; ++i)
        a.Add(Sample(i));
    CGeneralObjArray b;
    b.FromBytes(*a.ToBytes());
    ASSERT_EQ(b.GetSize(), 5);
    for (UINT i = 0; i < 5; ++i) {
        const CGeneralObj got = b.GetAt(i);
        EXPECT_EQ(FromArray(*got.ToByteArray()), FromArray(*a.GetAt(i).ToByteArray())) << i;
        EXPECT_EQ(got.KEYNUM, 1000 + static_cast<LONGLONG>(i));
    }
}

TEST(PackageArray, DescribesTheFirstTwentyElements)
{
    CGeneralObjArray a;
    for (int i = 0; i < 25; ++i)
        a.Add(Sample(i));
    const CString text = a.ToString();
    // Of 25 elements only the first twenty, KEYNUM 1000 to 1019, are described, and ", END" still
    // closes the text.
    EXPECT_EQ(text.Find("GENERALOBJ_ARR: GENERALOBJ: KEYNUM='1000'"), 0);
    EXPECT_GE(text.Find("KEYNUM='1019'"), 0);
    EXPECT_LT(text.Find("KEYNUM='1020'"), 0);
    EXPECT_EQ(text.Right(5), ", END");
}

TEST(PackageArray, IndexOutOfRangeThrows)
{
    CGeneralObjArray a;
    a.Add(Sample(1));
    EXPECT_THROW(a.GetAt(1), std::out_of_range);
    EXPECT_THROW(a.SetAt(1, Sample(2)), std::out_of_range);
    try {
        a.GetAt(7);
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    a.SetAt(0, Sample(3));
    EXPECT_EQ(a.GetAt(0).KEYNUM, 1003);
}

TEST(PackageArray, AssignmentKeepsTypeAndVersion)
{
    CGeneralObj a = Sample(1);
    a.SetPackageVersion(4);
    const CGeneralObj b = Sample(2);
    // Assignment copies the members but keeps the target's package version, 4 here. A copy
    // constructed from it starts at version 0 with type 6.
    a = b;
    EXPECT_EQ(a.GetPackageVersion(), 4u);
    EXPECT_EQ(a.KEYNUM, 1002);
    const CGeneralObj c(a);
    EXPECT_EQ(c.GetPackageVersion(), 0u) << "a copy starts at version 0";
    EXPECT_EQ(c.GetPackageType(), 6u);
}

TEST(PackageBytes, FromBytesRefusesOtherPackagesAndEmptyBytes)
{
    CClientInfo info;
    info.m_dwComponent = 26;
    CGeneralObj o = Sample(1);
    // Client info bytes are refused by type. The object is cleared before the check, so KEYNUM
    // drops from 1001 to 0.
    EXPECT_EQ(ZarnCodeOf([&] { o.FromBytes(*info.ToBytes()); }), ZARN_E_PACKAGE_WRONG_TYPE);
    EXPECT_EQ(o.KEYNUM, 0) << "cleared before reading";
    EXPECT_EQ(ZarnCodeOf([&] { o.FromBytes(CByteArray()); }), ZARN_E_PACKAGE_BYTES_EMPTY);
    // A text element where the type dword belongs fails as a read error, as does a type dword with
    // no version after it.
    EXPECT_EQ(ZarnCodeOf([&] { o.FromBytes(ToArray({0x1F, 0, 0, 0, 1, 0, 0})); }), ZARN_E_PACKAGE_READ);
    EXPECT_EQ(ZarnCodeOf([&] { o.FromBytes(ToArray(Dword(6))); }), ZARN_E_PACKAGE_READ) << "no version";
}

TEST(PackageBytes, TruncatedPackagesFailAtEveryOffset)
{
    CGeneralObjArray arr;
    arr.Add(Sample(1));
    arr.Add(Sample(2));
    CClientInfo info;
    info.m_strMachineName = "HOST";
    info.m_strMachineIP = "127.0.0.1";
    info.m_strUserName = "me";
    info.m_dwComponent = 26;
    const Bytes arrayBytes = FromArray(*arr.ToBytes());
    const Bytes objBytes = FromArray(*Sample(3).ToBytes());
    const Bytes infoBytes = FromArray(*info.ToBytes());

    // Every proper prefix of one object's bytes must fail with the package read code and leave the
    // object's text members empty.
    for (size_t cut = 1; cut < objBytes.size(); ++cut) {
        CGeneralObj o;
        const Bytes part(objBytes.begin(), objBytes.begin() + static_cast<long>(cut));
        EXPECT_EQ(ZarnCodeOf([&] { o.FromBytes(ToArray(part)); }), ZARN_E_PACKAGE_READ) << cut;
        EXPECT_EQ(o.KEYIDENT, "") << cut;
    }
    for (size_t cut = 1; cut < infoBytes.size(); ++cut) {
        CClientInfo c;
        const Bytes part(infoBytes.begin(), infoBytes.begin() + static_cast<long>(cut));
        const DWORD code = ZarnCodeOf([&] { c.FromBytes(ToArray(part)); });
        // Client info may fail in its package header or in its own members, so either code is
        // accepted, but its component must stay 0.
        EXPECT_TRUE(code == ZARN_E_PACKAGE_READ || code == ZARN_E_CLIENTINFO_READ) << cut << " " << code;
        EXPECT_EQ(c.m_dwComponent, 0u) << cut;
    }
    for (size_t cut = 1; cut < arrayBytes.size(); ++cut) {
        CGeneralObjArray a;
        const Bytes part(arrayBytes.begin(), arrayBytes.begin() + static_cast<long>(cut));
        // Each dword element takes nine bytes: one type byte, four length bytes and four value
        // bytes. So cuts 1 to 17 fall inside the type or version dword, and cut 18 onward falls in
        // the count or an element.
        const DWORD code = ZarnCodeOf([&] { a.FromBytes(ToArray(part)); });
        // Cut in the type or version: a package read failure; in the count or an
        // element's header: an array read failure.
        const DWORD expected = cut < 18 ? ZARN_E_PACKAGE_READ : ZARN_E_ARRAY_READ;
        EXPECT_EQ(code, expected) << cut;
    }
}

TEST(PackageBytes, ArrayCountsAndLengthsTheBytesCannotHold)
{
    const Bytes element = FromArray(*Sample(1).ToBytes());
    const DWORD n = static_cast<DWORD>(element.size());
    const Bytes header = {0x01, BYTE(n >> 24), BYTE(n >> 16), BYTE(n >> 8), BYTE(n)};
    struct Case {
        const char* name;
        Bytes bytes;
        DWORD code;
    } cases[] = {
        {"count of four billion", Cat({Dword(7), Dword(0), Dword(0xFFFFFFFF), header, element}), ZARN_E_ARRAY_READ},
        {"count above the elements", Cat({Dword(7), Dword(0), Dword(3), header, element}), ZARN_E_ARRAY_READ},
        {"element length too large", Cat({Dword(7), Dword(0), Dword(1), {0x01, 0x7F, 0xFF, 0xFF, 0xFF}, element}),
         ZARN_E_ARRAY_READ},
        {"count of another type", Cat({Dword(7), Dword(0), kEmptyText}), ZARN_E_ARRAY_READ},
        {"element of another package", Cat({Dword(7), Dword(0), Dword(1), {0x01, 0, 0, 0, 9}, Dword(1)}),
         ZARN_E_PACKAGE_WRONG_TYPE},
        {"empty element", Cat({Dword(7), Dword(0), Dword(1), kEmptyBytes}), ZARN_E_PACKAGE_BYTES_EMPTY},
        {"wrong array type", Cat({Dword(8), Dword(0), Dword(0)}), ZARN_E_PACKAGE_WRONG_TYPE},
    };
    // Each case starts from a two-element array so that a refused read can be shown to leave it as
    // written. The cases cover a count far beyond the bytes and a count of 3 with one element.
    // They also cover a length of 0x7FFFFFFF, a text where the count belongs, an inner type dword
    // of 1 instead of 6, an empty byte element and an array type of 8.
    for (const Case& c : cases) {
        CGeneralObjArray a;
        a.Add(Sample(7));
        a.Add(Sample(8));
        const Bytes before = FromArray(*a.ToBytes());
        EXPECT_EQ(ZarnCodeOf([&] { a.FromBytes(ToArray(c.bytes)); }), c.code) << c.name;
        // A refused input leaves the array as it was.
        EXPECT_EQ(FromArray(*a.ToBytes()), before) << c.name;
        CPackageStream stream;
        stream.Assign(ToArray(c.bytes));
        DWORD skipped;
        // The same bytes also go straight to Read after the type and version dwords are skipped.
        // Read alone must fail and leave the array intact too; the wrong-type cases are left out
        // of this part.
        if (c.code != ZARN_E_PACKAGE_WRONG_TYPE && stream.ReadDword(skipped) && stream.ReadDword(skipped)) {
            EXPECT_NE(ZarnCodeOf([&] { a.Read(stream); }), 0u) << c.name;
            EXPECT_EQ(FromArray(*a.ToBytes()), before) << c.name;
        }
    }
}

// A package that counts its objects, to see what a read allocates.
class CCountedPackage : public CComPackage {
public:
    // Both constructors increment s_made, but assignment does not, so s_made counts objects made.
    CCountedPackage() : CComPackage(6, 0) { ++s_made; }
    CCountedPackage(const CCountedPackage& other) : CComPackage(other), m_value(other.m_value) { ++s_made; }
    CCountedPackage& operator=(const CCountedPackage& other)
    {
        m_value = other.m_value;
        return *this;
    }
    // The whole body is one dword element holding m_value.
    bool Write(CPackageStream& stream) override { return stream.WriteElement(&m_value, sizeof m_value, ET_DWORD); }
    bool Read(CPackageStream& stream) override
    {
        // A missing or mistyped dword throws the package read code instead of returning false.
        if (!stream.ReadDword(m_value))
            THROW_ZARN_EXCEPTION(ZARN_E_PACKAGE_READ);
        return true;
    }
    void Clear() override { m_value = 0; }
    CString ToString() const override { return FormatString("%lu", static_cast<unsigned long>(m_value)); }
    CRCPtr<CByteArray> ToByteArray() const override { return TextBytes(ToString()); }

    static inline long s_made = 0;
    DWORD m_value = 0;
};

TEST(PackageBytes, AHugeCountAllocatesOnlyForTheElementsThatArrive)
{
    typedef CComPackageArray<CCountedPackage, 7, 0> CCountedArray;
    CCountedPackage one;
    one.m_value = 41;
    const Bytes element = FromArray(*one.ToBytes());
    const DWORD n = static_cast<DWORD>(element.size());
    const Bytes header = {0x01, BYTE(n >> 24), BYTE(n >> 16), BYTE(n >> 8), BYTE(n)};
    // A count that the bytes left could hold as empty blocks, each refused.
    const DWORD huge = 200000;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty blocks", Cat({Dword(7), Dword(0), Dword(huge), Repeat(kEmptyBytes, static_cast<int>(huge))})},
        {"one element, then empty blocks",
         Cat({Dword(7), Dword(0), Dword(huge), header, element, Repeat(kEmptyBytes, static_cast<int>(huge))})},
    };
    for (const auto& c : cases) {
        CCountedArray a;
        a.Add(one);
        CCountedPackage::s_made = 0;
        EXPECT_NE(ZarnCodeOf([&] { a.FromBytes(ToArray(c.bytes)); }), 0u) << c.name;
        // s_made was reset just before the read, so only constructions made during the failed read
        // count here.
        EXPECT_LT(CCountedPackage::s_made, 100) << c.name;
        ASSERT_EQ(a.GetSize(), 1) << c.name;
        EXPECT_EQ(a.GetAt(0).m_value, 41u) << c.name;
    }

    // What does arrive is read whole.
    CCountedArray many;
    // A thousand real elements must all come back, so the bound above is not a fixed cap on the
    // count.
    for (DWORD i = 0; i < 1000; ++i) {
        one.m_value = i;
        many.Add(one);
    }
    CCountedArray back;
    back.FromBytes(*many.ToBytes());
    ASSERT_EQ(back.GetSize(), 1000);
    EXPECT_EQ(back.GetAt(999).m_value, 999u);
}

TEST(PackageTypeName, NamesAndUnknownNumbers)
{
    EXPECT_EQ(GetPackageTypeName(1), "CLIENTINFO");
    EXPECT_EQ(GetPackageTypeName(6), "GENERALOBJ");
    EXPECT_EQ(GetPackageTypeName(7), "GENERALOBJ_ARR");
    EXPECT_EQ(GetPackageTypeName(79), "STRING_ARR_ARR");
    // Number 80 lies just past the last name and returns its own message. Numbers 0, 81 and -1
    // fall outside and are formatted as UNKNOWN with the number.
    EXPECT_EQ(GetPackageTypeName(80), "PT_LAST should not be returned, unless a string entry is missing!");
    EXPECT_EQ(GetPackageTypeName(0), "UNKNOWN (0)");
    EXPECT_EQ(GetPackageTypeName(81), "UNKNOWN (81)");
    EXPECT_EQ(GetPackageTypeName(-1), "UNKNOWN (-1)");
}
