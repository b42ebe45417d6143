/*
 * Supplies the COM, BSTR, SAFEARRAY, VARIANT, error-text and UUID calls the program uses, built on
 * the C heap, libuuid and the platform's text conversion. A BSTR is one malloc block: a UINT byte
 * length followed by the UTF-16 text and a terminating zero. The handle points past the length, so
 * SysFreeString and SysStringByteLen step back to it. Arrays are one-dimensional; they own their
 * BSTR and VARIANT elements, which SafeArrayDestroy and VariantClear release, and an array locked
 * by SafeArrayAccessData is not destroyed until SafeArrayUnaccessData. COM initialisation is only
 * a per-thread count.
 */
#include "ComBase.h"

#include "AfxText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <uuid/uuid.h>

#include "WinError.h"

// ---- COM initialisation ----

namespace {
// The count of initialisations still open on this thread; nothing else is set up.
thread_local int t_comInits = 0;
}

HRESULT CoInitialize(void* reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void*, DWORD)
{
    // The first call on a thread returns S_OK and each later one S_FALSE. Both count, so each call
    // needs its own CoUninitialize to bring the count back down.
    return t_comInits++ == 0 ? S_OK : S_FALSE;
}

int CoInitializeCount()
{
    return t_comInits;
}

void CoUninitialize()
{
    // Extra calls stop at zero instead of going negative.
    if (t_comInits > 0)
        --t_comInits;
}

// ---- BSTR ----

BSTR SysAllocStringLen(LPCOLESTR text, UINT length)
{
    // Caps the length so the byte count, length * sizeof(OLECHAR), fits the UINT prefix.
    if (length > 0x3FFFFFF0u)
        return nullptr;
    const size_t bytes = sizeof(UINT) + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR);
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block)
        return nullptr;
    // The prefix holds bytes, not characters, and excludes the terminating zero: 3 characters
    // store 6.
    const UINT byteLength = length * static_cast<UINT>(sizeof(OLECHAR));
    std::memcpy(block, &byteLength, sizeof byteLength);
    BSTR s = reinterpret_cast<BSTR>(block + sizeof(UINT));
    // A null text reserves a zero-filled string of the given length.
    if (text)
        std::memcpy(s, text, length * sizeof(OLECHAR));
    else
        std::memset(s, 0, length * sizeof(OLECHAR));
    s[length] = 0;
    return s;
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<char*>(text) - sizeof(UINT));
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    UINT n;
    std::memcpy(&n, reinterpret_cast<char*>(text) - sizeof(UINT), sizeof n);
    return n;
}

UINT SysStringLen(BSTR text)
{
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

// Text that does not convert becomes U+FFFD, never '?'.
BSTR SysAllocStringFromText(const CString& text)
{
    const int bytes = text.GetLength();
    if (bytes == 0)
        return SysAllocStringLen(u"", 0);
    // The first call counts the UTF-16 units and the second fills them. Passing the byte count
    // means no terminating zero is read or written.
    const int chars = MultiByteToWideChar(CP_UTF8, 0, text.GetString(), bytes, nullptr, 0);
    std::u16string out(static_cast<size_t>(chars), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.GetString(), bytes, out.data(), chars);
    return SysAllocStringLen(out.data(), static_cast<UINT>(out.size()));
}

CString TextFromBstr(BSTR text)
{
    // A null BSTR has length 0 and gives an empty string.
    const int chars = static_cast<int>(SysStringLen(text));
    if (chars == 0)
        return CString();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, chars, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, chars, out.data(), bytes, nullptr, nullptr);
    return CString(std::move(out));
}

// ---- SAFEARRAY ----

namespace {

ULONG ElementSize(VARTYPE vt)
{
    // These are the element types an array can hold; any other type yields 0, and
    // SafeArrayCreateVector refuses it.
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_ERROR:
        return 4;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

bool IndexOf(SAFEARRAY* a, LONG* indices, size_t& at)
{
    if (!indices)
        return false;
    // Only the first index is read, taken relative to the lower bound. With lower bound 1 and 3
    // elements, indices 1 to 3 map to 0 to 2, while 0 and 4 are rejected; long long keeps the
    // subtraction from overflowing.
    const long long rel = static_cast<long long>(indices[0]) - a->rgsabound[0].lLbound;
    if (rel < 0 || rel >= static_cast<long long>(a->rgsabound[0].cElements))
        return false;
    at = static_cast<size_t>(rel);
    return true;
}

} // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    const ULONG size = ElementSize(vt);
    // Keeps elements * size below 2^31, so the allocation size cannot overflow.
    if (!size || elements > 0x7FFFFFFFu / size)
        return nullptr;
    SAFEARRAY* a = new (std::nothrow) SAFEARRAY{};
    if (!a)
        return nullptr;
    a->cDims = 1;
    a->cbElements = size;
    a->vt = vt;
    a->rgsabound[0].cElements = elements;
    a->rgsabound[0].lLbound = lowerBound;
    // Allocates at least one element, so an empty array still has data and a null result always
    // means out of memory. calloc zeroes the slots, so BSTR elements start null and VARIANT
    // elements start as VT_EMPTY.
    a->pvData = std::calloc(elements ? elements : 1, size);
    if (!a->pvData) {
        delete a;
        return nullptr;
    }
    return a;
}

