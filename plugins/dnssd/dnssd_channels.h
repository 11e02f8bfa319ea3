#pragma once
// What the DNS-SD plugin's backends (Avahi, Windows) share: its two channels
// with their calls' arguments checked, and its events as the contract in
// dnssd_plugin.h writes them. A backend does the browsing; the replies and
// the events are its own to send, from the thread it sends them on.

#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>

namespace lumavex {

// Browses, and the services that they see come and go; the daemon's or the
// system's loss is a warning.
Q_DECLARE_LOGGING_CATEGORY(lcDnssdPlugin)

namespace dnssd {

// What a backend does for the channels' calls.
struct Backend {
    // "browse" with a non-empty service type: answers the browse id or an error.
    std::function<void(const QString& type, engine::MethodResponder responder)> browse;
    // "stop" with an integer id (an unknown one is stopped already): answers null.
    std::function<void(qint64 id, engine::MethodResponder responder)> stop;
    // A new subscription to the events, or none (an empty sink): the
    // browses of the old one have no owner any more.
    std::function<void(engine::EventSink sink)> resubscribe;
};

// The method channel and the event channel, handing their calls to a backend.
class Channels {
public:
    Channels(engine::Messenger& messenger, Backend backend);
    ~Channels();
    Channels(const Channels&) = delete;
    Channels& operator=(const Channels&) = delete;

    // No call reaches the backend from here on (before it goes).
    void close();

private:
    void handle(const engine::MethodCall& call, engine::MethodResponder responder);

    engine::MethodChannel m_methods;
    engine::EventChannel m_events;
    Backend m_backend;
};

// The events, as maps for the sink. A found event names the interface the
// service was resolved on when `interfaceName` is not empty.
engine::ValueMap foundEvent(qint64 id, const QString& name, const QString& type, const QString& domain,
                            const QString& host, engine::ValueList addresses, int port, engine::ValueMap txt,
                            const QString& interfaceName);
engine::ValueMap lostEvent(qint64 id, const QString& name, const QString& type, const QString& domain);
engine::ValueMap failedEvent(qint64 id, const QString& code, const QString& message);

} // namespace dnssd

} // namespace lumavex
