#pragma once
// Small helpers shared by the wall and 2D renderer tests.

#include "app/shared/json.h"

#include <QTest>

#include <string>

namespace QTest {
// Readable failure messages for std::string comparisons.
template<>
inline char* toString(const std::string& s)
{
    return qstrdup(s.c_str());
}
} // namespace QTest

namespace lumavex::test {

inline Json parsedJson(std::string_view text)
{
    std::optional<Json> j = json::parse(text);
    if (!j)
        qFatal("test JSON does not parse: %.*s", static_cast<int>(text.size()), text.data());
    return *j;
}

} // namespace lumavex::test

Q_DECLARE_METATYPE(std::string)
