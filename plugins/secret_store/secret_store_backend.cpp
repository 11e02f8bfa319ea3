// GLib's headers name a struct member "signals", which Qt defines as a
// keyword: they come first, without it.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "plugins/secret_store/secret_store_backend.h"

#include <QHash>
#include <QLoggingCategory>

#include <mutex>

namespace lumavex {

namespace {

// Whether the Secret Service is there; never a key's value.
Q_LOGGING_CATEGORY(lcSecretStore, "lumavex.plugin.secretstore", QtWarningMsg)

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

// The values of a run without a Secret Service, shared by every backend of
// the process.
struct MemoryValues {
    std::mutex mutex;
    QHash<QString, QString> values;
};

MemoryValues& memory()
{
    static MemoryValues m;
    return m;
}

void sayOnceInMemory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qCWarning(lcSecretStore, "no Secret Service is running; the cloud sign-in is kept in memory for this run only");
    });
}

// A bus call answering one value of `type`; null when it failed.
GVariant* busCall(GDBusConnection* bus, const char* method, GVariant* args, const char* type, GCancellable* cancel)
{
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, args, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, 5000, cancel,
                                       nullptr);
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

SecretStoreBackend::SecretStoreBackend() : g(std::make_unique<Store>())
{
    m_persistent = secretServiceOnBus(g->cancel);
    if (m_persistent)
        qCDebug(lcSecretStore, "the Secret Service is on the session bus");
    else
        sayOnceInMemory();
}

SecretStoreBackend::~SecretStoreBackend() = default;

void SecretStoreBackend::cancel()
{
    g_cancellable_cancel(g->cancel);
}

std::optional<QString> SecretStoreBackend::read(const QString& key)
{
    if (!m_persistent) {
        std::lock_guard lock(memory().mutex);
        auto it = memory().values.constFind(key);
        if (it == memory().values.constEnd())
            return std::nullopt;
        return *it;
    }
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

void SecretStoreBackend::write(const QString& key, const QString& value)
{
    if (!m_persistent) {
        std::lock_guard lock(memory().mutex);
        memory().values.insert(key, value);
        return;
    }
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

void SecretStoreBackend::remove(const QString& key)
{
    if (!m_persistent) {
        std::lock_guard lock(memory().mutex);
        memory().values.remove(key);
        return;
    }
    const QByteArray k = key.toUtf8();
    GError* error = nullptr;
    // False without an error means there was nothing to remove.
    secret_password_clear_sync(schema(), g->cancel, &error, "key", k.constData(), nullptr);
    if (error)
        fail("the Secret Service did not remove the value", error);
}

} // namespace lumavex
