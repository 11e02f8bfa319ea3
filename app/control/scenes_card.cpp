/*
 * Builds the card that applies and saves a controller's scenes and runs its playlist. `scenesCard`
 * checks the page's extras and makes a `ScenesCard`, which lays out the tiles once and adds a
 * `PlaylistRow` when there is a playlist and at least one scene. Clicks start coroutines that post
 * to the controller and then call the page's reload callback. That callback, or a dialog left
 * open, can outlast the widget that was clicked, so the coroutines carry their own copies and
 * touch no member after a wait. Only the playlist posts write to the shared extras, and only while
 * the page still exists.
 */
#include "app/control/scenes_card.h"

#include "app/control/card_head.h"
#include "app/control/control_page_cards.h"
#include "app/control/playlist_editor.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/dialog.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace lumavex {

namespace {

constexpr int kSceneColumns = 3;
constexpr int kSceneTileHeight = 76;

// `_sceneIcon` lowers the scene's name but not these words, so a new word must be written in lower
// case to match. Unfilled places in the array are null, and a group holds at most ten words.
struct SceneIconGroup {
    const char* icon;
    std::array<const char16_t*, 10> words; // ends at the first null
};

// Tested in this order: the first group with a word anywhere in the name decides.
const std::array<SceneIconGroup, 8> kSceneIconGroups = {{
    {"menu_book", {u"阅读", u"閱讀", u"看书", u"read", u"lect", u"読書", u"독서"}},
    {"movie", {u"电影", u"電影", u"影院", u"movie", u"film", u"cine", u"tv", u"映画", u"영화"}},
    {"restaurant", {u"餐", u"饭", u"飯", u"dinner", u"dîner", u"cena", u"ディナー", u"食事", u"저녁"}},
    {"bedtime", {u"睡", u"晚安", u"sleep", u"night", u"nuit", u"noche", u"寝", u"夜", u"수면", u"밤"}},
    {"celebration", {u"派对", u"派對", u"聚会", u"party", u"fête", u"fiesta", u"パーティー", u"파티"}},
    {"work", {u"工作", u"办公", u"辦公", u"work", u"focus", u"travail", u"trabajo", u"仕事", u"업무"}},
    {"spa", {u"放松", u"放鬆", u"relax", u"détente", u"リラックス", u"휴식"}},
    {"wb_twilight", {u"早", u"morning", u"matin", u"mañana", u"朝", u"아침"}},
}};

// Posts one write and then reloads the page; the answer is not read. Works
// from copies: the card may be made again meanwhile.
QCoro::Task<> scenesPost(QString host, QString path, std::optional<Json> body, std::function<void()> onChanged)
{
    auto posting = Extras::post(host, path, std::move(body));
    co_await std::move(posting);
    // An empty callback is skipped, because calling an empty std::function throws.
    if (onChanged)
        onChanged();
}

// A playlist post whose answer map, when there is one, replaces the held
// playlist while the page that holds it is there; then the page reloads.
QCoro::Task<> playlistPost(QString host, Json body, QPointer<QWidget> page, Extras* extras,
                           std::function<void()> onChanged)
{
    auto posting = Extras::post(host, QStringLiteral("/api/playlist"), std::move(body));
    const JsonPtr answer = co_await std::move(posting);
    // The page may have been destroyed during the wait, which clears the QPointer but leaves
    // `extras` dangling. The page test must therefore come before the pointer is used, and stay
    // after the `co_await`.
    if (answer && page && extras) {
        Extras::capAnswer(&Extras::playlist, answer);
        // Stored before the reload below, so whatever the reload builds from the extras already
        // finds the new playlist.
        extras->playlist = answer;
    }
    if (onChanged)
        onChanged();
}

// One tile: an icon over a one-line name, or the add tile.
class SceneTile : public ui::Card {
public:
    SceneTile(const QString& icon, const QString& text, bool current, bool add)
        : ui::Card(add ? ui::Card::Kind::Outlined : ui::Card::Kind::Filled)
    {
        setClickable(true);
        setPadding(ui::metrics::gapSmall);
        setProperty("current", current);
        if (!add)
            setRole(current ? ui::Role::primaryContainer : ui::Role::surfaceContainerLow);
        setFixedHeight(kSceneTileHeight);
        // With no minimum width and an ignored size hint, a long name cannot widen its column; the
        // label is elided instead and the tool tip gives the full name.
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(text);
        // A scene's name from the controller is plain text, in the tool tip too.
        setToolTip(Qt::convertFromPlainText(text));
        const ui::Role content = current ? ui::Role::onPrimaryContainer : ui::Role::onSurface;
        column()->setSpacing(ui::metrics::grid);
        // Together with the stretch after the name, this centres icon and name in the tile's fixed
        // height.
        column()->addStretch(1);
        auto* iconView = new ui::IconView(icon, add ? ui::Role::primary : content);
        column()->addWidget(iconView, 0, Qt::AlignHCenter);
        auto* name = new ui::Label(text, ui::TextStyle::labelLarge, add ? ui::Role::primary : content);
        name->setObjectName(QStringLiteral("sceneName"));
        // Without this a label may take a name with markup in it for rich text.
        name->setTextFormat(Qt::PlainText);
        name->setElided(true);
        name->setAlignment(Qt::AlignHCenter);
        name->setBold(current);
        column()->addWidget(name);
        column()->addStretch(1);
    }
};

// Holds only the host and the reload callback. The scene list and the extras are read during
// construction, so a changed list shows only once a new card is made.
class ScenesCard : public ui::Card {
public:
    ScenesCard(const ControlCardInput& in, const Json& scenes, std::optional<int> current)
        : ui::Card(ui::Card::Kind::Filled, in.context),
          m_host(in.host),
          m_onChanged(in.reload)
    {
        setObjectName(QStringLiteral("scenesCard"));
        column()->setSpacing(ui::metrics::gapMedium);
        column()->addWidget(_head(this, QStringLiteral("auto_awesome"), t("scenes")));

        auto* tiles = new QWidget;
        tiles->setObjectName(QStringLiteral("sceneTiles"));
        auto* grid = new QGridLayout(tiles);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(ui::metrics::gapSmall);
        // Equal stretch on all three columns keeps the tiles the same width, even when the last
        // row is not full.
        for (int c = 0; c < kSceneColumns; ++c)
            grid->setColumnStretch(c, 1);
        int at = 0;
        // Fills the grid row by row from a running count: the fifth tile has `at` 4 and lands in
        // row 4 / 3 = 1, column 4 % 3 = 1.
        const auto place = [&](SceneTile* tile) {
            grid->addWidget(tile, at / kSceneColumns, at % kSceneColumns);
            ++at;
        };
        for (const Json& scene : scenes) {
            const QString name = sceneName(scene);
            const std::optional<std::int64_t> id = json::getInt(scene, "id");
            // A scene without an id is still drawn, but it can never be the current one and gets
            // no click handler below.
            auto* tile = new SceneTile(_sceneIcon(name), name, id && current && *id == *current, false);
            tile->setObjectName(QStringLiteral("sceneTile"));
            if (id) {
                tile->setProperty("sceneId", qlonglong(*id));
                if (name.isEmpty())
                    tile->setAccessibleName(QString::number(*id)); // a name for assistive technology all the same
                const QString path = QStringLiteral("/api/scenes?apply=") + QString::number(*id);
                // The path is captured by value because `scene` and `id` are gone by the time of a
                // click. `scenesPost` takes its arguments by value too, so it can finish after
                // this card has been replaced.
                connect(tile, &ui::Card::clicked, this,
                        [this, path] { scenesPost(m_host, path, std::nullopt, m_onChanged); });
            }
            place(tile);
        }
        auto* add = new SceneTile(QStringLiteral("add"), t("saveScene"), false, true);
        add->setObjectName(QStringLiteral("saveScene"));
        connect(add, &ui::Card::clicked, this, [this] { save(); });
        // Placed after the loop, so the add tile always comes last, and is the only tile when the
        // list is empty.
        place(add);
        column()->addWidget(tiles);

        // The row gets the page as its context, not this card: `PlaylistRow` watches that widget
        // to know whether the extras still exist, and the card can be replaced while the page
        // stays.
        if (in.extras && in.extras->playlist && !scenes.empty())
            column()->addWidget(_playlistRow(in.context, m_host, in.extras, scenes, m_onChanged));
    }

private:
    QString t(const char* key) const { return lumavex::tr(this, QString::fromLatin1(key)); }
    QCoro::Task<> save()
    {
        // Copied before the dialog opens, since the card may be gone when it closes. Nothing after
        // the first `co_await` may use `this`.
        const QString host = m_host;
        const std::function<void()> onChanged = m_onChanged;
        auto asking = _askName(this);
        const std::optional<QString> name = co_await std::move(asking);
        // A cancelled or blank name ends here, with neither a post nor a reload.
        if (!name || name->isEmpty())
            co_return;
        Json body = Json::object();
        body["save"] = -1;
        body["name"] = stdstr(*name);
        auto posting = scenesPost(host, QStringLiteral("/api/scenes"), std::move(body), onChanged);
        co_await std::move(posting);
    }

