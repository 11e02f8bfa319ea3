// A message from the other side of a channel as the engine's codec reads it:
// a value, a method call, a reply and an event. Whatever decodes encodes to
// bytes that decode to the same, and encodes again to the same bytes.

#include "engine/codec.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

using namespace lumavex;
using namespace lumavex::engine;

namespace {

// Uses abort() and not assert(), so the check also holds in builds with NDEBUG, and libFuzzer
// keeps the input that caused it.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool sameResult(const MethodResult& a, const MethodResult& b)
{
    return a.kind() == b.kind() && a.value() == b.value() && a.error() == b.error();
}

bool sameEvent(const Event& a, const Event& b)
{
    return a.kind == b.kind && a.value == b.value && a.error == b.error;
}

// Picks the encoder by kind, so that a decoded reply can go back to bytes. The switch has no
// default; the empty return after it is reached only by a kind outside the three listed.
QByteArray encodedReply(const MethodResult& r)
{
    switch (r.kind()) {
    case MethodResult::Kind::Success: return encodeSuccessReply(r.value());
    case MethodResult::Kind::Error: return encodeErrorReply(r.error());
    case MethodResult::Kind::NotImplemented: return notImplementedReply();
    }
    return {};
}

QByteArray encodedEvent(const Event& e)
{
    switch (e.kind) {
    case Event::Kind::Data: return encodeDataEvent(e.value);
    case Event::Kind::Error: return encodeErrorEvent(e.error);
    case Event::Kind::EndOfStream: return encodeEndOfStream();
    }
    return {};
}

} // namespace

// All four decoders get the same input independently, and input that a decoder refuses simply
// skips its block.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A view without a copy; libFuzzer keeps the bytes valid for the length of this call.
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const auto value = decodeValue(input)) {
        const QByteArray bytes = encodeValue(*value);
        const auto again = decodeValue(bytes);
        // The second encoding is compared with the first and not with the input, so input that
        // decodes without being in the encoder's own form still passes. Testing again first keeps
        // a failed decode from being dereferenced.
        check(again && *again == *value && encodeValue(*again) == bytes);
    }
    if (const auto call = decodeMethodCall(input)) {
        const QByteArray bytes = encodeMethodCall(*call);
        const auto again = decodeMethodCall(bytes);
        check(again && again->method == call->method && again->arguments == call->arguments);
        check(encodeMethodCall(*again) == bytes);
    }
    if (const auto reply = decodeReply(input)) {
        const QByteArray bytes = encodedReply(*reply);
        const auto again = decodeReply(bytes);
        check(again && sameResult(*again, *reply) && encodedReply(*again) == bytes);
    }
    if (const auto event = decodeEvent(input)) {
        const QByteArray bytes = encodedEvent(*event);
        const auto again = decodeEvent(bytes);
        check(again && sameEvent(*again, *event) && encodedEvent(*again) == bytes);
    }
    return 0;
}
