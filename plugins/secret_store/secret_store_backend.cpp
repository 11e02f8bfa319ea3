// GLib's headers name a struct member "signals", which Qt defines as a
// keyword: they come first, without it.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "plugins/secret_store/secret_store_backend.h"

#include <QLoggingCategory>

namespace lumavex {

namespace {

constexpr const char* kServiceName = "org.freedesktop.secrets";

const SecretSchema* schema()
{
    static const SecretSchema s = {
        "org.lumavex.SecretStore",
        SECRET_SCHEMA_NONE,
        {
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &s;
}

// Takes the error's text (never a value) and frees it.
[[noreturn]] void fail(const char* what, GError* error)
{
    std::string text = what;
    if (error) {
        text += ": ";
        text += error->message;
        g_error_free(error);
    }
    throw SecretStoreBackendError(text);
}

// A bus that has not answered by then counts as having no Secret Service.
constexpr int kBusCallTimeoutMs = 5000;

// A bus call answering one value of `type`; null when it failed.
GVariant* busCall(GDBusConnection* bus, const char* method, GVariant* args, const char* type, GCancellable* cancel)
{
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, args, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs,
                                       cancel, nullptr);
}

// Whether the session bus has the Secret Service, running or to be started
// on demand.
bool secretServiceOnBus(GCancellable* cancel)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancel, nullptr);
    if (!bus)
        return false;
    bool found = false;
    if (GVariant* owned = busCall(bus, "NameHasOwner", g_variant_new("(s)", kServiceName), "(b)", cancel)) {
        gboolean has = FALSE;
        g_variant_get(owned, "(b)", &has);
        found = has;
        g_variant_unref(owned);
    }
    if (!found) {
        if (GVariant* names = busCall(bus, "ListActivatableNames", nullptr, "(as)", cancel)) {
            GVariantIter* it = nullptr;
            g_variant_get(names, "(as)", &it);
            const gchar* name = nullptr;
            while (g_variant_iter_loop(it, "&s", &name)) {
                if (g_strcmp0(name, kServiceName) == 0)
                    found = true;
            }
            g_variant_iter_free(it);
            g_variant_unref(names);
        }
    }
    g_object_unref(bus);
    return found;
}

} // namespace

struct SecretStoreBackend::Store {
    GCancellable* cancel = g_cancellable_new();
    ~Store() { g_object_unref(cancel); }
};

SecretStoreBackend::SecretStoreBackend() : g(std::make_unique<Store>()) {}

SecretStoreBackend::~SecretStoreBackend() = default;

bool SecretStoreBackend::openStore(std::string& why)
{
    const bool found = secretServiceOnBus(g->cancel);
    // A look cut short says nothing of the bus: asked again, it looks again.
    if (g_cancellable_is_cancelled(g->cancel))
        throw SecretStoreBackendError("the secret store is closing");
    if (found)
        qCDebug(lcSecretStore, "the Secret Service is on the session bus");
    else
        why = "no Secret Service is running";
    return found;
}

void SecretStoreBackend::cancel()
{
    g_cancellable_cancel(g->cancel);
}

std::optional<QString> SecretStoreBackend::readStored(const QString& key)
{
    const QByteArray k = key.toUtf8();
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), g->cancel, &error, "key", k.constData(), nullptr);
    if (error)
        fail("the Secret Service did not answer the read", error);
    if (!value)
        return std::nullopt;
    QString out = QString::fromUtf8(value);
    secret_password_free(value);
    return out;
}

void SecretStoreBackend::writeStored(const QString& key, const QString& value)
{
    const QByteArray k = key.toUtf8();
    QByteArray v = value.toUtf8();
    const QByteArray label = "LUMAVEX " + k;
    GError* error = nullptr;
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                   v.constData(), g->cancel, &error, "key", k.constData(), nullptr);
    v.fill('\0');
    if (!ok)
        fail("the Secret Service did not keep the value", error);
}

void SecretStoreBackend::removeStored(const QString& key)
{
    const QByteArray k = key.toUtf8();
    GError* error = nullptr;
    // False without an error means there was nothing to remove.
    secret_password_clear_sync(schema(), g->cancel, &error, "key", k.constData(), nullptr);
    if (error)
        fail("the Secret Service did not remove the value", error);
}

} // namespace lumavex
