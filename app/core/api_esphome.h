#pragma once
// What the app knows of one ESPHome device, read from the server-sent events
// of its web server at "/events": on connection the device sends a "ping"
// with its title and one "state" event per entity; the read stops once the
// device has been quiet for a while.

#include "app/shared/shared_outcome.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace lumavex {

// Text to text, in insertion order; a key written again keeps its place.
// A key is found through an index, not by a walk over the entries.
class TextMap {
public:
    using Entry = QPair<QString, QString>;

    void insert(const QString& key, const QString& value);
    std::optional<QString> value(const QString& key) const;
    bool contains(const QString& key) const { return m_index.contains(key); }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<Entry>& entries() const { return m_entries; }

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index; // key → its place in m_entries
};

struct EspHomeDevice {
    QString address;
    QString title;
    bool online = false;
    // The last state text of every entity by its key; never cleared, so an
    // entity that is no longer reported keeps its last value.
    TextMap states;
    // The subset of `states` whose entities are sensors.
    TextMap readings;

    // How long the stream may stay quiet before the read ends, and how long
    // the device may take to answer with its headers.
    static constexpr std::chrono::milliseconds kIdleEnd{1500};
    static constexpr std::chrono::milliseconds kHeaderWait{4000};
    // A node sends its burst of states at once and then a reading whenever
    // a sensor publishes (every second for a power meter), so a read never
    // goes quiet by itself: it ends this long after the headers came, like
    // any other local request of the refresh cycle.
    static constexpr std::chrono::milliseconds kReadFor{4000};
    // Tests may shorten these; the app never changes them.
    static inline std::chrono::milliseconds idleEnd = kIdleEnd;
    static inline std::chrono::milliseconds headerWait = kHeaderWait;
    static inline std::chrono::milliseconds readFor = kReadFor;

    // A node's burst of states is a few kilobytes; one read takes no more
    // than this of its stream.
    static constexpr qint64 kMaxStreamBytes = 1024 * 1024;
    // A node has a few dozen entities; what lies beyond this many is not
    // kept (a newer key is ignored), and names, titles and state texts are
    // cut at kMaxText characters, longer than any a node shows.
    static constexpr qsizetype kMaxEntities = 256;
    static constexpr qsizetype kMaxText = 256;

    EspHomeDevice(QString address, QString title) : address(std::move(address)), title(std::move(title)) {}

    // The readings the sensor cards list, in order: `readings` without the
    // device's own link figures ("Wi-Fi Signal", "WiFi Signal", "Uptime") and
    // without empty values.
    QList<TextMap::Entry> listedReadings() const;

    // Reads the device's event stream until it ends, goes quiet or has run
    // for `readFor`, then closes the connection; never throws. Shared, so a
    // refresh outliving its screen writes into no freed memory. A refresh
    // that finds a read of the device under way waits for that read rather
    // than opening a second stream: one stream per device at any time.
    static QCoro::Task<> refresh(std::shared_ptr<EspHomeDevice> device);

    // The read under way, if any.
    SharedOutcome<Done> reading;
};

using EspHomeDevicePtr = std::shared_ptr<EspHomeDevice>;

} // namespace lumavex
