/*
 * Runs DNS-SD browses through a plugin, over a method channel and an event stream. start() sends
 * the request and waits for the id the plugin answers or for a timeout. From then on Client routes
 * each report by its id to the browse, which updates its list and then tells its listeners.
 * m_running says whether the plugin still has a browse to stop; stop(), end() and the destructor
 * check it, so one id is not stopped twice.
 */
#include "app/platform/dnssd.h"

#include "app/platform/host_messenger.h"
#include "app/platform/platform_logging.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <coroutine>
#include <map>

namespace lumavex {

using engine::MethodResult;
using engine::Value;
using engine::ValueMap;

namespace {

const QString kChannel = QStringLiteral("lumavex/dnssd");
const QString kEventChannel = QStringLiteral("lumavex/dnssd/events");
// Names used inside coroutines, where GCC 12 cannot take QStringLiteral.
const QString kBrowse = QStringLiteral("browse");
const QString kStop = QStringLiteral("stop");
const QString kTypeKey = QStringLiteral("type");
const QString kIdKey = QStringLiteral("id");

Value idArgument(qint64 id)
{
    return ValueMap{{kIdKey, Value::int64(id)}};
}

// One method reply, awaited by one coroutine for at most a given time. The
// coroutine is resumed from the event loop, never from inside the reply's
// callback; a coroutine that went away meanwhile is not resumed at all.
class ReplyLatch : public QObject {
public:
    // The clock starts with the latch, before the request is sent. The timer and the queued
    // wake-up need the event loop of the thread that made the latch.
    explicit ReplyLatch(std::chrono::milliseconds timeout)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            wake();
        });
        m_timer.start(timeout);
    }

    // The first outcome wins. With a timeout of 5000 ms, a reply after 4000 ms is stored and stops
    // the timer; one after 5200 ms finds m_timedOut set and is dropped.
    void set(MethodResult result)
    {
        if (m_result || m_timedOut)
            return;
        m_result = std::move(result);
        m_timer.stop();
        wake();
    }
    bool timedOut() const { return m_timedOut; }
    const std::optional<MethodResult>& result() const { return m_result; }
    // Called as the coroutine's frame goes away, so that a wake-up already queued finds no handle
    // and does not resume a destroyed frame.
    void forget() { m_waiter = {}; }

    struct Awaiter {
        ReplyLatch* latch;
        // The reply may be there before the wait begins; the coroutine then goes on without
        // suspending, and the queued wake-up finds no waiter.
        bool await_ready() const noexcept { return latch->m_result || latch->m_timedOut; }
        void await_suspend(std::coroutine_handle<> h) noexcept { latch->m_waiter = h; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

private:
    void wake()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The handle is taken out first and the latch is not touched after resuming, since
                // the coroutine may run to its end and release it.
                if (auto h = std::exchange(m_waiter, {}))
                    h.resume();
            },
            Qt::QueuedConnection);
    }

    QTimer m_timer;
    std::optional<MethodResult> m_result;
    bool m_timedOut = false;
    std::coroutine_handle<> m_waiter;
};

// Addresses that do not parse are skipped one by one, and an over-long interface name leaves that
// field empty (64 characters pass, 65 do not); neither drops the service.
DnssdService serviceOf(const Value& event)
{
    DnssdService s;
    s.name = event["name"].asString();
    s.type = event["type"].asString();
    s.domain = event["domain"].asString();
    s.host = event["host"].asString();
    for (const Value& a : event["addresses"].asList()) {
        QHostAddress address;
        if (address.setAddress(a.asString()))
            s.addresses.append(address);
    }
    s.port = int(event["port"].asInt());
    for (const auto& [key, value] : event["txt"].asMap())
        s.txt.insert(key, value.asBytes());
    const QString interfaceName = event["interface"].asString();
    if (interfaceName.size() <= DnssdService::kMaxInterfaceChars)
        s.interfaceName = interfaceName;
    return s;
}

// Host and addresses cannot count here: a lost report carries none, and a found report with a new
// host or port must update the known entry.
bool sameService(const DnssdService& a, const DnssdService& b)
{
    return a.name == b.name && a.type == b.type && a.domain == b.domain;
}

} // namespace

std::optional<QHostAddress> DnssdService::ipv4() const
{
    for (const QHostAddress& a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    }
    return std::nullopt;
}

