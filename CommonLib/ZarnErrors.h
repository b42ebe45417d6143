// API error codes of the Zarn interface and the exception that carries them.
#pragma once

#include "Afx.h"
#include "ZarnException.h"

namespace VantrellZarn {

// The fixed English message of an API error code; "Zarn API exception" for a
// code without one.
const char* GetZarnApiErrorMessage(DWORD code);

// Thrown only as CRCPtr<CZarnApiException>; the code is set after construction.
class CZarnApiException final : public CZarnExceptionBase {
public:
    CZarnApiException(int line, const char* file) : CZarnExceptionBase(line, file), m_dwErrorCode(0) {}

    // "Zarn API [0x%08X] message (file:line)"
    CString Describe() const override;

    DWORD m_dwErrorCode;
};

} // namespace VantrellZarn

// Throws a CZarnApiException with the code at the given source file name.
#define THROW_ZARN_API_EXCEPTION(code, file)                                                                           \
    do {                                                                                                               \
        CRCPtr<VantrellZarn::CZarnApiException> zarnApiError(new VantrellZarn::CZarnApiException(__LINE__, (file)));   \
        zarnApiError->m_dwErrorCode = (code);                                                                          \
        throw zarnApiError;                                                                                            \
    } while (0)
