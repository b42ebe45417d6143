/*
 * Serializes an in-memory tree of keys and values into one registry hive file held in a single
 * string. WriteHive estimates the size with ExpectedSize, then Writer hands out cells from Bins
 * strictly in order. The order is a shared security cell, then each key depth-first with its
 * values, data, value list, subkeys and subkey list. Writer then fills the security cell's use
 * count and the base block with its checksum. Helpers convert between FILETIME and Unix seconds,
 * and string data between UTF-8 and the UTF-16LE form the hive stores.
 */
#include "HiveFormat.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>

#include "AfxText.h"
#include "WinError.h"

namespace ZarnHive {
namespace {

// Bytes reserved at the start of the file for the base block; cell offsets are counted from its
// end.
constexpr size_t kBaseBlock = 0x1000;
constexpr size_t kBinUnit = 0x1000;
constexpr size_t kBinHeader = 0x20;
// Fixed part of an nk cell's data; the name bytes follow directly.
constexpr size_t kNkFixed = 0x4C;
constexpr size_t kVkFixed = 0x14;
// Data above this goes into big data segments (hives of version 1.4 and later).
constexpr size_t kMaxDataCell = 16344;
// Subkey lists above this become an index of lists, as Windows keeps them.
constexpr size_t kMaxLeaf = 512;
constexpr int kMaxKeyDepth = 512; // as the registry allows
// Marks an absent cell offset (no list, no class, no parent).
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Little-endian store into an already sized buffer; nothing here grows the string.
void Put16(std::string& b, size_t at, uint16_t v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& b, size_t at, uint64_t v)
{
    Put32(b, at, static_cast<uint32_t>(v));
    Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// Rounds up to a multiple of unit, e.g. Round(13, 8) = 16 and Round(16, 8) = 16.
size_t Round(size_t n, size_t unit)
{
    return (n + unit - 1) / unit * unit;
}

// A name as the hive keeps it: Latin-1 bytes when every character fits,
// otherwise UTF-16LE; plus the upper-case UTF-16 form lookups compare.
struct HiveName {
    std::string bytes;
    bool compressed = true;
    std::u16string upper;
    size_t units = 0; // UTF-16 length
};

bool IsAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Fails only when non-ASCII UTF-8 cannot be converted; a failed upper-casing falls back to the
// unconverted UTF-16 form.
bool MakeName(std::string_view utf8, HiveName* out)
{
    if (IsAscii(utf8)) {
        // The common case, without the round trips through UTF-16.
        out->bytes.assign(utf8);
        out->compressed = true;
        out->units = utf8.size();
        out->upper.resize(utf8.size());
        for (size_t i = 0; i < utf8.size(); ++i)
            out->upper[i] = static_cast<char16_t>(std::toupper(static_cast<unsigned char>(utf8[i])));
        return true;
    }
    std::u16string wide;
    if (!AfxText::Utf8ToUtf16(utf8, &wide))
        return false;
    out->units = wide.size();
    // Compressed (Latin-1) only when every UTF-16 unit fits a byte; each unit is then truncated to
    // one byte.
    out->compressed = std::all_of(wide.begin(), wide.end(), [](char16_t u) { return u <= 0xFF; });
    out->bytes.clear();
    if (out->compressed) {
        for (char16_t u : wide)
            out->bytes += static_cast<char>(u);
    } else {
        AfxText::Utf8ToUtf16Le(utf8, &out->bytes);
    }
    std::u16string upper;
    if (!AfxText::Utf8ToUtf16(AfxText::UpperCase(utf8), &upper))
        upper = wide;
    out->upper = std::move(upper);
    return true;
}

// Wraps modulo 2^32; for the upper-case name "AB" it gives 65 * 37 + 66 = 2471, the value stored
// beside each lh entry.
uint32_t NameHash(const std::u16string& upper)
{
    uint32_t h = 0;
    for (char16_t u : upper)
        h = h * 37 + u;
    return h;
}

// The bins, built in memory behind the room of the base block, so that the
// file is one buffer: cells are handed out in order, and a cell that does not
// fit the current bin starts a new one (as large as it needs).
class Bins {
public:
    // The base block room is zero-filled and m_next equals m_binEnd, so the first Alloc opens the
    // first bin.
    Bins(uint64_t time, size_t expected) : m_time(time)
    {
        m_data.reserve(kBaseBlock + expected);
        m_data.resize(kBaseBlock, '\0');
        m_next = m_binEnd = kBaseBlock;
    }

    // Offset (from the first bin) of a new allocated cell of n data bytes.
    uint32_t Alloc(size_t n)
    {
        // The size includes the 4-byte size field and rounds to 8, e.g. n = 13 gives 24. It is
        // stored negated to mark the cell allocated. The very first cell lands at 0x1020 and is
        // returned as 0x20.
        const size_t size = Round(n + 4, 8);
        if (m_next + size > m_binEnd)
            NewBin(size);
        const size_t at = m_next;
        m_next += size;
        Put32(m_data, at, static_cast<uint32_t>(-static_cast<int32_t>(size)));
        return static_cast<uint32_t>(at - kBaseBlock);
    }
    // Start of a cell's data, for writing through Put*.
    size_t Data(uint32_t cell) const { return kBaseBlock + cell + 4; }
    // The string reference stays usable, but raw pointers into it are invalidated by any Alloc
    // that opens a new bin.
    std::string& Bytes() { return m_data; }
    // Counts whole bins, so the unused tail of the current bin is included.
    size_t BinsSize() const { return m_binEnd - kBaseBlock; }

    // The base block (still zeros) followed by the bins.
    std::string Finish()
    {
        CloseBin();
        return std::move(m_data);
    }

private:
    void CloseBin()
    {
        // A positive size marks the rest of the bin as one free cell. The rest is always a
        // multiple of 8, since headers and cells are.
        if (m_binEnd > m_next)
            Put32(m_data, m_next, static_cast<uint32_t>(m_binEnd - m_next)); // one free cell
        m_next = m_binEnd;
    }
    // A bin is a multiple of 0x1000 holding its header plus the cell, e.g. a 0x2000 cell needs
    // Round(0x2020, 0x1000) = 0x3000.
    void NewBin(size_t cell)
    {
        CloseBin();
        const size_t start = m_binEnd;
        const size_t size = std::max(kBinUnit, Round(cell + kBinHeader, kBinUnit));
        m_data.resize(start + size, '\0');
        std::memcpy(&m_data[start], "hbin", 4);
        // Each bin records its own offset from the first bin and its size; only the first bin gets
        // the timestamp.
        Put32(m_data, start + 0x04, static_cast<uint32_t>(start - kBaseBlock));
        Put32(m_data, start + 0x08, static_cast<uint32_t>(size));
        if (start == kBaseBlock)
            Put64(m_data, start + 0x14, m_time);
        m_binEnd = start + size;
        m_next = start + kBinHeader;
    }

    std::string m_data;
    size_t m_next = 0, m_binEnd = 0;
    uint64_t m_time;
};

// About the bytes of the bins of a tree, so that they are laid out in one
// allocation (growing past it stays correct, only slower).
size_t ExpectedSize(const Key& k)
{
    // Counts fixed parts, names, list entries and about 8 bytes of header and rounding per cell.
    // String data counts double for its UTF-16 form.
    size_t n = kNkFixed + 8 + k.name.size() + 8 + 4 * k.values.size() + 16 + 8 * k.subkeys.size();
    for (const Value& v : k.values)
        n += kVkFixed + 8 + v.name.size() + 8 + (IsStringType(v.type) ? 2 : 1) * v.data.size();
    for (const Key& child : k.subkeys)
        n += ExpectedSize(child);
    return n;
}

class Writer {
public:
    // The estimate gets an eighth of slack, one spare bin and room for the security descriptor.
    Writer(std::string_view sd, uint64_t now, size_t expected)
        : m_bins(now, expected + expected / 8 + kBinUnit + sd.size()),
          m_now(now),
          m_sdBytes(sd)
    {
    }

    // On error *file is left untouched, and the partly filled buffer is dropped with the Writer.
    LONG Write(const Key& root, std::string* file)
    {
        // The shared security cell comes first; its use count is known at the end.
        m_sk = m_bins.Alloc(0x14 + m_sdBytes.size());
        uint32_t rootCell;
        LONG e = WriteKey(root, kNone, true, 0, &rootCell);
        if (e != ERROR_SUCCESS)
            return e;
        std::string& b = m_bins.Bytes();
        const size_t sk = m_bins.Data(m_sk);
        std::memcpy(&b[sk], "sk", 2);
        // Both list links point at the cell itself, since it is the only security cell.
        Put32(b, sk + 0x04, m_sk);
        Put32(b, sk + 0x08, m_sk);
        // Every key refers to this one cell, so its use count is the number of keys written.
        Put32(b, sk + 0x0C, m_keys);
        Put32(b, sk + 0x10, static_cast<uint32_t>(m_sdBytes.size()));
        std::memcpy(&b[sk + 0x14], m_sdBytes.data(), m_sdBytes.size());

        // Read before Finish, which hands the buffer over.
        const uint32_t binsSize = static_cast<uint32_t>(m_bins.BinsSize());
        std::string f = m_bins.Finish();
        std::memcpy(&f[0], "regf", 4);
        Put32(f, 0x04, 1);
        Put32(f, 0x08, 1); // equal sequence numbers: a clean hive
        Put64(f, 0x0C, m_now);
        Put32(f, 0x14, 1);
        Put32(f, 0x18, 5); // version 1.5: lh lists, big data
        Put32(f, 0x1C, 0); // primary file
        Put32(f, 0x20, 1); // direct memory load
        Put32(f, 0x24, rootCell);
        Put32(f, 0x28, binsSize);
        Put32(f, 0x2C, 1);
        std::u16string title;
        AfxText::Utf8ToUtf16(root.name, &title);
        // At most 31 units are copied, so the title area keeps at least one trailing zero unit.
        for (size_t i = 0; i < title.size() && i < 31; ++i)
            Put16(f, 0x30 + 2 * i, title[i]);
        // XOR of the first 127 dwords, read in host byte order.
        uint32_t sum = 0;
        for (size_t i = 0; i < 0x1FC; i += 4) {
            uint32_t v;
            std::memcpy(&v, &f[i], 4);
            sum ^= v;
        }
        // All-ones and zero are not used as sums; they are replaced by their neighbours.
        if (sum == 0xFFFFFFFFu)
            sum = 0xFFFFFFFEu;
        if (sum == 0)
            sum = 1;
        Put32(f, 0x1FC, sum);
        *file = std::move(f);
        return ERROR_SUCCESS;
    }

private:
    // Writes k and its whole subtree and returns the nk cell's offset in *out. The nk cell is
    // allocated first, so children can be given it as their parent. It is filled last, once
    // counts, lists and maxima are known.
    LONG WriteKey(const Key& k, uint32_t parent, bool root, int depth, uint32_t* out)
    {
        if (depth > kMaxKeyDepth)
            return ERROR_BADKEY; // no hive holds keys nested deeper
        HiveName name;
        // Only an unnamed root is written as "ROOT"; unnamed subkeys keep their empty name.
        if (!MakeName(k.name.empty() && root ? std::string_view("ROOT") : std::string_view(k.name), &name))
            return ERROR_NO_UNICODE_TRANSLATION;
        const uint32_t nk = m_bins.Alloc(kNkFixed + name.bytes.size());
        ++m_keys;

        uint32_t valueList = kNone, maxValueName = 0, maxData = 0;
        if (!k.values.empty()) {
            std::vector<uint32_t> cells;
            cells.reserve(k.values.size());
            for (const Value& v : k.values) {
                uint32_t cell, nameBytes, dataBytes;
                LONG e = WriteValue(v, &cell, &nameBytes, &dataBytes);
                if (e != ERROR_SUCCESS)
                    return e;
                cells.push_back(cell);
                maxValueName = std::max(maxValueName, nameBytes);
                maxData = std::max(maxData, dataBytes);
            }
            // The value list comes after all its vk and data cells.
            valueList = m_bins.Alloc(4 * cells.size());
            std::string& b = m_bins.Bytes();
            for (size_t i = 0; i < cells.size(); ++i)
                Put32(b, m_bins.Data(valueList) + 4 * i, cells[i]);
        }

        // Subkeys in the order lookups expect: by upper-case UTF-16 name.
        std::vector<HiveName> names(k.subkeys.size());
        for (size_t i = 0; i < k.subkeys.size(); ++i)
            if (!MakeName(k.subkeys[i].name, &names[i]))
                return ERROR_NO_UNICODE_TRANSLATION;
        std::vector<size_t> order(k.subkeys.size());
        std::iota(order.begin(), order.end(), 0);
        // Subkeys whose names differ only in case compare equal, so their relative order is left
        // to std::sort.
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a].upper < names[b].upper; });
        std::vector<std::pair<uint32_t, uint32_t>> children; // cell, hash
        children.reserve(order.size());
        uint32_t maxSubkeyName = 0;
        for (size_t i : order) {
            uint32_t cell;
            LONG e = WriteKey(k.subkeys[i], nk, false, depth + 1, &cell);
            if (e != ERROR_SUCCESS)
                return e;
            children.emplace_back(cell, NameHash(names[i].upper));
            // Longest subkey name in UTF-16 bytes, whatever form the name is stored in.
            maxSubkeyName = std::max(maxSubkeyName, static_cast<uint32_t>(2 * names[i].units));
        }
        const uint32_t subkeyList = children.empty() ? kNone : WriteSubkeyList(children);

