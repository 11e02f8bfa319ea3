// The secret store's values on Windows: one file in the application support
// folder, "secrets.dat", holding one JSON object of every key and its value,
// sealed with DPAPI for the current user; the clear text is never written.
// When the folder cannot be made, the values live in this process's memory
// for this run only (secret_store_backend_memory.cpp). A file that cannot be opened (another program holds it) is tried
// again for about a second and otherwise left as it is; only a file that was
// read and cannot be opened for this user or understood is kept aside, under
// a name of its own that no later one takes. The clear bytes that this file holds are wiped before their memory
// goes (Qt's own copies inside QString and QJsonObject are out of its
// reach). Calls do not wait on anything, so cancel has nothing to end.

#include "plugins/secret_store/secret_store_backend.h"

#include "engine/app_support_dir.h"
#include "plugins/secret_store/secret_store_dpapi.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <mutex>

namespace lumavex {

namespace {

constexpr auto kFileName = "secrets.dat";

// An existing file that cannot be opened is tried this many times, this far
// apart: about a second, which outlasts a scanner's or a backup's look at it.
constexpr int kOpenAttempts = 5;
constexpr unsigned long kOpenRetryPauseMs = 250;

// The file is there but cannot be opened: not damaged, and left alone.
class FileHeld : public SecretStoreBackendError {
public:
    using SecretStoreBackendError::SecretStoreBackendError;
};

void sayOnceHeld(const QString& path)
{
    static std::once_flag once;
    std::call_once(once, [&path] {
        qCWarning(lcSecretStore, "%s cannot be opened; it is left as it is and nothing is written over it",
                  qUtf8Printable(path));
    });
}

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
        bool fileOpen = file.open(QIODevice::ReadOnly);
        for (int attempt = 1; !fileOpen && attempt < kOpenAttempts && file.exists(); ++attempt) {
            QThread::msleep(kOpenRetryPauseMs);
            fileOpen = file.open(QIODevice::ReadOnly);
        }
        if (!fileOpen) {
            if (!file.exists())
                return {}; // gone meanwhile
            sayOnceHeld(path);
            throw FileHeld("the stored values cannot be read");
        }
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
    // A file that cannot be opened at all is no such one: the change fails
    // and the file stays.
    QJsonObject loadForChange() const
    {
        try {
            return load();
        } catch (const FileHeld&) {
            throw;
        } catch (const SecretStoreBackendError&) {
            if (!QFile::exists(path))
                throw;
            // Numbered as the settings store numbers its copies; none is ever
            // removed or written over.
            const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            QString aside = path + QStringLiteral(".unreadable-") + stamp;
            for (int n = 1; QFileInfo::exists(aside); ++n)
                aside = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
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
