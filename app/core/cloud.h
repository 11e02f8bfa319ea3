#pragma once
// The cloud session: one object for the whole program that holds the
// signed-in state and carries every request to the cloud service.
//
// The access token lives in memory only; the refresh token and the account's
// e-mail live in the secret store. A stale access token is renewed before an
// authorised request, one renewal at a time, shared by every caller that
// arrives while it runs. Every failure of the service or the network is a
// CloudError; an answer of the wrong shape is a json::TypeError or a
// CloudFormatError instead.
//
// Tokens, codes and passwords are never logged, shown or put in an error.

#include "app/core/cloud_light.h"
#include "app/shared/json.h"
#include "app/shared/shared_outcome.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumavex {

class SecretStore;

// A failure of a cloud request: the answer's HTTP status and the service's
// message, or code 0 when no answer came.
class CloudError : public std::exception {
public:
    CloudError(int code, QString message);

    int code;
    QString message;

    // "no connection" for code 0, else the code, a blank and the message.
    QString toString() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// A request refused before anything is sent, for what it was given (an id
// that names no cloud home, a path segment of dots): no failure of the
// service. The user reads the screens' own failure text for it
// (cloudMessage); the reason, meant for a developer, goes to the log when it
// is made, and is what() too.
class CloudRefusal : public std::invalid_argument {
public:
    explicit CloudRefusal(const std::string& reason);
};

// A successful answer whose body is not UTF-8 JSON.
class CloudFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The home list with the entity tag that came with it.
struct CloudHomes {
    Json answer; // the JSON object of the answer
    std::optional<QString> etag; // the answer's "etag" header
};

class Cloud {
public:
    // The program's session, over the program's secret store.
    static Cloud& instance();

    // A session of its own over `store` (tests; the program uses instance()).
    explicit Cloud(SecretStore& store);
    ~Cloud();
    Cloud(const Cloud&) = delete;
    Cloud& operator=(const Cloud&) = delete;

    // Time limits of one request: until the status and headers, then for the body.
    static constexpr std::chrono::milliseconds kHeaderTimeout{10000};
    static constexpr std::chrono::milliseconds kBodyTimeout{10000};
    // The longest answer the cloud may send. The largest real ones are the
    // device list (each device relays its controller's state and
    // information, some 10 kB for 64 lights) and the home list (some 50
    // bytes a light): an account of a hundred controllers stays under
    // 1 MiB, and 4 MiB still holds a home of 160,000 bare lights.
    static constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;

    std::chrono::milliseconds headerTimeout = kHeaderTimeout;
    std::chrono::milliseconds bodyTimeout = kBodyTimeout;

    // The clock that decides whether the access token is stale (a seam for tests).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // The session's state.
    std::optional<QString> email;
    std::optional<QString> access;
    std::optional<QString> refresh;
    QDateTime expiry = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    bool readDone = false;

    // Signed in means exactly: a refresh token is held.
    bool signedIn() const { return refresh.has_value(); }

    // Completes once the stored sign-in has been read; one read for the run,
    // shared by every caller.
    QCoro::Task<> load();

    // One request to the service; the decoded JSON of the answer, or nothing
    // for an empty answer. `path` begins with "/v1/" and is sent as given.
    QCoro::Task<std::optional<Json>> _call(QByteArray method, QString path, std::optional<Json> body = std::nullopt,
                                           std::optional<QString> token = std::nullopt);
    // The same with a usable access token.
    QCoro::Task<std::optional<Json>> _authed(QByteArray method, QString path, std::optional<Json> body = std::nullopt);
    // A usable access token, renewed first when stale.
    QCoro::Task<QString> _token();
    // Trades the refresh token for new tokens; the new access token.
    QCoro::Task<QString> _renew();
    // Takes a token answer into the session and the secret store.
    QCoro::Task<> _save(Json answer);
    // Drops the tokens and the stored refresh token; the e-mail stays.
    QCoro::Task<> _forget();

    // Account (the first six work signed out).
    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<std::optional<Json>> register_(QString email, QString password, QString locale);
    QCoro::Task<> verify(QString email, QString code);
    QCoro::Task<std::optional<Json>> resend(QString email);
    QCoro::Task<std::optional<Json>> forgot(QString email);
    QCoro::Task<std::optional<Json>> reset(QString email, QString code, QString password);
    // Never fails: the user is signed out in any case.
    QCoro::Task<> logout();
    QCoro::Task<> deleteAccount(QString password);

    // Controllers bound to the account.
    QCoro::Task<std::vector<CloudLight>> lights();
    // The same list for a screen that draws it: each device read with
    // CloudLight::lenient, so that one malformed controller costs only its
    // own entry; fails only when the answer is not a list.
    QCoro::Task<std::vector<CloudLight>> lightsToDraw();
    QCoro::Task<CloudLight> light(QString id);
    // The controller's new state (a JSON object in the local state form).
    QCoro::Task<Json> command(QString id, Json command);
    QCoro::Task<Json> commandTo(CloudLight light, Json command);
    QCoro::Task<> unbind(QString id);
    QCoro::Task<QString> bindCode(std::optional<std::int64_t> homeId = std::nullopt);

    // Homes, rooms and the placement of lights.
    // Nothing when the service answers 304 to `etag`.
    QCoro::Task<std::optional<CloudHomes>> homes(std::optional<QString> etag = std::nullopt);
    QCoro::Task<std::int64_t> createHome(QString name);
    QCoro::Task<std::optional<Json>> renameHome(std::int64_t id, QString name);
    QCoro::Task<std::optional<Json>> deleteHome(std::int64_t id, bool unbind = false);
    QCoro::Task<std::int64_t> addRoom(std::int64_t id, QString name);
    QCoro::Task<std::optional<Json>> renameRoom(std::int64_t rid, QString name);
    QCoro::Task<std::optional<Json>> deleteRoom(std::int64_t rid);
    QCoro::Task<std::optional<Json>> putLight(std::int64_t id, QString light, Json placement);
    QCoro::Task<std::optional<Json>> removeLight(std::int64_t id, QString light);
    QCoro::Task<std::optional<Json>> leaveHome(std::int64_t id);

    // Members, invites and voice assistants.
    // The JSON list of member objects.
    QCoro::Task<Json> members(std::int64_t id);
    QCoro::Task<QString> invite(std::int64_t id);
    QCoro::Task<std::optional<Json>> cancelInvites(std::int64_t id);
    QCoro::Task<std::optional<Json>> removeMember(std::int64_t id, std::int64_t user);
    QCoro::Task<std::optional<Json>> setRole(std::int64_t id, std::int64_t user, QString role);
    // The joined home's name.
    QCoro::Task<QString> acceptInvite(QString code);
    QCoro::Task<Json> voice();
    QCoro::Task<std::optional<Json>> unlinkVoice(QString client);

private:
    QCoro::Task<Done> _read();
    QCoro::Task<> signIn(QByteArray path, Json body, QString email);
    QCoro::Task<> storeWrite(QString key, QString value);
    // A sign-in or sign-out: a renewal still out belongs to the session before.
    void newSession();

    SecretStore& m_store;
    SharedOutcome<Done> m_loadFuture;
    SharedOutcome<QString> m_renewFuture;
    // Counts sign-ins and sign-outs, so a renewal that answers after one of
    // them does not bring back the session it was started for.
    std::uint64_t m_session = 0;
};

// Percent-encodes text as one path segment: letters, digits and
// - _ . ! ~ * ' ( ) stay, everything else goes as its UTF-8 bytes.
QString cloudPathSegment(const QString& text);

} // namespace lumavex
