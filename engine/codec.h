#pragma once
// The binary form of values and of the three envelopes that carry them: a
// method call, its reply and an event of an event stream.
//
// A value is one type byte followed by its payload; fixed-size integers and
// lengths are little-endian, lengths and counts are unsigned 32-bit:
//
//   0x00 null          0x01 false          0x02 true
//   0x03 int32 (4)     0x04 int64 (8)
//   0x05 string: length, UTF-8 bytes       0x06 bytes: length, bytes
//   0x07 list: count, values               0x08 map: count, (key length, UTF-8 key, value)...
//
// Map entries are written in key order. The decoder trusts nothing: every
// length is checked against what is left, text must be well-formed UTF-8, map
// keys must be distinct, containers nest at most kMaxDepth deep, and nothing may
// follow the value. A failed decode gives nothing and an error text.

#include "engine/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace lumavex::engine {

// Deepest nesting of lists and maps the decoder accepts.
inline constexpr int kMaxDepth = 64;

QByteArray encodeValue(const Value& value);
std::optional<Value> decodeValue(QByteArrayView data, QString* error = nullptr);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool isValidUtf8(QByteArrayView text);

// --- Envelopes -------------------------------------------------------------

struct MethodCall {
    QString method;
    Value arguments;
};

struct MethodError {
    QString code;
    QString message;
    Value details;

    friend bool operator==(const MethodError&, const MethodError&) = default;
};

// What a method call comes back with. A not-implemented reply means the other
// side has no handler for the channel, or its handler declined the method.
class MethodResult {
public:
    enum class Kind { Success, Error, NotImplemented };

    static MethodResult success(Value value = {});
    static MethodResult failure(QString code, QString message = {}, Value details = {});
    static MethodResult notImplemented();

    Kind kind() const { return m_kind; }
    bool isSuccess() const { return m_kind == Kind::Success; }
    bool isError() const { return m_kind == Kind::Error; }
    bool isNotImplemented() const { return m_kind == Kind::NotImplemented; }

    // The success value; null for the other kinds.
    const Value& value() const { return m_value; }
    // The error; empty for the other kinds.
    const MethodError& error() const { return m_error; }
    const QString& errorCode() const { return m_error.code; }
    const QString& errorMessage() const { return m_error.message; }
    const Value& errorDetails() const { return m_error.details; }

    QString toDebugString() const;

private:
    Kind m_kind = Kind::NotImplemented;
    Value m_value;
    MethodError m_error;
};

// One message of an event stream.
struct Event {
    enum class Kind { Data, Error, EndOfStream };
    Kind kind = Kind::EndOfStream;
    Value value; // Data
    MethodError error; // Error
};

// A method call: the method name as a string value, then the argument value.
QByteArray encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(QByteArrayView data, QString* error = nullptr);

// A reply: status byte 0 and the value, or status byte 1 and the code, the
// message (both string values) and the details; the empty message means not
// implemented.
QByteArray encodeSuccessReply(const Value& value);
QByteArray encodeErrorReply(const MethodError& error);
inline QByteArray notImplementedReply()
{
    return {};
}
std::optional<MethodResult> decodeReply(QByteArrayView data, QString* error = nullptr);

// An event: like a reply, plus status byte 2 alone for the end of the stream.
QByteArray encodeDataEvent(const Value& value);
QByteArray encodeErrorEvent(const MethodError& error);
QByteArray encodeEndOfStream();
std::optional<Event> decodeEvent(QByteArrayView data, QString* error = nullptr);

} // namespace lumavex::engine
