#pragma once
// The scene playlist's editor: which scenes play (at most eight, stored in
// the order of the scene list, whatever order they were ticked in), how long
// each plays, and whether the order is shuffled.

#include "app/shared/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

namespace lumavex {

// How long each scene may play, in seconds, in the drop-down's order.
inline constexpr std::array<int, 7> kDwellChoices = {10, 30, 60, 300, 600, 1800, 3600};
inline constexpr int kDwellDefault = 60;
inline constexpr int kPlaylistMax = 8;

// A dwell time in the view's language: "30 s", "5 min", "1 h" (whole
// minutes and hours, rounded down).
QString _plTime(const QWidget* context, int seconds);

// The dwell the editor opens at: the first of the stored "secs" when it is
// one of the choices, else the default.
int playlistDwell(const Json* secs);

// The integer ids of a list (a playlist's "scenes"), in its order; other
// entries are left out.
std::vector<std::int64_t> playlistIds(const Json* ids);

// The body that stores a playlist: the scene list's ids that are chosen, in
// the scene list's order (each once), the dwell once per saved id, and the
// shuffle. Chosen ids that match no scene are dropped.
Json playlistBody(const Json& scenes, const std::vector<std::int64_t>& chosen, int dwell, bool shuffle);

// Shows the editor over the context's navigator, starting from the stored
// ids, "secs" (null when missing) and shuffle. Answers the body to store on
// Save, nothing on Cancel or when dismissed.
QCoro::Task<std::optional<Json>> _editPlaylist(QWidget* context, Json scenes, std::vector<std::int64_t> chosen,
                                               std::optional<Json> secs, bool shuffle);

} // namespace lumavex
