/*
 * Turns each store operation into one method call on the secret-store channel and waits for its
 * reply. The key, and for a write the value, travel in an argument map; outcome() then returns the
 * reply's value or throws. Nothing is cached between calls, so each read asks the plugin again.
 */
#include "app/platform/secret_store_channel.h"

#include "app/platform/host_messenger.h"
#include "engine/method_channel.h"

namespace lumavex {

namespace {

const QString kChannel = QStringLiteral("lumavex/secret_store");

// The call's value; a SecretStoreError for an error or a missing plugin.
// The key is named, the value never.
engine::Value outcome(const engine::MethodResult& result, const char* method, const QString& key)
{
    if (result.isSuccess())
        return result.value();
    // An error with code "locked" and message "denied" ends the text with "failed: locked:
    // denied".
    const QString why = result.isNotImplemented() ? QStringLiteral("the program has no secret store")
                                                  : result.errorCode() + QStringLiteral(": ") + result.errorMessage();
    throw SecretStoreError(
        QStringLiteral("secret store %1 of \"%2\" failed: %3").arg(QLatin1String(method), key, why).toStdString());
}

} // namespace

// The argument maps are built before each co_await: GCC 12 cannot copy a
// braced list's backing array into the coroutine frame.

QCoro::Task<std::optional<QString>> ChannelSecretStore::read(QString key)
{
    // The host's messenger is looked up on each call, so one installed after this store was made
    // is used from the next call on.
    engine::MethodChannel channel(m_messenger ? *m_messenger : hostMessenger(), kChannel);
    engine::ValueMap args;
    args[QStringLiteral("key")] = key;
    const engine::MethodResult result = co_await channel.call(QStringLiteral("read"), std::move(args));
    const engine::Value value = outcome(result, "read", key);
    // Null stands for a key that holds nothing; an empty string is a stored value and is returned
    // as such.
    if (value.isNull())
        co_return std::nullopt;
    if (!value.isString())
        throw SecretStoreError("secret store read answered a value that is not text");
    co_return value.asString();
}

QCoro::Task<> ChannelSecretStore::write(QString key, QString value)
{
    engine::MethodChannel channel(m_messenger ? *m_messenger : hostMessenger(), kChannel);
    engine::ValueMap args;
    args[QStringLiteral("key")] = key;
    args[QStringLiteral("value")] = value;
    const engine::MethodResult result = co_await channel.call(QStringLiteral("write"), std::move(args));
    // Called for its throw alone; a value in the reply is ignored.
    outcome(result, "write", key);
}

QCoro::Task<> ChannelSecretStore::delete_(QString key)
{
    engine::MethodChannel channel(m_messenger ? *m_messenger : hostMessenger(), kChannel);
    engine::ValueMap args;
    args[QStringLiteral("key")] = key;
    const engine::MethodResult result = co_await channel.call(QStringLiteral("delete"), std::move(args));
    outcome(result, "delete", key);
}

} // namespace lumavex
