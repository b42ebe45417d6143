#include "ComBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <uuid/uuid.h>

#include "WinError.h"

// ---- COM initialisation ----

namespace {
thread_local int t_comInits = 0;
}

HRESULT CoInitialize(void* reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void*, DWORD)
{
    return t_comInits++ == 0 ? S_OK : S_FALSE;
}

int CoInitializeCount()
{
    return t_comInits;
}

void CoUninitialize()
{
    if (t_comInits > 0)
        --t_comInits;
}

// ---- BSTR ----

BSTR SysAllocStringLen(LPCOLESTR text, UINT length)
{
    if (length > 0x3FFFFFF0u)
        return nullptr;
    const size_t bytes = sizeof(UINT) + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR);
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block)
        return nullptr;
    const UINT byteLength = length * static_cast<UINT>(sizeof(OLECHAR));
    std::memcpy(block, &byteLength, sizeof byteLength);
    BSTR s = reinterpret_cast<BSTR>(block + sizeof(UINT));
    if (text)
        std::memcpy(s, text, length * sizeof(OLECHAR));
    else
        std::memset(s, 0, length * sizeof(OLECHAR));
    s[length] = 0;
    return s;
}

BSTR SysAllocString(LPCOLESTR text)
{
    if (!text)
        return nullptr;
    UINT n = 0;
    while (text[n])
        ++n;
    return SysAllocStringLen(text, n);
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

BSTR SysAllocStringFromText(const CString& text)
{
    std::u16string out;
    const std::string& s = text.str();
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out += u'?';
            ++i;
            continue;
        }
        bool ok = i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'?';
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return SysAllocStringLen(out.data(), static_cast<UINT>(out.size()));
}

CString TextFromBstr(BSTR text)
{
    std::string out;
    const UINT n = SysStringLen(text);
    for (UINT i = 0; i < n; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, cp);
    }
    return CString(std::move(out));
}

// ---- SAFEARRAY ----

namespace {

ULONG ElementSize(VARTYPE vt)
{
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
    const long long rel = static_cast<long long>(indices[0]) - a->rgsabound[0].lLbound;
    if (rel < 0 || rel >= static_cast<long long>(a->rgsabound[0].cElements))
        return false;
    at = static_cast<size_t>(rel);
    return true;
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds)
{
    if (dims != 1 || !bounds)
        return nullptr;
    return SafeArrayCreateVector(vt, bounds[0].lLbound, bounds[0].cElements);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    const ULONG size = ElementSize(vt);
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
    if (a->cLocks)
        return DISP_E_ARRAYISLOCKED;
    const ULONG n = a->rgsabound[0].cElements;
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

HRESULT SafeArrayLock(SAFEARRAY* a)
{
    if (!a)
        return E_INVALIDARG;
    ++a->cLocks;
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
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_INVALIDARG;
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if ((v->vt & VT_ARRAY) && !(v->vt & VT_BYREF))
        SafeArrayDestroy(v->parray);
    VariantInit(v);
    return S_OK;
}

// ---- _com_error ----

WORD _com_error::WCode() const
{
    return 0;
}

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
    char* out = static_cast<char*>(std::malloc(37));
    if (!out)
        return RPC_S_OUT_OF_MEMORY;
    std::snprintf(out, 37, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", uuid->Data1, uuid->Data2, uuid->Data3,
                  uuid->Data4[0], uuid->Data4[1], uuid->Data4[2], uuid->Data4[3], uuid->Data4[4], uuid->Data4[5],
                  uuid->Data4[6], uuid->Data4[7]);
    *text = reinterpret_cast<RPC_CSTR>(out);
    return RPC_S_OK;
}

RPC_STATUS UuidFromString(RPC_CSTR text, UUID* uuid)
{
    if (!text || !uuid)
        return RPC_S_INVALID_STRING_UUID;
    uuid_t raw;
    if (std::strlen(reinterpret_cast<char*>(text)) != 36 || uuid_parse(reinterpret_cast<char*>(text), raw) != 0)
        return RPC_S_INVALID_STRING_UUID;
    uuid->Data1 = (DWORD(raw[0]) << 24) | (DWORD(raw[1]) << 16) | (DWORD(raw[2]) << 8) | raw[3];
    uuid->Data2 = static_cast<WORD>((raw[4] << 8) | raw[5]);
    uuid->Data3 = static_cast<WORD>((raw[6] << 8) | raw[7]);
    std::memcpy(uuid->Data4, raw + 8, 8);
    return RPC_S_OK;
}

RPC_STATUS RpcStringFree(RPC_CSTR* text)
{
    if (text) {
        std::free(*text);
        *text = nullptr;
    }
    return RPC_S_OK;
}
