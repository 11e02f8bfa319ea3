#pragma once
// The values that cross a channel between the program and the application.
//
// Exactly eight kinds, as both sides know them: null, bool, 32-bit and 64-bit
// signed integers (kept apart, since the receiver may care which one was
// written), UTF-8 text, a byte list, a list of values and a map from text keys
// to values. A Value is a plain copyable tree; a receiver owns what it decodes.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <variant>
#include <vector>

namespace lumavex::engine {

static_assert(sizeof(int) == 4, "the 32-bit kind is written from int");

class Value;
using ValueList = std::vector<Value>;
using ValueMap = std::map<QString, Value>;

class Value {
public:
    enum class Kind : std::uint8_t { Null, Bool, Int32, Int64, String, Bytes, List, Map };

    Value() = default;
    // Out of line: inlined everywhere, the variant's copies and moves make
    // GCC 12 warn about the inactive alternatives (-Wmaybe-uninitialized).
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Value(std::nullptr_t) {}
    Value(bool v) : m_data(v) {}
    Value(int v) : m_data(static_cast<std::int32_t>(v)) {}
    // long and long long (std::int64_t and qint64, one of each here) both
    // write the 64-bit kind.
    Value(long v) : m_data(static_cast<std::int64_t>(v)) {}
    Value(long long v) : m_data(static_cast<std::int64_t>(v)) {}
    Value(const QString& v) : m_data(v) {}
    Value(QString&& v) : m_data(std::move(v)) {}
    Value(const char* utf8) : m_data(QString::fromUtf8(utf8)) {}
    Value(const QByteArray& v) : m_data(v) {}
    Value(QByteArray&& v) : m_data(std::move(v)) {}
    Value(const ValueList& v) : m_data(v) {}
    Value(ValueList&& v) : m_data(std::move(v)) {}
    Value(const ValueMap& v) : m_data(v) {}
    Value(ValueMap&& v) : m_data(std::move(v)) {}
    // Any other pointer would silently become a bool.
    template<typename T>
    Value(const T*) = delete;

    static Value int32(std::int32_t v) { return Value(v); }
    static Value int64(std::int64_t v) { return Value(v); }

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt32() const { return kind() == Kind::Int32; }
    bool isInt64() const { return kind() == Kind::Int64; }
    // Either integer kind.
    bool isInt() const { return isInt32() || isInt64(); }
    bool isString() const { return kind() == Kind::String; }
    bool isBytes() const { return kind() == Kind::Bytes; }
    bool isList() const { return kind() == Kind::List; }
    bool isMap() const { return kind() == Kind::Map; }

    // Lenient readers: a value of another kind reads as the fallback.
    bool asBool(bool fallback = false) const;
    // Accepts both integer kinds.
    std::int64_t asInt(std::int64_t fallback = 0) const;
    QString asString(const QString& fallback = {}) const;
    QByteArray asBytes() const;
    // An empty list or map when the value is of another kind.
    const ValueList& asList() const;
    const ValueMap& asMap() const;

    // The member `key` of a map; nullptr when this is no map or lacks the key.
    const Value* find(const QString& key) const;
    // The member `key` of a map; a null value when missing.
    const Value& operator[](const QString& key) const;
    const Value& operator[](const char* key) const { return (*this)[QString::fromUtf8(key)]; }

    // Mutable access for building values; nullptr when the kind differs.
    ValueList* list() { return std::get_if<ValueList>(&m_data); }
    ValueMap* map() { return std::get_if<ValueMap>(&m_data); }

    // Kind and contents equal (an int32 never equals an int64).
    friend bool operator==(const Value& a, const Value& b) { return a.m_data == b.m_data; }

    // A compact readable form for logs and test failures.
    QString toDebugString() const;

private:
    // The index order matches Kind.
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, QString, QByteArray, ValueList, ValueMap> m_data;
};

const char* kindName(Value::Kind kind);

} // namespace lumavex::engine
