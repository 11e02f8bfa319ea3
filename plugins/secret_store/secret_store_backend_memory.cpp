// The secret store's calls as both platforms make them: to the platform's
// own store once it has been found, or, where the platform has none, to the
// values of this process's memory, kept for this run only and shared by every
// backend of the process; the program says once why they are not kept.

#include "plugins/secret_store/secret_store_backend.h"

#include <QHash>
#include <QLoggingCategory>

#include <mutex>

namespace lumavex {

// Whether the values are kept, and why not; never a key's value.
Q_LOGGING_CATEGORY(lcSecretStore, "lumavex.plugin.secretstore", QtWarningMsg)

namespace {

struct MemoryValues {
    std::mutex mutex;
    QHash<QString, QString> values;
};

MemoryValues& memory()
{
    static MemoryValues m;
    return m;
}

void sayOnceInMemory(const std::string& why)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        qCWarning(lcSecretStore, "%s; the cloud sign-in is kept in memory for this run only", why.c_str());
    });
}

} // namespace

void SecretStoreBackend::open()
{
    if (m_opened)
        return;
    std::string why;
    m_persistent = openStore(why);
    m_opened = true;
    if (!m_persistent)
        sayOnceInMemory(why);
}

bool SecretStoreBackend::persistent()
{
    open();
    return m_persistent;
}

std::optional<QString> SecretStoreBackend::read(const QString& key)
{
    open();
    if (m_persistent)
        return readStored(key);
    std::lock_guard lock(memory().mutex);
    const auto it = memory().values.constFind(key);
    if (it == memory().values.constEnd())
        return std::nullopt;
    return *it;
}

void SecretStoreBackend::write(const QString& key, const QString& value)
{
    open();
    if (m_persistent) {
        writeStored(key, value);
        return;
    }
    std::lock_guard lock(memory().mutex);
    memory().values.insert(key, value);
}

void SecretStoreBackend::remove(const QString& key)
{
    open();
    if (m_persistent) {
        removeStored(key);
        return;
    }
    std::lock_guard lock(memory().mutex);
    memory().values.remove(key);
}

} // namespace lumavex
