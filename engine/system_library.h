#pragma once
// A library of the system that is opened at the first call into it, not when
// the program starts: the sound server's, the desktop's secret store's and
// the DNS-SD daemon's client libraries, with all they pull in, are not
// needed for the first frame, and loading them held it up. The program links
// small forwarding functions of the same names in their place (LUMAVEX_FORWARD).
// When the library cannot be opened, each call answers its failure value, as
// a library without a running service would.

#include <mutex>

namespace lumavex::engine {

class SystemLibrary {
public:
    // `soname` as the loader finds it ("libpulse.so.0").
    explicit SystemLibrary(const char* soname) : m_soname(soname) {}
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // The address of `symbol` in the library or the libraries it needs;
    // null when either is missing. Safe from any thread.
    void* resolve(const char* symbol);

private:
    const char* m_soname;
    std::once_flag m_opened;
    void* m_handle = nullptr;
};

} // namespace lumavex::engine

// The body of a forwarding function: calls the library's own `fn` with the
// arguments, or returns `fallback` (left empty in a function that returns
// nothing) when it cannot be found.
#define LUMAVEX_FORWARD(lib, fn, fallback, ...)                                                                        \
    do {                                                                                                               \
        static const auto real = reinterpret_cast<decltype(&::fn)>((lib).resolve(#fn));                                \
        if (!real)                                                                                                     \
            return fallback;                                                                                           \
        return real(__VA_ARGS__);                                                                                      \
    } while (false)
