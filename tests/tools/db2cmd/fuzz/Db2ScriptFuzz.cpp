// Fuzz target: db2cmd runs any script to an exit code, never a crash. It runs
// on a prefix of its own without a DB2 instance (the DB2 commands fail as
// they fail without a server), in a folder of its own for what the script
// redirects into.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

bool Setup()
{
    char work[] = "/tmp/zarn-fuzz-db2cmd-XXXXXX";
    if (!::mkdtemp(work))
        return false;
    const std::string prefix = std::string(work) + "/prefix";
    ::setenv("ZARN_PREFIX", prefix.c_str(), 1);
    ZarnPrefix::SetRoot(prefix);
    std::freopen("/dev/null", "w", stdout);
    return ::chdir(work) == 0;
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
    Db2Cmd::RunScript(lines, {"script.cmd", "ARG1"});
    return 0;
}
