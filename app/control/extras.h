#pragma once
// A controller's optional features (energy, zones, sleep timer, scenes and
// playlist, firmware update, input rules, schedules and circadian features,
// wall layout, group, user effects): the last answer of each feature's
// endpoint, which the control page's cards are built from, and the one write
// routine those cards share.
//
// A field is null when the controller answered 404 (the feature is absent and
// its card hidden); any other failed read keeps the field as it was, so a
// controller that misses one answer keeps showing its cards. A key of the
// wrong kind in an answer ("sleep_left" that is not an integer, "scenes" or
// "schedules" that is not a list) reads as missing.
//
// Maps and lists are held by reference: cards read them and some edit or
// replace their own between loads.

#include "app/shared/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace lumavex {

// A decoded JSON answer (a map, or a list for `scenes` and `schedules`), or
// null.
using JsonPtr = std::shared_ptr<Json>;

class Extras {
public:
    Extras() = default;
    // Loads in flight hold on to the object they fill; a copy would not be
    // the one they fill.
    Extras(const Extras&) = delete;
    Extras& operator=(const Extras&) = delete;

    JsonPtr scenes; // the list under "scenes" of /api/scenes
    int sleepLeft = 0; // "sleep_left" of /api/schedules, seconds; 0 when absent
    JsonPtr energy; // /api/energy
    JsonPtr update; // /api/update
    JsonPtr zones; // /api/zones
    JsonPtr link; // /api/link
    JsonPtr userFx; // /api/fx/user
    JsonPtr playlist; // /api/playlist
    JsonPtr layout; // /api/layout
    JsonPtr features; // /api/features, only when it has "circadian_day_k"
    JsonPtr schedules; // the list under "schedules" of /api/schedules
    JsonPtr rules; // /api/rules

    // The entries of a controller's lists that are read: each becomes a row,
    // a chip or a check box of a card or an editor, and a controller's own
    // tables hold fewer. What follows them is not kept, so nothing is drawn
    // or asked for it: the scenes (also what the playlist editor, the rules
    // and the schedules offer), the schedules, the zones, the rules with the
    // inputs and actions they name, the playlist's scenes and dwell times.
    static constexpr std::size_t kMaxScenes = 64;
    static constexpr std::size_t kMaxSchedules = 64;
    static constexpr std::size_t kMaxZones = 64;
    static constexpr std::size_t kMaxRules = 64;
    static constexpr std::size_t kMaxPlaylist = 64;

    // Cuts the lists of an answer for `field` (zones, rules, playlist) to
    // their caps, as a load does: for a write's answer that replaces the
    // field. Nothing for the marker `keep()`, null or another field.
    static void capAnswer(JsonPtr Extras::*field, const JsonPtr& answer);

    // The deadline of one post; tests may shorten it, the app never changes it.
    static constexpr std::chrono::milliseconds kPostTimeout{5000};
    static inline std::chrono::milliseconds postTimeout = kPostTimeout;

    // Reads all eleven endpoints of the controller at `host` at once and
    // assigns the fields when every answer is in, so of two loads that
    // overlap the one that finishes last decides; each list is cut to its
    // cap above. Never throws. A load may
    // outlive this object: it then assigns nothing.
    QCoro::Task<> load(QString host);

    // One GET of `path`: the answer's map; null for a 404; `keep()` for any
    // other failure (another status, a time-out, no connection, a body that
    // is not a JSON object, a host that is not a controller address, which
    // sends nothing). Never throws.
    static QCoro::Task<JsonPtr> _get(QString host, QString path);

    // The marker `_get` answers for "keep what you have". It is told by
    // identity (`isKeep`), never by content: a controller's real "{}" is an
    // answer like any other. It is empty and never edited.
    static const JsonPtr& keep();
    static bool isKeep(const JsonPtr& answer) { return answer && answer == keep(); }

    // One POST of `path` (which carries any query). With a body, the body as
    // JSON text and "Content-Type: application/json"; without one, neither.
    // The answer's map for a 200 whose body is a JSON object; null for
    // anything else: another status, a time-out, no connection, a 200 with an
    // empty or non-object body, a host that is not a controller address
    // (nothing is sent then). `postTimeout`, no retry. Never throws.
    static QCoro::Task<JsonPtr> post(QString host, QString path, std::optional<Json> body = std::nullopt);

    // What one such POST got: its status (0 when there was no answer: a
    // time-out, no connection, a host that is not a controller address) and
    // what `post` answers (the map of a 200 whose body is a JSON object).
    struct PostAnswer {
        int status = 0;
        JsonPtr map;
    };
    static QCoro::Task<PostAnswer> postWithStatus(QString host, QString path, std::optional<Json> body = std::nullopt);

private:
    // Expires with this object, so that a load that outlives it assigns nothing.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace lumavex