        // Taken after the recursion, since the children's allocations may have grown the buffer.
        std::string& b = m_bins.Bytes();
        const size_t p = m_bins.Data(nk);
        std::memcpy(&b[p], "nk", 2);
        // 0x000C are the root-only flags; 0x0020 marks a Latin-1 name.
        Put16(b, p + 0x02, static_cast<uint16_t>((root ? 0x000C : 0) | (name.compressed ? 0x0020 : 0)));
        // A zero lastWrite means the key takes the time of writing.
        Put64(b, p + 0x04, k.lastWrite ? k.lastWrite : m_now);
        Put32(b, p + 0x10, parent);
        Put32(b, p + 0x14, static_cast<uint32_t>(children.size()));
        Put32(b, p + 0x1C, subkeyList);
        Put32(b, p + 0x20, kNone);
        Put32(b, p + 0x24, static_cast<uint32_t>(k.values.size()));
        Put32(b, p + 0x28, valueList);
        Put32(b, p + 0x2C, m_sk);
        Put32(b, p + 0x30, kNone); // no class
        Put32(b, p + 0x34, maxSubkeyName);
        Put32(b, p + 0x3C, maxValueName);
        Put32(b, p + 0x40, maxData);
        Put16(b, p + 0x48, static_cast<uint16_t>(name.bytes.size()));
        std::memcpy(&b[p + kNkFixed], name.bytes.data(), name.bytes.size());
        *out = nk;
        return ERROR_SUCCESS;
    }

