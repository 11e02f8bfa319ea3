#pragma once
// The secret store: string values by key, kept protected by the platform (on
// Linux the desktop Secret Service, through the host's secret-store plugin).
// The cloud session keeps its refresh token and the account's e-mail here.
//
// Values are secrets: they are never logged, and an error says what failed,
// never what the value was.

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>
#include <stdexcept>

namespace lumavex {

class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The program's store.
    static SecretStore& instance();

    // The stored text, or nothing when the key holds none; throws SecretStoreError.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Throws SecretStoreError.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that holds nothing is no failure; throws SecretStoreError.
    virtual QCoro::Task<> delete_(QString key) = 0;
};

} // namespace lumavex
