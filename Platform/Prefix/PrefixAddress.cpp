/*
 * Gives each prefix a loopback address of its own, kept as one line of text in the prefix's
 * address file. LoopbackAddress first checks a process-wide cache tagged with the prefix
 * generation, so after SetRoot the next call reads the new prefix's file. Otherwise it sweeps
 * orphaned drafts, reads the record, and allocates one when the file is missing. Allocation takes
 * a candidate from the test seam's draw or at random, and draws again while a listening TCP socket
 * holds it. It writes the candidate to a per-process draft and links the draft into place, so
 * competing processes all end up with the record linked first.
 */
#include "PrefixAddress.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "PrefixTestSeam.h"
#include "ZarnPrefix.h"

namespace ZarnPrefix {
namespace {

const char kRecord[] = "/address";
const char kDraftPrefix[] = "address.new.";
constexpr int kDraws = 64;

// Holds the last address found and the generation it belongs to. An address of 0 means nothing is
// cached, which a valid record can never produce because it starts with 127.
struct Cache {
    std::mutex lock;
    uint64_t generation = 0;
    uint32_t address = 0;
};

Cache& GetCache()
{
    static Cache* cache = new Cache; // sockets may still be used by static destructors
    return *cache;
}

bool ReadRecord(const std::string& file, std::string* text)
{
    // O_NOFOLLOW refuses a record that is a symbolic link. When open fails, errno is left from
    // open, and LoopbackAddress tests it for ENOENT.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A single read of at most 64 bytes is enough for one dotted address and its line end.
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n < 0)
        return false;
    text->assign(buf, static_cast<size_t>(n));
    return true;
}

uint32_t RandomAddress()
{
    uint8_t r[3] = {0, 0, 0};
    // If getrandom fails or returns fewer bytes, bytes mixed from the process id and the time are
    // used instead.
    if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
        const uint32_t mix = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(time(nullptr));
        std::memcpy(r, &mix, sizeof r);
    }
    const uint32_t second = 16 + r[0] % 239; // 16..254
    const uint32_t fourth = 1 + r[2] % 254; // 1..254
    return htonl((127u << 24) | (second << 16) | (static_cast<uint32_t>(r[1]) << 8) | fourth);
}

// True when a socket of this host listens on the address (any port): the
// address is another machine's.
bool AddressInUse(uint32_t networkOrder)
{
    // The kernel's tables show the address as the hexadecimal of its bytes in memory.
    char wanted[16];
    // The trailing colon ends the address field, so the 9-character compare below matches exactly
    // this address followed by its port separator.
    std::snprintf(wanted, sizeof wanted, "%08X:", static_cast<unsigned>(networkOrder));
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        // sl local remote state ...
        char local[64] = {0}, remote[64] = {0}, state[8] = {0};
        // Lines that do not yield three fields are skipped. Only state 0A (listening) counts, so
        // connections that merely use the address do not.
        if (std::sscanf(line.c_str(), " %*s %63s %63s %7s", local, remote, state) != 3)
            continue;
        if (std::strcmp(state, "0A") == 0 && std::strncmp(local, wanted, 9) == 0)
            return true;
    }
    return false;
}

uint32_t Draw()
{
    // The draw is copied under the seam's lock and called after the lock is released, so the lock
    // is not held while a test's draw runs.
    std::function<uint32_t()> draw;
    {
        PrefixTestSeam& seam = PrefixTestSeam::Get();
        std::lock_guard<std::mutex> guard(seam.lock);
        draw = seam.addressDraw;
    }
    return draw ? draw() : RandomAddress();
}

// A new address: drawn again while one is in use, a bounded number of times.
uint32_t FreeAddress()
{
    uint32_t candidate = Draw();
    // At most kDraws candidates are tried. If every one is in use, the last is returned anyway.
    for (int i = 1; i < kDraws && AddressInUse(candidate); ++i)
        candidate = Draw();
    return candidate;
}