    // Returns the vk offset, plus the name length in UTF-16 bytes and the stored data size that
    // the parent's maxima track.
    LONG WriteValue(const Value& v, uint32_t* out, uint32_t* nameBytes, uint32_t* dataBytes)
    {
        // Most names and strings are ASCII: written straight into their cells.
        HiveName name;
        std::string_view nameBytesView = v.name;
        bool compressed = true;
        size_t units = v.name.size();
        if (!IsAscii(v.name)) {
            if (!MakeName(v.name, &name))
                return ERROR_NO_UNICODE_TRANSLATION;
            nameBytesView = name.bytes;
            compressed = name.compressed;
            units = name.units;
        }
        // The name length is stored in 16 bits.
        if (nameBytesView.size() > 0xFFFF)
            return ERROR_INVALID_PARAMETER;
        // Plain ASCII strings are widened by interleaving zero bytes straight into the cell,
        // skipping the copy DataToHive would make. Raw data is stored exactly as given.
        const bool widen = IsStringType(v.type) && !v.raw && IsAscii(v.data);
        std::string converted;
        std::string_view data = v.data;
        if (!widen && !v.raw) {
            converted = DataToHive(v.type, v.data);
            data = converted;
        }
        const size_t size = widen ? 2 * v.data.size() : data.size();
        // The high bit of the size field marks inline data, so sizes must stay below 2^31.
        if (size >= 0x80000000u)
            return ERROR_INVALID_PARAMETER;
        // Big data is split from one contiguous buffer, so a widened string too large for one cell
        // is converted in full after all.
        if (widen && size > kMaxDataCell) {
            converted = DataToHive(v.type, v.data);
            data = converted;
        }
        const uint32_t vk = m_bins.Alloc(kVkFixed + nameBytesView.size());
        uint32_t dataField = 0, sizeField = static_cast<uint32_t>(size);
        char inlineData[4] = {};
        // Up to 4 bytes live in the offset field itself, e.g. REG_SZ "ab" widens to "a\0b\0", size
        // 4. Empty data gives size field 0x80000000 and four zero bytes.
        if (size <= 4) {
            sizeField |= 0x80000000u; // kept in the offset field itself
            if (widen)
                for (size_t i = 0; i < v.data.size(); ++i)
                    inlineData[2 * i] = v.data[i];
            else
                std::memcpy(inlineData, data.data(), size);
        } else if (size <= kMaxDataCell) {
            dataField = m_bins.Alloc(size);
            char* p = &m_bins.Bytes()[m_bins.Data(dataField)];
            if (widen) {
                for (size_t i = 0; i < v.data.size(); ++i) {
                    p[2 * i] = v.data[i];
                    p[2 * i + 1] = '\0';
                }
            } else {
                std::memcpy(p, data.data(), size);
            }
        } else {
            dataField = WriteBigData(data);
        }
        std::string& b = m_bins.Bytes();
        const size_t p = m_bins.Data(vk);
        std::memcpy(&b[p], "vk", 2);
        Put16(b, p + 0x02, static_cast<uint16_t>(nameBytesView.size()));
        Put32(b, p + 0x04, sizeField);
        if (size <= 4)
            std::memcpy(&b[p + 0x08], inlineData, 4);
        else
            Put32(b, p + 0x08, dataField);
        Put32(b, p + 0x0C, v.type);
        // 0x0001 marks a Latin-1 value name.
        Put16(b, p + 0x10, static_cast<uint16_t>(compressed ? 0x0001 : 0));
        std::memcpy(&b[p + kVkFixed], nameBytesView.data(), nameBytesView.size());
        *out = vk;
        *nameBytes = static_cast<uint32_t>(2 * units);
        *dataBytes = static_cast<uint32_t>(size);
        return ERROR_SUCCESS;
    }

