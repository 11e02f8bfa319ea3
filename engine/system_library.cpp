/*
 * Opens a shared library at the first symbol lookup and keeps its handle for later ones.
 */
#include "engine/system_library.h"

#include <QLoggingCategory>

#include <dlfcn.h>

namespace lumavex::engine {

namespace {

Q_LOGGING_CATEGORY(lcSystemLibrary, "lumavex.engine", QtWarningMsg)

} // namespace

void* SystemLibrary::resolve(const char* symbol)
{
    // Concurrent first callers wait for this single attempt; a failed open is not retried.
    std::call_once(m_opened, [this] {
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            qCWarning(lcSystemLibrary, "cannot open %s: %s", m_soname, dlerror());
    });
    return m_handle ? dlsym(m_handle, symbol) : nullptr;
}

} // namespace lumavex::engine
