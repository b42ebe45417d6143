// Test program for the process tests.
//   exit N              exits with N
//   args FILE ARG...    writes the count, then each argument in [brackets] on a line
//   print               writes "to stdout" and "to stderr" to the two handles
//   fds FILE            writes the open descriptors above 2 to FILE
//   touch-later MS FILE waits MS milliseconds, then creates FILE
//   -i, -u, /service, /unregserver
//                       appends the switch to the file ZARN_TESTPROG_LOG names and
//                       exits with ZARN_TESTPROG_SWITCH_EXIT (default 0)
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 100;
    const std::string mode = argv[1];
    if (mode == "-i" || mode == "-u" || mode == "/service" || mode == "/unregserver") {
        const char* log = std::getenv("ZARN_TESTPROG_LOG");
        FILE* f = log ? std::fopen(log, "a") : nullptr;
        if (!f)
            return 101;
        std::fprintf(f, "%s\n", mode.c_str());
        std::fclose(f);
        const char* code = std::getenv("ZARN_TESTPROG_SWITCH_EXIT");
        return code ? std::atoi(code) : 0;
    }
    if (mode == "exit" && argc >= 3)
        return std::atoi(argv[2]);
    if (mode == "args" && argc >= 3) {
        FILE* f = std::fopen(argv[2], "w");
        if (!f)
            return 101;
        std::fprintf(f, "%d\n", argc - 3);
        for (int i = 3; i < argc; ++i)
            std::fprintf(f, "[%s]\n", argv[i]);
        std::fclose(f);
        return 0;
    }
    if (mode == "print") {
        std::fputs("to stdout\n", stdout);
        std::fputs("to stderr\n", stderr);
        return 0;
    }
    if (mode == "fds" && argc >= 3) {
        std::string list;
        if (DIR* d = opendir("/proc/self/fd")) {
            const int own = dirfd(d);
            while (dirent* e = readdir(d)) {
                const int fd = std::atoi(e->d_name);
                if (e->d_name[0] != '.' && fd > 2 && fd != own)
                    list += std::string(e->d_name) + " ";
            }
            closedir(d);
        }
        FILE* f = std::fopen(argv[2], "w");
        if (!f)
            return 101;
        std::fputs(list.c_str(), f);
        std::fclose(f);
        return 0;
    }
    if (mode == "touch-later" && argc >= 4) {
        usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
        FILE* f = std::fopen(argv[3], "w");
        if (f)
            std::fclose(f);
        return 0;
    }
    return 100;
}
