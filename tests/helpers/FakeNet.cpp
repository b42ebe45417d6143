// Stand-in `net` for the process tests: appends its arguments to the file that
// ZARN_FAKE_NET_LOG names. "net start running" behaves as a service that is
// already running (exit 0); a service named "broken" fails with exit 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (const char* log = std::getenv("ZARN_FAKE_NET_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "%s[%s]", i > 1 ? " " : "", argv[i]);
            std::fputs("\n", f);
            std::fclose(f);
        }
    }
    if (argc >= 3 && std::strcmp(argv[2], "broken") == 0) {
        std::puts("System error 1058 has occurred.");
        return 2;
    }
    if (argc >= 3 && std::strcmp(argv[1], "start") == 0 && std::strcmp(argv[2], "running") == 0)
        std::puts("The requested service has already been started.");
    return 0;
}
