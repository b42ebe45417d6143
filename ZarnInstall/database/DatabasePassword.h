// The password of the product's database login: the stored value (the
// Password setting, hex of a Triple DES cipher text) or the default.
#pragma once

#include <cstdint>

#include "Afx.h"
#include "ZarnProperty.h"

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

namespace DatabasePasswordSettings {
// The default database password ("Hollowbriant"), a setting of the
// installation library.
extern VantrellZarn::CZarnStringProperty DefaultPassword;
// The cipher key as hex of its six scrambled 4-byte pieces, in order.
extern VantrellZarn::CZarnStringProperty KeyPieces;
} // namespace DatabasePasswordSettings

CString GetDatabasePassword();

// The standard DES key schedule of one 8-byte key (parity bits ignored), in
// encipher or decipher order.
void DesKeySchedule(const BYTE key[8], bool decipher, uint64_t subkeys[16]);
// Enciphering: K1 E, K2 D, K3 E; deciphering: K3 D, K2 E, K1 D.
void TripleDesSetKeys(const BYTE key[24], TripleDesSchedule& encipher, TripleDesSchedule& decipher);
// Builds the key from the stored pieces; returns 0.
int BuildDatabaseKey(TripleDesSchedule& encipher, TripleDesSchedule& decipher);
// One block: initial permutation, the 48 rounds, final permutation; returns 0.
int TripleDesBlock(const TripleDesSchedule& schedule, const BYTE in[8], BYTE out[8]);
bool TripleDesDecrypt(const TripleDesSchedule& decipher, const CByteArray& cipher, CByteArray& out, int chaining);
int TripleDesDecryptFrame(const TripleDesSchedule& decipher, DWORD n, const BYTE* cipher, DWORD* length, BYTE* out,
                          int chaining);
