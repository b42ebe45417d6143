// db2cmd: DB2's command environment on the stand-in server (see Db2Script.h).
//
// usage: db2cmd SCRIPT [ARG]...
#include <cstdio>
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
    return Db2Cmd::RunFile(argv[1], std::vector<std::string>(argv + 1, argv + argc));
}
