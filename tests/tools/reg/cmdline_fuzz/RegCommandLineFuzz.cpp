// Fuzz target: the reg program's command line (one argument a line) on a
// prefix of its own gives an exit code and a message, never a crash. Files it
// names stay in its working folder: arguments that lead elsewhere (a drive,
// "..", a native path, another prefix) are left out.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AfxText.h"

int ZarnRegMain(int argc, char** argv);

namespace {

// The program's own folder in the temporary folder (TMPDIR), removed when the run
// ends. Each input runs there (the files it names land in it), and the
// folder the run was started in is the current one again after it, so that
// a corpus named relative to it is read to its end.
struct Work {
    std::string folder;
    int home = -1;
    Work()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/zarn-fuzz-reg-XXXXXX";
        if (!::mkdtemp(work.data()))
            return;
        folder = work;
        home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::setenv("ZARN_PREFIX", (folder + "/prefix").c_str(), 1);
        // No question may wait for an answer; what it prints is not looked at.
        std::freopen("/dev/null", "r", stdin);
        std::freopen("/dev/null", "w", stdout);
    }
    ~Work()
    {
        if (home >= 0 && ::fchdir(home) == 0)
            ::close(home);
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    bool Ready() const { return home >= 0; }
};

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
    static Work work;
    if (!work.Ready())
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
    if (::chdir(work.folder.c_str()) != 0)
        return 0;
    ZarnRegMain(static_cast<int>(args.size()), argv.data());
    if (::fchdir(work.home) != 0)
        std::abort();
    return 0;
}