    const QString m_host;
    const std::function<void()> m_onChanged;
};

// The playlist row: what plays, the editor, and start or stop.
class PlaylistRow : public QWidget {
public:
    // Works from copies of the scene list and the playlist, so the row stays consistent when the
    // extras are given a new answer. `extras` is kept only as the place where `playlistPost`
    // stores that answer. The context becomes the first parent; adding the row to a layout moves
    // it to another, but `m_page` still points to the context.
    PlaylistRow(QWidget* context, const QString& host, Extras* extras, const Json& scenes,
                std::function<void()> onChanged)
        : QWidget(context),
          m_host(host),
          m_extras(extras),
          m_page(context),
          m_scenes(scenes),
          m_playlist(extras && extras->playlist ? *extras->playlist : Json::object()),
          m_onChanged(std::move(onChanged))
    {
        setObjectName(QStringLiteral("playlistRow"));
        // A missing "running" counts as stopped.
        m_running = json::getBool(m_playlist, "running") == true;
        m_ids = playlistIds(json::getArray(m_playlist, "scenes"));

        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(ui::metrics::gapMedium);
        line->addWidget(new ui::IconView(QStringLiteral("queue_play_next"), ui::Role::primary), 0, Qt::AlignVCenter);

        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(0);
        auto* title = new ui::Label(t("plTitle"), ui::TextStyle::titleSmall);
        texts->addWidget(title);
        const QStringList names = playlistNames(m_playlist, m_scenes);
        // Ids that match no scene add no name, so a playlist can hold ids and still read as empty
        // here.
        auto* what = new ui::Label(names.isEmpty() ? t("plNone") : names.join(QStringLiteral(" \u2192 ")),
                                   ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
        what->setObjectName(QStringLiteral("playlistNames"));
        what->setTextFormat(Qt::PlainText);
        what->setElided(true);
        texts->addWidget(what);
        line->addLayout(texts, 1);

        auto* edit = new ui::IconButton(QStringLiteral("edit"), t("plEdit"));
        edit->setObjectName(QStringLiteral("playlistEdit"));
        edit->setAccessibleName(t("plEdit"));
        connect(edit, &ui::IconButton::clicked, this, [this] { editPlaylist(); });
        line->addWidget(edit, 0, Qt::AlignVCenter);

        auto* run = new ui::Button(t(m_running ? "plStop" : "plStart"), ui::Button::Kind::Tonal);
        run->setObjectName(QStringLiteral("playlistRun"));
        run->setAccessibleName(run->text());
        // Starting needs at least one scene id, but a running playlist can be stopped even when
        // its list is empty.
        run->setEnabled(!m_ids.empty() || m_running);
        connect(run, &ui::Button::clicked, this, [this] {
            Json body = Json::object();
            // Asks for the opposite of the state this row was built with. `m_running` is not
            // changed on a click; the row made after the reload shows the new state.
            body["run"] = !m_running;
            playlistPost(m_host, std::move(body), m_page, m_extras, m_onChanged);
        });
        line->addWidget(run, 0, Qt::AlignVCenter);
    }

private:
    QString t(const char* key) const { return lumavex::tr(this, QString::fromLatin1(key)); }
    QCoro::Task<> editPlaylist()
    {
        // Copied: the row may be made again while the editor is open.
        const QString host = m_host;
        Extras* extras = m_extras;
        const QPointer<QWidget> page = m_page;
        const std::function<void()> onChanged = m_onChanged;
        // Points into `m_playlist`, so it is only good while the row exists. The array is copied
        // into the editor's argument below, before the wait.
        const Json* secs = json::getArray(m_playlist, "secs");
        auto editing = _editPlaylist(this, m_scenes, m_ids, secs ? std::optional<Json>(*secs) : std::nullopt,
                                     json::getBool(m_playlist, "shuffle") == true);
        std::optional<Json> body = co_await std::move(editing);
        // No body means that the editor gave nothing to save, so the playlist is left alone and
        // the page does not reload.
        if (!body)
            co_return;
        auto posting = playlistPost(host, std::move(*body), page, extras, onChanged);
        co_await std::move(posting);
    }

    const QString m_host;
    Extras* const m_extras;
    // The page that holds the extras: while it is there, so are they.
    const QPointer<QWidget> m_page;
    const Json m_scenes;
    const Json m_playlist;
    const std::function<void()> m_onChanged;
    bool m_running = false;
    std::vector<std::int64_t> m_ids;
};

} // namespace

QString sceneName(const Json& scene)
{
    const Json* name = json::find(scene, "name");
    if (!name || name->is_null())
        return {};
    if (name->is_string())
        return qstr(name->get<std::string>());
    // A name of another type is shown as its JSON text, so the number 5 reads "5".
    return qstr(json::dump(*name));
}

QString _sceneIcon(const QString& name)
{
    const QString lower = name.toLower();
    // Words match anywhere, also inside a longer word, and the group order settles ties: "Movie
    // night" fits both "movie" and "night" and gets the film icon, because that group stands
    // before bedtime.
    for (const SceneIconGroup& group : kSceneIconGroups)
        for (const char16_t* word : group.words)
            if (word && lower.contains(QString::fromUtf16(word)))
                return QString::fromLatin1(group.icon);
    return QStringLiteral("auto_awesome");
}

QStringList playlistNames(const Json& playlist, const Json& scenes)
{
    QStringList names;
    if (!scenes.is_array())
        return names;
    for (const std::int64_t id : playlistIds(json::getArray(playlist, "scenes")))
        for (const Json& scene : scenes)
            if (json::getInt(scene, "id") == id)
                names << sceneName(scene);
    return names;
}

QCoro::Task<std::optional<QString>> _askName(QWidget* context)
{
    ui::TextQuestion q;
    q.title = lumavex::tr(context, QStringLiteral("saveScene"));
    q.hint = lumavex::tr(context, QStringLiteral("sceneName"));
    q.ok = lumavex::tr(context, QStringLiteral("add"));
    q.cancel = lumavex::tr(context, QStringLiteral("cancel"));
    // Limits the input to the length the controller keeps, so that a longer name cannot be typed
    // and then come back cut.
    q.maxLength = kSceneNameMax;
    auto asking = ui::askText(context, std::move(q));
    co_return co_await std::move(asking);
}

QWidget* _playlistRow(QWidget* context, const QString& host, Extras* extras, const Json& scenes,
                      std::function<void()> onChanged)
{
    return new PlaylistRow(context, host, extras, scenes, std::move(onChanged));
}

// Returns null, meaning no card, when there are no extras or the scenes answer is missing or not a
// list. An empty list does give a card, so that a first scene can be saved.
QWidget* scenesCard(const ControlCardInput& in, std::optional<int> scene)
{
    if (!in.extras || !in.extras->scenes || !in.extras->scenes->is_array())
        return nullptr;
    return new ScenesCard(in, *in.extras->scenes, scene);
}

} // namespace lumavex
