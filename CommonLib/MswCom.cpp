/*
 * Copies between MFC-style arrays and one-dimensional COM SAFEARRAYs of bytes or BSTRs, and makes
 * a new UUID as text. Both readers first call ElementCount, which refuses anything other than a
 * one-dimensional array of the expected element type. They then lock the data with
 * SafeArrayAccessData and release it with SafeArrayUnaccessData. The creators return arrays that
 * the caller owns and must destroy; when a step fails they destroy what they built and return
 * null.
 */
#include "MswCom.h"

#include <cstring>

namespace MswCom {

namespace {

// The element count of a one-dimensional array of the given kind, or -1.
long long ElementCount(SAFEARRAY* array, bool wantStrings)
{
    if (!array || SafeArrayGetDim(array) != 1)
        return -1;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &vt)))
        return -1;
    // Byte arrays need one-byte elements of type VT_UI1 or VT_I1, while string arrays need
    // VT_BSTR.
    if (wantStrings ? vt != VT_BSTR : (SafeArrayGetElemsize(array) != 1 || (vt != VT_UI1 && vt != VT_I1)))
        return -1;
    LONG lower = 0, upper = 0;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return -1;
    // The count is computed in 64 bits: bounds 3 to 5 give 3, and bounds 0 to -1 give an empty
    // array of 0.
    const long long count = static_cast<long long>(upper) - lower + 1;
    return count < 0 ? -1 : count;
}

} // namespace

SAFEARRAY* BytesToSafeArray(const CByteArray& bytes)
{
    // The new vector has lower bound 0 and one element per byte.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.GetSize()));
    if (!array)
        return nullptr;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        SafeArrayDestroy(array);
        return nullptr;
    }
    // The copy is skipped for an empty array.
    if (bytes.GetSize())
        std::memcpy(data, bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
    SafeArrayUnaccessData(array);
    return array;
}

bool SafeArrayToBytes(SAFEARRAY* array, CByteArray& bytes)
{
    const long long count = ElementCount(array, false);
    if (count < 0)
        return false;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)))
        return false;
    const BYTE* p = static_cast<const BYTE*>(data);
    // The data pointer addresses the first element whatever the lower bound is, and assign
    // replaces the old contents.
    bytes.vec().assign(p, p + count);
    SafeArrayUnaccessData(array);
    return true;
}

SAFEARRAY* StringsToSafeArray(const CStringArray& strings)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(strings.GetSize()));
    if (!array)
        return nullptr;
    for (INT_PTR i = 0; i < strings.GetSize(); ++i) {
        BSTR text = SysAllocStringFromText(strings[i]);
        LONG index = static_cast<LONG>(i);
        // A failed allocation is handled like a failed put.
        const HRESULT hr = text ? SafeArrayPutElement(array, &index, text) : E_OUTOFMEMORY;
        // SafeArrayPutElement stores its own copy of a BSTR, so the local copy is freed on every
        // pass.
        SysFreeString(text);
        if (FAILED(hr)) {
            SafeArrayDestroy(array);
            return nullptr;
        }
    }
    return array;
}

bool SafeArrayToStrings(CStringArray& strings, SAFEARRAY* array)
{
    const long long count = ElementCount(array, true);
    if (count < 0)
        return false;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)))
        return false;
    BSTR* items = static_cast<BSTR*>(data);
    // The array is sized once, then each BSTR is converted into its slot.
    strings.SetSize(static_cast<INT_PTR>(count));
    for (long long i = 0; i < count; ++i)
        strings.SetAt(static_cast<INT_PTR>(i), TextFromBstr(items[i]));
    SafeArrayUnaccessData(array);
    return true;
}

CString NewUuidString()
{
    UUID uuid;
    // A failure gives an empty string.
    if (UuidCreate(&uuid) != RPC_S_OK)
        return CString();
    RPC_CSTR text = nullptr;
    if (UuidToString(&uuid, &text) != RPC_S_OK)
        return CString();
    CString result(reinterpret_cast<const char*>(text));
    // The RPC-allocated text is released after it has been copied into result.
    RpcStringFree(&text);
    return result;
}

} // namespace MswCom
