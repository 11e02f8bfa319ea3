// The secret store's values on Windows: one file in the application support
// folder, "secrets.dat", holding one JSON object of every key and its value,
// sealed with DPAPI for the current user; the clear text is never written.
// When the folder cannot be made, the values live in this process's memory
// for this run only (secret_store_backend_memory.cpp). The clear bytes that
// this file holds are wiped before their memory goes (Qt's own copies inside
// QString and QJsonObject are out of its reach). Calls do not wait on anything, so cancel has nothing to end.

#include "plugins/secret_store/secret_store_backend.h"

#include "engine/app_support_dir.h"
#include "plugins/secret_store/secret_store_dpapi.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>

namespace lumavex {

namespace {

constexpr auto kFileName = "secrets.dat";

// Clear bytes that are wiped when they go.
struct ClearBytes {
    QByteArray bytes;
    ClearBytes() = default;
    explicit ClearBytes(QByteArray b) : bytes(std::move(b)) {}
    ClearBytes(const ClearBytes&) = delete;
    ClearBytes& operator=(const ClearBytes&) = delete;
    ~ClearBytes() { wipe(bytes); }
    static void wipe(QByteArray& b)
    {
        if (!b.isEmpty())
            std::fill(b.begin(), b.end(), '\0');
        b.clear();
    }
};

void wipe(os::win::Bytes& b)
{
    std::fill(b.begin(), b.end(), std::uint8_t(0));
    b.clear();
}

} // namespace

struct SecretStoreBackend::Store {
    QString path;

    // The stored object; empty when there is no file yet.
    QJsonObject load() const
    {
        QFile file(path);
        if (!file.exists())
            return {};
        if (!file.open(QIODevice::ReadOnly))
            throw SecretStoreBackendError("the stored values cannot be read");
        const QByteArray sealed = file.readAll();
        std::optional<os::win::Bytes> opened = os::win::unprotectForUser(os::win::Bytes(sealed.begin(), sealed.end()));
        if (!opened)
            throw SecretStoreBackendError("the stored values cannot be opened for this user");
        ClearBytes clear(QByteArray(reinterpret_cast<const char*>(opened->data()), qsizetype(opened->size())));
        wipe(*opened);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(clear.bytes, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw SecretStoreBackendError("the stored values are damaged");
        return document.object();
    }

    void save(const QJsonObject& values) const
    {
        ClearBytes clear(QJsonDocument(values).toJson(QJsonDocument::Compact));
        std::optional<os::win::Bytes> sealed =
            os::win::protectForUser(os::win::Bytes(clear.bytes.begin(), clear.bytes.end()));
        if (!sealed)
            throw SecretStoreBackendError("the values cannot be sealed for this user");
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char*>(sealed->data()), qint64(sealed->size()))
                != qint64(sealed->size())
            || !file.commit())
            throw SecretStoreBackendError("the values cannot be stored");
    }

    // The stored object for a change: one that this user cannot open any more
    // (sealed for another user, damaged) is kept aside and a new one begins.
    QJsonObject loadForChange() const
    {
        try {
            return load();
        } catch (const SecretStoreBackendError&) {
            if (!QFile::exists(path))
                throw;
            const QString aside = path + QStringLiteral(".unreadable");
            QFile::remove(aside);
            if (!QFile::rename(path, aside))
                throw;
            qCWarning(lcSecretStore, "the stored values could not be opened; they are kept aside in %s",
                      qUtf8Printable(aside));
            return {};
        }
    }
};

SecretStoreBackend::SecretStoreBackend() : g(std::make_unique<Store>()) {}

SecretStoreBackend::~SecretStoreBackend() = default;

bool SecretStoreBackend::openStore(std::string& why)
{
    const QString folder = appSupportDir();
    if (folder.isEmpty()) {
        why = "the application support folder cannot be made";
        return false;
    }
    g->path = folder + QLatin1Char('/') + QLatin1String(kFileName);
    return true;
}

std::optional<QString> SecretStoreBackend::readStored(const QString& key)
{
    const QJsonValue value = g->load().value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

void SecretStoreBackend::writeStored(const QString& key, const QString& value)
{
    QJsonObject values = g->loadForChange();
    values.insert(key, value);
    g->save(values);
}

void SecretStoreBackend::removeStored(const QString& key)
{
    QJsonObject values = g->loadForChange();
    if (!values.contains(key))
        return;
    values.remove(key);
    g->save(values);
}

void SecretStoreBackend::cancel() {}

} // namespace lumavex
