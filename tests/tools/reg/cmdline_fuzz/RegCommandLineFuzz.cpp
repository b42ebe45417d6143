// Fuzz target: the reg program's command line (one argument a line) on a
// prefix of its own gives an exit code and a message, never a crash. Files it
// names stay in its working folder: arguments that lead elsewhere (a drive,
// "..", a native path, another prefix) are left out.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AfxText.h"

int ZarnRegMain(int argc, char** argv);

namespace {

bool Setup()
{
    char work[] = "/tmp/zarn-fuzz-reg-XXXXXX";
    if (!::mkdtemp(work))
        return false;
    ::setenv("ZARN_PREFIX", (std::string(work) + "/prefix").c_str(), 1);
    // No question may wait for an answer; what it prints is not looked at.
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    return ::chdir(work) == 0;
}

bool StaysHere(const std::string& a)
{
    static const char* const kSwitches[] = {"v", "ve", "va", "s", "f", "y", "t", "d"};
    if (!a.empty() && (a[0] == '/' || a[0] == '-')) {
        for (const char* s : kSwitches)
            if (AfxText::EqualNoCase(std::string_view(a).substr(1), s))
                return true;
        return false;
    }
    return a.find_first_of("/:") == std::string::npos && a.find("..") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args{"reg"};
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = text.find('\n', at);
        args.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (!StaysHere(args.back()))
            return 0;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ZarnRegMain(static_cast<int>(args.size()), argv.data());
    return 0;
}
