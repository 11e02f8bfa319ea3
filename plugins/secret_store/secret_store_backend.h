#pragma once
// The values behind the secret-store plugin: text by key, kept in the
// desktop Secret Service (through libsecret) in the default collection, one
// item per key, labelled "LUMAVEX <key>". On Windows the values are one
// JSON object in the file "secrets.dat" of the application support folder,
// sealed with DPAPI for the current user (secret_store_backend_dpapi.cpp).
//
// When no Secret Service runs on the session bus (or there is no session bus
// at all; on Windows, when the application support folder cannot be made),
// the values live in this process's memory for this run only: they are never
// written anywhere, and the program says so once on the standard error
// stream. That fallback is one piece for both platforms
// (secret_store_backend_memory.cpp); each platform's file holds only its own
// store.
//
// Calls block until the Secret Service answers (it may show an unlock
// prompt), so the plugin makes them on a worker thread of its own. One
// backend is used by one thread at a time; `cancel` may come from any thread.

#include <QLoggingCategory>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumavex {

// What the secret store says: whether the values are kept, and why not;
// never a key's value.
Q_DECLARE_LOGGING_CATEGORY(lcSecretStore)

class SecretStoreBackendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecretStoreBackend {
public:
    // Waits for nothing: the platform's store is looked for (the Secret
    // Service on the session bus, running or started on demand by the bus)
    // at the first call of the others, and a cancel ends that look too.
    SecretStoreBackend();
    ~SecretStoreBackend();
    SecretStoreBackend(const SecretStoreBackend&) = delete;
    SecretStoreBackend& operator=(const SecretStoreBackend&) = delete;

    // False when the values are kept in memory for this run only.
    bool persistent();

    // Nothing when the key holds no value. Each throws SecretStoreBackendError
    // with what went wrong (never with a value), also when the look for the
    // platform's store was cancelled.
    std::optional<QString> read(const QString& key);
    void write(const QString& key, const QString& value);
    // Removing a key that holds nothing is no failure.
    void remove(const QString& key);

    // Ends a call that waits for the Secret Service, and every later one.
    void cancel();

private:
    // Looks for the platform's store, once, and falls back to memory.
    void open();

    // The platform's own, one file each. openStore: whether the platform
    // has a store, with the reason when it has none; throws when cancelled.
    bool openStore(std::string& why);
    std::optional<QString> readStored(const QString& key);
    void writeStored(const QString& key, const QString& value);
    void removeStored(const QString& key);

    struct Store;
    std::unique_ptr<Store> g;
    bool m_opened = false;
    bool m_persistent = false;
};

} // namespace lumavex
