/*
 * Looks up single values by key in a call's argument, through one helper that gives null for
 * anything but a map.
 */
#include "host/channel_args.h"

namespace lumavex {

namespace {

const engine::Value* member(const engine::Value& args, const QString& key)
{
    return args.isMap() ? args.find(key) : nullptr;
}

} // namespace

QString ArgString(const engine::Value& args, const QString& key)
{
    const engine::Value* v = member(args, key);
    return v && v->isString() ? v->asString() : QString();
}

std::int64_t ArgInt(const engine::Value& args, const QString& key, std::int64_t fallback)
{
    const engine::Value* v = member(args, key);
    return v && v->isInt() ? v->asInt() : fallback;
}

bool ArgBool(const engine::Value& args, const QString& key)
{
    const engine::Value* v = member(args, key);
    // The last operand is the value itself, so a stored false and a missing key read alike.
    return v && v->isBool() && v->asBool();
}

} // namespace lumavex
