// The calls the PulseAudio sound source makes into libpulse, forwarded to it
// once it is opened at the first capture: the program does not load it, and
// the codecs it pulls in, when it starts. Without it the main loop cannot be
// made and the source reports that there is no sound server.

#pragma GCC visibility push(hidden)
#include <pulse/pulseaudio.h>
#pragma GCC visibility pop

#include "engine/system_library.h"

namespace {

// Each forwarder below goes through this one object. As a function-local static it is built by the
// first call, so a program that never captures sound never constructs it.
lumavex::engine::SystemLibrary& libpulse()
{
    // The name with its version is the one installed for running programs; the bare libpulse.so
    // usually comes with development packages.
    static lumavex::engine::SystemLibrary library("libpulse.so.0");
    return library;
}

} // namespace

extern "C" {

// Null here makes PulseLoopback::open() return false at its first libpulse call, before it needs a
// context or a stream.
pa_mainloop* pa_mainloop_new(void)
{
    LUMAVEX_FORWARD(libpulse(), pa_mainloop_new, nullptr);
}

void pa_mainloop_free(pa_mainloop* m)
{
    // The third argument is the fallback result, left empty for a void function. Its comma must
    // stay, or m would take its place.
    LUMAVEX_FORWARD(libpulse(), pa_mainloop_free, , m);
}

pa_mainloop_api* pa_mainloop_get_api(pa_mainloop* m)
{
    LUMAVEX_FORWARD(libpulse(), pa_mainloop_get_api, nullptr, m);
}

int pa_mainloop_prepare(pa_mainloop* m, int timeout)
{
    // The timeout is in microseconds: a 20 ms slice arrives as 20000.
    LUMAVEX_FORWARD(libpulse(), pa_mainloop_prepare, -1, m, timeout);
}

int pa_mainloop_poll(pa_mainloop* m)
{
    LUMAVEX_FORWARD(libpulse(), pa_mainloop_poll, -1, m);
}

int pa_mainloop_dispatch(pa_mainloop* m)
{
    LUMAVEX_FORWARD(libpulse(), pa_mainloop_dispatch, -1, m);
}

pa_context* pa_context_new(pa_mainloop_api* mainloop, const char* name)
{
    LUMAVEX_FORWARD(libpulse(), pa_context_new, nullptr, mainloop, name);
}

int pa_context_connect(pa_context* c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api)
{
    LUMAVEX_FORWARD(libpulse(), pa_context_connect, -1, c, server, flags, api);
}

void pa_context_disconnect(pa_context* c)
{
    LUMAVEX_FORWARD(libpulse(), pa_context_disconnect, , c);
}

void pa_context_unref(pa_context* c)
{
    LUMAVEX_FORWARD(libpulse(), pa_context_unref, , c);
}

pa_context_state_t pa_context_get_state(const pa_context* c)
{
    // A failed state counts as settled, so open() gives up at once instead of waiting out its two
    // seconds.
    LUMAVEX_FORWARD(libpulse(), pa_context_get_state, PA_CONTEXT_FAILED, c);
}

pa_operation* pa_context_get_server_info(pa_context* c, pa_server_info_cb_t cb, void* userdata)
{
    LUMAVEX_FORWARD(libpulse(), pa_context_get_server_info, nullptr, c, cb, userdata);
}

pa_operation* pa_context_get_sink_info_by_name(pa_context* c, const char* name, pa_sink_info_cb_t cb, void* userdata)
{
    LUMAVEX_FORWARD(libpulse(), pa_context_get_sink_info_by_name, nullptr, c, name, cb, userdata);
}

pa_operation_state_t pa_operation_get_state(const pa_operation* o)
{
    // Any state but RUNNING ends the wait in await(); with done still false, the query then counts
    // as failed.
    LUMAVEX_FORWARD(libpulse(), pa_operation_get_state, PA_OPERATION_CANCELLED, o);
}

void pa_operation_cancel(pa_operation* o)
{
    LUMAVEX_FORWARD(libpulse(), pa_operation_cancel, , o);
}

void pa_operation_unref(pa_operation* o)
{
    LUMAVEX_FORWARD(libpulse(), pa_operation_unref, , o);
}

int pa_sample_spec_valid(const pa_sample_spec* spec)
{
    LUMAVEX_FORWARD(libpulse(), pa_sample_spec_valid, 0, spec);
}

size_t pa_frame_size(const pa_sample_spec* spec)
{
    // next() divides by this size, so open() asks for it only after pa_sample_spec_valid() has
    // accepted the format.
    LUMAVEX_FORWARD(libpulse(), pa_frame_size, 0, spec);
}

size_t pa_usec_to_bytes(pa_usec_t t, const pa_sample_spec* spec)
{
    // At 48000 Hz, 16-bit stereo, 20 ms is 960 frames of 4 bytes, so 3840 bytes.
    LUMAVEX_FORWARD(libpulse(), pa_usec_to_bytes, 0, t, spec);
}

pa_stream* pa_stream_new(pa_context* c, const char* name, const pa_sample_spec* ss, const pa_channel_map* map)
{
    LUMAVEX_FORWARD(libpulse(), pa_stream_new, nullptr, c, name, ss, map);
}

int pa_stream_connect_record(pa_stream* s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags)
{
    LUMAVEX_FORWARD(libpulse(), pa_stream_connect_record, -1, s, dev, attr, flags);
}

int pa_stream_disconnect(pa_stream* s)
{
    LUMAVEX_FORWARD(libpulse(), pa_stream_disconnect, -1, s);
}

void pa_stream_unref(pa_stream* s)
{
    LUMAVEX_FORWARD(libpulse(), pa_stream_unref, , s);
}

pa_stream_state_t pa_stream_get_state(const pa_stream* p)
{
    LUMAVEX_FORWARD(libpulse(), pa_stream_get_state, PA_STREAM_FAILED, p);
}

size_t pa_stream_readable_size(const pa_stream* p)
{
    // This is libpulse's own error value, which next() turns into Failed; 0 would pass for a
    // stream that is merely empty.
    LUMAVEX_FORWARD(libpulse(), pa_stream_readable_size, static_cast<size_t>(-1), p);
}

int pa_stream_peek(pa_stream* p, const void** data, size_t* nbytes)
{
    LUMAVEX_FORWARD(libpulse(), pa_stream_peek, -1, p, data, nbytes);
}

int pa_stream_drop(pa_stream* p)
{
    // Pairs with a peek that returned bytes; m_peeked keeps release() and close() from dropping
    // the same fragment twice.
    LUMAVEX_FORWARD(libpulse(), pa_stream_drop, -1, p);
}

} // extern "C"
