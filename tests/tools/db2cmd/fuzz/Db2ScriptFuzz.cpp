// Fuzz target: db2cmd runs any script to an exit code, never a crash. It runs
// on a prefix of its own without a DB2 instance (the DB2 commands fail as
// they fail without a server), in a folder of its own for what the script
// redirects into, removed when the program ends.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Db2Script.h"
#include "ZarnPrefix.h"

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string g_work;
int g_home = -1; // the folder the program started in: corpus paths are relative to it

void RemoveWork()
{
    std::error_code ec;
    std::filesystem::remove_all(g_work, ec);
}

bool Setup()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zarn-fuzz-db2cmd-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return false;
    g_work = pattern;
    std::atexit(RemoveWork);
    g_home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string prefix = g_work + "/prefix";
    ::setenv("ZARN_PREFIX", prefix.c_str(), 1);
    ZarnPrefix::SetRoot(prefix);
    std::freopen("/dev/null", "w", stdout);
    return g_home >= 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    // Redirections stay in the working folder: no target leads out of it
    // (a native path, "..", a drive).
    for (const std::string& l : lines) {
        const size_t gt = l.find('>');
        if (gt != std::string::npos && l.find_first_of("/:", gt) != std::string::npos)
            return 0;
        if (gt != std::string::npos && l.find("..", gt) != std::string::npos)
            return 0;
    }
    // A jump back loops for ever, as in cmd: every label follows every jump.
    const auto isLabel = [](const std::string& l) {
        const size_t first = l.find_first_not_of(" \t\r\n");
        return first != std::string::npos && l[first] == ':';
    };
    for (size_t i = 0; i < lines.size(); ++i)
        if (Lower(lines[i]).find("goto") != std::string::npos)
            for (size_t j = 0; j < i; ++j)
                if (isLabel(lines[j]))
                    return 0;
    // What the script redirects lands in the work folder; the program goes
    // back to its own folder after each input.
    if (::chdir(g_work.c_str()) != 0)
        return 0;
    Db2Cmd::RunScript(lines, {"script.cmd", "ARG1"});
    if (::fchdir(g_home) != 0)
        std::abort();
    return 0;
}
