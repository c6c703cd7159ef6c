// Preloaded into the helper: records every fsync, fdatasync and rename, in order, as lines of
// the file named by LKS_SYNC_LOG ("sync <path>", "rename <from> <to>"), then does the call.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Serializes Record so lines from threads that sync or rename at the same time never interleave in
// the log.
std::mutex g_mutex;

void Record(const char* what, const char* a, const char* b)
{
    // Without LKS_SYNC_LOG nothing is logged, but the wrapped call still runs.
    const char* log = std::getenv("LKS_SYNC_LOG");
    if (!log)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The log is opened in append mode on each call, so every write lands at the end even though
    // no descriptor is kept open.
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[8400];
    // The buffer fits two 4096-byte paths plus the word. snprintf returns the untruncated length,
    // so the write is clamped to sizeof line - 1 and a cut line loses its newline.
    const int n =
        std::snprintf(line, sizeof line, "%s %s%s%s\n", what, a, b ? " " : "", b ? b : "");
    if (n > 0)
        (void)!::write(fd, line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
    ::close(fd);
}

void RecordFd(const char* what, int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    // readlink does not end its result with a null, so one is added here. If it fails and returns
    // -1, the path logged is empty.
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    Record(what, path, nullptr);
}

template <typename F>
F Next(const char* name)
{
    // RTLD_NEXT finds the next definition of name after this library, which is the function being
    // wrapped.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd)
{
    // Static, so the lookup happens once per wrapper.
    static auto real = Next<int (*)(int)>("fsync");
    // A sync is logged before the call, whether or not it succeeds.
    RecordFd("sync", fd);
    return real(fd);
}

int fdatasync(int fd)
{
    static auto real = Next<int (*)(int)>("fdatasync");
    RecordFd("sync", fd);
    return real(fd);
}

int rename(const char* from, const char* to)
{
    static auto real = Next<int (*)(const char*, const char*)>("rename");
    // A rename is logged only after it succeeds, so the log lists only renames that took place.
    const int r = real(from, to);
    if (r == 0)
        Record("rename", from, to);
    return r;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    // Paths are logged as given, without being resolved against the directory descriptors.
    const int r = real(fromDir, from, toDir, to);
    if (r == 0)
        Record("rename", from, to);
    return r;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    static auto real = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const int r = real(fromDir, from, toDir, to, flags);
    if (r == 0)
        Record("rename", from, to);
    return r;
}

}  // extern "C"
