// The effect tab's own effects (the ones saved on the controller, with their
// actions sheet, the gallery and the editor) and colours from a photo.

#include "app/control/effect_tab.h"

#include "app/control/control_page.h"
#include "app/control/photo_palette.h"
#include "app/core/l10n.h"
#include "app/effects/fx_editor_page.h"
#include "app/effects/fx_gallery_page.h"
#include "app/effects/fx_share_dialogs.h"
#include "app/ui/bottom_sheet.h"
#include "app/ui/button.h"
#include "app/ui/dialog.h"
#include "app/ui/haptics.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/long_press.h"
#include "app/ui/metrics.h"
#include "app/ui/navigator.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace lumavex {

// Makes a difference between no list and an empty one. No value means there is nothing to show for
// this controller, while a list with no entries still lets `_myEffects` draw its count and the
// tile for a new effect.
std::optional<std::vector<UserFx>> EffectTab::userEffects() const
{
    if (m_page->_remote() || !m_page->_x || !m_page->_x->userFx)
        return std::nullopt;
    // A list with an entry that does not read is left out as a whole.
    try {
        return FxApi::parseList(m_page->_x->userFx.get());
    } catch (const std::exception&) {
        // One unreadable entry throws out of the parser and ends here, so the caller gets no value
        // rather than a partial list with a wrong count.
        return std::nullopt;
    }
}

// Wires only an `FxTile`; other content comes back untouched and its callbacks are dropped. The
// tile is returned so that it can be placed by the caller.
QWidget* EffectTab::tile(bool selected, std::function<void()> onTap, std::function<void()> onLongPress,
                         QWidget* content)
{
    auto* t = qobject_cast<FxTile*>(content);
    if (!t)
        return content;
    t->setSelected(selected);
    // An empty function is not connected, because calling one throws.
    if (onTap)
        connect(t, &FxTile::clicked, this, std::move(onTap));
    if (onLongPress)
        ui::LongPress::attach(t, std::move(onLongPress));
    return t;
}

// Builds the heading, the grid and the hint, and hands back `update`. The tiles start unselected,
// and the selection appears once `update` runs with a state.
QWidget* EffectTab::_myEffects(const std::vector<UserFx>& list, std::function<void(const LightState&)>& update)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapSmall);
    auto* head = new QHBoxLayout;
    head->addWidget(new ui::Label(lumavex::tr(m_context, QStringLiteral("myFx")), ui::TextStyle::titleMedium), 1);
    auto* count = new ui::Label(QString::number(list.size()) + QStringLiteral(" / ") + QString::number(kMaxUserFx),
                                ui::TextStyle::labelLarge, ui::Role::onSurfaceVariant);
    count->setObjectName(QStringLiteral("count"));
    head->addWidget(count);
    column->addLayout(head);

    // The ratio is the same at every width. A grid 400 wide has 4 columns of (400 - 3 * 8) / 4 =
    // 94, so a tile is about 94 / 1.3 = 72 high.
    auto* grid = new FxTileGrid([](int) { return 1.3; });
    grid->setObjectName(QStringLiteral("myGrid"));
    std::vector<std::pair<QString, FxTile*>> tiles;
    for (const UserFx& fx : list) {
        // The key is made from the id, not the label: id 7 gives "u7". It is what the state's `fx`
        // holds and what is sent, so two effects with the same label stay apart.
        const QString name = QStringLiteral("u") + QString::number(fx.id);
        auto* t = new FxTile(QString::fromStdString(fx.name));
        t->setObjectName(QStringLiteral("fx_") + name);
        t->setSwatch(fx.recipe.swatch());
        tile(
            false,
            [this, name] {
                // The state is looked up at the tap, since it may be missing by then even if it
                // was there when the tile was made.
                if (!m_page->state)
                    return;
                // The state changes before `redraw`, so the choice shows without waiting for the
                // controller. Both values set here are also sent, which keeps the page and the
                // query in step.
                m_page->state->fx = name;
                m_page->state->on = true;
                m_page->redraw();
                m_page->_set({{QStringLiteral("fx"), name}, {QStringLiteral("on"), 1}}, std::chrono::milliseconds(0));
            },
            [this, fx] { more(fx); }, t);
        grid->addTile(t);
        tiles.emplace_back(name, t);
    }
    // At the limit the tile for a new effect is left out. It is never added to `tiles`, so
    // `update` cannot select it.
    if (int(list.size()) < kMaxUserFx) {
        auto* add = new FxTile(lumavex::tr(m_context, QStringLiteral("fxNew")));
        add->setObjectName(QStringLiteral("fxNew"));
        add->setIconName(QStringLiteral("add"));
        tile(
            false,
            [this] {
                if (!m_page->state)
                    return;
                openEditor(new FxGalleryPage(host(), m_context->others, _lightRgb(*m_page->state)));
            },
            {}, add);
        grid->addTile(add);
    }
    column->addWidget(grid);
    if (!list.empty()) {
        auto* hint = new ui::Label(lumavex::tr(m_context, QStringLiteral("myFxHint")), ui::TextStyle::bodySmall,
                                   ui::Role::onSurfaceVariant);
        hint->setObjectName(QStringLiteral("myFxHint"));
        hint->setWordWrap(true);
        column->addWidget(hint);
    }
    // The vector is captured by value because `update` outlives this call. The tile pointers in it
    // are only good while `box` exists, so the two must be dropped together. A state with `fx`
    // "u7" selects that tile alone; a name not in the list clears them all.
    update = [tiles](const LightState& now) {
        for (const auto& [name, t] : tiles)
            t->setSelected(name == now.fx);
    };
    return box;
}

