#include "WinReg.h"

LONG RegSaveKey(HKEY key, LPCSTR file, const SECURITY_ATTRIBUTES* security) { return ERROR_CALL_NOT_IMPLEMENTED; }
LONG RegRestoreKey(HKEY key, LPCSTR file, DWORD flags) { return ERROR_CALL_NOT_IMPLEMENTED; }
