/*
 * Forwards the smart-card calls declared in WinSCard.h to pcsclite, converting contexts, card
 * handles, protocols and lengths between pcsclite's integer widths and the Win32 ones at each
 * boundary. pcsclite's types live in namespace pcsc, so they never meet the Win32 typedefs. Result
 * codes pass through as LONG, so callers compare them with the header's own SCARD_* values.
 * SCardListReaderNames builds on SCardListReaders: one call asks for the size, a second fills the
 * buffer.
 */
#include <stddef.h>
#include <stdint.h>

// pcsclite's declarations, kept out of the global namespace: they have C
// linkage, so the calls still reach the library.
namespace pcsc {
#include <PCSC/winscard.h>
} // namespace pcsc

// Our header defines these again, with the same values.
#undef SCARD_S_SUCCESS
#undef SCARD_E_INVALID_HANDLE
#undef SCARD_E_NO_MEMORY
#undef SCARD_E_INSUFFICIENT_BUFFER
#undef SCARD_E_UNKNOWN_READER
#undef SCARD_E_NO_SERVICE
#undef SCARD_E_SERVICE_STOPPED
#undef SCARD_E_NO_READERS_AVAILABLE
#undef SCARD_AUTOALLOCATE
#undef SCARD_SCOPE_USER
#undef SCARD_SCOPE_TERMINAL
#undef SCARD_SCOPE_SYSTEM
#undef SCARD_SHARE_EXCLUSIVE
#undef SCARD_SHARE_SHARED
#undef SCARD_SHARE_DIRECT
#undef SCARD_LEAVE_CARD
#undef INFINITE

#include <vector>

#include "WinSCard.h"

// Contexts travel as SCARDCONTEXT and are cast back on every call, so a pcsclite context wider
// than ULONG_PTR would lose bits; this stops the build instead.
static_assert(sizeof(pcsc::SCARDCONTEXT) <= sizeof(SCARDCONTEXT), "context width");

LONG SCardEstablishContext(DWORD scope, LPCVOID reserved1, LPCVOID reserved2, LPSCARDCONTEXT context)
{
    pcsc::SCARDCONTEXT c = 0;
    const LONG rc = static_cast<LONG>(pcsc::SCardEstablishContext(scope, reserved1, reserved2, &c));
    if (context)
        *context = rc == SCARD_S_SUCCESS ? static_cast<SCARDCONTEXT>(c) : 0;
    return rc;
}

LONG SCardReleaseContext(SCARDCONTEXT context)
{
    return static_cast<LONG>(pcsc::SCardReleaseContext(static_cast<pcsc::SCARDCONTEXT>(context)));
}

LONG SCardListReaders(SCARDCONTEXT context, LPCSTR groups, LPSTR readers, LPDWORD length)
{
    // pcsclite reads and writes its own DWORD width, so the length goes through a local copy in
    // both directions; a null length goes in as 0.
    pcsc::DWORD n = length ? *length : 0;
    const LONG rc =
        static_cast<LONG>(pcsc::SCardListReaders(static_cast<pcsc::SCARDCONTEXT>(context), groups, readers, &n));
    if (length)
        *length = static_cast<DWORD>(n);
    return rc;
}

LONG SCardConnect(SCARDCONTEXT context, LPCSTR reader, DWORD shareMode, DWORD preferredProtocols, LPSCARDHANDLE card,
                  LPDWORD activeProtocol)
{
    pcsc::SCARDHANDLE h = 0;
    pcsc::DWORD protocol = 0;
    const LONG rc = static_cast<LONG>(pcsc::SCardConnect(static_cast<pcsc::SCARDCONTEXT>(context), reader, shareMode,
                                                         preferredProtocols, &h, &protocol));
    if (card)
        *card = static_cast<SCARDHANDLE>(h);
    if (activeProtocol)
        *activeProtocol = static_cast<DWORD>(protocol);
    return rc;
}

LONG SCardDisconnect(SCARDHANDLE card, DWORD disposition)
{
    return static_cast<LONG>(pcsc::SCardDisconnect(static_cast<pcsc::SCARDHANDLE>(card), disposition));
}

CString SCardErrorText(LONG result)
{
    // Casting through uint32_t zero-extends a negative 32-bit code such as SCARD_E_UNKNOWN_READER
    // when pcsclite's LONG is wider, rather than sign-extending it.
    return CString(pcsc::pcsc_stringify_error(static_cast<pcsc::LONG>(static_cast<uint32_t>(result))));
}

LONG SCardListReaderNames(SCARDCONTEXT context, CStringArray& names)
{
    names.RemoveAll();
    DWORD length = 0;
    // With no buffer, this call only reports the needed size in length.
    LONG rc = SCardListReaders(context, nullptr, nullptr, &length);
    if (rc != SCARD_S_SUCCESS)
        return rc;
    // One extra zero byte past the reported length means the scan below always reaches a
    // terminator.
    std::vector<char> buffer(length + 1, '\0');
    rc = SCardListReaders(context, nullptr, buffer.data(), &length);
    if (rc != SCARD_S_SUCCESS)
        return rc;
    // Walks the multi-string: each name is copied up to its zero byte, and i then moves past that
    // byte. A zero at i, or reaching length, ends the list, so "A\0B\0\0" yields A, then B.
    for (size_t i = 0; i < length && buffer[i] != '\0';) {
        CString name(&buffer[i]);
        i += static_cast<size_t>(name.GetLength()) + 1;
        names.Add(name);
    }
    return SCARD_S_SUCCESS;
}
