#pragma once
// The DNS-SD discovery plugin: the program's half of browsing the LAN for a
// service type, with every service found resolved to its host, IPv4
// addresses, port and TXT entries. On Linux it asks the system's
// avahi-daemon through Avahi's client library.
//
// Channel contract (values in the engine's standard codec):
//
// Method channel "lumavex/dnssd"
//   "browse"  {"type": text, e.g. "_ravenlume-led._tcp"}
//             -> the browse id (int64, > 0). The browse covers every
//                interface, in the default domain.
//             Errors: "bad_args" (no type text, or a type Avahi refuses),
//                     "no_daemon" (no Avahi daemon, or no system bus),
//                     "failed" (anything else Avahi reports).
//             The message says what went wrong in Avahi's words.
//   "stop"    {"id": int} -> null. Stops that browse; an unknown id is
//             already stopped. Errors: "bad_args" (no integer id).
//
// Event channel "lumavex/dnssd/events" (listen with null)
//   One subscription serves every browse; a new "listen" and a "cancel"
//   stop every browse that is running (their owner has gone).
//   Each event is a map with the browse "id" and a "status":
//   "found"   {"id", "status", "name", "type", "domain", "host",
//              "addresses": [IPv4 text], "port": int32,
//              "txt": {key text: value bytes (empty for a key alone)},
//              "interface": text}
//             once the service has been resolved, and again when Avahi
//             resolves it anew (on another interface, or when it changed).
//             "interface" names the interface it was resolved on, as the
//             system's list of interfaces names it; it is missing when the
//             system does not say.
//   "lost"    {"id", "status", "name", "type", "domain"}
//             when the service has gone from every interface.
//   "failed"  {"id", "status", "code", "message"}
//             the browse has ended: the daemon went away or Avahi gave up.
//             Its id is dead; browse again once the daemon is back.
//
// Avahi runs on a thread of its own (its threaded poll); results reach the
// application through the engine's thread-safe event sink and replies, on
// the UI thread. Nothing waits on the UI thread for the daemon: a host
// without a running daemon answers "browse" with "no_daemon".

#include "engine/plugin_registrar.h"

#include <QObject>

#include <memory>

namespace lumavex {

inline constexpr char kDnssdChannel[] = "lumavex/dnssd";
inline constexpr char kDnssdEventChannel[] = "lumavex/dnssd/events";

// The plugin's state: its two channels and the Avahi client behind them.
// Destroy it on the UI thread before the messenger goes.
class DnssdPlugin : public QObject {
    Q_OBJECT
public:
    explicit DnssdPlugin(engine::Messenger& messenger, QObject* parent = nullptr);
    ~DnssdPlugin() override;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The registration function the program calls: the plugin lives as long as
// the application's view.
void registerDnssdPlugin(engine::PluginRegistrar& registrar);

} // namespace lumavex