void EffectTab::reload()
{
    // The page's `reload()` returns something callable, and the second pair of parentheses runs
    // it.
    m_page->reload()();
}

void EffectTab::sayFailed(std::exception_ptr error)
{
    ui::showSnackBar(
        m_context,
        lumavex::tr(m_context, QStringLiteral("fxSaveFail"), {{QStringLiteral("e"), fxErrorText(m_context, error)}}));
}

// Takes over `screen`: it goes to the navigator, or is deleted here when there is none. Callers
// must not use the pointer afterwards.
QCoro::Task<> EffectTab::openEditor(ui::Page* screen)
{
    const ui::ScreenGuard alive(m_page);
    ui::Navigator* nav = ui::Navigator::of(m_context);
    if (!nav) {
        delete screen;
        co_return;
    }
    auto push = nav->push(screen);
    const QVariant saved = co_await std::move(push);
    // Only a result of true reloads the page. A screen closed without a result gives an invalid
    // value and changes nothing.
    if (alive && saved.isValid() && saved.toBool())
        reload();
}

// `fx` is taken by value because the coroutine outlives the call that started it; a reference
// could dangle while the sheet is open.
QCoro::Task<> EffectTab::more(UserFx fx)
{
    const ui::ScreenGuard alive(m_page);
    // The page and the tab are separate objects, so each has its own guard. Both are checked again
    // after the sheet, the question and the requests.
    QPointer<EffectTab> self(this);
    auto* sheet = new ui::BottomSheet;
    sheet->setObjectName(QStringLiteral("fxActions"));
    auto* title = new ui::Label(QString::fromStdString(fx.name), ui::TextStyle::titleLarge);
    title->setObjectName(QStringLiteral("title"));
    title->setContentsMargins(0, 0, 0, ui::metrics::gapSmall);
    sheet->column()->addWidget(title);
    const std::pair<const char*, const char*> entries[] = {
        {"fxEdit", "edit"}, {"fxCopy", "content_copy"}, {"fxShare", "share"}, {"fxDelete", "delete"}};
    // Runs parallel to `entries`: the same index must mean the same action. Each word is the row's
    // object name and the sheet's result, and must match the comparisons below; an unknown word
    // does nothing.
    const char* const words[] = {"edit", "copy", "share", "delete"};
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        auto* row = new ui::ListRow(lumavex::tr(m_context, QString::fromLatin1(entries[i].first)));
        row->setObjectName(QString::fromLatin1(words[i]));
        row->setLeadingIcon(QString::fromLatin1(entries[i].second));
        row->setClickable(true);
        row->setAccessibleName(row->title());
        const QString word = QString::fromLatin1(words[i]);
        connect(row, &ui::ListRow::clicked, sheet, [sheet, word] { sheet->done(word); });
        sheet->column()->addWidget(row);
    }
    auto open = sheet->open<QString>(m_context);
    const std::optional<QString> chosen = co_await std::move(open);
    if (!chosen || !alive || !self || !m_page->state)
        co_return;
    // The host and the colour are copied before the next wait, so the requests below need not ask
    // the page again.
    const QString h = host();
    const FxRgb rgb = _lightRgb(*m_page->state);
    // A caught error is kept until the guards have been checked, so the message is never shown for
    // a page that is gone.
    std::exception_ptr failure;
    if (*chosen == QLatin1String("edit")) {
        auto edit = openEditor(new FxEditorPage(h, rgb, fx.recipe, fx.name, fx.id, m_context->others));
        co_await std::move(edit);
        // `openEditor` has already reloaded if something was saved, so the reload at the end is
        // skipped.
        co_return;
    }
    if (*chosen == QLatin1String("share")) {
        auto share = fxShowShareCode(m_context, fx.recipe, fx.name);
        co_await std::move(share);
        co_return;
    }
    if (*chosen == QLatin1String("copy")) {
        try {
            // No id is passed, unlike for the editor. "Waves" is saved as "Waves 2".
            auto save = FxApi::save(h, stdstr(copyName(QString::fromStdString(fx.name))), fx.recipe);
            co_await std::move(save);
        } catch (...) {
            failure = std::current_exception();
        }
    } else if (*chosen == QLatin1String("delete")) {
        ui::ConfirmTexts texts;
        texts.body = lumavex::tr(m_context, QStringLiteral("fxDeleteAsk"),
                                 {{QStringLiteral("name"), QString::fromStdString(fx.name)}});
        texts.confirm = lumavex::tr(m_context, QStringLiteral("fxDelete"));
        texts.cancel = lumavex::tr(m_context, QStringLiteral("cancel"));
        auto ask = ui::confirm(m_context, texts);
        const bool yes = co_await std::move(ask);
        if (!yes || !alive || !self)
            co_return;
        try {
            auto remove = FxApi::delete_(h, fx.id);
            co_await std::move(remove);
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        co_return;
    }
    if (!alive || !self)
        co_return;
    if (failure) {
        sayFailed(failure);
        co_return;
    }
    reload();
}

