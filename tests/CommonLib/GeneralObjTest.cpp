/*
 * Tests CGeneralObj's stream form, query building and text descriptions. Write puts the members
 * into a CPackageStream in a fixed order that starts with KEYNUM and KEYINJ and ends with Query.
 * ToBytes prefixes that member data with two dwords, and FromBytes reads the result back.
 * GetQueryCondition turns the selector bytes in Query into a condition text, with quoted values
 * joined by AND. ToString gives a short description and ToByteArray a long one ending in a zero
 * byte. The ptest helpers build the expected byte sequences.
 */
#include <gtest/gtest.h>

#include "GeneralObj.h"
#include "PackageTestBytes.h"

using namespace ptest;

namespace {

// Checks that the description is non-empty and ends with its terminator before treating the bytes
// as a C string, so a missing zero fails here instead of reading past the data.
CString LongDescription(const CGeneralObj& o)
{
    const CRCPtr<CByteArray> bytes = o.ToByteArray();
    EXPECT_GT(bytes->GetSize(), 0);
    EXPECT_EQ(bytes->GetAt(bytes->GetSize() - 1), 0) << "ends with its zero";
    return CString(reinterpret_cast<const char*>(bytes->GetData()));
}

} // namespace

TEST(GeneralObj, ClearedObjectStreamForm)
{
    CGeneralObj o;
    CPackageStream s;
    ASSERT_TRUE(o.Write(s));
    CByteArray out;
    ASSERT_TRUE(s.CopyTo(out));
    EXPECT_EQ(FromArray(out), ClearedGeneralObjMembers());
    // For a cleared object the two leading dwords are 6 and 0.
    EXPECT_EQ(FromArray(*o.ToBytes()), Cat({Dword(6), Dword(0), ClearedGeneralObjMembers()}));
}

TEST(GeneralObj, MembersRoundTripInOrder)
{
    CGeneralObj o;
    o.KEYNUM = -77;
    o.KEYINJ = "inj";
    o.KEYCHK = "chk";
    o.KEYBLOB.Add(0x0A);
    o.KEYBLOB.Add(0x00);
    o.KEYHOLD = "hold";
    o.KEYGEN = "gen";
    o.ENTDATE = "2024-01-01";
    o.KEYVER = "3";
    o.EXPDATE = "2030-01-01";
    o.COMMENT = "a 'comment'";
    o.KEYIDENT = "PERSO DEVICE";
    o.KEYXFORM = "xf";
    o.ZarnVersion = 9;
    o.RecordVersion = 4;
    o.KEKCV = "kcv";
    o.KeyPath = "C:\\k";
    o.Query.Add(QS_KEYIDENT);

    CGeneralObj back;
    back.FromBytes(*o.ToBytes());
    // The long description lists every member, so equal descriptions mean the whole object
    // survived ToBytes and FromBytes. The 0x00 in KEYBLOB checks that zero bytes are kept.
    EXPECT_EQ(LongDescription(back), LongDescription(o));
    EXPECT_EQ(back.KEYNUM, -77);
    EXPECT_EQ(back.KEYVER, "3");
    EXPECT_EQ(FromArray(back.KEYBLOB), (Bytes{0x0A, 0x00}));
    EXPECT_EQ(FromArray(back.Query), (Bytes{QS_KEYIDENT}));

    // The stream order: KEYNUM first, KEYINJ second, Query last.
    CPackageStream s;
    o.Write(s);
    LONGLONG n;
    CString t;
    // Only the first two reads are checked: an int64 for KEYNUM, then the KEYINJ string.
    ASSERT_TRUE(s.ReadInt64(n));
    ASSERT_TRUE(s.ReadString(t));
    EXPECT_EQ(t, "inj");
}