// The channels to the plugin on one messenger, shared by every browse on it
// and gone with the last of them: one event subscription carries the reports
// of all browses, each tagged with its browse's id.
struct DnssdBrowse::Client {
    // Listening starts in the body, when `browses` already exists, and before on() hands out the
    // client, so the subscription is asked for ahead of the first browse request.
    explicit Client(engine::Messenger& m) : messenger(m), methods(m, kChannel), events(m, kEventChannel)
    {
        events.listen(
            Value(), [this](const Value& event) { onEvent(event); },
            [](const engine::MethodError& error) {
                // Without the plugin, starting a browse says so; nothing to add here.
                Q_UNUSED(error);
            });
    }

    static std::shared_ptr<Client> on(engine::Messenger& messenger)
    {
        // Weak pointers, so the map keeps no client alive; an expired entry fails to lock and is
        // replaced. Nothing guards the map, so calls must come from one thread.
        static std::map<engine::Messenger*, std::weak_ptr<Client>> clients;
        std::shared_ptr<Client> client = clients[&messenger].lock();
        if (!client) {
            client = std::make_shared<Client>(messenger);
            clients[&messenger] = client;
        }
        return client;
    }

    void onEvent(const Value& event)
    {
        auto it = browses.find(event["id"].asInt());
        if (it == browses.end())
            return; // a browse already stopped
        QPointer<DnssdBrowse> browse = it->second;
        const QString status = event["status"].asString();
        // Names and messages are quoted by QDebug: they come from the network.
        if (status == QLatin1String("found")) {
            qCDebug(lcDnssd).nospace() << "browse " << it->first << ": found " << event["name"].asString() << " on "
                                       << event["host"].asString() << " over " << event["interface"].asString();
            // A listener may drop the browse and, if it was the last one, this client too. Nothing
            // of either, nor `it`, may be used after this call.
            browse->deliver(serviceOf(event), DnssdStatus::Found);
        } else if (status == QLatin1String("lost")) {
            qCDebug(lcDnssd).nospace() << "browse " << it->first << ": lost " << event["name"].asString();
            browse->deliver(serviceOf(event), DnssdStatus::Lost);
        } else if (status == QLatin1String("failed")) {
            qCDebug(lcDnssd).nospace() << "browse " << it->first << ": failed, " << event["code"].asString() << ", "
                                       << event["message"].asString();
            browse->end(event["code"].asString(), event["message"].asString());
        }
    }

    engine::Messenger& messenger;
    engine::MethodChannel methods;
    engine::EventStream events;
    // Raw pointers: a browse takes its entry out when it stops, ends or is destroyed while
    // running, so none dangles.
    std::map<qint64, DnssdBrowse*> browses;
};

DnssdBrowse::DnssdBrowse(std::shared_ptr<Client> client, QString type)
    : m_client(std::move(client)),
      m_type(std::move(type))
{
}

// A browse that never started, was stopped or has ended leaves nothing to stop. Otherwise the
// entry goes first, so reports still under way find no browse. m_client is released only after
// this body, so the channel is still there for the request.
DnssdBrowse::~DnssdBrowse()
{
    if (!m_running)
        return;
    m_client->browses.erase(m_id);
    m_client->methods.invokeMethod(kStop, idArgument(m_id));
}

