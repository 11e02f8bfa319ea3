#pragma once
// How the program reads the argument of a call from the application. The
// argument counts as a map only when it is one; a missing or mistyped value
// never fails a call, it reads as "", the default or false.

#include "engine/value.h"

#include <QString>

#include <cstdint>

namespace lumavex {

// The value when it is a string; "" otherwise.
QString ArgString(const engine::Value& args, const QString& key);
// The value when it is a 32-bit or 64-bit integer; `fallback` otherwise.
std::int64_t ArgInt(const engine::Value& args, const QString& key, std::int64_t fallback);
// True only when the value is the bool true.
bool ArgBool(const engine::Value& args, const QString& key);

} // namespace lumavex