HRESULT SafeArrayDestroy(SAFEARRAY* a)
{
    if (!a)
        return S_OK;
    // An array still being accessed through SafeArrayAccessData is left alone.
    if (a->cLocks)
        return DISP_E_ARRAYISLOCKED;
    const ULONG n = a->rgsabound[0].cElements;
    // Owned strings and variants are released before the block is freed; other types are plain
    // bytes.
    if (a->vt == VT_BSTR) {
        BSTR* items = static_cast<BSTR*>(a->pvData);
        for (ULONG i = 0; i < n; ++i)
            SysFreeString(items[i]);
    } else if (a->vt == VT_VARIANT) {
        VARIANT* items = static_cast<VARIANT*>(a->pvData);
        for (ULONG i = 0; i < n; ++i)
            VariantClear(&items[i]);
    }
    std::free(a->pvData);
    delete a;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* a)
{
    return a ? a->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* a)
{
    return a ? a->cbElements : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* a, VARTYPE* vt)
{
    if (!a || !vt)
        return E_INVALIDARG;
    *vt = a->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* a, UINT dim, LONG* bound)
{
    if (!a || !bound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = a->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* a, UINT dim, LONG* bound)
{
    if (!a || !bound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = static_cast<LONG>(static_cast<long long>(a->rgsabound[0].lLbound) + a->rgsabound[0].cElements - 1);
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* a)
{
    if (!a)
        return E_INVALIDARG;
    if (!a->cLocks)
        return E_UNEXPECTED;
    --a->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* a, void** data)
{
    if (!a || !data)
        return E_INVALIDARG;
    // Each access adds a lock, which SafeArrayUnaccessData removes; while any lock is held,
    // SafeArrayDestroy refuses the array.
    ++a->cLocks;
    *data = a->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* a)
{
    return SafeArrayUnlock(a);
}

HRESULT SafeArrayPutElement(SAFEARRAY* a, LONG* indices, void* value)
{
    // A null value is accepted only for BSTR arrays, where it stores a null string.
    if (!a || (!value && a->vt != VT_BSTR))
        return E_INVALIDARG;
    size_t at;
    if (!IndexOf(a, indices, at))
        return DISP_E_BADINDEX;
    char* slot = static_cast<char*>(a->pvData) + at * a->cbElements;
    if (a->vt == VT_BSTR) {
        BSTR copy = nullptr;
        if (value) {
            BSTR src = static_cast<BSTR>(value);
            // Stores a copy, so the caller keeps ownership of value. The copy is made before the
            // old string is freed, so running out of memory leaves the slot unchanged.
            copy = SysAllocStringLen(src, SysStringLen(src));
            if (!copy)
                return E_OUTOFMEMORY;
        }
        BSTR* item = reinterpret_cast<BSTR*>(slot);
        SysFreeString(*item);
        *item = copy;
        return S_OK;
    }
    if (a->vt == VT_VARIANT)
        return E_NOTIMPL;
    std::memcpy(slot, value, a->cbElements);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* a, LONG* indices, void* value)
{
    if (!a || !value)
        return E_INVALIDARG;
    size_t at;
    if (!IndexOf(a, indices, at))
        return DISP_E_BADINDEX;
    const char* slot = static_cast<const char*>(a->pvData) + at * a->cbElements;
    if (a->vt == VT_BSTR) {
        BSTR src = *reinterpret_cast<BSTR const*>(slot);
        // The caller receives its own copy and must free it with SysFreeString; a null slot gives
        // null.
        BSTR copy = src ? SysAllocStringLen(src, SysStringLen(src)) : nullptr;
        if (src && !copy)
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(value) = copy;
        return S_OK;
    }
    if (a->vt == VT_VARIANT)
        return E_NOTIMPL;
    std::memcpy(value, slot, a->cbElements);
    return S_OK;
}

// ---- VARIANT ----

void VariantInit(VARIANT* v)
{
    if (!v)
        return;
    // Zeroes the whole variant, so no field left over from an earlier type survives.
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_INVALIDARG;
    // Only a BSTR or an array the variant owns (not one held by reference) is freed; the variant
    // is reset to VT_EMPTY either way.
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if ((v->vt & VT_ARRAY) && !(v->vt & VT_BYREF))
        SafeArrayDestroy(v->parray);
    VariantInit(v);
    return S_OK;
}

// ---- _com_error ----

const char* _com_error::ErrorMessage() const
{
    static const struct {
        HRESULT hr;
        const char* text;
    } kTexts[] = {
        {S_OK, "No error"},
        {E_NOTIMPL, "Not implemented"},
        {E_NOINTERFACE, "No such interface supported"},
        {E_POINTER, "Invalid pointer"},
        {E_ABORT, "Operation aborted"},
        {E_FAIL, "Unspecified error"},
        {E_UNEXPECTED, "Catastrophic failure"},
        {DISP_E_BADVARTYPE, "Bad variable type."},
        {DISP_E_BADINDEX, "Invalid index."},
        {DISP_E_ARRAYISLOCKED, "Memory is locked."},
        {REGDB_E_CLASSNOTREG, "Class not registered"},
        {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    };
    // The message is chosen in order: the table, the Win32 system text with trailing line breaks
    // cut, the IDispatch range, then the hex code. For example, 0x80040205 gives "IDispatch error
    // #5". The pointer returned refers to m_message, so the next call replaces its text.
    m_message.Empty();
    for (const auto& t : kTexts)
        if (t.hr == m_hr)
            m_message = t.text;
    if (m_message.IsEmpty() && HRESULT_FACILITY(m_hr) == FACILITY_WIN32) {
        m_message = Win32ErrorMessage(HRESULT_CODE(m_hr));
        m_message.TrimRight("\r\n");
    }
    const DWORD code = static_cast<DWORD>(m_hr);
    if (m_message.IsEmpty() && code >= 0x80040201u && code <= 0x8004FFFFu)
        m_message.Format("IDispatch error #%d", static_cast<int>(code - 0x80040200u));
    if (m_message.IsEmpty())
        m_message.Format("Unknown error 0x%0lX", static_cast<unsigned long>(static_cast<DWORD>(m_hr)));
    return m_message.GetString();
}

// ---- UUID ----

RPC_STATUS UuidCreate(UUID* uuid)
{
    if (!uuid)
        return RPC_S_INVALID_STRING_UUID;
    uuid_t raw;
    uuid_generate_random(raw);
    // The random bytes go in order: bytes 0 to 3 form Data1 with byte 0 most significant, and
    // likewise for Data2 and Data3, so UuidToString prints them in the order generated.
    uuid->Data1 = (DWORD(raw[0]) << 24) | (DWORD(raw[1]) << 16) | (DWORD(raw[2]) << 8) | raw[3];
    uuid->Data2 = static_cast<WORD>((raw[4] << 8) | raw[5]);
    uuid->Data3 = static_cast<WORD>((raw[6] << 8) | raw[7]);
    std::memcpy(uuid->Data4, raw + 8, 8);
    return RPC_S_OK;
}

RPC_STATUS UuidToString(const UUID* uuid, RPC_CSTR* text)
{
    if (!uuid || !text)
        return RPC_S_INVALID_STRING_UUID;
    // 36 characters of the 8-4-4-4-12 form plus the terminating zero. The string comes from malloc
    // and is freed with RpcStringFree.
    char* out = static_cast<char*>(std::malloc(37));
    if (!out)
        return RPC_S_OUT_OF_MEMORY;
    std::snprintf(out, 37, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", uuid->Data1, uuid->Data2, uuid->Data3,
                  uuid->Data4[0], uuid->Data4[1], uuid->Data4[2], uuid->Data4[3], uuid->Data4[4], uuid->Data4[5],
                  uuid->Data4[6], uuid->Data4[7]);
    *text = reinterpret_cast<RPC_CSTR>(out);
    return RPC_S_OK;
}

RPC_STATUS RpcStringFree(RPC_CSTR* text)
{
    if (text) {
        // The pointer is set to null after it is freed, so a second RpcStringFree on it does
        // nothing.
        std::free(*text);
        *text = nullptr;
    }
    return RPC_S_OK;
}