TEST(GeneralObj, FailedReadClearsTheObject)
{
    CGeneralObj o;
    o.KEYIDENT = "kept?";
    CPackageStream s;
    const LONGLONG n = 5;
    // The stream is valid for KEYNUM, KEYINJ and KEYCHK, but then holds a string where the KEYBLOB
    // bytes are expected.
    s.WriteElement(&n, 8, 15);
    s.WriteString("inj");
    s.WriteString("chk");
    s.WriteString("not bytes");
    // Read fails with ZARN_E_PACKAGE_READ and leaves the object cleared. That includes members
    // read before the failure, the KEYIDENT set beforehand, and ZarnVersion, which returns to its
    // default of 2.
    EXPECT_EQ(ZarnCodeOf([&] { o.Read(s); }), ZARN_E_PACKAGE_READ);
    EXPECT_EQ(o.KEYNUM, 0);
    EXPECT_EQ(o.KEYINJ, "");
    EXPECT_EQ(o.KEYIDENT, "");
    EXPECT_EQ(o.ZarnVersion, 2u);
}

TEST(GeneralObj, QueryConditions)
{
    struct Case {
        const char* name;
        LONGLONG keynum;
        Bytes query;
        const char* condition;
        bool ok;
    } cases[] = {
        {"empty query", 0, {}, "", true},
        {"identity and generator", 0, {QS_KEYIDENT, QS_KEYGEN}, "KEYIDENT='PERSO DEVICE' AND KEYGEN='A''B'", true},
        {"key number wins", 5, {QS_KEYIDENT}, "KEYNUM = 5", true},
        {"negative key number", -3, {QS_KEYIDENT}, "KEYNUM = -3", true},
        {"stops at a non-selector", 0, {QS_KEYIDENT, 4, QS_KEYGEN}, "KEYIDENT='PERSO DEVICE'", false},
        {"non-selector first", 0, {1}, "", false},
        {"version unquoted",
         0,
         {QS_ZarnVersion, QS_KeyPath, QS_KEKCV},
         "ZarnVersion=2 AND KeyPath='p' AND KEKCV=''",
         true},
        {"every text selector",
         0,
         {2, 3, 5, 7, 8, 9, 10, 13},
         "KEYINJ='' AND KEYCHK='' AND KEYHOLD='' AND ENTDATE='' AND KEYVER='' AND EXPDATE='' AND COMMENT='' "
         "AND KEYXFORM=''",
         true},
    };
    for (const Case& c : cases) {
        CGeneralObj o;
        o.KEYNUM = c.keynum;
        o.KEYIDENT = "PERSO DEVICE";
        o.KEYGEN = "A'B";
        o.KeyPath = "p";
        o.Query.vec() = c.query;
        // Starting from "junk" shows that the output is replaced on every path, including the
        // empty query.
        CString condition("junk");
        EXPECT_EQ(o.GetQueryCondition(condition), c.ok) << c.name;
        EXPECT_EQ(condition, c.condition) << c.name;
    }
}

TEST(GeneralObj, Descriptions)
{
    CGeneralObj o;
    o.KEYNUM = 12;
    o.KEYIDENT = "PERSO DEVICE";
    o.KEYGEN = "g";
    o.KEYVER = "v";
    o.KEYBLOB.Add(0x0A);
    o.KEYBLOB.Add(0xFF);
    // The short form has four fields. The long form adds the rest and prints KEYBLOB as uppercase
    // hex pairs, so 0x0A 0xFF becomes '0A FF'.
    EXPECT_EQ(o.ToString(), "GENERALOBJ: KEYNUM='12', KEYIDENT='PERSO DEVICE', KEYGEN='g', KEYVER='v'");
    EXPECT_EQ(LongDescription(o),
              "GENERALOBJ: KEYNUM='12', KEYIDENT='PERSO DEVICE', KEYGEN='g', KEYVER='v', KEYINJ='', KEYCHK='', "
              "KEYHOLD='', KEYGEN='g', ENTDATE='', EXPDATE='', COMMENT='', KEYXFORM='', KEKCV='', KeyPath='', "
              "ZarnVersion='2', RecordVersion='0', Query=\"EMPTY\", KEYBLOB='0A FF'");

    o.KEYNUM = 0;
    o.Query.Add(QS_KEYIDENT);
    o.Query.Add(99);
    // With KEYNUM back at 0 the condition is built from Query; the byte 99 ends it without
    // appearing in the description.
    EXPECT_GE(LongDescription(o).Find("Query=\"KEYIDENT='PERSO DEVICE'\""), 0)
        << "a non-selector only shortens the condition";
}
