#pragma once
// Readable QtTest output for engine values and results.

#include "engine/codec.h"

#include <QMetaType>
#include <QTest>

namespace lumavex::engine {

inline char* toString(const Value& value)
{
    return QTest::toString(value.toDebugString());
}

inline char* toString(const MethodResult& result)
{
    return QTest::toString(result.toDebugString());
}

} // namespace lumavex::engine

Q_DECLARE_METATYPE(lumavex::engine::Value)
