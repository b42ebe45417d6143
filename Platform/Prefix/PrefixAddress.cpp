#include "PrefixAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "ZarnPrefix.h"

namespace ZarnPrefix {
namespace {

const char kRecord[] = "/address";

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
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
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
    if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
        const uint32_t mix = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(time(nullptr));
        std::memcpy(r, &mix, sizeof r);
    }
    const uint32_t second = 16 + r[0] % 239; // 16..254
    const uint32_t fourth = 1 + r[2] % 254; // 1..254
    return htonl((127u << 24) | (second << 16) | (static_cast<uint32_t>(r[1]) << 8) | fourth);
}

// Writes a new record unless another process got there first; either way the
// record that stands is read back.
bool Allocate(const std::string& file, uint32_t* address, std::string* error)
{
    const std::string temp = file + ".new." + std::to_string(getpid());
    const uint32_t candidate = RandomAddress();
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &candidate, text, sizeof text);
    const std::string line = std::string(text) + "\n";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
    close(fd);
    // link() does not replace: the first record made stays the machine's.
    const bool linked = written && (link(temp.c_str(), file.c_str()) == 0 || errno == EEXIST);
    unlink(temp.c_str());
    if (!linked) {
        *error = "cannot write " + file + ": " + std::strerror(errno);
        return false;
    }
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
    const uint64_t generation = Generation();
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.generation == generation && cache.address) {
            *networkOrder = cache.address;
            return true;
        }
    }
    std::string file;
    try {
        file = Root() + kRecord;
    } catch (const std::exception& e) {
        message = e.what();
        return false;
    }
    uint32_t address = 0;
    std::string text;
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
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.generation = generation;
    cache.address = address;
    *networkOrder = address;
    return true;
}

std::string LoopbackAddressText()
{
    uint32_t a = 0;
    if (!LoopbackAddress(&a))
        return {};
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

} // namespace ZarnPrefix
