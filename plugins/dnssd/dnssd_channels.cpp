/*
 * Connects a method channel and an event channel to a backend given as three functions. Method
 * calls have their arguments checked first, and a call that fails the check is answered here
 * without reaching the backend. Subscribing and cancelling both arrive as a resubscribe, the
 * latter with an empty sink. The event builders only make maps; sending them is left to the
 * backend.
 */
#include "plugins/dnssd/dnssd_channels.h"

#include "plugins/dnssd/dnssd_plugin.h"

#include <QWidget>

namespace lumavex {

Q_LOGGING_CATEGORY(lcDnssdPlugin, "lumavex.plugin.dnssd", QtWarningMsg)

namespace dnssd {

using engine::EventSink;
using engine::MethodCall;
using engine::MethodResponder;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

// The handlers capture `this`, so the object has to stay where it was built. They are set in the
// body, when m_backend is already filled.
Channels::Channels(engine::Messenger& messenger, Backend backend)
    : m_methods(messenger, QString::fromLatin1(kDnssdChannel)),
      m_events(messenger, QString::fromLatin1(kDnssdEventChannel)),
      m_backend(std::move(backend))
{
    m_methods.setMethodCallHandler(
        [this](const MethodCall& call, MethodResponder responder) { handle(call, std::move(responder)); });
    m_events.setStreamHandler([this](const Value&, EventSink sink) { m_backend.resubscribe(std::move(sink)); },
                              [this](const Value&) { m_backend.resubscribe(EventSink()); });
}

Channels::~Channels()
{
    // m_backend is declared last and so destroyed first; the handlers that use it have to be gone
    // before that. An owner may have called close already, since a second call only clears empty
    // handlers again.
    close();
}

void Channels::close()
{
    m_methods.setMethodCallHandler({});
    m_events.setStreamHandler({});
}

void Channels::handle(const MethodCall& call, MethodResponder responder)
{
    if (call.method == QLatin1String("browse")) {
        const Value* type = call.arguments.find(QStringLiteral("type"));
        // The order matters: presence, then kind, then content, so asString runs only on a text. A
        // missing, non-text or empty type gets the same error.
        if (!type || !type->isString() || type->asString().isEmpty()) {
            responder.error(QStringLiteral("bad_args"), QStringLiteral("browse needs a service type text"));
            return;
        }
        // The responder moves to the backend, which now owes the answer; on the error path above
        // it was used here instead. Each call takes just one of these ways.
        m_backend.browse(type->asString(), std::move(responder));
    } else if (call.method == QLatin1String("stop")) {
        const Value* id = call.arguments.find(QStringLiteral("id"));
        // Only the kind is checked: an id such as -5 goes through, and it is for the backend to
        // find no such browse.
        if (!id || !id->isInt()) {
            responder.error(QStringLiteral("bad_args"), QStringLiteral("stop needs a browse id"));
            return;
        }
        m_backend.stop(id->asInt(), std::move(responder));
    } else {
        responder.notImplemented();
    }
}

ValueMap foundEvent(qint64 id, const QString& name, const QString& type, const QString& domain, const QString& host,
                    ValueList addresses, int port, ValueMap txt, const QString& interfaceName)
{
    ValueMap event{{QStringLiteral("id"), Value::int64(id)},
                   {QStringLiteral("status"), Value("found")},
                   {QStringLiteral("name"), Value(name)},
                   {QStringLiteral("type"), Value(type)},
                   {QStringLiteral("domain"), Value(domain)},
                   {QStringLiteral("host"), Value(host)},
                   {QStringLiteral("addresses"), Value(std::move(addresses))},
                   {QStringLiteral("port"), Value(port)},
                   {QStringLiteral("txt"), Value(std::move(txt))}};
    // The key is left out rather than sent empty, so a listener has to allow for its absence. The
    // Avahi backend passes an empty name when the interface has gone meanwhile.
    if (!interfaceName.isEmpty())
        event[QStringLiteral("interface")] = Value(interfaceName);
    return event;
}

ValueMap lostEvent(qint64 id, const QString& name, const QString& type, const QString& domain)
{
    // Name, type and domain together identify the service within the browse, so they have to match
    // those of its found event.
    return ValueMap{{QStringLiteral("id"), Value::int64(id)},
                    {QStringLiteral("status"), Value("lost")},
                    {QStringLiteral("name"), Value(name)},
                    {QStringLiteral("type"), Value(type)},
                    {QStringLiteral("domain"), Value(domain)}};
}

ValueMap failedEvent(qint64 id, const QString& code, const QString& message)
{
    // Concerns the browse as a whole, so it carries no service fields.
    return ValueMap{{QStringLiteral("id"), Value::int64(id)},
                    {QStringLiteral("status"), Value("failed")},
                    {QStringLiteral("code"), Value(code)},
                    {QStringLiteral("message"), Value(message)}};
}

} // namespace dnssd

void registerDnssdPlugin(engine::PluginRegistrar& registrar)
{
    QWidget* view = registrar.view();
    // Without a parent nothing would delete the plugin created below, so none is made and its
    // channels get no handlers.
    if (!view) {
        qCWarning(lcDnssdPlugin, "no application view to live beside; the plugin is not registered");
        return;
    }
    // A child of the view: it goes with the view, before the messenger does.
    new DnssdPlugin(registrar.messenger(), view);
}

} // namespace lumavex
