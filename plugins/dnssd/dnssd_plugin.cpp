#include "plugins/dnssd/dnssd_plugin.h"

#include "plugins/dnssd/dnssd_channels.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <net/if.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

namespace lumavex {

using engine::EventSink;
using engine::MethodResponder;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

namespace {

QString text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// The name of the interface Avahi saw a service on (as the system's list of
// interfaces names it), or nothing when it has none (gone meanwhile).
QString interfaceName(AvahiIfIndex iface)
{
    char name[IF_NAMESIZE] = {};
    if (iface <= 0 || !if_indextoname(unsigned(iface), name))
        return QString();
    return QString::fromLocal8Bit(name);
}

QString avahiMessage(int error)
{
    return QString::fromUtf8(avahi_strerror(error));
}

// Our error code for what Avahi said.
QString errorCode(int error)
{
    switch (error) {
    case AVAHI_ERR_NO_DAEMON:
    case AVAHI_ERR_DBUS_ERROR:
    case AVAHI_ERR_DISCONNECTED:
    case AVAHI_ERR_BAD_STATE: return QStringLiteral("no_daemon");
    case AVAHI_ERR_INVALID_SERVICE_TYPE:
    case AVAHI_ERR_INVALID_DOMAIN_NAME:
    case AVAHI_ERR_INVALID_ARGUMENT: return QStringLiteral("bad_args");
    default: return QStringLiteral("failed");
    }
}

// One service of a browse, by what names it.
using ServiceKey = std::tuple<QString, QString, QString>; // name, type, domain
// One sighting of it: the interface and protocol Avahi saw it on.
using Sighting = std::pair<AvahiIfIndex, AvahiProtocol>;

} // namespace

struct DnssdPlugin::Impl {
    struct Browse {
        Impl* impl = nullptr;
        qint64 id = 0;
        AvahiServiceBrowser* browser = nullptr;
        // Every sighting of every service, with its resolver (null once
        // the resolver gave up).
        std::map<ServiceKey, std::map<Sighting, AvahiServiceResolver*>> services;
    };

    // Work for the poll thread, run there in the order it was asked for.
    struct Job {
        enum class Kind { Browse, Stop, StopAll };
        Kind kind = Kind::Browse;
        qint64 id = 0;
        QByteArray type;
        MethodResponder responder;
    };

    explicit Impl(engine::Messenger& messenger)
        : channels(
            messenger,
            dnssd::Backend{[this](const QString& type, MethodResponder r) { browse(type.toUtf8(), std::move(r)); },
                           [this](qint64 id, MethodResponder r) { stop(id, std::move(r)); },
                           [this](EventSink s) { resubscribe(std::move(s)); }})
    {
    }

    ~Impl()
    {
        channels.close();
        if (!poll)
            return;
        avahi_threaded_poll_stop(poll);
        // The poll thread has ended: everything below is ours alone.
        stopAll();
        for (Job& job : jobs)
            job.responder.error(QStringLiteral("failed"), QStringLiteral("the DNS-SD plugin has stopped"));
        jobs.clear();
        if (client)
            avahi_client_free(client);
        avahi_threaded_poll_free(poll);
    }

    // --- UI thread ---------------------------------------------------------

    void browse(QByteArray type, MethodResponder responder)
    {
        if (!startPoll()) {
            responder.error(QStringLiteral("failed"), QStringLiteral("cannot start Avahi's event loop"));
            return;
        }
        post(Job{Job::Kind::Browse, nextId++, std::move(type), std::move(responder)});
    }

    void stop(qint64 id, MethodResponder responder)
    {
        if (!poll) {
            responder.success();
            return;
        }
        post(Job{Job::Kind::Stop, id, {}, std::move(responder)});
    }

    // A new subscription (or none): the browses of the old one have no
    // owner any more.
    void resubscribe(EventSink newSink)
    {
        {
            std::lock_guard lock(sinkMutex);
            sink = std::move(newSink);
        }
        if (poll)
            post(Job{Job::Kind::StopAll, 0, {}, {}});
    }

    bool startPoll()
    {
        if (poll)
            return true;
        poll = avahi_threaded_poll_new();
        if (poll && avahi_threaded_poll_start(poll) >= 0)
            return true;
        if (poll)
            avahi_threaded_poll_free(poll);
        poll = nullptr;
        return false;
    }

