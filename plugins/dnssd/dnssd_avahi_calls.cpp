// The calls the DNS-SD plugin makes into Avahi's client libraries, forwarded
// to them once they are opened at the first browse: the program does not load
// them when it starts. Without them the poll cannot start and every browse
// fails as it does without a daemon.

#pragma GCC visibility push(hidden)
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#pragma GCC visibility pop

#include "engine/system_library.h"

namespace {

// The client library brings the common one it needs; a name is looked up in both.
lumavex::engine::SystemLibrary& avahi()
{
    // Built on the first call, not at program start, and shared by every forward below. C++
    // initializes a local static once even when two threads arrive together.
    static lumavex::engine::SystemLibrary library("libavahi-client.so.3");
    return library;
}

} // namespace

extern "C" {

AvahiThreadedPoll* avahi_threaded_poll_new(void)
{
    // The null result makes startPoll fail, so the browse is answered with an error before any job
    // is posted.
    LUMAVEX_FORWARD(avahi(), avahi_threaded_poll_new, nullptr);
}

void avahi_threaded_poll_free(AvahiThreadedPoll* p)
{
    // The empty third argument stands where the other forwards name their fallback result: a void
    // function has none.
    LUMAVEX_FORWARD(avahi(), avahi_threaded_poll_free, , p);
}

const AvahiPoll* avahi_threaded_poll_get(AvahiThreadedPoll* p)
{
    LUMAVEX_FORWARD(avahi(), avahi_threaded_poll_get, nullptr, p);
}

int avahi_threaded_poll_start(AvahiThreadedPoll* p)
{
    // startPoll takes a negative result as failure, frees the poll and sets its pointer back to
    // null.
    LUMAVEX_FORWARD(avahi(), avahi_threaded_poll_start, -1, p);
}

int avahi_threaded_poll_stop(AvahiThreadedPoll* p)
{
    LUMAVEX_FORWARD(avahi(), avahi_threaded_poll_stop, -1, p);
}

void avahi_threaded_poll_lock(AvahiThreadedPoll* p)
{
    LUMAVEX_FORWARD(avahi(), avahi_threaded_poll_lock, , p);
}

void avahi_threaded_poll_unlock(AvahiThreadedPoll* p)
{
    LUMAVEX_FORWARD(avahi(), avahi_threaded_poll_unlock, , p);
}

struct timeval* avahi_elapse_time(struct timeval* tv, unsigned ms, unsigned j)
{
    // The first tv is the fallback result, the second the first argument passed on; Avahi's own
    // function returns tv as well.
    LUMAVEX_FORWARD(avahi(), avahi_elapse_time, tv, tv, ms, j);
}

// Written out instead of using the macro because a failure has to be told twice, by the null
// result and through `error`. startBrowse starts with error 0 and builds its reply from what it
// finds there.
AvahiClient* avahi_client_new(const AvahiPoll* poll_api, AvahiClientFlags flags, AvahiClientCallback callback,
                              void* userdata, int* error)
{
    // Looked up once, and a null result is kept too: a library installed later is not noticed
    // until the program restarts. The pointer's type comes from Avahi's header, so it follows that
    // declaration.
    static const auto real = reinterpret_cast<decltype(&::avahi_client_new)>(avahi().resolve("avahi_client_new"));
    if (!real) {
        // The caller may pass null when it does not want the code.
        if (error)
            *error = AVAHI_ERR_NOT_SUPPORTED;
        return nullptr;
    }
    return real(poll_api, flags, callback, userdata, error);
}

void avahi_client_free(AvahiClient* client)
{
    LUMAVEX_FORWARD(avahi(), avahi_client_free, , client);
}

AvahiClientState avahi_client_get_state(AvahiClient* client)
{
    // startBrowse drops a client in the failure state and makes a new one, so the fallback never
    // passes for a usable client.
    LUMAVEX_FORWARD(avahi(), avahi_client_get_state, AVAHI_CLIENT_FAILURE, client);
}

int avahi_client_errno(AvahiClient* client)
{
    // The same code as avahi_client_new reports; the plugin's errorCode has no case for it and
    // answers "failed".
    LUMAVEX_FORWARD(avahi(), avahi_client_errno, AVAHI_ERR_NOT_SUPPORTED, client);
}

const char* avahi_strerror(int error)
{
    // The fallback is a literal, never null, because the plugin logs the result with %s and puts
    // it into its error replies.
    LUMAVEX_FORWARD(avahi(), avahi_strerror, "the Avahi client library is not installed", error);
}

AvahiServiceBrowser* avahi_service_browser_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                               const char* type, const char* domain, AvahiLookupFlags flags,
                                               AvahiServiceBrowserCallback callback, void* userdata)
{
    // On null, startBrowse answers with an error and registers no browse.
    LUMAVEX_FORWARD(avahi(), avahi_service_browser_new, nullptr, client, interface, protocol, type, domain, flags,
                    callback, userdata);
}

int avahi_service_browser_free(AvahiServiceBrowser* browser)
{
    LUMAVEX_FORWARD(avahi(), avahi_service_browser_free, -1, browser);
}

AvahiServiceResolver* avahi_service_resolver_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                                 const char* name, const char* type, const char* domain,
                                                 AvahiProtocol aprotocol, AvahiLookupFlags flags,
                                                 AvahiServiceResolverCallback callback, void* userdata)
{
    // The plugin stores a null resolver as a sighting without one; removing the sighting or
    // freeing the browse skips it.
    LUMAVEX_FORWARD(avahi(), avahi_service_resolver_new, nullptr, client, interface, protocol, name, type, domain,
                    aprotocol, flags, callback, userdata);
}

int avahi_service_resolver_free(AvahiServiceResolver* resolver)
{
    LUMAVEX_FORWARD(avahi(), avahi_service_resolver_free, -1, resolver);
}

char* avahi_address_snprint(char* ret_s, size_t length, const AvahiAddress* a)
{
    LUMAVEX_FORWARD(avahi(), avahi_address_snprint, nullptr, ret_s, length, a);
}

AvahiStringList* avahi_string_list_get_next(AvahiStringList* l)
{
    // Null is also the end of a list, so the loop over the TXT entries simply stops.
    LUMAVEX_FORWARD(avahi(), avahi_string_list_get_next, nullptr, l);
}

int avahi_string_list_get_pair(AvahiStringList* l, char** key, char** value, size_t* size)
{
    // A negative result makes the plugin skip the entry, and it then frees neither key nor value.
    LUMAVEX_FORWARD(avahi(), avahi_string_list_get_pair, -1, l, key, value, size);
}

void avahi_free(void* p)
{
    // Releases the strings that avahi_string_list_get_pair allocated; they have to go back to
    // Avahi's allocator, not straight to free.
    LUMAVEX_FORWARD(avahi(), avahi_free, , p);
}

} // extern "C"