// The drafts of allocations whose process is gone: a kill between their
// making and their removal leaves them.
void SweepDrafts(const std::string& root)
{
    DIR* d = opendir(root.c_str());
    if (!d)
        return;
    const size_t n = sizeof kDraftPrefix - 1;
    std::vector<std::string> stale;
    while (struct dirent* e = readdir(d)) {
        // Only names of the form address.new.<digits> with a whole positive number count. The
        // record itself and other files are left alone.
        if (std::strncmp(e->d_name, kDraftPrefix, n) != 0)
            continue;
        const char* digits = e->d_name + n;
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end != '\0' || pid <= 0)
            continue;
        // A draft is removed only when its process is known to be gone (kill reports ESRCH). This
        // process's own drafts, those of live processes, and those of processes it may not signal
        // are all kept.
        if (static_cast<pid_t>(pid) != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            stale.push_back(root + "/" + e->d_name);
    }
    closedir(d);
    for (const std::string& f : stale)
        unlink(f.c_str());
}

// Writes a new record unless another process got there first; either way the
// record that stands is read back.
bool Allocate(const std::string& file, uint32_t* address, std::string* error)
{
    // The draft name carries the process id, so allocations in different processes write different
    // files, and SweepDrafts can tell which ones are orphaned.
    const std::string temp = file + ".new." + std::to_string(getpid());
    const uint32_t candidate = FreeAddress();
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &candidate, text, sizeof text);
    const std::string line = std::string(text) + "\n";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    // The text is synced before the link, so the data is on disk before the name that other
    // processes read exists.
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
    close(fd);
    // link() does not replace: the first record made stays the machine's.
    const bool linked = written && (link(temp.c_str(), file.c_str()) == 0 || errno == EEXIST);
    // The draft name is removed whether or not the link worked. On success the data stays
    // reachable through the record's name.
    unlink(temp.c_str());
    if (!linked) {
        *error = "cannot write " + file + ": " + std::strerror(errno);
        return false;
    }
    // The record is read back instead of using candidate, because on EEXIST another process's
    // address is the one that stands.
    std::string stored;
    if (!ReadRecord(file, &stored) || !ParseLoopbackAddress(stored, address)) {
        *error = file + " does not hold a loopback address of 127.0.0.0/8 outside 127.0.0.0/16";
        return false;
    }
    return true;
}

} // namespace

bool ParseLoopbackAddress(const std::string& text, uint32_t* networkOrder)
{
    std::string s = text;
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    if (s.empty() || s.size() > 15 || s.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    in_addr a{};
    if (inet_pton(AF_INET, s.c_str(), &a) != 1)
        return false;
    const uint32_t host = ntohl(a.s_addr);
    if ((host >> 24) != 127 || ((host >> 16) & 0xFF) == 0)
        return false;
    *networkOrder = a.s_addr;
    return true;
}

bool LoopbackAddress(uint32_t* networkOrder, std::string* error)
{
    std::string ignored;
    std::string& message = error ? *error : ignored;
    Cache& cache = GetCache();
    // The generation is read before the cache is checked and is stored with the result, so a
    // SetRoot after caching makes the next call read the record again.
    const uint64_t generation = Generation();
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.generation == generation && cache.address) {
            *networkOrder = cache.address;
            return true;
        }
    }
    std::string file;
    // Root throws when the prefix folder cannot be used, and its text becomes the error here.
    try {
        file = Root() + kRecord;
    } catch (const std::exception& e) {
        message = e.what();
        return false;
    }
    uint32_t address = 0;
    std::string text;
    // The folder swept is the record's path without the trailing /address.
    SweepDrafts(file.substr(0, file.size() - (sizeof kRecord - 1)));
    if (ReadRecord(file, &text)) {
        if (!ParseLoopbackAddress(text, &address)) {
            message = file + " does not hold a loopback address of 127.0.0.0/8 outside 127.0.0.0/16";
            return false;
        }
    } else if (errno != ENOENT) {
        message = "cannot read " + file + ": " + std::strerror(errno);
        return false;
    } else if (!Allocate(file, &address, &message)) {
        return false;
    }
    // The cache is filled only on success, so a failed lookup is tried again on the next call.
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.generation = generation;
    cache.address = address;
    *networkOrder = address;
    return true;
}

} // namespace ZarnPrefix

PrefixTestSeam& PrefixTestSeam::Get()
{
    static PrefixTestSeam* seam = new PrefixTestSeam; // addresses may still be drawn by static destructors
    return *seam;
}
