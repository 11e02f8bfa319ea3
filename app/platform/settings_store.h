#pragma once
// The key-value settings store: string, string list, double and bool values
// under string keys, kept in one UTF-8 JSON file in the application support
// folder. Every change is written at once and atomically (a temporary file,
// then a rename). A file that was read but cannot be understood is kept
// aside under another name and the store starts empty, so nothing the user
// had is overwritten. A file that cannot be opened at all (another program
// holds it: a virus scanner, a backup) is tried again for about a second and
// otherwise left alone: the store then keeps its changes in memory for this
// run and says so once.

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include "app/shared/json.h"

namespace lumavex {

class SettingsStore {
public:
    // The app's store, in appSupportDir()/settings.json.
    static SettingsStore& instance();

    // An existing file that cannot be opened is tried this many times, this
    // far apart: about a second, which outlasts a scanner's look at it.
    static constexpr int kOpenAttempts = 5;
    static constexpr std::chrono::milliseconds kOpenRetryPause{250};

    // A store over the given file (tests; the app uses instance()).
    explicit SettingsStore(QString filePath, std::chrono::milliseconds openRetryPause = kOpenRetryPause);

    // A longer file is not read, but kept aside like an unreadable one. The
    // largest values are the place lists, local and cached from the cloud
    // (a cloud answer's 4 MiB at most, in a stored form about twice as
    // long); everything else is a few short values.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;

    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    // Each answers whether the change reached the file.
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool setDouble(const QString& key, double value);
    bool setBool(const QString& key, bool value);
    bool remove(const QString& key);

    QString filePath() const { return m_path; }
    // Where an unreadable file was put aside at load; "" when none was.
    QString keptAside() const { return m_keptAside; }

private:
    void load();
    bool save();
    bool put(const QString& key, Json value);

    QString m_path;
    QString m_keptAside;
    Json m_values = Json::object();
    // True when the file could not be opened, or could not be understood nor
    // put aside: the store then keeps changes in memory only rather than
    // overwrite it.
    bool m_readOnly = false;
    std::chrono::milliseconds m_openRetryPause;
};

} // namespace lumavex
