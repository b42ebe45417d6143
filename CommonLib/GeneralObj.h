// One general key object of the product, as the Kestrin client passes it.
#pragma once

#include "ComPackage.h"

// Query bytes: each names the member a condition compares.
enum QuerySelector : BYTE {
    QS_KEYINJ = 2,
    QS_KEYCHK = 3,
    QS_KEYHOLD = 5,
    QS_KEYGEN = 6,
    QS_ENTDATE = 7,
    QS_KEYVER = 8,
    QS_EXPDATE = 9,
    QS_COMMENT = 10,
    QS_KEYIDENT = 11,
    QS_KEYXFORM = 13,
    QS_ZarnVersion = 160,
    QS_KEKCV = 161,
    QS_KeyPath = 162,
};

class CGeneralObj : public CComPackage {
public:
    CGeneralObj();
    CGeneralObj(const CGeneralObj& other);
    CGeneralObj& operator=(const CGeneralObj& other);

    bool Write(CPackageStream& stream) override;
    bool Read(CPackageStream& stream) override;
    void Clear() override;
    CString ToString() const override;
    // The long description: every member.
    CRCPtr<CByteArray> ToByteArray() const override;

    // The condition the Query bytes select; false at a byte that is not a
    // selector (the condition then holds the comparisons before it).
    bool GetQueryCondition(CString& condition) const;

    // Members in stream order.
    LONGLONG KEYNUM;
    CString KEYINJ;
    CString KEYCHK;
    CByteArray KEYBLOB;
    CString KEYHOLD;
    CString KEYGEN;
    CString ENTDATE;
    CString KEYVER;
    CString EXPDATE;
    CString COMMENT;
    CString KEYIDENT;
    CString KEYXFORM;
    DWORD ZarnVersion;
    DWORD RecordVersion;
    CString KEKCV;
    CString KeyPath;
    CByteArray Query;

private:
    void CopyMembers(const CGeneralObj& other);
};
