// libzip's entry points that the EPUB engine uses, handed on to the library when the first book
// is opened: the library and OpenSSL's libcrypto, which it needs, are not loaded at every start
// of the programs (a reader showing a PDF book never needs them; loading them cost every start
// a few milliseconds). Without the library a book fails to open as a damaged archive does.
#include <dlfcn.h>
#include <zip.h>

#include <cstring>
#include <type_traits>

namespace {

struct SZip {
    zip_t* (*open)(const char*, int, int*) = nullptr;
    zip_int64_t (*get_num_entries)(zip_t*, zip_flags_t) = nullptr;
    const char* (*get_name)(zip_t*, zip_uint64_t, zip_flags_t) = nullptr;
    void (*stat_init)(zip_stat_t*) = nullptr;
    int (*stat_index)(zip_t*, zip_uint64_t, zip_flags_t, zip_stat_t*) = nullptr;
    zip_file_t* (*fopen_index)(zip_t*, zip_uint64_t, zip_flags_t) = nullptr;
    zip_int64_t (*fread)(zip_file_t*, void*, zip_uint64_t) = nullptr;
    int (*fclose)(zip_file_t*) = nullptr;
    void (*discard)(zip_t*) = nullptr;
};

const SZip& Zip()
{
    static const SZip zip = [] {
        SZip z;
        void* lib = dlopen("libzip.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return z;  // every call reports a failure
        auto bind = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        };
        bind(z.open, "zip_open");
        bind(z.get_num_entries, "zip_get_num_entries");
        bind(z.get_name, "zip_get_name");
        bind(z.stat_init, "zip_stat_init");
        bind(z.stat_index, "zip_stat_index");
        bind(z.fopen_index, "zip_fopen_index");
        bind(z.fread, "zip_fread");
        bind(z.fclose, "zip_fclose");
        bind(z.discard, "zip_discard");
        // Only all of them together: an archive opened must also be closable.
        if (!z.open || !z.get_num_entries || !z.get_name || !z.stat_init || !z.stat_index ||
            !z.fopen_index || !z.fread || !z.fclose || !z.discard)
            z = SZip();
        return z;  // the library stays loaded for the rest of the process
    }();
    return zip;
}

}  // namespace

extern "C" {

zip_t* zip_open(const char* path, int flags, int* errorp)
{
    if (const auto fn = Zip().open)
        return fn(path, flags, errorp);
    if (errorp)
        *errorp = ZIP_ER_OPEN;
    return nullptr;
}

// The calls below only ever get an archive that zip_open returned, so the library is there.

zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags)
{
    return Zip().get_num_entries(archive, flags);
}

const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
    return Zip().get_name(archive, index, flags);
}

void zip_stat_init(zip_stat_t* st)
{
    if (const auto fn = Zip().stat_init)
        fn(st);
    else
        std::memset(st, 0, sizeof *st);
}

int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* st)
{
    return Zip().stat_index(archive, index, flags, st);
}

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
    return Zip().fopen_index(archive, index, flags);
}

zip_int64_t zip_fread(zip_file_t* file, void* buf, zip_uint64_t n)
{
    return Zip().fread(file, buf, n);
}

int zip_fclose(zip_file_t* file)
{
    return Zip().fclose(file);
}

void zip_discard(zip_t* archive)
{
    Zip().discard(archive);
}

}  // extern "C"
