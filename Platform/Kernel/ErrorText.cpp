// The system message table: the texts FormatMessage gives for the codes the
// system reports, each with its closing period and line break.
#include <algorithm>
#include <iterator>

#include "KernelObject.h"
#include "WinError.h"

namespace {

// One row of the message table: a system error code and its text.
struct Entry {
    DWORD code;
    // A string literal with static lifetime; callers receive this pointer directly and must not
    // free it.
    const char* text;
};

// Must stay sorted by code in ascending order, because Win32ErrorMessage binary searches it; an
// entry out of order could become unreachable, along with entries near it. Each text keeps its
// "\r\n", which FormatMessageA copies as it is, and "%1" in the text for 193 is returned without
// substitution.
const Entry kMessages[] = {
    {0, "The operation completed successfully.\r\n"},
    {1, "Incorrect function.\r\n"},
    {2, "The system cannot find the file specified.\r\n"},
    {3, "The system cannot find the path specified.\r\n"},
    {4, "The system cannot open the file.\r\n"},
    {5, "Access is denied.\r\n"},
    {6, "The handle is invalid.\r\n"},
    {8, "Not enough memory resources are available to process this command.\r\n"},
    {11, "An attempt was made to load a program with an incorrect format.\r\n"},
    {13, "The data is invalid.\r\n"},
    {14, "Not enough memory resources are available to complete this operation.\r\n"},
    {15, "The system cannot find the drive specified.\r\n"},
    {18, "There are no more files.\r\n"},
    {19, "The media is write protected.\r\n"},
    {21, "The device is not ready.\r\n"},
    {31, "A device attached to the system is not functioning.\r\n"},
    {32, "The process cannot access the file because it is being used by another process.\r\n"},
    {33, "The process cannot access the file because another process has locked a portion of the file.\r\n"},
    {38, "Reached the end of the file.\r\n"},
    {39, "The disk is full.\r\n"},
    {50, "The request is not supported.\r\n"},
    {53, "The network path was not found.\r\n"},
    {65, "Network access is denied.\r\n"},
    {67, "The network name cannot be found.\r\n"},
    {80, "The file exists.\r\n"},
    {82, "The directory or file cannot be created.\r\n"},
    {87, "The parameter is incorrect.\r\n"},
    {109, "The pipe has been ended.\r\n"},
    {110, "The system cannot open the device or file specified.\r\n"},
    {112, "There is not enough space on the disk.\r\n"},
    {120, "This function is not supported on this system.\r\n"},
    {121, "The semaphore timeout period has expired.\r\n"},
    {122, "The data area passed to a system call is too small.\r\n"},
    {123, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {124, "The system call level is not correct.\r\n"},
    {126, "The specified module could not be found.\r\n"},
    {127, "The specified procedure could not be found.\r\n"},
    {145, "The directory is not empty.\r\n"},
    {161, "The specified path is invalid.\r\n"},
    {170, "The requested resource is in use.\r\n"},
    {183, "Cannot create a file when that file already exists.\r\n"},
    {193, "%1 is not a valid Win32 application.\r\n"},
    {203, "The system could not find the environment option that was entered.\r\n"},
    {206, "The filename or extension is too long.\r\n"},
    {230, "The pipe state is invalid.\r\n"},
    {231, "All pipe instances are busy.\r\n"},
    {232, "The pipe is being closed.\r\n"},
    {234, "More data is available.\r\n"},
    {259, "No more data is available.\r\n"},
    {267, "The directory name is invalid.\r\n"},
    {299, "Only part of a ReadProcessMemory or WriteProcessMemory request was completed.\r\n"},
    {487, "Attempt to access invalid address.\r\n"},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request.\r\n"},
    {998, "Invalid access to memory location.\r\n"},
    {1008, "An attempt was made to reference a token that does not exist.\r\n"},
    {1009, "The configuration registry database is corrupt.\r\n"},
    {1010, "The configuration registry key is invalid.\r\n"},
    {1011, "The configuration registry key could not be opened.\r\n"},
    {1012, "The configuration registry key could not be read.\r\n"},
    {1013, "The configuration registry key could not be written.\r\n"},
    {1014,
     "One of the files in the registry database had to be recovered by use of a log or alternate copy. The recovery "
     "was successful.\r\n"},
    {1015,
     "The registry is corrupted. The structure of one of the files containing registry data is corrupted, or the "
     "system's memory image of the file is corrupted, or the file could not be recovered because the alternate copy or "
     "log was absent or corrupted.\r\n"},
    {1016,
     "An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or write out, "
     "or flush, one of the files that contain the system's image of the registry.\r\n"},
    {1017,
     "The system has attempted to load or restore a file into the registry, but the specified file is not in a "
     "registry file format.\r\n"},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {1020, "Cannot create a symbolic link in a registry key that already has subkeys or values.\r\n"},
    {1051, "A stop control has been sent to a service that other running services are dependent on.\r\n"},
    {1052, "The requested control is not valid for this service.\r\n"},
    {1053, "The service did not respond to the start or control request in a timely fashion.\r\n"},
    {1054, "A thread could not be created for the service.\r\n"},
    {1055, "The service database is locked.\r\n"},
    {1056, "An instance of the service is already running.\r\n"},
    {1057,
     "The account name is invalid or does not exist, or the password is invalid for the account name specified.\r\n"},
    {1058,
     "The service cannot be started, either because it is disabled or because it has no enabled devices associated "
     "with it.\r\n"},
    {1059, "Circular service dependency was specified.\r\n"},
    {1060, "The specified service does not exist as an installed service.\r\n"},
    {1061, "The service cannot accept control messages at this time.\r\n"},
    {1062, "The service has not been started.\r\n"},
    {1064, "An exception occurred in the service when handling the control request.\r\n"},
    {1065, "The database specified does not exist.\r\n"},
    {1066, "The service has returned a service-specific error code.\r\n"},
    {1067, "The process terminated unexpectedly.\r\n"},
    {1068, "The dependency service or group failed to start.\r\n"},
    {1069, "The service did not start due to a logon failure.\r\n"},
    {1070, "After starting, the service hung in a start-pending state.\r\n"},
    {1071, "The specified service database lock is invalid.\r\n"},
    {1072, "The specified service has been marked for deletion.\r\n"},
    {1073, "The specified service already exists.\r\n"},
    {1078, "The name is already in use as either a service name or a service display name.\r\n"},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {1114, "A dynamic link library (DLL) initialization routine failed.\r\n"},
    {1168, "Element not found.\r\n"},
    {1223, "The operation was canceled by the user.\r\n"},
    {1300, "Not all privileges or groups referenced are assigned to the caller.\r\n"},
    {1301, "Some mapping between account names and security IDs was not done.\r\n"},
    {1307, "This security ID may not be assigned as the owner of this object.\r\n"},
    {1313, "A specified privilege does not exist.\r\n"},
    {1314, "A required privilege is not held by the client.\r\n"},
    {1315, "The name provided is not a properly formed account name.\r\n"},
    {1316, "The specified account already exists.\r\n"},
    {1317, "The specified account does not exist.\r\n"},
    {1318, "The specified group already exists.\r\n"},
    {1319, "The specified group does not exist.\r\n"},
    {1320,
     "Either the specified user account is already a member of the specified group, or the specified group cannot be "
     "deleted because it contains a member.\r\n"},
    {1321, "The specified user account is not a member of the specified group account.\r\n"},
    {1326, "The user name or password is incorrect.\r\n"},
    {1332, "No mapping between account names and security IDs was done.\r\n"},
    {1336, "The access control list (ACL) structure is invalid.\r\n"},
    {1337, "The security ID structure is invalid.\r\n"},
    {1338, "The security descriptor structure is invalid.\r\n"},
    {1344, "No more memory is available for security information updates.\r\n"},
    {1371, "Cannot perform this operation on built-in accounts.\r\n"},
    {1376, "The specified local group does not exist.\r\n"},
    {1377, "The specified account name is not a member of the group.\r\n"},
    {1378, "The specified account name is already a member of the group.\r\n"},
    {1379, "The specified local group already exists.\r\n"},
    {1387, "A new member could not be added to or removed from the local group because the member does not exist.\r\n"},
    {1388, "A new member could not be added to a local group because the member has the wrong account type.\r\n"},
    {1460, "This operation returned because the timeout period expired.\r\n"},
    {1603, "Fatal error during installation.\r\n"},
    {1609, "Handle is in an invalid state.\r\n"},
    {1627, "Function failed during execution.\r\n"},
    {1722, "The RPC server is unavailable.\r\n"},
    {1921, "The name of the file cannot be resolved by the system.\r\n"},
    {2140, "An internal Windows error occurred.\r\n"},
    {2220, "The group name could not be found.\r\n"},
    {2221, "The user name could not be found.\r\n"},
    {2223, "The group already exists.\r\n"},
    {2224, "The account already exists.\r\n"},
    {2245,
     "The password does not meet the password policy requirements. Check the minimum password length, password "
     "complexity and password history requirements.\r\n"},
    {2351, "The computer name is invalid.\r\n"},
    {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall.\r\n"},
    {10009, "The file handle supplied is not valid.\r\n"},
    {10013, "An attempt was made to access a socket in a way forbidden by its access permissions.\r\n"},
    {10014, "The system detected an invalid pointer address in attempting to use a pointer argument in a call.\r\n"},
    {10022, "An invalid argument was supplied.\r\n"},
    {10024, "Too many open sockets.\r\n"},
    {10035, "A non-blocking socket operation could not be completed immediately.\r\n"},
    {10036, "A blocking operation is currently executing.\r\n"},
    {10037, "An operation was attempted on a non-blocking socket that already had an operation in progress.\r\n"},
    {10038, "An operation was attempted on something that is not a socket.\r\n"},
    {10039, "A required address was omitted from an operation on a socket.\r\n"},
    {10040,
     "A message sent on a datagram socket was larger than the internal message buffer or some other network limit, or "
     "the buffer used to receive a datagram into was smaller than the datagram itself.\r\n"},
    {10047, "An address incompatible with the requested protocol was used.\r\n"},
    {10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted.\r\n"},
    {10049, "The requested address is not valid in its context.\r\n"},
    {10050, "A socket operation encountered a dead network.\r\n"},
    {10051, "A socket operation was attempted to an unreachable network.\r\n"},
    {10052,
     "The connection has been broken due to keep-alive activity detecting a failure while the operation was in "
     "progress.\r\n"},
    {10053, "An established connection was aborted by the software in your host machine.\r\n"},
    {10054, "An existing connection was forcibly closed by the remote host.\r\n"},
    {10055,
     "An operation on a socket could not be performed because the system lacked sufficient buffer space or because a "
     "queue was full.\r\n"},
    {10056, "A connect request was made on an already connected socket.\r\n"},
    {10057,
     "A request to send or receive data was disallowed because the socket is not connected and (when sending on a "
     "datagram socket using a sendto call) no address was supplied.\r\n"},
    {10058,
     "A request to send or receive data was disallowed because the socket had already been shut down in that direction "
     "with a previous shutdown call.\r\n"},
    {10060,
     "A connection attempt failed because the connected party did not properly respond after a period of time, or "
     "established connection failed because connected host has failed to respond.\r\n"},
    {10061, "No connection could be made because the target machine actively refused it.\r\n"},
    {10064, "A socket operation failed because the destination host was down.\r\n"},
    {10065, "A socket operation was attempted to an unreachable host.\r\n"},
    {10091,
     "WSAStartup cannot function at this time because the underlying system it uses to provide network services is "
     "currently unavailable.\r\n"},
    {10092, "The Windows Sockets version requested is not supported.\r\n"},
    {10093, "Either the application has not called WSAStartup, or WSAStartup failed.\r\n"},
    {11001, "No such host is known.\r\n"},
    {11002,
     "This is usually a temporary error during hostname resolution and means that the local server did not receive a "
     "response from an authoritative server.\r\n"},
    {11003, "A non-recoverable error occurred during a database lookup.\r\n"},
    {11004, "The requested name is valid, but no data of the requested type was found.\r\n"},
};

} // namespace

// Returns an empty string, never null, for a code the table lacks, so callers test for emptiness
// rather than for null.
const char* Win32ErrorMessage(DWORD code)
{
    // The comparator takes an entry and a bare code, so the search needs no Entry built for the
    // key; it finds the first entry whose code is not below the one sought.
    auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                               [](const Entry& e, DWORD c) { return e.code < c; });
    // lower_bound lands on the next larger code when the exact one is missing: code 7 lands on 8,
    // which does not match, so the result is "", while code 122 matches and returns its text.
    return it != std::end(kMessages) && it->code == code ? it->text : "";
}

// Only system messages are supported: the source, language and arguments are ignored, and the
// result is the text's length without its terminating zero.
DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer, DWORD size, void*)
{
    // Without FORMAT_MESSAGE_FROM_SYSTEM there is no text at all, so the call fails below like an
    // unknown code.
    const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? Win32ErrorMessage(messageId) : "";
    const size_t length = std::char_traits<char>::length(text);
    // Every text in the table is non-empty, so length 0 means the code was not found (or no system
    // message was asked for), and 0 is then unambiguous as the failure return.
    if (length == 0) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // In this mode the buffer argument is really the address of a char pointer that receives a new
    // block; size is not consulted.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // length + 1 leaves room for the terminating zero copied next.
        auto* block = static_cast<char*>(LocalAlloc(LPTR, length + 1));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        // Copies the terminating zero too, so the block is a complete C string.
        std::copy(text, text + length + 1, block);
        *reinterpret_cast<char**>(buffer) = block;
        // The returned length excludes the zero, as in the other mode.
        return static_cast<DWORD>(length);
    }
    // size must exceed the length so the terminator fits: a 20-character text needs size 21 or
    // more, and size 20 fails. Nothing is copied on failure.
    if (!buffer || size <= length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Copies the text with its terminating zero into the caller's buffer.
    std::copy(text, text + length + 1, buffer);
    return static_cast<DWORD>(length);
}
