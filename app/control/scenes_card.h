#pragma once
// The scenes card of a controller that stores scenes (named snapshots of its
// lights): the scenes as tiles, three to a row, which apply one with a tap;
// a tile that saves the current look as a new scene; and the playlist row,
// from which the controller's scene playlist is started, stopped and edited
// (playlist_editor.h). Every write is a post to the controller followed by
// the page's reload; none reports a failure, the reload shows what the
// controller holds.
//
// The card itself is `scenesCard` (control_page_cards.h).

#include "app/control/extras.h"
#include "app/shared/json.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace lumavex {

// The longest scene name the controller keeps.
inline constexpr int kSceneNameMax = 23;

// The name of a scene entry as shown: its "name" text, or the text form of
// another value; "" when it has none.
QString sceneName(const Json& scene);

// The Material icon of a scene, chosen by keywords in its lower-cased name
// (reading, films, dinner, bedtime, parties, work, relaxing, mornings, in
// that order of precedence); sparkles for any other name.
QString _sceneIcon(const QString& name);

// The names of the playlist's scenes in playing order: for each id of its
// "scenes", every scene of the list with that id; ids of no scene add none.
QStringList playlistNames(const Json& playlist, const Json& scenes);

// The scene name dialog: the trimmed name, or nothing when cancelled,
// dismissed or left blank.
QCoro::Task<std::optional<QString>> _askName(QWidget* context);

// The playlist row for the controller's playlist answer (`extras->playlist`,
// which a start, stop or save replaces by the controller's answer) and its
// scene list.
QWidget* _playlistRow(QWidget* context, const QString& host, Extras* extras, const Json& scenes,
                      std::function<void()> onChanged);

} // namespace lumavex