    // Splits data into segments of kMaxDataCell bytes, e.g. 40000 bytes give 16344, 16344 and
    // 7312. It returns the db cell, which points at the list of segment cells.
    uint32_t WriteBigData(std::string_view data)
    {
        std::vector<uint32_t> segments;
        for (size_t at = 0; at < data.size(); at += kMaxDataCell) {
            const size_t n = std::min(kMaxDataCell, data.size() - at);
            // Readers take a segment's length as its cell's size less 8, as
            // Windows sizes them: a shorter last segment gets that room too.
            const uint32_t cell = m_bins.Alloc(n + 4);
            std::memcpy(&m_bins.Bytes()[m_bins.Data(cell)], data.data() + at, n);
            segments.push_back(cell);
        }
        const uint32_t list = m_bins.Alloc(4 * segments.size());
        for (size_t i = 0; i < segments.size(); ++i)
            Put32(m_bins.Bytes(), m_bins.Data(list) + 4 * i, segments[i]);
        const uint32_t db = m_bins.Alloc(8);
        std::string& b = m_bins.Bytes();
        std::memcpy(&b[m_bins.Data(db)], "db", 2);
        Put16(b, m_bins.Data(db) + 2, static_cast<uint16_t>(segments.size()));
        Put32(b, m_bins.Data(db) + 4, list);
        return db;
    }

