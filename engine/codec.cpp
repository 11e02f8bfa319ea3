/*
 * Turns values, method calls, replies and events into bytes and back. Writing appends to one
 * QByteArray, a type byte before each value and little-endian numbers, and recurses through lists
 * and maps. Reading goes through a Reader, which moves one position forward over the caller's
 * bytes and keeps the first error it meets. The decode functions may therefore ignore the result
 * of single reads: finish looks at the kept error, refuses bytes left over, and only then hands
 * out the result. Replies and events put a status byte in front of the same value format.
 */
#include "engine/codec.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace lumavex::engine {

namespace {

// These numbers are the wire format, shared by write and Reader::value; a change to one changes
// what both ends must agree on. A bool has no payload, its value is the type byte itself.
enum TypeByte : std::uint8_t {
    kNull = 0x00,
    kFalse = 0x01,
    kTrue = 0x02,
    kInt32 = 0x03,
    kInt64 = 0x04,
    kString = 0x05,
    kBytes = 0x06,
    kList = 0x07,
    kMap = 0x08,
};

// The most elements a list reserves room for before they arrive.
constexpr qsizetype kReservedAtMost = 256;

// Replies and events share the first two; kEnd belongs to events, and decodeReply refuses it as an
// unknown status.
enum StatusByte : std::uint8_t {
    kSuccess = 0x00,
    kError = 0x01,
    kEnd = 0x02,
};

// --- Writing ---------------------------------------------------------------

void putU32(QByteArray& out, std::uint32_t v)
{
    char b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    out.append(b, 4);
}

void putU64(QByteArray& out, std::uint64_t v)
{
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    out.append(b, 8);
}

void putLength(QByteArray& out, qsizetype n)
{
    // Nothing that crosses a channel comes near 4 GiB (the largest are camera
    // frames of a few hundred kilobytes); a larger one cannot be written.
    Q_ASSERT(n >= 0 && static_cast<std::uint64_t>(n) <= std::numeric_limits<std::uint32_t>::max());
    putU32(out, static_cast<std::uint32_t>(n));
}

// Length, then the bytes, without a type byte; an empty chunk is four zero bytes.
void putChunk(QByteArray& out, const QByteArray& bytes)
{
    putLength(out, bytes.size());
    out.append(bytes);
}

// Appends the type byte and then the payload, calling itself for nested values. A list holding
// just the Int32 5 becomes 07, 01 00 00 00, 03, 05 00 00 00.
void write(QByteArray& out, const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null: out.append(char(kNull)); break;
    case Value::Kind::Bool: out.append(char(v.asBool() ? kTrue : kFalse)); break;
    case Value::Kind::Int32:
        out.append(char(kInt32));
        // Goes through the signed 32-bit type so that negative numbers keep their bit pattern: -1
        // is written as ff ff ff ff and the reader's cast makes it -1 again.
        putU32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(v.asInt())));
        break;
    case Value::Kind::Int64:
        out.append(char(kInt64));
        putU64(out, static_cast<std::uint64_t>(v.asInt()));
        break;
    case Value::Kind::String:
        // A QString with an unpaired surrogate still turns into well-formed
        // UTF-8 (Qt writes a replacement character), so the reader accepts it.
        out.append(char(kString));
        putChunk(out, v.asString().toUtf8());
        break;
    case Value::Kind::Bytes:
        out.append(char(kBytes));
        putChunk(out, v.asBytes());
        break;
    case Value::Kind::List:
        out.append(char(kList));
        putLength(out, static_cast<qsizetype>(v.asList().size()));
        for (const Value& item : v.asList())
            write(out, item);
        break;
    case Value::Kind::Map:
        out.append(char(kMap));
        putLength(out, static_cast<qsizetype>(v.asMap().size()));
        // Keys are always text, so they carry no type byte; Reader::value reads them with text()
        // and not with value() for that reason.
        for (const auto& [key, item] : v.asMap()) {
            putChunk(out, key.toUtf8());
            write(out, item);
        }
        break;
    }
}

// Three values in a row without a count; Reader::methodError must read them in the same order.
void writeError(QByteArray& out, const MethodError& error)
{
    write(out, Value(error.code));
    write(out, Value(error.message));
    write(out, error.details);
}

// --- Reading ---------------------------------------------------------------

