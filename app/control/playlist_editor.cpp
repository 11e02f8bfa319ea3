/*
 * Turns a stored playlist into editable state, lets the user change it in a dialog and turns the
 * result back into the JSON body to store. The dialog's handlers write the ids, dwell and shuffle
 * to one shared record, which `_editPlaylist()` reads once the dialog has closed with an answer.
 * The reading helpers take missing or malformed JSON and fall back to a default or an empty list.
 * Order and duplicates are settled last, in `playlistBody()`, so until then the ids may stand in
 * the order they were ticked.
 */
#include "app/control/playlist_editor.h"

#include "app/control/scenes_card.h"
#include "app/core/l10n.h"
#include "app/ui/check_box.h"
#include "app/ui/dialog.h"
#include "app/ui/dropdown.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/switch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace lumavex {

namespace {

// The tallest the list of scenes grows before it scrolls.
constexpr int kPlaylistListHeight = 320;

bool playlistHas(const std::vector<std::int64_t>& ids, std::int64_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// Whole units only: 59 stays in seconds, 60 becomes 1 minute, 90 also 1 minute, and 5400 becomes 1
// hour. The entries of `kDwellChoices` divide evenly, so the drop-down loses nothing to the
// rounding.
QString _plTime(const QWidget* context, int seconds)
{
    if (seconds < 60)
        return lumavex::tr(context, QStringLiteral("plSec"), {{QStringLiteral("n"), seconds}});
    if (seconds < 3600)
        return lumavex::tr(context, QStringLiteral("plMin"), {{QStringLiteral("n"), seconds / 60}});
    return lumavex::tr(context, QStringLiteral("plHour"), {{QStringLiteral("n"), seconds / 3600}});
}

// One entry is enough because playlistBody() writes the same dwell for each scene. [300, 300]
// gives 300, while [45], an empty list or a null pointer gives 60. The result is therefore always
// a key the drop-down has.
int playlistDwell(const Json* secs)
{
    if (!secs || !secs->is_array() || secs->empty())
        return kDwellDefault;
    const std::optional<std::int64_t> first = json::asInt(secs->front());
    if (first && std::find(kDwellChoices.begin(), kDwellChoices.end(), *first) != kDwellChoices.end())
        return int(*first);
    return kDwellDefault;
}

// Repeated ids are kept here and there is no upper limit; playlistBody() drops the repeats when
// the list is saved.
std::vector<std::int64_t> playlistIds(const Json* ids)
{
    std::vector<std::int64_t> out;
    if (!ids || !ids->is_array())
        return out;
    for (const Json& v : *ids)
        if (const std::optional<std::int64_t> id = json::asInt(v))
            out.push_back(*id);
    return out;
}

// Walks the scenes and not the chosen ids, which is what gives the result the scene list's order.
// With scenes 4, 7, 9, chosen ids 9, 4, 12 and a dwell of 30, the body holds scenes [4, 9] and
// secs [30, 30]. If `scenes` is not an array, both lists come out empty.
Json playlistBody(const Json& scenes, const std::vector<std::int64_t>& chosen, int dwell, bool shuffle)
{
    std::vector<std::int64_t> saved;
    if (scenes.is_array())
        for (const Json& scene : scenes)
            if (const std::optional<std::int64_t> id = json::getInt(scene, "id"))
                if (playlistHas(chosen, *id) && !playlistHas(saved, *id))
                    saved.push_back(*id);
    Json body = Json::object();
    body["scenes"] = saved;
    // Sized by the saved ids and not by the chosen ones, so the two lists stay equally long when
    // an id was dropped.
    body["secs"] = std::vector<int>(saved.size(), dwell);
    body["shuffle"] = shuffle;
    return body;
}

// The parameters are taken by value because the coroutine's frame must own them across the wait:
// `scenes` is read again after the dialog has closed. `context` is a plain pointer and is not used
// after that wait.
QCoro::Task<std::optional<Json>> _editPlaylist(QWidget* context, Json scenes, std::vector<std::int64_t> chosen,
                                               std::optional<Json> secs, bool shuffle)
{
    // Shared with the dialog's handlers, which may run after this frame moved on.
    struct Edit {
        std::vector<std::int64_t> chosen;
        int dwell = kDwellDefault;
        bool shuffle = false;
        // The boxes belong to the dialog's widgets. These pointers are followed only while the
        // dialog is being built and from a box's own click handler.
        std::vector<std::pair<std::int64_t, ui::CheckBox*>> boxes;
    };
    auto edit = std::make_shared<Edit>();
    edit->chosen = std::move(chosen);
    edit->dwell = playlistDwell(secs ? &*secs : nullptr);
    edit->shuffle = shuffle;

    auto* d = new ui::Dialog(lumavex::tr(context, QStringLiteral("plTitle")));
    d->setObjectName(QStringLiteral("playlistEditor"));
    const auto t = [context](const char* key) { return lumavex::tr(context, QString::fromLatin1(key)); };
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapMedium);

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("playlistScenes"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Sets every box from `chosen`, so the ticks cannot drift from the list. Should two scenes
    // share an id, their boxes change together.
    const auto showChosen = [edit] {
        for (const auto& [id, box] : edit->boxes)
            box->setChecked(playlistHas(edit->chosen, id));
    };
    if (scenes.is_array()) {
        for (const Json& scene : scenes) {
            const std::optional<std::int64_t> id = json::getInt(scene, "id");
            if (!id)
                continue; // a scene without a usable id cannot be played
            auto* box = new ui::CheckBox(sceneName(scene));
            box->setObjectName(QStringLiteral("playlistScene"));
            // A scene without a name would leave the box with nothing to read out, so its id
            // stands in.
            box->setAccessibleName(box->text().isEmpty() ? QString::number(*id) : box->text());
            box->setProperty("sceneId", qlonglong(*id));
            edit->boxes.emplace_back(*id, box);
            // The id is removed first in either case, so a tick can never enter it twice. When
            // eight others are already chosen, a ninth tick is not added, and showChosen() takes
            // the tick off the box again.
            QObject::connect(box, &ui::CheckBox::clicked, box, [edit, showChosen, id = *id](bool ticked) {
                std::erase(edit->chosen, id);
                if (ticked && int(edit->chosen.size()) < kPlaylistMax)
                    edit->chosen.push_back(id);
                showChosen();
            });
            rows->addWidget(box);
        }
    }
    showChosen();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("playlistScroll"));
    // No focus stop of its own: Tab goes to its rows.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    // Equal minimum and maximum fix the height: a list 200 high gets 202, one 500 high gets 320
    // and scrolls. The hint is measured after the rows were added, since it depends on them.
    scroll->setMaximumHeight(std::min(kPlaylistListHeight, list->sizeHint().height() + 2));
    scroll->setMinimumHeight(std::min(kPlaylistListHeight, list->sizeHint().height() + 2));
    column->addWidget(scroll);

    auto* each = new QHBoxLayout;
    each->setContentsMargins(0, 0, 0, 0);
    each->setSpacing(ui::metrics::gapMedium);
    auto* eachLabel = new ui::Label(t("plEach"), ui::TextStyle::bodyLarge);
    each->addWidget(eachLabel, 1, Qt::AlignVCenter);
    auto* dwell = new ui::Dropdown;
    dwell->setObjectName(QStringLiteral("playlistDwell"));
    dwell->setAccessibleName(eachLabel->text());
    // The key is the number of seconds as text, which the handler below turns back with toInt();
    // the translated label is never parsed.
    for (const int s : kDwellChoices)
        dwell->addItem(QString::number(s), _plTime(context, s));
    dwell->setCurrent(QString::number(edit->dwell));
    QObject::connect(dwell, &ui::Dropdown::chosen, dwell, [edit](const QString& key) { edit->dwell = key.toInt(); });
    each->addWidget(dwell, 0, Qt::AlignVCenter);
    column->addLayout(each);

    auto* shuffleRow = new QHBoxLayout;
    shuffleRow->setContentsMargins(0, 0, 0, 0);
    auto* shuffleLabel = new ui::Label(t("plShuffle"), ui::TextStyle::bodyLarge);
    shuffleRow->addWidget(shuffleLabel, 1, Qt::AlignVCenter);
    auto* shuffleSwitch = new ui::Switch;
    shuffleSwitch->setObjectName(QStringLiteral("playlistShuffle"));
    shuffleSwitch->setAccessibleName(shuffleLabel->text());
    shuffleSwitch->setChecked(edit->shuffle);
    QObject::connect(shuffleSwitch, &ui::Switch::toggled, shuffleSwitch, [edit](bool on) { edit->shuffle = on; });
    shuffleRow->addWidget(shuffleSwitch, 0, Qt::AlignVCenter);
    column->addLayout(shuffleRow);

    d->setContent(content);
    d->addAction(t("cancel"), ui::Button::Kind::Text);
    d->setDefaultAction(d->addAction(t("fxSave"), ui::Button::Kind::Filled, QVariant(true)));
    auto opening = d->open<bool>(context);
    const std::optional<bool> saved = co_await std::move(opening);
    // Only the presence of an answer counts. Save carries a value and Cancel carries none; the
    // value itself is not looked at.
    if (!saved)
        co_return std::nullopt;
    co_return playlistBody(scenes, edit->chosen, edit->dwell, edit->shuffle);
}

} // namespace lumavex