    // Each lh entry is 8 bytes: the child's nk offset, then its name hash. Items keep the sorted
    // order given.
    uint32_t WriteLeaf(const std::pair<uint32_t, uint32_t>* items, size_t n)
    {
        const uint32_t lh = m_bins.Alloc(4 + 8 * n);
        std::string& b = m_bins.Bytes();
        const size_t p = m_bins.Data(lh);
        std::memcpy(&b[p], "lh", 2);
        Put16(b, p + 2, static_cast<uint16_t>(n));
        for (size_t i = 0; i < n; ++i) {
            Put32(b, p + 4 + 8 * i, items[i].first);
            Put32(b, p + 8 + 8 * i, items[i].second);
        }
        return lh;
    }

    // Up to 512 children fit one leaf. More are cut into leaves of 512 under an ri index, e.g.
    // 1100 children give leaves of 512, 512 and 76.
    uint32_t WriteSubkeyList(const std::vector<std::pair<uint32_t, uint32_t>>& children)
    {
        if (children.size() <= kMaxLeaf)
            return WriteLeaf(children.data(), children.size());
        std::vector<uint32_t> leaves;
        for (size_t at = 0; at < children.size(); at += kMaxLeaf)
            leaves.push_back(WriteLeaf(children.data() + at, std::min(kMaxLeaf, children.size() - at)));
        const uint32_t ri = m_bins.Alloc(4 + 4 * leaves.size());
        std::string& b = m_bins.Bytes();
        const size_t p = m_bins.Data(ri);
        std::memcpy(&b[p], "ri", 2);
        Put16(b, p + 2, static_cast<uint16_t>(leaves.size()));
        for (size_t i = 0; i < leaves.size(); ++i)
            Put32(b, p + 4 + 4 * i, leaves[i]);
        return ri;
    }

