// Triple DES as the product keeps its stored passwords: hex of the cipher
// text of a frame (a marker, the 32-bit length, the bytes, padding to a whole
// block), under a key kept as six scrambled 4-byte pieces. Only deciphering.
#pragma once

#include <cstdint>

#include "Afx.h"

// Three times sixteen DES subkeys (48 bits each), in the order they are used.
struct TripleDesSchedule {
    uint64_t subkeys[48];
};

// Result codes of TripleDesDecryptFrame.
constexpr int kTripleDesOk = 0;
constexpr int kTripleDesNoLength = 0x1000;
constexpr int kTripleDesNoData = 0x1001;
constexpr int kTripleDesBufferTooSmall = 0x1002;
constexpr int kTripleDesBadFrame = 0x1003;

// The plaintext frame's marker and padding byte (shared with the tool that
// enciphers the stored passwords).
constexpr BYTE kPasswordFrameMarker = 0xA5;
constexpr BYTE kPasswordFramePadding = 0x5A;

// The product's database login as the setup leaves it: the default password
// and the key pieces (hex), the values of their settings until a site stores
// its own. Both settings are values of the MORL key, beside the Password
// setting, whose default text means "no password stored".
constexpr char kDefaultPasswordValueName[] = "DefaultDatabasePassword";
constexpr char kDefaultDatabasePassword[] = "Hollowbriant";
constexpr char kKeyPiecesValueName[] = "DatabaseKeyPieces";
constexpr char kDatabaseKeyPieces[] = "07 c7 17 47 17 3f e2 5b b5 a2 11 11 b5 7d 65 fa 42 23 d5 95 42 c5 c7 c9";
constexpr char kNoStoredPassword[] = "<default>";

// The standard DES key schedule of one 8-byte key (parity bits ignored), in
// encipher or decipher order.
void DesKeySchedule(const BYTE key[8], bool decipher, uint64_t subkeys[16]);
// Enciphering: K1 E, K2 D, K3 E; deciphering: K3 D, K2 E, K1 D.
void TripleDesSetKeys(const BYTE key[24], TripleDesSchedule& encipher, TripleDesSchedule& decipher);
// One block: initial permutation, the 48 rounds, final permutation; returns 0.
int TripleDesBlock(const TripleDesSchedule& schedule, const BYTE in[8], BYTE out[8]);
bool TripleDesDecrypt(const TripleDesSchedule& decipher, const CByteArray& cipher, CByteArray& out, int chaining);
int TripleDesDecryptFrame(const TripleDesSchedule& decipher, DWORD n, const BYTE* cipher, DWORD* length, BYTE* out,
                          int chaining);

// Hex text to bytes: blanks are skipped, every other character pairs into
// bytes; false for anything else or an odd count of digits.
bool TripleDesHexToBytes(const CString& hex, CByteArray& bytes);

// The schedules of the key the pieces (hex) hold. False when they are not 24
// bytes of hex; the key is then all zero and reads no stored password.
bool TripleDesKeyFromPieces(const CString& piecesHex, TripleDesSchedule& encipher, TripleDesSchedule& decipher);

enum StoredPasswordResult {
    STORED_PASSWORD_OK,
    STORED_PASSWORD_NOT_HEX,
    STORED_PASSWORD_TOO_SHORT, // empty or at most 6 bytes: it would decipher to nothing
    STORED_PASSWORD_UNREADABLE, // not a frame under this key
};

// The password a stored value (hex of the cipher text) holds, deciphered
// without chaining; the password is left alone on a failure.
StoredPasswordResult DecipherStoredPassword(const CString& storedHex, const TripleDesSchedule& decipher,
                                            CString& password);
