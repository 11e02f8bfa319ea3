// The DNS-SD plugin on Windows: the system's own browse (DnsServiceBrowse,
// with DnsServiceResolve for each service found), loaded from dnsapi.dll
// when the program first browses, since older Windows (before 10 1809) and
// wine have none. Where the system has no browse, or refuses one, "browse"
// answers "failed" and the program says so once on the standard error
// stream: the application's own multicast search still finds controllers.
// The channel contract is that of dnssd_plugin.h.
//
// The system calls back on threads of its own; what they bring is carried to
// the UI thread, which alone keeps the browses and sends the events.

#include "plugins/dnssd/dnssd_plugin.h"

#include "plugins/dnssd/dnssd_channels.h"

#include <QNetworkInterface>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>

#include <windows.h>

#include <windns.h>

namespace lumavex {

using engine::EventSink;
using engine::MethodResponder;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

namespace {

// DnsServiceBrowse answers this when the browse runs.
constexpr DNS_STATUS kPending = 9506; // DNS_REQUEST_PENDING

// The calls of dnsapi.dll, when it has them all.
struct DnsApi {
    decltype(&DnsServiceBrowse) browse = nullptr;
    decltype(&DnsServiceBrowseCancel) browseCancel = nullptr;
    decltype(&DnsServiceResolve) resolve = nullptr;
    decltype(&DnsServiceFreeInstance) freeInstance = nullptr;
    decltype(&DnsFree) free = nullptr;

    bool complete() const { return browse && browseCancel && resolve && freeInstance && free; }

    static const DnsApi& get()
    {
        static const DnsApi api = [] {
            DnsApi a;
            // From the system folder only, never from the current folder or PATH.
            HMODULE dll = LoadLibraryExW(L"dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (!dll)
                return a;
            const auto find = [dll](auto& slot, const char* name) {
                slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
                    reinterpret_cast<void*>(GetProcAddress(dll, name)));
            };
            find(a.browse, "DnsServiceBrowse");
            find(a.browseCancel, "DnsServiceBrowseCancel");
            find(a.resolve, "DnsServiceResolve");
            find(a.freeInstance, "DnsServiceFreeInstance");
            find(a.free, "DnsFree");
            return a;
        }();
        return api;
    }
};

QString fromWide(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

QString systemMessage(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString message = length ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString();
    if (buffer)
        LocalFree(buffer);
    if (message.isEmpty())
        message = QStringLiteral("error %1").arg(code);
    return message;
}

// "Name._type._tcp.local" as its instance label, its type and its domain.
// The instance label may hold escaped dots ("\.").
struct InstanceName {
    QString name;
    QString type;
    QString domain;
};

InstanceName splitInstance(const QString& full)
{
    QStringList labels;
    QString label;
    for (qsizetype i = 0; i < full.size(); ++i) {
        const QChar c = full[i];
        if (c == '\\' && i + 1 < full.size()) {
            label += full[++i];
        } else if (c == '.') {
            labels << label;
            label.clear();
        } else {
            label += c;
        }
    }
    if (!label.isEmpty())
        labels << label;
    InstanceName out;
    if (labels.size() < 3) {
        out.name = full;
        return out;
    }
    out.name = labels.takeFirst();
    out.type = labels.takeFirst() + '.' + labels.takeFirst();
    out.domain = labels.join('.');
    return out;
}

// What a resolve brought, copied off the system's structure.
struct Resolved {
    QString instance;
    QString host;
    QStringList addresses;
    int port = 0;
    ValueMap txt;
    // The interface it was found on; 0 when the system did not say.
    DWORD interfaceIndex = 0;
};

class Hub;

// The one plugin of the process, which the system's threads reach.
std::mutex hubMutex;
Hub* liveHub = nullptr;

} // namespace

struct DnssdPlugin::Impl {
    struct Browse {
        qint64 id = 0;
        QString type;
        std::wstring query;
        DNS_SERVICE_CANCEL cancel{};
        // The instances found and resolved, by full name.
        std::set<QString> found;
    };

    Impl(DnssdPlugin* owner, engine::Messenger& messenger);
    ~Impl();

    void browse(const QString& type, MethodResponder responder);
    void stop(qint64 id);
    void stopAll();
    void resubscribe(EventSink newSink);

    // UI thread, from the system's callbacks.
    void onRecord(qint64 id, const QString& instance, bool gone);
    void onResolved(qint64 id, const Resolved& resolved);
    void onFailed(qint64 id, DWORD status);