    // Talking to the daemon means blocking D-Bus calls: they all happen on
    // the poll thread, never on the UI thread.
    void post(Job job)
    {
        avahi_threaded_poll_lock(poll);
        jobs.push_back(std::move(job));
        timeval now;
        avahi_elapse_time(&now, 0, 0);
        const AvahiPoll* api = avahi_threaded_poll_get(poll);
        api->timeout_new(api, &now, &Impl::runJobs, this);
        avahi_threaded_poll_unlock(poll);
    }

    // --- Poll thread (Avahi's lock held) ------------------------------------

    // Timeouts due at the same time may run in any order, so each one runs
    // every job queued so far, oldest first; the later ones find none left.
    static void runJobs(AvahiTimeout* timeout, void* userdata)
    {
        auto* impl = static_cast<Impl*>(userdata);
        avahi_threaded_poll_get(impl->poll)->timeout_free(timeout);
        while (!impl->jobs.empty()) {
            Job job = std::move(impl->jobs.front());
            impl->jobs.pop_front();
            switch (job.kind) {
            case Job::Kind::Browse: impl->startBrowse(job); break;
            case Job::Kind::Stop:
                impl->stopBrowse(job.id);
                job.responder.success();
                break;
            case Job::Kind::StopAll: impl->stopAll(); break;
            }
        }
    }

    void stopBrowse(qint64 id)
    {
        auto it = browses.find(id);
        if (it == browses.end())
            return;
        freeBrowse(*it->second);
        browses.erase(it);
    }

    void stopAll()
    {
        for (auto& [id, browse] : browses)
            freeBrowse(*browse);
        browses.clear();
    }

    void startBrowse(Job& job)
    {
        if (client && avahi_client_get_state(client) == AVAHI_CLIENT_FAILURE)
            dropClient();
        if (!client) {
            int error = 0;
            client = avahi_client_new(avahi_threaded_poll_get(poll), AvahiClientFlags(0), &Impl::onClientState, this,
                                      &error);
            if (!client) {
                qCDebug(lcDnssdPlugin, "no Avahi client: %s", avahi_strerror(error));
                job.responder.error(errorCode(error),
                                    QStringLiteral("no Avahi daemon to browse with: %1").arg(avahiMessage(error)));
                return;
            }
        }
        auto browse = std::make_unique<Browse>();
        browse->impl = this;
        browse->id = job.id;
        browse->browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, job.type.constData(),
                                                    nullptr, AvahiLookupFlags(0), &Impl::onBrowse, browse.get());
        if (!browse->browser) {
            const int error = avahi_client_errno(client);
            job.responder.error(
                errorCode(error),
                QStringLiteral("cannot browse %1: %2").arg(QString::fromUtf8(job.type), avahiMessage(error)));
            return;
        }
        qCDebug(lcDnssdPlugin, "browse %lld: %s", static_cast<long long>(job.id), job.type.constData());
        browses.emplace(job.id, std::move(browse));
        // Answered before any of its events: both go out in this order.
        job.responder.success(Value::int64(job.id));
    }

    static void onClientState(AvahiClient* c, AvahiClientState state, void* userdata)
    {
        auto* impl = static_cast<Impl*>(userdata);
        if (state != AVAHI_CLIENT_FAILURE)
            return;
        const int error = avahi_client_errno(c);
        qCWarning(lcDnssdPlugin, "lost the Avahi daemon: %s", avahi_strerror(error));
        // Every browse of this client has ended. The client itself goes at
        // the next browse: it may not be freed from inside its own callback.
        for (auto& [id, browse] : impl->browses)
            impl->push(dnssd::failedEvent(id, errorCode(error), avahiMessage(error)));
    }

