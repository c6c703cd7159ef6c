// Stands in for a running reader in the process-control tests. argv[1] is a marker path:
// "<marker>.ready" appears once the close handler is in place, "<marker>" when the close
// request arrives. Built twice: one copy closes on the request, the other ignores it.
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

const char* g_marker = nullptr;
volatile sig_atomic_t g_closeRequested = 0;

void OnTerm(int)
{
    g_closeRequested = 1;
}

void Touch(const char* path)
{
    if (FILE* f = std::fopen(path, "w"))
        std::fclose(f);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    g_marker = argv[1];
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigaction(SIGTERM, &sa, nullptr);

    char ready[4096];
    std::snprintf(ready, sizeof ready, "%s.ready", g_marker);
    Touch(ready);

    // Bounded life: never outlive a failed test by much.
    for (int i = 0; i < 600; ++i) {
        if (g_closeRequested) {
            g_closeRequested = 0;
            Touch(g_marker);
#ifndef LKS_IGNORE_CLOSE
            return 0;
#endif
        }
        usleep(100 * 1000);
    }
    return 3;
}