class Reader {
public:
    explicit Reader(QByteArrayView data) : m_data(data) {}

    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    qsizetype remaining() const { return m_data.size() - m_pos; }

    bool byte(std::uint8_t& out)
    {
        if (!need(1))
            return false;
        out = static_cast<std::uint8_t>(m_data[m_pos++]);
        return true;
    }

    bool u32(std::uint32_t& out)
    {
        if (!need(4))
            return false;
        std::uint32_t v = 0;
        // The cast to an unsigned byte comes first because char may be signed: 0x80 would
        // otherwise widen to 0xffffff80 and spoil the higher bytes.
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<std::uint8_t>(m_data[m_pos + i])) << (8 * i);
        m_pos += 4;
        out = v;
        return true;
    }

    bool u64(std::uint64_t& out)
    {
        if (!need(8))
            return false;
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t(static_cast<std::uint8_t>(m_data[m_pos + i])) << (8 * i);
        m_pos += 8;
        out = v;
        return true;
    }

    // A length or count, each unit of which takes at least `unit` bytes of what
    // is left, so that a forged count cannot make us reserve or loop for long.
    bool length(qsizetype& out, qsizetype unit, const char* what)
    {
        const qsizetype at = m_pos;
        std::uint32_t n = 0;
        if (!u32(n))
            return false;
        // The product is taken in 64 bits, where a 32-bit count times a small unit cannot
        // overflow. The count's own four bytes are already consumed: a map count of 5 at unit 5
        // needs 25 bytes, so with 20 left it fails.
        if (static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(unit) > static_cast<std::uint64_t>(remaining()))
            return fail(QStringLiteral("%1 %2 at byte %3 exceeds the %4 bytes left")
                            .arg(QLatin1String(what))
                            .arg(n)
                            .arg(at)
                            .arg(remaining()));
        out = static_cast<qsizetype>(n);
        return true;
    }

    bool text(QString& out)
    {
        qsizetype n = 0;
        if (!length(n, 1, "text length"))
            return false;
        const QByteArrayView bytes = m_data.sliced(m_pos, n);
        // Checked up front because QString::fromUtf8 does not fail on malformed input but puts
        // replacement characters in, which would change the text silently.
        if (!isValidUtf8(bytes))
            return fail(QStringLiteral("malformed UTF-8 in the text at byte %1").arg(m_pos));
        out = QString::fromUtf8(bytes);
        m_pos += n;
        return true;
    }

    // Reads one value of whatever type comes next. `depth` is the number of lists and maps around
    // it, 0 for the outermost; the limit bounds the recursion, and so the stack that a message can
    // use. Only lists and maps are held to it, even empty ones: a number or text at depth
    // kMaxDepth is still read.
    bool value(Value& out, int depth)
    {
        const qsizetype at = m_pos;
        std::uint8_t type = 0;
        if (!byte(type))
            return false;
        switch (type) {
        case kNull: out = Value(); return true;
        case kFalse:
        case kTrue: out = Value(type == kTrue); return true;
        case kInt32: {
            std::uint32_t v = 0;
            if (!u32(v))
                return false;
            out = Value::int32(static_cast<std::int32_t>(v));
            return true;
        }
        case kInt64: {
            std::uint64_t v = 0;
            if (!u64(v))
                return false;
            out = Value::int64(static_cast<std::int64_t>(v));
            return true;
        }
        case kString: {
            QString s;
            if (!text(s))
                return false;
            out = Value(std::move(s));
            return true;
        }
        case kBytes: {
            qsizetype n = 0;
            if (!length(n, 1, "byte list length"))
                return false;
            // Copies the bytes, so the value stays valid after the caller's buffer is gone.
            out = Value(m_data.sliced(m_pos, n).toByteArray());
            m_pos += n;
            return true;
        }
        case kList: {
            if (depth >= kMaxDepth)
                return fail(QStringLiteral("lists and maps nest deeper than %1 at byte %2").arg(kMaxDepth).arg(at));
            qsizetype n = 0;
            if (!length(n, 1, "list count"))
                return false;
            ValueList items;
            // The count only says what the bytes left could hold: each list
            // of a nested message may declare the whole rest of it, and
            // reserving that much at every level costs the message's size
            // times the depth, times a value's size. Past a few hundred the
            // list grows as its elements arrive.
            items.reserve(static_cast<std::size_t>(std::min<qsizetype>(n, kReservedAtMost)));
            for (qsizetype i = 0; i < n; ++i) {
                // The element is read in place. The nested call fills containers of its own and
                // never grows this one, so the reference from back() holds until it returns.
                items.emplace_back();
                if (!value(items.back(), depth + 1))
                    return false;
            }
            out = Value(std::move(items));
            return true;
        }
        case kMap: {
            if (depth >= kMaxDepth)
                return fail(QStringLiteral("lists and maps nest deeper than %1 at byte %2").arg(kMaxDepth).arg(at));
            qsizetype n = 0;
            // A key length and a type byte at the least.
            if (!length(n, 5, "map count"))
                return false;
            ValueMap entries;
            for (qsizetype i = 0; i < n; ++i) {
                const qsizetype keyAt = m_pos;
                QString key;
                if (!text(key))
                    return false;
                Value item;
                if (!value(item, depth + 1))
                    return false;
                // emplace leaves an existing entry alone and says so, which makes a repeated key
                // an error instead of a silent choice between two values.
                if (!entries.emplace(std::move(key), std::move(item)).second)
                    return fail(QStringLiteral("duplicate map key at byte %1").arg(keyAt));
            }
            out = Value(std::move(entries));
            return true;
        }
        default:
            return fail(QStringLiteral("unknown type byte 0x%1 at byte %2").arg(type, 2, 16, QLatin1Char('0')).arg(at));
        }
    }

    // Reads a whole value with its type byte, then insists on text. `what` names the field in the
    // error message, which gives the position of the type byte.
    bool string(QString& out, const char* what)
    {
        const qsizetype at = m_pos;
        Value v;
        if (!value(v, 0))
            return false;
        if (!v.isString())
            return fail(QStringLiteral("%1 at byte %2 is %3, not a string")
                            .arg(QLatin1String(what))
                            .arg(at)
                            .arg(QLatin1String(kindName(v.kind()))));
        out = v.asString();
        return true;
    }

    // Stops at the first part that fails; the details may be of any kind, but must be there, if
    // only as a null.
    bool methodError(MethodError& out)
    {
        return string(out.code, "the error code") && string(out.message, "the error message") && value(out.details, 0);
    }

    // A message must be used up exactly. An earlier error wins over leftover bytes, since a read
    // that broke off leaves some behind as a matter of course.
    bool end()
    {
        if (failed())
            return false;
        if (remaining() != 0)
            return fail(QStringLiteral("%1 bytes follow the message at byte %2").arg(remaining()).arg(m_pos));
        return true;
    }

    // Keeps the first message, the one nearest the cause, and answers false so that a caller can
    // return it directly.
    bool fail(QString message)
    {
        if (m_error.isEmpty())
            m_error = std::move(message);
        return false;
    }