    static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex iface, AvahiProtocol protocol, AvahiBrowserEvent event,
                         const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata)
    {
        auto* browse = static_cast<Browse*>(userdata);
        Impl* impl = browse->impl;
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            auto& sightings = browse->services[ServiceKey{text(name), text(type), text(domain)}];
            const Sighting at{iface, protocol};
            if (sightings.count(at))
                break;
            // Resolved to IPv4 addresses, whichever protocol it was seen over.
            sightings[at] = avahi_service_resolver_new(impl->client, iface, protocol, name, type, domain,
                                                       AVAHI_PROTO_INET, AvahiLookupFlags(0), &Impl::onResolve, browse);
            break;
        }
        case AVAHI_BROWSER_REMOVE: {
            const ServiceKey key{text(name), text(type), text(domain)};
            auto it = browse->services.find(key);
            if (it == browse->services.end())
                break;
            auto sighting = it->second.find(Sighting{iface, protocol});
            if (sighting != it->second.end()) {
                if (sighting->second)
                    avahi_service_resolver_free(sighting->second);
                it->second.erase(sighting);
            }
            if (it->second.empty()) {
                qCDebug(lcDnssdPlugin) << "browse" << browse->id << "lost" << std::get<0>(key);
                browse->services.erase(it);
                impl->push(dnssd::lostEvent(browse->id, std::get<0>(key), std::get<1>(key), std::get<2>(key)));
            }
            break;
        }
        case AVAHI_BROWSER_FAILURE: {
            const int error = avahi_client_errno(impl->client);
            qCDebug(lcDnssdPlugin, "browse %lld failed: %s", static_cast<long long>(browse->id), avahi_strerror(error));
            impl->push(dnssd::failedEvent(browse->id, errorCode(error), avahiMessage(error)));
            break;
        }
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_CACHE_EXHAUSTED: break;
        }
    }

    static void onResolve(AvahiServiceResolver* resolver, AvahiIfIndex iface, AvahiProtocol protocol,
                          AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                          const char* hostName, const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                          AvahiLookupResultFlags, void* userdata)
    {
        auto* browse = static_cast<Browse*>(userdata);
        Impl* impl = browse->impl;
        if (event != AVAHI_RESOLVER_FOUND) {
            // It did not resolve (no IPv4 address within Avahi's time): the
            // sighting stays, so that its removal still counts, without a
            // resolver.
            auto it = browse->services.find(ServiceKey{text(name), text(type), text(domain)});
            if (it != browse->services.end()) {
                auto sighting = it->second.find(Sighting{iface, protocol});
                if (sighting != it->second.end() && sighting->second == resolver)
                    sighting->second = nullptr;
            }
            qCDebug(lcDnssdPlugin) << "browse" << browse->id << "could not resolve" << text(name);
            avahi_service_resolver_free(resolver);
            return;
        }
        ValueList addresses;
        if (address && address->proto == AVAHI_PROTO_INET) {
            char buffer[AVAHI_ADDRESS_STR_MAX];
            avahi_address_snprint(buffer, sizeof buffer, address);
            addresses.push_back(Value(QString::fromLatin1(buffer)));
        }
        ValueMap entries;
        for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) {
            char* key = nullptr;
            char* value = nullptr;
            size_t size = 0;
            if (avahi_string_list_get_pair(item, &key, &value, &size) < 0)
                continue;
            entries[text(key)] = Value(value ? QByteArray(value, qsizetype(size)) : QByteArray());
            avahi_free(key);
            avahi_free(value);
        }
        // Quoted by QDebug: names come from the network.
        const QString on = interfaceName(iface);
        qCDebug(lcDnssdPlugin) << "browse" << browse->id << "found" << text(name) << "on" << text(hostName)
                               << (addresses.empty() ? QString() : addresses.front().asString()) << "port" << port
                               << "over" << on;
        impl->push(dnssd::foundEvent(browse->id, text(name), text(type), text(domain), text(hostName),
                                     std::move(addresses), int(port), std::move(entries), on));
    }

    // --- Either thread ---------------------------------------------------------

    void push(ValueMap event)
    {
        std::lock_guard lock(sinkMutex);
        sink.success(Value(std::move(event)));
    }

    static void freeBrowse(Browse& browse)
    {
        for (auto& [key, sightings] : browse.services) {
            for (auto& [at, resolver] : sightings) {
                if (resolver)
                    avahi_service_resolver_free(resolver);
            }
        }
        browse.services.clear();
        if (browse.browser)
            avahi_service_browser_free(browse.browser);
        browse.browser = nullptr;
    }

    void dropClient()
    {
        stopAll();
        avahi_client_free(client);
        client = nullptr;
    }

    std::mutex sinkMutex;
    EventSink sink;

    AvahiThreadedPoll* poll = nullptr;
    // Below: the poll thread's, or the UI thread's under Avahi's lock.
    AvahiClient* client = nullptr;
    std::map<qint64, std::unique_ptr<Browse>> browses;
    std::deque<Job> jobs;
    qint64 nextId = 1; // UI thread only
    // Last: it goes first, so no call comes while the rest goes.
    dnssd::Channels channels;
};

DnssdPlugin::DnssdPlugin(engine::Messenger& messenger, QObject* parent)
    : QObject(parent),
      d(std::make_unique<Impl>(messenger))
{
}

DnssdPlugin::~DnssdPlugin() = default;

} // namespace lumavex
