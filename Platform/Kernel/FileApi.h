// The Win32 file calls the system uses. Paths are Windows form (mapped through
// the prefix's drive map) or native when they start with '/'.
#pragma once

#include "KernelObject.h"
#include "WinTypes.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_APPEND_DATA 0x0004u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
// Opens the link itself, never what it points to: here a link is refused.
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u

#define LOCKFILE_FAIL_IMMEDIATELY 0x00000001u
#define LOCKFILE_EXCLUSIVE_LOCK 0x00000002u

typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// Plain files only: a folder, device or pipe under the name is refused with
// ERROR_ACCESS_DENIED. A created file is readable by its owner only, as files
// in the user's own folders are. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFile(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES securityAttributes,
                  DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Files and pipe ends. Reading a pipe whose write ends are all closed fails
// with ERROR_BROKEN_PIPE; writing to a pipe nobody reads fails with ERROR_NO_DATA.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

// An anonymous pipe; the size is accepted for the call shape. Its ends reach a
// child only as its standard handles (CreateProcess with STARTF_USESTDHANDLES).
BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES pipeAttributes, DWORD size);
// Files and pipe ends, within this process.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, PHANDLE target, DWORD access,
                     BOOL inheritHandle, DWORD options);
// The whole-file lock is the only range supported (offset 0, length all ones).
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped);

// One folder level; ERROR_ALREADY_EXISTS when something is there already.
BOOL CreateDirectory(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
// Only an empty folder (ERROR_DIR_NOT_EMPTY otherwise).
BOOL RemoveDirectory(LPCSTR pathName);

// The read-only attribute is the owner's write permission bit. It is obeyed
// here as Windows obeys it, also for a process that runs as root: a
// read-only file is neither replaced nor deleted (ERROR_ACCESS_DENIED).
DWORD GetFileAttributes(LPCSTR fileName);
// Only FILE_ATTRIBUTE_READONLY is kept; the others are accepted and ignored.
BOOL SetFileAttributes(LPCSTR fileName, DWORD attributes);
// Copies a plain file with its attributes; the target is replaced whole (a
// new file renamed into place) unless failIfExists (ERROR_FILE_EXISTS).
BOOL CopyFile(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists);
BOOL DeleteFile(LPCSTR fileName);
// Renames a file or folder; fails (ERROR_ALREADY_EXISTS) when the new name
// is taken, as Windows' MoveFile does.
BOOL MoveFile(LPCSTR existingFileName, LPCSTR newFileName);
// The free bytes of the file system holding the folder: for the caller, in
// all, and its size. Any pointer may be null.
BOOL GetDiskFreeSpaceEx(LPCSTR directoryName, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalNumberOfBytes,
                        ULONGLONG* totalNumberOfFreeBytes);

// The user's private temporary folder, Windows form with its trailing
// backslash. Returns the length written, or the size needed when the buffer
// is too small (0 on failure).
DWORD GetTempPath(DWORD bufferLength, LPSTR buffer);

namespace ZarnFile {

// The descriptor behind a file or pipe handle, or -1 (for process start-up).
int DescriptorOf(HANDLE handle);

} // namespace ZarnFile
