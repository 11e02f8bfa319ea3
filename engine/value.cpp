/*
 * Reads and prints the tree of variants that a Value holds. The typed readers ask the variant for
 * one alternative and give a fallback when another is active, so a wrong kind never throws. Keyed
 * access builds on find, whose null pointer the index operator turns into a shared null value. The
 * debug form switches on the kind and calls itself for the members of lists and maps.
 */
#include "engine/value.h"

#include <QStringList>

namespace lumavex::engine {

Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

bool Value::asBool(bool fallback) const
{
    const bool* v = std::get_if<bool>(&m_data);
    return v ? *v : fallback;
}

std::int64_t Value::asInt(std::int64_t fallback) const
{
    // An int32 is widened, so 5 reads the same from either kind although the two values do not
    // compare equal.
    if (const auto* v = std::get_if<std::int32_t>(&m_data))
        return *v;
    if (const auto* v = std::get_if<std::int64_t>(&m_data))
        return *v;
    return fallback;
}

QString Value::asString(const QString& fallback) const
{
    const QString* v = std::get_if<QString>(&m_data);
    return v ? *v : fallback;
}

QByteArray Value::asBytes() const
{
    const QByteArray* v = std::get_if<QByteArray>(&m_data);
    return v ? *v : QByteArray();
}

const ValueList& Value::asList() const
{
    // The result is a reference, so the fallback has to outlive the call.
    static const ValueList empty;
    const ValueList* v = std::get_if<ValueList>(&m_data);
    return v ? *v : empty;
}

const ValueMap& Value::asMap() const
{
    static const ValueMap empty;
    const ValueMap* v = std::get_if<ValueMap>(&m_data);
    return v ? *v : empty;
}

const Value* Value::find(const QString& key) const
{
    const ValueMap* m = std::get_if<ValueMap>(&m_data);
    if (!m)
        return nullptr;
    auto it = m->find(key);
    return it == m->end() ? nullptr : &it->second;
}

const Value& Value::operator[](const QString& key) const
{
    // Makes chained lookups work: when the first key is missing, the second is looked up in this
    // null and yields null again.
    static const Value null;
    const Value* v = find(key);
    return v ? *v : null;
}

const char* kindName(Value::Kind kind)
{
    switch (kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Int32: return "int32";
    case Value::Kind::Int64: return "int64";
    case Value::Kind::String: return "string";
    case Value::Kind::Bytes: return "bytes";
    case Value::Kind::List: return "list";
    case Value::Kind::Map: return "map";
    }
    // Reached only by a number cast to Kind that matches no enumerator.
    return "?";
}

QString Value::toDebugString() const
{
    switch (kind()) {
    case Kind::Null: return QStringLiteral("null");
    case Kind::Bool: return asBool() ? QStringLiteral("true") : QStringLiteral("false");
    // The suffix keeps the integer kinds apart: 7 prints as 7i32 or 7i64.
    case Kind::Int32: return QString::number(asInt()) + QStringLiteral("i32");
    case Kind::Int64: return QString::number(asInt()) + QStringLiteral("i64");
    case Kind::String: {
        QString s = asString();
        // Backslashes are doubled first; in the other order, the backslash put before each quote
        // would be doubled too and the quote would look unescaped.
        s.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }
    case Kind::Bytes: {
        const QByteArray b = asBytes();
        // Long byte lists (PCM blocks, frames) would drown the rest.
        if (b.size() > 32)
            return QStringLiteral("bytes[%1]").arg(b.size());
        return QStringLiteral("bytes[") + QString::fromLatin1(b.toHex()) + QLatin1Char(']');
    }
    case Kind::List: {
        QStringList parts;
        for (const Value& v : asList())
            parts << v.toDebugString();
        return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
    }
    case Kind::Map: {
        QStringList parts;
        // Wrapping the key in a Value gives it the same quoting and escaping as text values;
        // entries follow the map's key order.
        for (const auto& [k, v] : asMap())
            parts << Value(k).toDebugString() + QLatin1String(": ") + v.toDebugString();
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

} // namespace lumavex::engine