    Bins m_bins;
    uint64_t m_now;
    // A view of the caller's descriptor bytes, which must outlive the Writer.
    std::string_view m_sdBytes;
    uint32_t m_sk = 0;
    // Number of nk cells written so far; it becomes the security cell's use count.
    uint32_t m_keys = 0;
};

} // namespace

uint64_t FileTimeFromUnix(int64_t seconds)
{
    // Shifts by the seconds between the FILETIME and Unix epochs, then scales to 100-nanosecond
    // units.
    return static_cast<uint64_t>(seconds + 11644473600ll) * 10000000ull;
}

int64_t UnixFromFileTime(uint64_t fileTime)
{
    // Truncates any fraction of a second.
    return static_cast<int64_t>(fileTime / 10000000ull) - 11644473600ll;
}

uint64_t FileTimeNow()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Nanoseconds are added as 100-nanosecond units, so sub-second precision survives.
    return FileTimeFromUnix(ts.tv_sec) + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

LONG WriteHive(const Key& root, std::string_view sd, std::string* file)
{
    Writer w(sd, FileTimeNow(), ExpectedSize(root));
    return w.Write(root, file);
}

bool IsStringType(DWORD type)
{
    // REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ.
    return type == 1 || type == 2 || type == 7;
}

// Strings go from UTF-8 to UTF-16LE, with ASCII widened directly. Strings that fail conversion and
// all other types are returned byte for byte.
std::string DataToHive(DWORD type, std::string_view data)
{
    std::string out;
    if (IsStringType(type) && IsAscii(data)) {
        out.resize(2 * data.size(), '\0');
        for (size_t i = 0; i < data.size(); ++i)
            out[2 * i] = data[i];
        return out;
    }
    if (IsStringType(type) && AfxText::Utf8ToUtf16Le(data, &out))
        return out;
    return std::string(data);
}

// Strings become UTF-8 only if DataToHive turns that text back into exactly the same bytes.
// Otherwise *raw is set and the bytes are kept, so WriteValue stores them unchanged.
std::string DataFromWindows(DWORD type, std::string_view data, bool* raw)
{
    *raw = false;
    if (!IsStringType(type))
        return std::string(data);
    std::string text;
    if (AfxText::Utf16LeToUtf8(data, &text) && DataToHive(type, text) == data)
        return text;
    *raw = true;
    return std::string(data);
}

} // namespace ZarnHive
