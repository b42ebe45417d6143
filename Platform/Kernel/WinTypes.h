// The Windows integer and handle types the system is written against.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixed-width typedefs keep DWORD at 32 bits on LP64 Linux, where unsigned long is 64 bits.
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef int32_t INT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
// TCHAR, LPTSTR, _T and TEXT are the narrow forms, so text strings are plain char strings.
typedef char TCHAR;
// WCHAR is wchar_t, whose width follows the platform rather than being fixed at 16 bits.
typedef wchar_t WCHAR;
typedef int32_t HRESULT;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
typedef const BYTE* LPCBYTE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* LPTSTR;
typedef const char* LPCTSTR;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
// Every handle type is an untyped pointer, so the compiler does not tell them apart.
typedef void* HANDLE;
typedef void* HWND;
typedef void* HMODULE;
typedef void* HINSTANCE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define _T(x) x
#define TEXT(x) x

#define MAX_PATH 260
// INFINITE is an all-ones DWORD; the wait routines test for it to mean no timeout.
#define INFINITE 0xFFFFFFFFu

// All bits set, unlike a null handle: CreateToolhelp32Snapshot fails with this value, while the
// other creators here fail with null.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD>(l) & 0xffff))
// Example: LOWORD(0x12345678) is 0x5678 and HIWORD(0x12345678) is 0x1234.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD>(w) >> 8) & 0xff))
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))
// MAKELONG(0x5678, 0x1234) gives 0x12345678; a high word of 0x8000 or more makes the LONG
// negative.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))

typedef HANDLE* PHANDLE;
typedef void* HLOCAL;
typedef void* PVOID;

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// The calling thread's last error, as Windows keeps it.
DWORD GetLastError();
// Functions here set it before a failing return, and some successful ones set it too, so read it
// straight after the call.
void SetLastError(DWORD code);
// Maps errno to the Win32 error code Windows would report for the same failure.
DWORD Win32ErrorFromErrno(int err);
