#pragma once
// The app's end of the secret-store plugin's channel "lumavex/secret_store"
// (the contract is written down in plugins/secret_store/secret_store_plugin.h).

#include "app/platform/secret_store.h"

namespace lumavex::engine {
class Messenger;
}

namespace lumavex {

class ChannelSecretStore : public SecretStore {
public:
    // Over `messenger`, or the end the program handed over (hostMessenger())
    // when none is given.
    explicit ChannelSecretStore(engine::Messenger* messenger = nullptr) : m_messenger(messenger) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> delete_(QString key) override;

private:
    engine::Messenger* m_messenger;
};

} // namespace lumavex
