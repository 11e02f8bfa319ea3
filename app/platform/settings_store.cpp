/*
 * Keeps the settings as one JSON object in memory and writes the whole object to its file on every
 * change. The constructor loads the file once; getters then read only memory, and setters change
 * memory first and save after. When the file cannot be used and must not be overwritten,
 * m_readOnly makes every save return false while the values still work for this run. A setter's
 * false therefore does not mean that the value was refused.
 */
#include "app/platform/settings_store.h"

#include "app/platform/app_support_dir.h"
#include "app/platform/platform_logging.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cmath>

namespace lumavex {

SettingsStore& SettingsStore::instance()
{
    // The path is worked out once, on first use. Without a support folder it is empty, which
    // load() takes as memory only.
    static SettingsStore store([] {
        const QString dir = appSupportDir();
        return dir.isEmpty() ? QString() : dir + QStringLiteral("/settings.json");
    }());
    return store;
}

SettingsStore::SettingsStore(QString filePath, std::chrono::milliseconds openRetryPause)
    : m_path(std::move(filePath)),
      m_openRetryPause(openRetryPause)
{
    load();
}

void SettingsStore::load()
{
    if (m_path.isEmpty()) {
        // No place to keep settings: they live for this run only.
        m_readOnly = true;
        return;
    }
    QFile file(m_path);
    if (!file.exists())
        return;
    bool opened = file.open(QIODevice::ReadOnly);
    // Counts from 1 because one attempt is already made: a limit of 3 would mean two more, each
    // after a pause that blocks the calling thread.
    for (int attempt = 1; !opened && attempt < kOpenAttempts && file.exists(); ++attempt) {
        QThread::msleep(static_cast<unsigned long>(m_openRetryPause.count()));
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        if (!file.exists())
            return; // gone meanwhile: nothing to keep
        // Not damaged, only held: it stays as it is, and is not written over.
        m_readOnly = true;
        qCWarning(lcSettings, "%s cannot be opened (%s); left it as it is, changes stay in memory for this run",
                  qUtf8Printable(m_path), qUtf8Printable(file.errorString()));
        return;
    }
    // A file longer than any the program writes is not read: kept aside
    // below like one that cannot be understood.
    std::optional<Json> parsed;
    if (file.size() <= kMaxFileBytes)
        parsed = json::parse(file.readAll());
    // Closed before the rename below, which Windows refuses for an open file.
    file.close();
    if (parsed && parsed->is_object()) {
        m_values = std::move(*parsed);
        return;
    }
    // Unreadable: keep it aside so nothing the user had is lost.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The stamp has a resolution of one second; if that name is taken, "-1", "-2" and so on are
    // tried until one is free.
    QString aside = m_path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".unreadable-") + stamp + '-' + QString::number(n);
    if (QFile::rename(m_path, aside)) {
        m_keptAside = aside;
        qCWarning(lcSettings, "%s could not be read; kept it as %s and started afresh", qUtf8Printable(m_path),
                  qUtf8Printable(aside));
    } else {
        // The old file is still in place, so saving has to stay off or it would be overwritten.
        m_readOnly = true;
        qCWarning(lcSettings, "%s could not be read nor put aside; changes stay in memory", qUtf8Printable(m_path));
    }
}

bool SettingsStore::save()
{
    if (m_readOnly)
        return false;
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a
    // failure on the way leaves the previous settings intact.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before any content is written, so that the settings are not readable by other users
    // meanwhile.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = json::dumpBytes(m_values);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool SettingsStore::put(const QString& key, Json value)
{
    // Changed even if saving fails: getters return the new value for this run, and the next
    // successful save writes it too.
    m_values[key.toStdString()] = std::move(value);
    return save();
}

std::optional<QString> SettingsStore::getString(const QString& key) const
{
    auto v = json::getString(m_values, key.toStdString());
    if (!v)
        return std::nullopt;
    return qstr(*v);
}

std::optional<QStringList> SettingsStore::getStringList(const QString& key) const
{
    const Json* list = json::getArray(m_values, key.toStdString());
    if (!list)
        return std::nullopt;
    QStringList out;
    for (const Json& item : *list) {
        // One item that is not a string voids the whole list: ["a", 1] gives nothing rather than
        // ["a"], while [] gives an empty list.
        if (!item.is_string())
            return std::nullopt;
        out << qstr(item.get<std::string>());
    }
    return out;
}

std::optional<double> SettingsStore::getDouble(const QString& key) const
{
    return json::getNumber(m_values, key.toStdString());
}

std::optional<bool> SettingsStore::getBool(const QString& key) const
{
    return json::getBool(m_values, key.toStdString());
}

bool SettingsStore::contains(const QString& key) const
{
    return json::find(m_values, key.toStdString()) != nullptr;
}

QStringList SettingsStore::keys() const
{
    QStringList out;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        out << qstr(it.key());
    return out;
}

bool SettingsStore::setString(const QString& key, const QString& value)
{
    return put(key, value.toStdString());
}

bool SettingsStore::setStringList(const QString& key, const QStringList& value)
{
    Json list = Json::array();
    for (const QString& s : value)
        list.push_back(s.toStdString());
    return put(key, std::move(list));
}

bool SettingsStore::setDouble(const QString& key, double value)
{
    // JSON has no NaN or infinity; such a value is not stored.
    if (!std::isfinite(value))
        return false;
    return put(key, value);
}

bool SettingsStore::setBool(const QString& key, bool value)
{
    return put(key, value);
}

// The file is written even when the key was not there, so the result tells whether saving worked,
// not whether something was removed.
bool SettingsStore::remove(const QString& key)
{
    m_values.erase(key.toStdString());
    return save();
}

} // namespace lumavex
