// The calls the Secret Service backend makes into libsecret and the GIO and
// GObject libraries beneath it, forwarded to them once they are opened at the
// first use: the program does not load them when it starts. Without them a
// call fails as it would without a session bus, and the backend keeps its
// values in memory. GLib itself is loaded with Qt and linked as usual.

#pragma push_macro("signals")
#undef signals
// GLib's own functions are called, not forwarded: declared as they are.
#include <glib.h>
// The forwarding functions stay inside the program.
#pragma GCC visibility push(hidden)
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#pragma GCC visibility pop

#include "engine/system_library.h"

#include <cstdarg>

namespace {

lumavex::engine::SystemLibrary& libsecret()
{
    static lumavex::engine::SystemLibrary library("libsecret-1.so.0");
    return library;
}

// The attributes of a call given as name and value pairs, as libsecret
// reads them.
GHashTable* attributes(const SecretSchema* schema, va_list pairs)
{
    LUMAVEX_FORWARD(libsecret(), secret_attributes_buildv, nullptr, schema, pairs);
}

// Runs `call` with the attributes made of a call's pairs and lets them go;
// `failed` when they could not be made.
template<typename Result, typename Call>
Result withAttributes(GHashTable* attrs, Result failed, Call call)
{
    if (!attrs)
        return failed;
    const Result result = call(attrs);
    g_hash_table_unref(attrs);
    return result;
}

} // namespace

extern "C" {

GDBusConnection* g_bus_get_sync(GBusType bus_type, GCancellable* cancellable, GError** error)
{
    LUMAVEX_FORWARD(libsecret(), g_bus_get_sync, nullptr, bus_type, cancellable, error);
}

GVariant* g_dbus_connection_call_sync(GDBusConnection* connection, const gchar* bus_name, const gchar* object_path,
                                      const gchar* interface_name, const gchar* method_name, GVariant* parameters,
                                      const GVariantType* reply_type, GDBusCallFlags flags, gint timeout_msec,
                                      GCancellable* cancellable, GError** error)
{
    LUMAVEX_FORWARD(libsecret(), g_dbus_connection_call_sync, nullptr, connection, bus_name, object_path,
                    interface_name, method_name, parameters, reply_type, flags, timeout_msec, cancellable, error);
}

GCancellable* g_cancellable_new(void)
{
    LUMAVEX_FORWARD(libsecret(), g_cancellable_new, nullptr);
}

void g_cancellable_cancel(GCancellable* cancellable)
{
    if (cancellable)
        LUMAVEX_FORWARD(libsecret(), g_cancellable_cancel, , cancellable);
}

gboolean g_cancellable_is_cancelled(GCancellable* cancellable)
{
    if (!cancellable)
        return FALSE;
    LUMAVEX_FORWARD(libsecret(), g_cancellable_is_cancelled, FALSE, cancellable);
}

void g_object_unref(gpointer object)
{
    if (object)
        LUMAVEX_FORWARD(libsecret(), g_object_unref, , object);
}

void secret_password_free(gchar* password)
{
    if (password)
        LUMAVEX_FORWARD(libsecret(), secret_password_free, , password);
}

gchar* secret_password_lookup_sync(const SecretSchema* schema, GCancellable* cancellable, GError** error, ...)
{
    va_list pairs;
    va_start(pairs, error);
    GHashTable* attrs = attributes(schema, pairs);
    va_end(pairs);
    return withAttributes<gchar*>(attrs, nullptr, [&](GHashTable* a) -> gchar* {
        LUMAVEX_FORWARD(libsecret(), secret_password_lookupv_sync, nullptr, schema, a, cancellable, error);
    });
}

gboolean secret_password_store_sync(const SecretSchema* schema, const gchar* collection, const gchar* label,
                                    const gchar* password, GCancellable* cancellable, GError** error, ...)
{
    va_list pairs;
    va_start(pairs, error);
    GHashTable* attrs = attributes(schema, pairs);
    va_end(pairs);
    return withAttributes<gboolean>(attrs, FALSE, [&](GHashTable* a) -> gboolean {
        LUMAVEX_FORWARD(libsecret(), secret_password_storev_sync, FALSE, schema, a, collection, label, password,
                        cancellable, error);
    });
}

gboolean secret_password_clear_sync(const SecretSchema* schema, GCancellable* cancellable, GError** error, ...)
{
    va_list pairs;
    va_start(pairs, error);
    GHashTable* attrs = attributes(schema, pairs);
    va_end(pairs);
    return withAttributes<gboolean>(attrs, FALSE, [&](GHashTable* a) -> gboolean {
        LUMAVEX_FORWARD(libsecret(), secret_password_clearv_sync, FALSE, schema, a, cancellable, error);
    });
}

} // extern "C"
