// sqldmo: the SQL-DMO stand-in's undo of a database creation cut short, as an
// install's undo note runs it (see SqlDmo.h, UndoCreation).
//
// usage: sqldmo undo-create SERVER PORT LOGIN DATABASE KEY
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SqlDmo.h"
#include "ZarnPrefix.h"

int main(int argc, char** argv)
{
    char* end = nullptr;
    const long port = argc == 7 ? std::strtol(argv[3], &end, 10) : 0;
    if (argc != 7 || std::strcmp(argv[1], "undo-create") != 0 || *end != '\0' || port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: sqldmo undo-create SERVER PORT LOGIN DATABASE KEY\n");
        return 1;
    }
    std::string problem;
    if (!ZarnPrefix::Usable(&problem)) {
        std::fprintf(stderr, "The prefix cannot be used: %s.\n", problem.c_str());
        return 1;
    }
    std::string message;
    const int code = SQLDMO::UndoCreation(argv[2], static_cast<int>(port), argv[4], argv[5], argv[6], message);
    std::fprintf(code == 0 ? stdout : stderr, "%s\n", message.c_str());
    return code;
}
