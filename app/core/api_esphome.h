#pragma once
// What the app knows of one ESPHome device, read from the server-sent events
// of its web server at "/events": on connection the device sends a "ping"
// with its title and one "state" event per entity; the read stops once the
// device has been quiet for a while.

#include <QList>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace lumavex {

// Text to text, in insertion order; a key written again keeps its place.
class TextMap {
public:
    using Entry = QPair<QString, QString>;

    void insert(const QString& key, const QString& value);
    std::optional<QString> value(const QString& key) const;
    bool contains(const QString& key) const { return value(key).has_value(); }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<Entry>& entries() const { return m_entries; }

private:
    QList<Entry> m_entries;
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
    static constexpr std::chrono::milliseconds idleEnd{1500};
    static constexpr std::chrono::milliseconds headerWait{4000};

    EspHomeDevice(QString address, QString title) : address(std::move(address)), title(std::move(title)) {}

    // The readings the sensor cards list, in order: `readings` without the
    // device's own link figures ("Wi-Fi Signal", "WiFi Signal", "Uptime") and
    // without empty values.
    QList<TextMap::Entry> listedReadings() const;

    // Reads the device's event stream until it ends or goes quiet; never
    // throws. Shared, so a refresh outliving its screen writes into no freed
    // memory; two refreshes of one device may overlap, the later value of a
    // key wins.
    static QCoro::Task<> refresh(std::shared_ptr<EspHomeDevice> device);
};

using EspHomeDevicePtr = std::shared_ptr<EspHomeDevice>;

} // namespace lumavex