private:
    // Every fixed-size read asks here before it touches the data; a refusal leaves the position
    // where it was.
    bool need(qsizetype n)
    {
        if (remaining() < n)
            return fail(
                QStringLiteral("truncated at byte %1: %2 bytes needed, %3 left").arg(m_pos).arg(n).arg(remaining()));
        return true;
    }

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    QString m_error;
};

// Callers pass an rvalue, so T is a plain type and the result is moved into the optional. `error`
// may be null and is written only on failure.
template<typename T>
std::optional<T> finish(Reader& reader, T&& result, QString* error)
{
    if (reader.end())
        return std::optional<T>(std::forward<T>(result));
    if (error)
        *error = reader.error();
    return std::nullopt;
}

} // namespace

// Strict check, one code point per round; empty text is valid. The bytes e2 82 ac give 0x2, then
// 0x82, then 0x20ac, which is at least the 0x800 that three bytes must reach, so they pass.
bool isValidUtf8(QByteArrayView text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        std::uint32_t min = 0;
        if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
            min = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
            min = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            return false; // a continuation byte without a lead, or 0xf8..0xff
        }
        // The lead byte and all its continuation bytes must fit: with two bytes left and extra 2,
        // the sequence is cut off.
        if (n - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Refuses a code point written longer than needed (c0 80 gives 0, below 0x80), one past
        // the end of Unicode, and the surrogates, which UTF-8 may not carry.
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

QByteArray encodeValue(const Value& value)
{
    QByteArray out;
    write(out, value);
    return out;
}

std::optional<Value> decodeValue(QByteArrayView data, QString* error)
{
    Reader reader(data);
    Value v;
    // The result may be ignored here: a failure stays in the reader and finish reports it.
    reader.value(v, 0);
    return finish(reader, std::move(v), error);
}

MethodResult MethodResult::success(Value value)
{
    MethodResult r;
    r.m_kind = Kind::Success;
    r.m_value = std::move(value);
    return r;
}

MethodResult MethodResult::failure(QString code, QString message, Value details)
{
    MethodResult r;
    r.m_kind = Kind::Error;
    r.m_error = MethodError{std::move(code), std::move(message), std::move(details)};
    return r;
}

MethodResult MethodResult::notImplemented()
{
    // A default-constructed result stands for this case.
    return MethodResult();
}

QString MethodResult::toDebugString() const
{
    switch (m_kind) {
    case Kind::Success: return QStringLiteral("success(%1)").arg(m_value.toDebugString());
    case Kind::Error:
        // One arg call with all three texts, so that a "%1" inside a message is not taken for a
        // placeholder.
        return QStringLiteral("error(%1, %2, %3)").arg(m_error.code, m_error.message, m_error.details.toDebugString());
    case Kind::NotImplemented: return QStringLiteral("not implemented");
    }
    return {};
}

// The method name goes out as a full string value, type byte included, followed by the arguments;
// a call without arguments still carries the byte of a null.
QByteArray encodeMethodCall(const MethodCall& call)
{
    QByteArray out;
    write(out, Value(call.method));
    write(out, call.arguments);
    return out;
}

std::optional<MethodCall> decodeMethodCall(QByteArrayView data, QString* error)
{
    Reader reader(data);
    MethodCall call;
    if (reader.string(call.method, "the method name"))
        reader.value(call.arguments, 0);
    return finish(reader, std::move(call), error);
}

QByteArray encodeSuccessReply(const Value& value)
{
    QByteArray out(1, char(kSuccess));
    write(out, value);
    return out;
}

QByteArray encodeErrorReply(const MethodError& error)
{
    QByteArray out(1, char(kError));
    writeError(out, error);
    return out;
}

std::optional<MethodResult> decodeReply(QByteArrayView data, QString* error)
{
    // No bytes at all mean that nobody handled the call. The encoded replies cannot be mistaken
    // for it, since they begin with a status byte: success with null is 00 00.
    if (data.isEmpty())
        return MethodResult::notImplemented();
    Reader reader(data);
    std::uint8_t status = 0;
    // Cannot fail, as the data is known not to be empty.
    reader.byte(status);
    MethodResult result;
    if (status == kSuccess) {
        Value v;
        if (reader.value(v, 0))
            result = MethodResult::success(std::move(v));
    } else if (status == kError) {
        MethodError e;
        if (reader.methodError(e))
            result = MethodResult::failure(std::move(e.code), std::move(e.message), std::move(e.details));
    } else {
        reader.fail(QStringLiteral("unknown reply status 0x%1").arg(status, 2, 16, QLatin1Char('0')));
    }
    return finish(reader, std::move(result), error);
}

QByteArray encodeDataEvent(const Value& value)
{
    QByteArray out(1, char(kSuccess));
    write(out, value);
    return out;
}

QByteArray encodeErrorEvent(const MethodError& error)
{
    QByteArray out(1, char(kError));
    writeError(out, error);
    return out;
}

// The status byte is the whole message; decodeEvent refuses one with anything after it.
QByteArray encodeEndOfStream()
{
    return QByteArray(1, char(kEnd));
}

std::optional<Event> decodeEvent(QByteArrayView data, QString* error)
{
    Reader reader(data);
    std::uint8_t status = 0;
    Event event;
    // Unlike a reply, an event without bytes has no meaning: the read fails and the caller gets a
    // truncation error.
    if (reader.byte(status)) {
        if (status == kSuccess) {
            event.kind = Event::Kind::Data;
            reader.value(event.value, 0);
        } else if (status == kError) {
            event.kind = Event::Kind::Error;
            reader.methodError(event.error);
        } else if (status == kEnd) {
            event.kind = Event::Kind::EndOfStream;
        } else {
            reader.fail(QStringLiteral("unknown event status 0x%1").arg(status, 2, 16, QLatin1Char('0')));
        }
    }
    return finish(reader, std::move(event), error);
}

} // namespace lumavex::engine
