// The DNS-SD plugin on Windows, for now without a browse of the system's: it
// keeps the channel contract of dnssd_plugin.h and answers every browse with
// "failed", saying once on the standard error stream that the application
// finds controllers by its own multicast search alone.

#include "plugins/dnssd/dnssd_plugin.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QLoggingCategory>
#include <QWidget>

namespace lumavex {

using engine::EventSink;
using engine::MethodCall;
using engine::MethodResponder;
using engine::Value;

namespace {

Q_LOGGING_CATEGORY(lcDnssdPlugin, "lumavex.plugin.dnssd", QtWarningMsg)

} // namespace

struct DnssdPlugin::Impl {
    explicit Impl(engine::Messenger& messenger)
        : methods(messenger, QString::fromLatin1(kDnssdChannel)),
          events(messenger, QString::fromLatin1(kDnssdEventChannel))
    {
        methods.setMethodCallHandler(
            [this](const MethodCall& call, MethodResponder responder) { handle(call, std::move(responder)); });
        events.setStreamHandler([](const Value&, EventSink) {}, [](const Value&) {});
    }

    ~Impl()
    {
        methods.setMethodCallHandler({});
        events.setStreamHandler({});
    }

    void handle(const MethodCall& call, MethodResponder responder)
    {
        if (call.method == QLatin1String("browse")) {
            const Value* type = call.arguments.find(QStringLiteral("type"));
            if (!type || !type->isString() || type->asString().isEmpty()) {
                responder.error(QStringLiteral("bad_args"), QStringLiteral("browse needs a service type text"));
                return;
            }
            if (!warned) {
                warned = true;
                qCWarning(lcDnssdPlugin,
                          "no DNS-SD browse on Windows yet: controllers are found by the "
                          "application's own multicast search only");
            }
            responder.error(QStringLiteral("failed"), QStringLiteral("this program has no DNS-SD browse on Windows"));
        } else if (call.method == QLatin1String("stop")) {
            const Value* id = call.arguments.find(QStringLiteral("id"));
            if (!id || !id->isInt()) {
                responder.error(QStringLiteral("bad_args"), QStringLiteral("stop needs a browse id"));
                return;
            }
            responder.success();
        } else {
            responder.notImplemented();
        }
    }

    engine::MethodChannel methods;
    engine::EventChannel events;
    bool warned = false;
};

DnssdPlugin::DnssdPlugin(engine::Messenger& messenger, QObject* parent)
    : QObject(parent),
      d(std::make_unique<Impl>(messenger))
{
}

DnssdPlugin::~DnssdPlugin() = default;

void registerDnssdPlugin(engine::PluginRegistrar& registrar)
{
    QWidget* view = registrar.view();
    if (!view) {
        qCWarning(lcDnssdPlugin, "no application view to live beside; the plugin is not registered");
        return;
    }
    new DnssdPlugin(registrar.messenger(), view);
}

} // namespace lumavex