QCoro::Task<std::unique_ptr<DnssdBrowse>> DnssdBrowse::start(QString type, std::chrono::milliseconds timeout)
{
    std::shared_ptr<Client> client = Client::on(hostMessenger());
    std::unique_ptr<DnssdBrowse> browse(new DnssdBrowse(client, type));
    auto latch = std::make_shared<ReplyLatch>(timeout);
    auto forget = qScopeGuard([latch] { latch->forget(); });

    // The callback holds nothing but weak references: the engine may drop
    // it on the thread that answered, and dropping must not take the client
    // or the latch with it there.
    client->methods.invokeMethod(kBrowse, ValueMap{{kTypeKey, Value(type)}},
                                 [weakClient = std::weak_ptr<Client>(client),
                                  weakLatch = std::weak_ptr<ReplyLatch>(latch),
                                  guard = QPointer<DnssdBrowse>(browse.get())](const MethodResult& result) {
                                     std::shared_ptr<Client> client = weakClient.lock();
                                     std::shared_ptr<ReplyLatch> latch = weakLatch.lock();
                                     if (client && result.isSuccess() && result.value().isInt()) {
                                         const qint64 id = result.value().asInt();
                                         // A reply between the timeout and the queued wake-up
                                         // takes the other branch, in step with set(), which
                                         // ignores it. Registered here, the browse would run
                                         // although its caller is about to get a timeout error.
                                         if (guard && latch && !latch->timedOut()) {
                                             // Registered before any event of the browse is delivered:
                                             // they travel behind this reply.
                                             guard->m_id = id;
                                             guard->m_running = true;
                                             client->browses[id] = guard.data();
                                         } else {
                                             // Too late for its caller: stop it again. (Without a
                                             // client, its event subscription has ended, which stops
                                             // every browse anyway.)
                                             client->methods.invokeMethod(kStop, idArgument(id));
                                         }
                                     }
                                     // Comes last, so that the id, the running flag and the map
                                     // entry are in place when the coroutine resumes.
                                     if (latch)
                                         latch->set(result);
                                 });
    co_await latch->wait();

    // The timer ended the wait. m_running is still false, so dropping `browse` sends no stop; the
    // callback does that if an id arrives later.
    if (!latch->result()) {
        qCDebug(lcDnssd, "browse %s: no answer within %lld ms", qUtf8Printable(type),
                static_cast<long long>(timeout.count()));
        throw DnssdError(QString::fromLatin1("timeout"),
                         QString::fromLatin1("the DNS-SD plugin did not answer within %1 ms").arg(timeout.count()));
    }
    const MethodResult& result = *latch->result();
    if (result.isNotImplemented())
        throw DnssdError(QString::fromLatin1("not_implemented"),
                         QString::fromLatin1("the program has no DNS-SD plugin"));
    if (result.isError()) {
        qCDebug(lcDnssd, "browse %s: %s, %s", qUtf8Printable(type), qUtf8Printable(result.errorCode()),
                qUtf8Printable(result.errorMessage()));
        throw DnssdError(result.errorCode(), result.errorMessage());
    }
    // A successful reply whose value is no integer registers nothing, leaves m_running false and
    // ends up here.
    if (!browse->m_running)
        throw DnssdError(QString::fromLatin1("failed"), QString::fromLatin1("the DNS-SD plugin answered no browse id"));
    qCDebug(lcDnssd, "browse %lld: %s", static_cast<long long>(browse->m_id), qUtf8Printable(type));
    co_return browse;
}

QCoro::Task<> DnssdBrowse::stop()
{
    if (!m_running)
        co_return;
    // Cleared before the wait, so that a second stop() or the destructor sends no further request
    // meanwhile. The local `client` keeps the channel alive if this browse is dropped.
    m_running = false;
    std::shared_ptr<Client> client = m_client;
    const qint64 id = m_id;
    client->browses.erase(id);
    // Nothing of this object is touched after the wait: its owner may drop it.
    co_await client->methods.call(kStop, idArgument(id));
}

// The replay uses a copy of the list and calls the parameter, not the stored listener: dropping
// this browse from inside the listener destroys both members.
void DnssdBrowse::addListener(Listener listener)
{
    m_listeners.push_back(listener);
    QPointer<DnssdBrowse> self(this);
    const QList<DnssdService> found = m_services;
    for (const DnssdService& service : found) {
        listener(service, DnssdStatus::Found);
        if (!self)
            return;
    }
}

QList<DnssdService> DnssdBrowse::services() const
{
    return m_services;
}

// The list changes before anyone is told, so services() called from a listener is up to date. A
// service found again keeps its position; a lost one that was not known is still reported.
void DnssdBrowse::deliver(const DnssdService& service, DnssdStatus status)
{
    auto known = std::find_if(m_services.begin(), m_services.end(),
                              [&](const DnssdService& s) { return sameService(s, service); });
    if (status == DnssdStatus::Found) {
        if (known != m_services.end())
            *known = service;
        else
            m_services.append(service);
    } else if (known != m_services.end()) {
        m_services.erase(known);
    }
    // A listener may drop this browse, or add listeners.
    QPointer<DnssdBrowse> self(this);
    // A copy, because addListener() during the loop may move the vector's storage. A listener
    // added then is skipped here, but its replay already includes a service just found.
    const std::vector<Listener> listeners = m_listeners;
    for (const Listener& listener : listeners) {
        listener(service, status);
        if (!self)
            return;
    }
    emit serviceChanged(service, status);
}

// Sends no stop, as the plugin ended the browse itself. The services found stay in the list,
// without lost reports. The signal comes last because a slot may delete this browse.
void DnssdBrowse::end(const QString& code, const QString& message)
{
    if (!m_running)
        return;
    m_running = false;
    m_client->browses.erase(m_id);
    emit ended(code, message);
}

} // namespace lumavex
