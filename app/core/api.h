#pragma once
// The client of the controllers' local HTTP API: plain HTTP with JSON bodies
// to "http://" + host + path, one 4 s deadline over each whole exchange, no
// retries. Stateless: static helpers only.
//
// Failures: `getJson`, `cloudBind`, `requestUnlock` and `pollUnlock` throw
//   - ApiError ("HTTP " and the status) for an answer other than 200,
//   - http::Error for a time-out, a failed connection or a host that is not
//     a controller address (Kind::Connection),
//   - json::TypeError for a 200 body that is not UTF-8 JSON, not a JSON
//     object, or holds a value of the wrong kind where one is read;
// every other helper swallows every failure and answers nothing, no, the
// empty list, or marks the record offline.
//
// Hosts, ours and those a controller reports (peers, home-scene lights), are
// used only when they are an IPv4 literal or a host name, each with an
// optional port, so no reported text can change where a request goes.
// Press-to-unlock tokens and bind codes travel in headers and bodies only and
// never appear in an error text.

#include "app/core/api_device.h"
#include "app/shared/json.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

namespace lumavex {

// An answer with a status other than 200. Its text is "HTTP " and the status
// and nothing else: callers tell an absent feature by "HTTP 404".
class ApiError : public std::runtime_error {
public:
    explicit ApiError(int status);
    int status() const { return m_status; }

private:
    int m_status;
};

class Api {
public:
    Api() = delete;

    static constexpr std::chrono::milliseconds timeout{4000};
    // What one controller can make the app hold, so that a misbehaving one
    // cannot stall the UI thread or the refresh of the others: a longer
    // answer is refused (as a failed exchange), and lights past the first
    // kMaxLights of a state answer are left out.
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
    static constexpr int kMaxLights = 64;
    // The peers and home scenes of the first online controller: each peer
    // becomes a card, a refresh and a target of "All on" and "All off", each
    // scene a chip whose lights are matched against every target. As many as
    // a group takes (64 peers) keeps a real home whole; the entries after
    // those are not read.
    static constexpr int kMaxPeers = 64;
    static constexpr int kMaxHomeScenes = 64;
    static constexpr int kMaxHomeSceneLights = 64;

    // The entries of a state's "lights" list, the LAN's and the cloud's
    // alike: the first kMaxLights, each an object (the rest is not looked
    // at); none without a list. A "lights" that is not a list, or one of
    // those entries that is not an object, makes the state unreadable
    // (json::TypeError).
    static std::vector<Json> lightEntries(const Json& state);

    // An IPv4 literal ("10.0.0.5") or a host name ("ledcontroller-0a1f.local"),
    // either with an optional ":port". Nothing else: no path, query, user
    // part, IPv6 literal, white space, or a name that URL parsers read as a
    // number (a hexadecimal label, a last label of digits that is not part
    // of a plain IPv4 address).
    static bool isHost(const QString& host);
    // "http://" + host + target, where target is a path with an optional
    // query; nothing when the host is not one `isHost` accepts or the target
    // does not begin with "/".
    static std::optional<QUrl> url(const QString& host, const QString& target);

    // GET; the JSON object of a 200 answer. Throws (see above).
    static QCoro::Task<Json> getJson(QString host, QString path);

    // POST "/api/set?" + query (+ "&light=" + light when light > 0), no body;
    // the light's new state, or nothing on any failure.
    static QCoro::Task<std::optional<LightState>> set(QString host, QString query, int light = 0);
    // `set` with "on=1" or "on=0" for the device's light; whether a state came back.
    static QCoro::Task<bool> setOn(DevicePtr device, bool on);
    // Reads "/api/info" and "/api/state" into the device; never throws, a
    // failure leaves it offline.
    static QCoro::Task<> refresh(DevicePtr device);
    // The state of one light, or nothing on any failure.
    static QCoro::Task<std::optional<LightState>> state(QString host, int light);
    // The controller's peers in its order, the first kMaxPeers; empty on any
    // failure. A peer whose address is not empty and not a usable host is
    // left out (and does not count).
    static QCoro::Task<std::vector<Peer>> peers(QString host);
    // The controller's home scenes, the first kMaxHomeScenes with the first
    // kMaxHomeSceneLights lights each; empty on any failure.
    static QCoro::Task<std::vector<HomeScene>> homeScenes(QString host);
    // GET "/win&" + query; yes only for a 200 answer.
    static QCoro::Task<bool> win(QString host, QString query);
    // The "/api/cloud" answer, or nothing on any failure.
    static QCoro::Task<std::optional<Json>> cloudStatus(QString host);
    // Hands the controller a cloud bind code; a guarded write. Throws.
    static QCoro::Task<> cloudBind(QString host, QString token, QString code);
    // Makes the controller wait for a press of its button. The answer is not
    // looked at; time-outs and failed connections throw.
    static QCoro::Task<> requestUnlock(QString host);
    // The token once the button was pressed; "" while the controller still
    // waits; nothing when it has given up. Throws.
    static QCoro::Task<std::optional<QString>> pollUnlock(QString host);
};

} // namespace lumavex
