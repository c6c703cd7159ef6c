// Stands in for the reader or the library manager in the uninstall tests; the tests copy it
// into an install folder under the programs' names. argv[1] is a marker path: "<marker>.ready"
// appears once the close handler is in place, and each close request appends "close" to
// "<marker>". argv[2] "close" quits on the request (the normal close path), "ignore" stays (one
// that asks the user first).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

volatile sig_atomic_t g_closeRequested = 0;

void OnTerm(int)
{
    g_closeRequested = 1;
}

void Append(const char* path, const char* text)
{
    if (FILE* f = std::fopen(path, "a")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const char* marker = argv[1];
    const bool closes = std::strcmp(argv[2], "close") == 0;
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigaction(SIGTERM, &sa, nullptr);

    char ready[4096];
    std::snprintf(ready, sizeof ready, "%s.ready", marker);
    Append(ready, "");

    // Bounded life: never outlive a failed test by much.
    for (int i = 0; i < 1200; ++i) {
        if (g_closeRequested) {
            g_closeRequested = 0;
            Append(marker, "close\n");
            if (closes)
                return 0;
        }
        usleep(50 * 1000);
    }
    return 3;
}
