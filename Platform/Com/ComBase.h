// COM call shapes: HRESULT codes, BSTR, SAFEARRAY, VARIANT, _com_error, UUIDs
// and COM initialisation.
#pragma once

#include "Afx.h"

typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;
typedef const OLECHAR* LPCOLESTR;
typedef USHORT VARTYPE;
typedef SHORT VARIANT_BOOL;

#define S_OK static_cast<HRESULT>(0)
#define S_FALSE static_cast<HRESULT>(1)
#define E_NOTIMPL static_cast<HRESULT>(0x80004001u)
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002u)
#define E_POINTER static_cast<HRESULT>(0x80004003u)
#define E_ABORT static_cast<HRESULT>(0x80004004u)
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#define E_UNEXPECTED static_cast<HRESULT>(0x8000FFFFu)
#define E_ACCESSDENIED static_cast<HRESULT>(0x80070005u)
#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000Eu)
#define E_INVALIDARG static_cast<HRESULT>(0x80070057u)
#define DISP_E_BADVARTYPE static_cast<HRESULT>(0x80020008u)
#define DISP_E_BADINDEX static_cast<HRESULT>(0x8002000Bu)
#define DISP_E_ARRAYISLOCKED static_cast<HRESULT>(0x8002000Du)
#define RPC_E_CHANGED_MODE static_cast<HRESULT>(0x80010106u)
#define REGDB_E_CLASSNOTREG static_cast<HRESULT>(0x80040154u)
#define CO_E_NOTINITIALIZED static_cast<HRESULT>(0x800401F0u)

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define FACILITY_WIN32 7
#define HRESULT_FACILITY(hr) ((static_cast<DWORD>(hr) >> 16) & 0x1FFF)
#define HRESULT_CODE(hr) (static_cast<DWORD>(hr) & 0xFFFF)
inline HRESULT HRESULT_FROM_WIN32(DWORD code)
{
    return static_cast<HRESULT>(code) <= 0
        ? static_cast<HRESULT>(code)
        : static_cast<HRESULT>((code & 0xFFFF) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

// COM initialisation, counted per thread.
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_MULTITHREADED 0x0
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
// How many initialisations of the calling thread are not balanced yet.
int CoInitializeCount();

// BSTR: length-prefixed 16-bit text with a terminating zero.
BSTR SysAllocStringLen(LPCOLESTR text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
// Between the system's multi-byte texts (UTF-8 here) and BSTRs; text that
// does not convert becomes U+FFFD.
BSTR SysAllocStringFromText(const CString& text);
CString TextFromBstr(BSTR text);

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI4 = 19,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};
#define VARIANT_TRUE static_cast<VARIANT_BOOL>(-1)
#define VARIANT_FALSE static_cast<VARIANT_BOOL>(0)

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// One-dimensional arrays only, which is all the system passes.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
    VARTYPE vt;
};
typedef SAFEARRAY* LPSAFEARRAY;

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// Frees the elements too (BSTRs, nested arrays, variants).
HRESULT SafeArrayDestroy(SAFEARRAY* array);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// BSTR elements are copied in and out; the caller frees what it gets.
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value);
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value);

struct VARIANT {
    VARTYPE vt;
    union {
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        SAFEARRAY* parray;
    };
};
typedef VARIANT VARIANTARG;
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);

// The exception the COM support classes throw.
class _com_error {
public:
    explicit _com_error(HRESULT hr) : m_hr(hr) {}
    // With the text of the error's error-information object.
    _com_error(HRESULT hr, const CString& description) : m_hr(hr), m_description(description) {}
    HRESULT Error() const { return m_hr; }
    // The error-information text; empty when there is none.
    CString Description() const { return m_description; }
    // The system's text for the code, without a closing line break.
    const char* ErrorMessage() const;

private:
    HRESULT m_hr;
    CString m_description;
    mutable CString m_message;
};

// UUIDs (libuuid) and their text form.
struct UUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef UUID GUID;
typedef unsigned char* RPC_CSTR;
typedef LONG RPC_STATUS;
#define RPC_S_OK 0
#define RPC_S_INVALID_STRING_UUID 1705
#define RPC_S_OUT_OF_MEMORY 14

RPC_STATUS UuidCreate(UUID* uuid);
// 36 lower-case characters 8-4-4-4-12, no braces; freed with RpcStringFree.
RPC_STATUS UuidToString(const UUID* uuid, RPC_CSTR* text);
RPC_STATUS RpcStringFree(RPC_CSTR* text);