// ----- colours from a photo -----

QWidget* EffectTab::_photoColors()
{
    auto* button = new ui::Button(QStringLiteral("photo"), lumavex::tr(m_context, QStringLiteral("ph_pick")),
                                  ui::Button::Kind::Outlined);
    button->setObjectName(QStringLiteral("photoPick"));
    button->setAccessibleName(button->text());
    connect(button, &ui::Button::clicked, this, [this] { pickPhoto(); });
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(button);
    // The stretch takes the spare width, so the button stays at the start of the line.
    line->addStretch(1);
    return box;
}

// Waits twice, for the colours and then for the controller's answer, and checks the page after
// each wait before using it.
QCoro::Task<> EffectTab::pickPhoto()
{
    const ui::ScreenGuard alive(m_page);
    const QString h = host();
    auto pick = pickPhotoPalette(m_context, kPhotoColors);
    const std::optional<QStringList> colors = co_await std::move(pick);
    // No value means no colours were picked, and nothing is sent.
    if (!colors || !alive)
        co_return;
    Json list = Json::array();
    for (const QString& c : *colors)
        list.push_back(stdstr(c));
    auto post = Extras::post(h, QStringLiteral("/api/palette"), Json{{"colors", list}, {"apply", true}});
    const JsonPtr answer = co_await std::move(post);
    if (!alive)
        co_return;
    // A null answer is how a failed request shows here; the page is then not loaded again.
    if (!answer) {
        ui::showSnackBar(m_context, lumavex::tr(m_context, QStringLiteral("ph_failed")));
        co_return;
    }
    ui::haptics::selectionClick();
    m_page->_load(false);
}

} // namespace lumavex
