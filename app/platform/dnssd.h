#pragma once
// The app's end of the DNS-SD discovery plugin: browsing the LAN for one
// service type, with every service found resolved to its host, IPv4
// addresses, port and TXT entries. The plugin does the work in the program;
// this side talks to it over the channels "lumavex/dnssd" and
// "lumavex/dnssd/events" (the contract is in plugins/dnssd/dnssd_plugin.h).

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace lumavex {

// One service as the browse reports it.
struct DnssdService {
    QString name; // the instance name
    QString type; // e.g. "_ravenlume-led._tcp"
    QString domain; // e.g. "local"
    // Filled for a found service; empty for a lost one.
    QString host;
    QList<QHostAddress> addresses;
    int port = 0;
    QMap<QString, QByteArray> txt;
    // The interface the browse found it on, as QNetworkInterface names it;
    // empty when the plugin does not say.
    QString interfaceName;

    // Interface names are short (Linux allows 15 bytes; Windows' are like
    // "ethernet_32768"): a longer one is no name of this machine's and is
    // ignored.
    static constexpr qsizetype kMaxInterfaceChars = 64;

    // The first resolved address that is an IPv4 address.
    std::optional<QHostAddress> ipv4() const;
};

enum class DnssdStatus { Found, Lost };

// A browse that could not start: no plugin in the program ("not_implemented"),
// no Avahi daemon ("no_daemon"), a refused type ("bad_args"), no answer in
// time ("timeout"), or anything else ("failed").
class DnssdError : public std::runtime_error {
public:
    DnssdError(QString code, const QString& message)
        : std::runtime_error(message.toStdString()),
          m_code(std::move(code))
    {
    }
    const QString& code() const { return m_code; }

private:
    QString m_code;
};

// One running browse. Dropping it stops the browse without waiting.
class DnssdBrowse : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const DnssdService& service, DnssdStatus status)>;

    // How long starting may take before it counts as failed.
    static constexpr std::chrono::milliseconds kStartTimeout{5000};

    // Starts browsing `type` (like "_ravenlume-led._tcp") with automatic
    // resolution and IPv4 addresses, over the app's messenger to the
    // program. Throws DnssdError when the browse cannot start.
    static QCoro::Task<std::unique_ptr<DnssdBrowse>> start(QString type,
                                                           std::chrono::milliseconds timeout = kStartTimeout);

    ~DnssdBrowse() override;

    // Stops the browse and completes once the platform has stopped it.
    QCoro::Task<> stop();

    // Adds a listener for what the browse reports from now on. It hears at
    // once (before this returns) of every service found so far, so nothing
    // that arrived while the caller was still waiting for `start` is lost.
    void addListener(Listener listener);

    const QString& type() const { return m_type; }
    // False once stopped, or after the platform ended the browse (`ended`).
    bool isRunning() const { return m_running; }
    // The services found and not lost since, by the order they were found.
    QList<DnssdService> services() const;

    struct Client;

signals:
    void serviceChanged(const lumavex::DnssdService& service, lumavex::DnssdStatus status);
    // The platform ended the browse (the daemon went away); start anew later.
    void ended(const QString& code, const QString& message);

private:
    DnssdBrowse(std::shared_ptr<Client> client, QString type);
    void deliver(const DnssdService& service, DnssdStatus status);
    void end(const QString& code, const QString& message);

    std::shared_ptr<Client> m_client;
    QString m_type;
    qint64 m_id = 0;
    bool m_running = false;
    QList<DnssdService> m_services;
    std::vector<Listener> m_listeners;
};

} // namespace lumavex

Q_DECLARE_METATYPE(lumavex::DnssdService)
Q_DECLARE_METATYPE(lumavex::DnssdStatus)
