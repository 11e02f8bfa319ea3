#pragma once
// The client of a controller's group endpoints (a linked strip: one leader
// plays across its own strip and its members' strips): reading a controller
// as a possible member, authorised writes, and press-to-unlock.
//
// Every write carries the controller's write token in "X-Auth". A token
// comes only from a press of the controller's button (`press`), lives only
// in the memory of the screen that asked for it, and is never logged, shown
// or put into an error text.
//
// How the walls and groups call it:
//
//     const ui::ScreenGuard shown(this);
//     auto pressing = LinkApi::press(host, [shown] { return bool(shown); }, clock);
//     const std::optional<QString> token = co_await std::move(pressing);
//     if (!shown) co_return;
//     if (!token) { /* "No button press. Try again." */ co_return; }
//     auto writing = LinkApi::post(host, "/api/layout", *token, body);
//     co_await std::move(writing);    // LinkError, or http::Error passed on
//
// and show a failure as lkErr with `_linkErr`.

#include "app/shared/clock.h"
#include "app/shared/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace lumavex {

// A controller that may become a segment of a group.
struct LinkCandidate {
    QString host; // where it was asked
    QString id; // "rv-" (own brand) or "wl-" and the MAC's 12 characters in lower case
    QString name; // its info's "name", else the host
    std::int64_t leds = 1;
    bool ownBrand = false;
    // "none", "leader", "member", or "old" (does not answer the group endpoint).
    QString role = QStringLiteral("none");
    // The editor waits for a press of this controller's button.
    bool pending = false;
};

// A controller's refusal of a group write: the "code" of its answer, or
// "http_" and the status when the answer names none. Its text is the code.
class LinkError : public std::runtime_error {
public:
    explicit LinkError(std::string code);
    const std::string& code() const { return m_code; }

private:
    std::string m_code;
};

// One segment of a leader's GET /api/link answer, as it was written: each
// member is absent when the answer lacks it (or holds another kind of value,
// or a number beyond 64 bits).
struct LinkSegment {
    QString id;
    std::optional<QString> host;
    std::optional<std::int64_t> len;
    std::optional<std::int64_t> gap;
    bool reverse = false; // only a true "reverse"
    bool online = false; // only a true "online"
};

// A controller's GET /api/link answer with its defaults filled in. Numbers
// are truncated; a segment entry that is not an object or has no text "id"
// is left out.
struct LinkAnswer {
    // The segments read of a group: this controller and the most peers the
    // group editor joins (64); each is a chip of the group card and a row
    // of the editor, and the segments after those are not read.
    static constexpr std::size_t kMaxSegments = 65;

    QString role = QStringLiteral("none");
    std::vector<LinkSegment> segments;
    std::int64_t pixels = 0;
    std::int64_t fps = 40;
    std::int64_t max = 2000;
    std::int64_t total = 0;
    QString leaderHost;

    static LinkAnswer of(const Json& answer);
};

// a + b, held at the ends of the 64-bit range rather than wrapping.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);

class LinkApi {
public:
    LinkApi() = delete;

    static constexpr std::chrono::milliseconds kPostTimeout{5000};
    // The deadline of one write; tests may shorten it, the app never does.
    static inline std::chrono::milliseconds postTimeout = kPostTimeout;
    // A press is awaited for this many polls, this far apart.
    static constexpr int kPressAttempts = 65;
    static constexpr std::chrono::milliseconds kPressWait{1000};

    // The controller's GET /json/info as a candidate; nothing on any failure
    // (no answer, not a JSON object, a MAC that is not 12 characters, a
    // value of the wrong kind).
    static QCoro::Task<std::optional<LinkCandidate>> info(QString host);

    // POST of `body` as JSON to `path` with "X-Auth: token" (sent also when
    // the token is empty). The answer's JSON object (empty when there is
    // none) for a 200; LinkError for any other status; a time-out, a lost
    // connection or a host that is not a controller address throws
    // http::Error.
    static QCoro::Task<Json> post(QString host, QString path, QString token, Json body);

    // Press-to-unlock: asks the controller to wait for its button, then polls
    // once a second, at most kPressAttempts times, while `alive` answers
    // true. The token, or nothing: the screen is gone, the controller gave up,
    // or no press came. Throws only when the first request fails. A failed
    // poll costs its attempt. `clock` null: the system clock.
    static QCoro::Task<std::optional<QString>> press(QString host, std::function<bool()> alive, Clock* clock = nullptr);
};

// The text of a failure caught by a group operation; `max` is the group's
// LED limit for the "too long" text (0 when the caller has none). Shown
// inside lkErr.
QString _linkErr(const QWidget* context, const std::exception& error, std::int64_t max);
QString _linkErr(const QWidget* context, std::exception_ptr error, std::int64_t max);

} // namespace lumavex
