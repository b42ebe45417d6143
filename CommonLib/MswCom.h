// Between the class library's arrays and COM safe arrays; new UUID texts.
#pragma once

#include "Afx.h"
#include "ComBase.h"

namespace MswCom {

// New arrays belong to the caller (SafeArrayDestroy); null on failure.
SAFEARRAY* BytesToSafeArray(const CByteArray& bytes);
bool SafeArrayToBytes(SAFEARRAY* array, CByteArray& bytes);
SAFEARRAY* StringsToSafeArray(const CStringArray& strings);
bool SafeArrayToStrings(CStringArray& strings, SAFEARRAY* array);
// 36 lower-case characters, 8-4-4-4-12, without braces.
CString NewUuidString();

} // namespace MswCom