    DnssdPlugin* owner;
    EventSink sink;
    std::map<qint64, std::unique_ptr<Browse>> browses;
    qint64 nextId = 1;
    bool warned = false;
    dnssd::Channels channels;
};

namespace {

// Carries the system's callbacks to the plugin's UI thread; gone with it.
class Hub {
public:
    explicit Hub(DnssdPlugin* owner, DnssdPlugin::Impl* impl) : m_owner(owner), m_impl(impl) {}

    template<typename F>
    static void post(F&& work)
    {
        std::lock_guard lock(hubMutex);
        if (!liveHub)
            return;
        DnssdPlugin::Impl* impl = liveHub->m_impl;
        // Queued on the plugin object: dropped if it goes first.
        QMetaObject::invokeMethod(
            liveHub->m_owner, [impl, work = std::forward<F>(work)]() { work(*impl); }, Qt::QueuedConnection);
    }

private:
    DnssdPlugin* m_owner;
    DnssdPlugin::Impl* m_impl;
};

// One resolve on its way; freed by its completion.
struct ResolveJob {
    qint64 id = 0;
    std::wstring instance;
    DNS_SERVICE_CANCEL cancel{};
};

VOID WINAPI onResolveComplete(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance)
{
    auto* job = static_cast<ResolveJob*>(context);
    if (status == ERROR_SUCCESS && instance) {
        Resolved r;
        r.instance = fromWide(instance->pszInstanceName);
        if (r.instance.isEmpty())
            r.instance = QString::fromStdWString(job->instance);
        r.host = fromWide(instance->pszHostName);
        if (instance->ip4Address) {
            // In network order.
            const auto* b = reinterpret_cast<const unsigned char*>(instance->ip4Address);
            r.addresses << QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
        }
        r.port = instance->wPort;
        r.interfaceIndex = instance->dwInterfaceIndex;
        for (DWORD i = 0; i < instance->dwPropertyCount && instance->keys; ++i) {
            const QString key = fromWide(instance->keys[i]);
            if (!key.isEmpty())
                r.txt[key] = Value(instance->values ? fromWide(instance->values[i]).toUtf8() : QByteArray());
        }
        const qint64 id = job->id;
        Hub::post([id, r = std::move(r)](DnssdPlugin::Impl& impl) { impl.onResolved(id, r); });
    }
    if (instance)
        DnsApi::get().freeInstance(instance);
    delete job;
}

VOID WINAPI onBrowseRecords(DWORD status, PVOID context, PDNS_RECORD records)
{
    const auto id = static_cast<qint64>(reinterpret_cast<std::intptr_t>(context));
    if (status != ERROR_SUCCESS) {
        Hub::post([id, status](DnssdPlugin::Impl& impl) { impl.onFailed(id, status); });
    } else {
        for (PDNS_RECORD r = records; r; r = r->pNext) {
            if (r->wType != DNS_TYPE_PTR || !r->Data.PTR.pNameHost)
                continue;
            const QString instance = fromWide(r->Data.PTR.pNameHost);
            const bool gone = r->dwTtl == 0;
            Hub::post([id, instance, gone](DnssdPlugin::Impl& impl) { impl.onRecord(id, instance, gone); });
        }
    }
    if (records)
        DnsApi::get().free(records, DnsFreeRecordList);
}

} // namespace

DnssdPlugin::Impl::Impl(DnssdPlugin* plugin, engine::Messenger& messenger)
    : owner(plugin),
      channels(messenger,
               dnssd::Backend{[this](const QString& type, MethodResponder r) { browse(type, std::move(r)); },
                              [this](qint64 id, MethodResponder r) {
                                  stop(id);
                                  r.success();
                              },
                              [this](EventSink s) { resubscribe(std::move(s)); }})
{
    std::lock_guard lock(hubMutex);
    delete liveHub;
    liveHub = new Hub(owner, this);
}

DnssdPlugin::Impl::~Impl()
{
    {
        std::lock_guard lock(hubMutex);
        delete liveHub;
        liveHub = nullptr;
    }
    channels.close();
    stopAll();
}

void DnssdPlugin::Impl::browse(const QString& type, MethodResponder responder)
{
    const DnsApi& api = DnsApi::get();
    if (!api.complete()) {
        if (!warned) {
            warned = true;
            qCWarning(lcDnssdPlugin,
                      "this Windows has no DNS-SD browse (DnsServiceBrowse): controllers are found "
                      "by the application's own multicast search only");
        }
        responder.error(QStringLiteral("failed"), QStringLiteral("this Windows has no DNS-SD browse"));
        return;
    }
    auto b = std::make_unique<Browse>();
    b->id = nextId++;
    b->type = type;
    b->query = (type + QStringLiteral(".local")).toStdWString();
    DNS_SERVICE_BROWSE_REQUEST request{};
    request.Version = DNS_QUERY_REQUEST_VERSION1;
    request.InterfaceIndex = 0;
    request.QueryName = b->query.c_str();
    request.pBrowseCallback = &onBrowseRecords;
    request.pQueryContext = reinterpret_cast<PVOID>(static_cast<std::intptr_t>(b->id));
    const DNS_STATUS status = api.browse(&request, &b->cancel);
    if (status != kPending) {
        const QString message = systemMessage(status);
        if (!warned) {
            warned = true;
            qCWarning(lcDnssdPlugin,
                      "the system's DNS-SD browse failed (%s): controllers are found by the application's own "
                      "multicast search only",
                      qUtf8Printable(message));
        }
        responder.error(QStringLiteral("failed"), QStringLiteral("cannot browse %1: %2").arg(type, message));
        return;
    }
    qCDebug(lcDnssdPlugin) << "browse" << b->id << "for" << type;
    const qint64 id = b->id;
    browses[id] = std::move(b);
    responder.success(Value::int64(id));
}

void DnssdPlugin::Impl::stop(qint64 id)
{
    auto it = browses.find(id);
    if (it == browses.end())
        return;
    DnsApi::get().browseCancel(&it->second->cancel);
    browses.erase(it);
}

void DnssdPlugin::Impl::stopAll()
{
    while (!browses.empty())
        stop(browses.begin()->first);
}

void DnssdPlugin::Impl::resubscribe(EventSink newSink)
{
    sink = std::move(newSink);
    stopAll();
}

void DnssdPlugin::Impl::onRecord(qint64 id, const QString& instance, bool gone)
{
    auto it = browses.find(id);
    if (it == browses.end())
        return;
    Browse& b = *it->second;
    const InstanceName parts = splitInstance(instance);
    if (gone) {
        if (b.found.erase(instance) == 0)
            return;
        qCDebug(lcDnssdPlugin) << "browse" << id << "lost" << parts.name;
        sink.success(Value(dnssd::lostEvent(id, parts.name, parts.type, parts.domain)));
        return;
    }
    auto* job = new ResolveJob{id, instance.toStdWString(), {}};
    DNS_SERVICE_RESOLVE_REQUEST request{};
    request.Version = DNS_QUERY_REQUEST_VERSION1;
    request.InterfaceIndex = 0;
    request.QueryName = job->instance.data();
    request.pResolveCompletionCallback = &onResolveComplete;
    request.pQueryContext = job;
    const DNS_STATUS status = DnsApi::get().resolve(&request, &job->cancel);
    if (status != kPending) {
        qCDebug(lcDnssdPlugin) << "browse" << id << "could not resolve" << parts.name;
        delete job;
    }
}

void DnssdPlugin::Impl::onResolved(qint64 id, const Resolved& r)
{
    auto it = browses.find(id);
    if (it == browses.end())
        return;
    it->second->found.insert(r.instance);
    const InstanceName parts = splitInstance(r.instance);
    ValueList addresses;
    for (const QString& a : r.addresses)
        addresses.push_back(Value(a));
    // Named as the system's list of interfaces names it (QNetworkInterface).
    const QString on = r.interfaceIndex ? QNetworkInterface::interfaceNameFromIndex(int(r.interfaceIndex)) : QString();
    // Quoted by QDebug: names come from the network.
    qCDebug(lcDnssdPlugin) << "browse" << id << "found" << parts.name << "on" << r.host << r.addresses << "port"
                           << r.port << "over" << on;
    sink.success(Value(dnssd::foundEvent(id, parts.name, parts.type.isEmpty() ? it->second->type : parts.type,
                                         parts.domain.isEmpty() ? QStringLiteral("local") : parts.domain, r.host,
                                         std::move(addresses), r.port, r.txt, on)));
}

void DnssdPlugin::Impl::onFailed(qint64 id, DWORD status)
{
    auto it = browses.find(id);
    if (it == browses.end())
        return;
    const QString message = systemMessage(status);
    qCDebug(lcDnssdPlugin) << "browse" << id << "failed:" << message;
    browses.erase(it);
    sink.success(Value(dnssd::failedEvent(id, QStringLiteral("failed"), message)));
}

DnssdPlugin::DnssdPlugin(engine::Messenger& messenger, QObject* parent)
    : QObject(parent),
      d(std::make_unique<Impl>(this, messenger))
{
}

DnssdPlugin::~DnssdPlugin() = default;

} // namespace lumavex
