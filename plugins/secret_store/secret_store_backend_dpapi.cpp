// The secret store's values on Windows: one file per key in the user's local
// application data, holding only the value sealed with DPAPI for the current
// user. The clear text is never written. Calls do not wait on anything, so
// cancel has nothing to end.

#include "plugins/secret_store/secret_store_backend.h"

#include "plugins/secret_store/secret_store_dpapi.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace lumavex {

struct SecretStoreBackend::Store {
    QString folder;

    // The key's UTF-8 bytes in hex: any key is a safe file name.
    QString pathOf(const QString& key) const
    {
        return folder + QLatin1Char('/') + QString::fromLatin1(key.toUtf8().toHex()) + QStringLiteral(".bin");
    }
};

SecretStoreBackend::SecretStoreBackend() : g(std::make_unique<Store>())
{
    g->folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/secrets");
    m_persistent = QDir().mkpath(g->folder);
}

SecretStoreBackend::~SecretStoreBackend() = default;

std::optional<QString> SecretStoreBackend::read(const QString& key)
{
    QFile file(g->pathOf(key));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw SecretStoreBackendError("the stored value cannot be read");
    const QByteArray sealed = file.readAll();
    const std::optional<os::win::Bytes> clear = os::win::unprotectForUser(os::win::Bytes(sealed.begin(), sealed.end()));
    if (!clear)
        throw SecretStoreBackendError("the stored value cannot be opened for this user");
    return QString::fromUtf8(reinterpret_cast<const char*>(clear->data()), qsizetype(clear->size()));
}

void SecretStoreBackend::write(const QString& key, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    const std::optional<os::win::Bytes> sealed = os::win::protectForUser(os::win::Bytes(utf8.begin(), utf8.end()));
    if (!sealed)
        throw SecretStoreBackendError("the value cannot be sealed for this user");
    QSaveFile file(g->pathOf(key));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char*>(sealed->data()), qint64(sealed->size())) != qint64(sealed->size())
        || !file.commit())
        throw SecretStoreBackendError("the value cannot be stored");
}

void SecretStoreBackend::remove(const QString& key)
{
    QFile file(g->pathOf(key));
    if (file.exists() && !file.remove())
        throw SecretStoreBackendError("the stored value cannot be removed");
}

void SecretStoreBackend::cancel() {}

} // namespace lumavex
