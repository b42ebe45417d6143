// db2cmd: DB2's command environment on the stand-in server (see Db2Script.h).
//
// usage: db2cmd SCRIPT [ARG]...
//        db2cmd /c /w /i COMMAND...   (the options in any order, - for /)
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Db2Script.h"
#include "ZarnPrefix.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: db2cmd SCRIPT [ARG]...\n");
        return 1;
    }
    std::string problem;
    if (!ZarnPrefix::Usable(&problem)) {
        std::fprintf(stderr, "The prefix cannot be used: %s.\n", problem.c_str());
        return 1;
    }
    // DB2CMD's options: run the command, wait for it, in this console.
    int first = 1;
    while (first < argc && (argv[first][0] == '/' || argv[first][0] == '-') && argv[first][1] != '\0'
           && argv[first][2] == '\0' && std::strchr("cwi", std::tolower(static_cast<unsigned char>(argv[first][1]))))
        ++first;
    if (first > 1) {
        if (first == argc) {
            std::fprintf(stderr, "usage: db2cmd /c /w /i COMMAND...\n");
            return 1;
        }
        return Db2Cmd::RunCommand(std::vector<std::string>(argv + first, argv + argc));
    }
    return Db2Cmd::RunFile(argv[1], std::vector<std::string>(argv + 1, argv + argc));
}
