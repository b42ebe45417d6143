// Registry hive files (regf): our writer of whole hives, and the conversions
// between the registry's byte text (UTF-8) and the forms a hive keeps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "WinTypes.h"

namespace ZarnHive {

struct Value {
    std::string name; // UTF-8
    DWORD type = 0;
    std::string data; // as the registry keeps it: strings in UTF-8 unless raw
    bool raw = false; // data: the hive's bytes as they are
};

struct Key {
    std::string name; // UTF-8
    uint64_t lastWrite = 0; // FILETIME; 0: the time of writing
    std::vector<Value> values;
    std::vector<Key> subkeys;
};

// FILETIME (100 ns since 1601) of a time in seconds since 1970, and back.
uint64_t FileTimeFromUnix(int64_t seconds);
int64_t UnixFromFileTime(uint64_t fileTime);
uint64_t FileTimeNow();

// The whole hive of the tree below root in one pass: base block, bins, one
// key cell per key, subkey lists sorted as Windows looks them up, big data
// cells for values above 16 KB, and one security cell (sd: a self-relative
// security descriptor) that every key shares. Names are stored in the
// compressed Latin-1 form when every character fits, else as UTF-16LE.
// ERROR_NO_UNICODE_TRANSLATION when a name is not UTF-8.
LONG WriteHive(const Key& root, std::string_view sd, std::string* file);

// The most bytes of one value's data that a restore reads back (hivex's
// limit): a save refuses a larger value rather than write a hive that does
// not restore.
constexpr size_t kMaxValueBytes = 8000000;

// Why the calling thread's last RegRestoreKey refused a hive as corrupt, or
// its last RegSaveKey refused the tree ("" when it did not): the name or the
// part that could not be taken.
const std::string& LastRestoreProblem();

// A file that gets its name only when all of its bytes are on the disk:
// written into an unnamed (or hidden) file of a folder, synced, then linked
// to a name in that folder, which fails with ERROR_ALREADY_EXISTS when the
// name is taken. A crash, or a file dropped before it is linked, leaves no
// file; a full disk gives ERROR_DISK_FULL.
class WholeFile {
public:
    WholeFile() = default;
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    // Starts the file in the folder of the native path.
    LONG Open(const std::string& path);
    LONG Write(std::string_view bytes);
    // Syncs it and names it path (in the folder it was started in).
    LONG Link(const std::string& path);

private:
    int m_dir = -1, m_fd = -1;
    std::string m_temp; // the hidden name, where unnamed files are not had
    bool m_synced = false;
};

// Puts bytes at a native path that way: a crash leaves no file or the whole one.
LONG CreateWholeFile(const std::string& path, const std::string& bytes);

bool IsStringType(DWORD type);
// Value data from the registry's form to the hive's: string types are
// UTF-16LE in a hive. Bytes that do not convert are kept as they are.
std::string DataToHive(DWORD type, std::string_view data);
// The form the registry keeps a value's bytes in, as Windows keeps them
// (string types in UTF-16LE): UTF-8 text when the bytes are text that
// converts back to the very same bytes, else the bytes as they are (*raw
// set): an odd length, 8-bit text under REG_SZ, a lone surrogate.
std::string DataFromWindows(DWORD type, std::string_view data, bool* raw);

} // namespace ZarnHive
