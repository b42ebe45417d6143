// Byte vectors shared by the package tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "Afx.h"

namespace ptest {

typedef std::vector<BYTE> Bytes;

// Appends the parts one after another in the order given; an empty list gives an empty vector.
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Appends b n times; with n zero or below the loop never runs and the result is empty.
inline Bytes Repeat(const Bytes& b, int n)
{
    Bytes out;
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Copies b into the array through its vec() accessor, so a test can build its input as a plain
// vector and hand it to code that takes a CByteArray.
inline CByteArray ToArray(const Bytes& b)
{
    CByteArray a;
    a.vec() = b;
    return a;
}

inline Bytes FromArray(const CByteArray& a)
{
    return a.vec();
}

const Bytes kEmptyText = {0x1F, 0, 0, 0, 1, 0, 0};
const Bytes kEmptyBytes = {0x01, 0, 0, 0, 0};
inline Bytes Dword(DWORD v)
{
    // The value's four bytes follow lowest first, as the shifts show: Dword(2) ends 02 00 00 00.
    return {0x04, 0, 0, 0, 4, BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}

// A cleared CGeneralObj's members.
inline Bytes ClearedGeneralObjMembers()
{
    return Cat({{0x0F, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0},
                Repeat(kEmptyText, 2),
                kEmptyBytes,
                Repeat(kEmptyText, 8),
                Dword(2),
                Dword(0),
                Repeat(kEmptyText, 2),
                kEmptyBytes});
}

} // namespace ptest

#include "ZarnException.h"

namespace ptest {

// The code of the CZarnException the call throws, 0 when it throws none.
template <typename F>
DWORD ZarnCodeOf(F f)
{
    // Only a thrown CRCPtr<CZarnException> is caught here; any other exception passes on to the
    // test.
    try {
        f();
    } catch (const CRCPtr<CZarnException>& e) {
        return e->m_dwCode;
    }
    return 0;
}

} // namespace ptest
