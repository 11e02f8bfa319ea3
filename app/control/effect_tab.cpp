// The effect tab's panel: its sections in their order, each made when what
// it lists changed and otherwise only brought up to date, and what the
// built-in grid, the chips, the palette and the speed send.

#include "app/control/effect_tab.h"

#include "app/control/control_page.h"
#include "app/control/control_page_cards.h"
#include "app/control/control_page_view.h"
#include "app/core/l10n.h"
#include "app/effects/fx2d_preview.h"
#include "app/effects/fx2d_render.h"
#include "app/effects/wall_info.h"
#include "app/shared/hex_color.h"
#include "app/ui/card.h"
#include "app/ui/chip.h"
#include "app/ui/dropdown.h"
#include "app/ui/flow_layout.h"
#include "app/ui/haptics.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/pressable.h"
#include "app/ui/screen_guard.h"
#include "app/ui/slider.h"
#include "app/ui/text_field.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lumavex {

namespace {

// The effect name that stands for no effect: choosing it does not switch the light on, and the
// speed section is hidden while it is current.
const QString kFxNone = QStringLiteral("none");

// The text a section is compared by: place() makes a section again when this text differs from the
// one it was made from.
QString effectTabShape(const Json& value)
{
    return QString::fromStdString(value.dump());
}

// An array keeps the names apart and in order: "ab", "c" and "a", "bc" give different shapes, and
// so does the same list in another order, as the chips would then stand differently.
Json effectTabNames(const QStringList& names)
{
    Json out = Json::array();
    for (const QString& n : names)
        out.push_back(stdstr(n));
    return out;
}

// A section that opens and closes on its title (library, music).
class FxExpander : public QWidget {
public:
    FxExpander(const QString& title, QWidget* content, bool expanded) : m_content(content)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ui::metrics::gapSmall);
        m_head = new ui::Pressable;
        m_head->setObjectName(QStringLiteral("expander"));
        m_head->setClickable(true);
        m_head->setFocusPolicy(Qt::StrongFocus);
        m_head->setCursor(Qt::PointingHandCursor);
        m_head->setAccessibleName(title);
        auto* line = new QHBoxLayout(m_head);
        line->setContentsMargins(0, ui::metrics::grid, 0, ui::metrics::grid);
        auto* name = new ui::Label(title, ui::TextStyle::titleMedium);
        name->setObjectName(QStringLiteral("title"));
        line->addWidget(name, 1);
        m_arrow = new ui::IconView(QString(), ui::Role::onSurfaceVariant);
        line->addWidget(m_arrow);
        column->addWidget(m_head);
        // The content gets its parent here, before setExpanded below makes it visible; a widget
        // shown without a parent would open as a window of its own.
        column->addWidget(content);
        connect(m_head, &ui::Pressable::clicked, this, [this] { setExpanded(!m_expanded); });
        // Comes last because it touches both the arrow and the content. It also gives the arrow
        // its first icon.
        setExpanded(expanded);
    }
    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        m_content->setVisible(expanded);
        m_arrow->setName(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    }
    bool isExpanded() const { return m_expanded; }

private:
    ui::Pressable* m_head;
    ui::IconView* m_arrow;
    QWidget* m_content;
    bool m_expanded = false;
};

} // namespace

// One section's place in the panel. The holder stays for the panel's life; the widget inside comes
// and goes. No shape means nothing has been made, or that it was cleared when the section was
// hidden. The update function holds plain pointers to the widgets inside, so it must be dropped
// whenever they are cleared.
struct EffectTab::Section {
    QWidget* holder = nullptr;
    QVBoxLayout* layout = nullptr;
    std::optional<QString> shape;
    std::function<void(const LightState&)> update;
};

// Null when the context is not a control page or there is no page state; buildState then adds
// nothing to the effect panel.
QWidget* effectTab(QWidget* context, ControlPageState* page)
{
    auto* controlPage = qobject_cast<ControlPage*>(context);
    if (!controlPage || !page)
        return nullptr;
    return new EffectTab(controlPage, page);
}

QWidget* flatPreviewWidget(const FlatPreviewArgs& args)
{
    if (!args.coords)
        return nullptr;
    auto* preview = new Fx2dPreview(*args.coords, args.mode, args.speed, args.color, args.text.toStdString());
    preview->setObjectName(QStringLiteral("flatPreview"));
    return preview;
}

// ----- panel -----

EffectTab::EffectTab(ControlPage* context, ControlPageState* page) : m_context(context), m_page(page)
{
    setObjectName(QStringLiteral("effectTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(ui::metrics::gapMedium);
    // The order here is both the order on screen and the index _effectPanel uses (0 is the
    // built-in grid, 7 the speed), so a section added or moved must be changed in both places.
    static const char* const names[] = {"fxBuiltIn", "myEffects", "photoColors", "flatEffects",
                                        "fxLibrary", "fxSound",   "fxPalette",   "fxSpeed"};
    for (const char* name : names) {
        auto section = std::make_unique<Section>();
        section->holder = new QWidget;
        section->holder->setObjectName(QString::fromLatin1(name));
        section->layout = new QVBoxLayout(section->holder);
        section->layout->setContentsMargins(0, 0, 0, 0);
        // Stays hidden until place() finds something to show; a visible empty holder would still
        // take the column's spacing.
        section->holder->hide();
        m_column->addWidget(section->holder);
        m_sections.push_back(std::move(section));
    }
    m_card = ControlPageState::_card(content);
    m_card->setObjectName(QStringLiteral("fxCard"));
    outer->addWidget(m_card);
    // buildState adds the panel first and emits built afterwards, so a new panel is filled in the
    // same pass and needs no first fill here. With the panel as the connection's context, the
    // connection ends when the panel is destroyed.
    connect(page, &ControlPageState::built, this, [this](const LightState& s) { _effectPanel(s); });
}

// Defined here because Section is complete only in this file, and the unique_ptrs in m_sections
// need the full type to delete it.
EffectTab::~EffectTab() = default;

bool EffectTab::shown() const
{
    return ui::ScreenGuard(m_page).shown();
}

QString EffectTab::host() const
{
    return m_page->_host();
}

// Brings one section in line with the state. A hidden section loses its widgets; a shown one is
// made again only if its shape differs from the last, and then its update runs. A poll that
// changes just the current effect thus moves the selection without replacing a tile, while a new
// name in the list rebuilds that section alone.
void EffectTab::place(Section& section, bool show, const QString& shape,
                      const std::function<QWidget*(std::function<void(const LightState&)>&)>& make, const LightState& s)
{
    if (!show) {
        // Made afresh when it comes back (a section opens as its state says).
        if (section.shape) {
            // The widgets and the update that points to them go together; an update left behind
            // would reach into deleted widgets.
            clearPlace(section.layout);
            section.shape.reset();
            section.update = {};
        }
        section.holder->hide();
        return;
    }
    if (!section.shape || *section.shape != shape) {
        clearPlace(section.layout);
        section.update = {};
        // Kept even if make gives no widget: the holder then stays hidden, and make is not tried
        // again until the shape changes or the section has been hidden.
        section.shape = shape;
        if (QWidget* made = make(section.update))
            section.layout->addWidget(made);
    }
    section.holder->setVisible(section.layout->count() > 0);
    // Runs right after making as well, so the builders leave selection and other changing values
    // to their update.
    if (section.update)
        section.update(s);
}

// Decides for each section whether it shows, what its shape is and how it is made. The make
// functions capture by reference, which holds because place() calls them before it returns and
// does not keep them; only the update they fill in outlives this call, so an update must not
// capture these locals by reference.
void EffectTab::_effectPanel(const LightState& s)
{
    using Update = std::function<void(const LightState&)>;
    const bool local = !m_page->_remote();
    Section& builtIn = *m_sections[0];
    Section& mine = *m_sections[1];
    Section& photo = *m_sections[2];
    Section& flat = *m_sections[3];
    Section& library = *m_sections[4];
    Section& sound = *m_sections[5];
    Section& palette = *m_sections[6];
    Section& speed = *m_sections[7];

    place(
        builtIn, true, effectTabShape(effectTabNames(s.builtInFx())), [&](Update& u) { return _builtIn(s, u); }, s);

    const std::optional<std::vector<UserFx>> list = userEffects();
    const Json userFxValue = m_page->_x && m_page->_x->userFx ? *m_page->_x->userFx : Json();
    // The list is dereferenced only inside make, which place() calls only when the section is
    // shown, that is, when the list has a value. The shape comes from the raw answer, so a change
    // in any of its values remakes the section, not just a change of names.
    place(
        mine, list.has_value(), effectTabShape(userFxValue), [&](Update& u) { return _myEffects(*list, u); }, s);

    // A fixed shape: once made, the section stays as it is until it is hidden. It shows only on a
    // local connection and when the light lists the "custom" effect.
    place(
        photo, local && s.fxList.contains(QStringLiteral("custom")), QStringLiteral("photo"),
        [&](Update&) { return _photoColors(); }, s);

    // The preview and the text field follow the state inside the section, so
    // that a change of speed or colour keeps the running animation.
    place(
        flat, !s.fx2d.isEmpty(), effectTabShape(effectTabNames(s.fx2d)), [&](Update& u) { return _flat(s, u); }, s);

    place(
        library, !s.fxLib.isEmpty(), effectTabShape(effectTabNames(s.fxLib)), [&](Update& u) { return _library(s, u); },
        s);
    place(
        sound, !s.fxSound.isEmpty(), effectTabShape(effectTabNames(s.fxSound)), [&](Update& u) { return _sound(s, u); },
        s);
    // With fewer than two palettes there is nothing to choose between, so the section is left out.
    place(
        palette, s.takesPalette() && s.palList.size() >= 2, effectTabShape(effectTabNames(s.palList)),
        [&](Update& u) { return _palette(s, u); }, s);
    // The fixed shape keeps the slider the same widget while it shows, whatever speed the state
    // reports; otherwise moveSpeed's own redraw would replace the slider under the user's hand.
    place(
        speed, s.fx != kFxNone, QStringLiteral("speed"), [&](Update& u) { return _speed(s, u); }, s);
}

// ----- rules -----

FxRgb EffectTab::_lightRgb(const LightState& s)
{
    static const QStringList colorTypes = {QStringLiteral("rgb"), QStringLiteral("rgbw"), QStringLiteral("rgbcct"),
                                           QStringLiteral("ws2812"), QStringLiteral("sk6812")};
    // In temperature mode, and for a type not listed above, hue and saturation do not describe the
    // light, so one fixed warm colour stands in.
    if (s.mode == QLatin1String("temp") || !colorTypes.contains(s.type))
        return {255, 196, 140};
    // Hue runs 0 to 254 for the full circle, so both 0 and 254 end at 0 degrees (red). fmod keeps
    // the sign of its input, hence the step below for negative hues.
    double h = std::fmod(s.hue * 360.0 / 254.0, 360.0);
    if (h < 0)
        h += 360.0;
    const double sat = std::clamp(s.sat / 254.0, 0.0, 1.0);
    // HSV to RGB with the value held at 1: c is the strongest part, x the part that rises or falls
    // within a sixth of the circle, m the white added to all three. Hue 127 and saturation 127
    // give 180 degrees, c = 0.5, x = 0.5 and m = 0.5; sector 3 sets green and blue, and the result
    // is (128, 255, 255).
    const double c = sat; // value 1
    const double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1));
    const double m = 1 - c;
    double r = 0, g = 0, b = 0;
    switch (int(h / 60.0)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    // lround returns a long, so the bounds are longs too: std::clamp takes a single type. The
    // clamp comes before the narrowing, which would otherwise wrap a value above 255.
    const auto channel = [m](double v) { return std::uint8_t(std::clamp(std::lround((v + m) * 255.0), 0l, 255l)); };
    return {channel(r), channel(g), channel(b)};
}

QString EffectTab::fxLabel(const QString& name) const
{
    return lumavex::tr(m_context, QStringLiteral("fx.") + name);
}

QString EffectTab::paletteLabel(const QString& name) const
{
    return lumavex::tr(m_context, QStringLiteral("fxpal.") + name);
}

// A palette name the list does not hold is shown as "own". Only the display is affected; the state
// keeps the name it has.
QString EffectTab::shownPalette(const LightState& s)
{
    return s.palList.contains(s.pal) ? s.pal : QStringLiteral("own");
}

// "Sunset" becomes "Sunset 2" if that fits in kCopyNameMax, else the name comes back unchanged, so
// the result is not certain to differ from the original. The length is counted in code points, so
// an emoji counts as one and not as its two UTF-16 units.
QString EffectTab::copyName(const QString& name)
{
    const QString longer = name + QStringLiteral(" 2");
    return longer.toUcs4().size() <= kCopyNameMax ? longer : name;
}

// Keeps printable ASCII, codes 32 to 126, and drops the rest without a replacement: "Hé 5" becomes
// "H 5". Text made up wholly of other characters comes out empty.
QString EffectTab::keptText(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.unicode() >= 32 && c.unicode() <= 126)
            out += c;
    return out;
}

double EffectTab::builtInRatio(int width)
{
    const int cols = FxTileGrid::columns(width);
    return std::clamp(((width - (cols - 1) * double(FxTileGrid::kGap)) / cols) / 80.0, 0.9, 1.3);
}

QString EffectTab::fxIcon(const QString& name)
{
    static const QHash<QString, QString> icons = {
        {QStringLiteral("none"), QStringLiteral("lightbulb_outline")},
        {QStringLiteral("breathe"), QStringLiteral("air")},
        {QStringLiteral("blink"), QStringLiteral("flash_on")},
        {QStringLiteral("candle"), QStringLiteral("whatshot")},
        {QStringLiteral("rainbow"), QStringLiteral("looks")},
        {QStringLiteral("flow"), QStringLiteral("waves")},
        {QStringLiteral("strobe"), QStringLiteral("flare")},
        {QStringLiteral("heartbeat"), QStringLiteral("favorite_border")},
        {QStringLiteral("jump"), QStringLiteral("shuffle")},
        {QStringLiteral("police"), QStringLiteral("local_police")},
        {QStringLiteral("fire"), QStringLiteral("local_fire_department")},
        {QStringLiteral("twinkle"), QStringLiteral("auto_awesome")},
        {QStringLiteral("chase"), QStringLiteral("double_arrow")},
        {QStringLiteral("scanner"), QStringLiteral("sync_alt")},
        {QStringLiteral("stairway"), QStringLiteral("stairs")},
        {QStringLiteral("custom"), QStringLiteral("palette")},
    };
    // A name without an entry, such as an effect newer than this table, gets the same icon as
    // twinkle.
    return icons.value(name, QStringLiteral("auto_awesome"));
}

// ----- what the controls do -----

void EffectTab::chooseFx(const QString& name, bool switchOn)
{
    if (!m_page->state)
        return;
    // The state changes before the redraw, so the selection moves at once and does not wait for
    // the controller. The redraw runs inside the click of a tile or chip; that widget survives
    // because a new effect does not alter the list its section's shape is made from.
    m_page->state->fx = name;
    SetChanges changes{{QStringLiteral("fx"), name}};
    // Both the shown state and the sent change get the switch-on, so they agree. Without it the
    // light's on state is left as it was, which is what the "none" tile asks for.
    if (switchOn) {
        m_page->state->on = true;
        changes.emplace_back(QStringLiteral("on"), 1);
    }
    m_page->redraw();
    m_page->_set(changes, std::chrono::milliseconds(0));
}

// Works like chooseFx, but leaves the light's on state alone: a palette can be chosen while the
// light is off.
void EffectTab::choosePalette(const QString& name)
{
    if (!m_page->state)
        return;
    m_page->state->pal = name;
    m_page->redraw();
    m_page->_set({{QStringLiteral("pal"), name}}, std::chrono::milliseconds(0));
}

void EffectTab::moveSpeed(double value)
{
    if (!m_page->state)
        return;
    // The slider reports a double, the state holds a whole number: rounded first, then held within
    // the allowed range, so 42.5 becomes 43.
    const int speed = std::clamp(scales::roundHalfAway(value), kSpeedMin, kSpeedMax);
    m_page->state->speed = speed;
    m_page->redraw();
    // No delay is given, so _set's default applies while the slider moves; letting go calls _set
    // again with a delay of zero, set up in _speed.
    m_page->_set({{QStringLiteral("speed"), speed}});
}

// ----- sections -----

QWidget* EffectTab::_builtIn(const LightState& s, std::function<void(const LightState&)>& update)
{
    auto* grid = new FxTileGrid(&EffectTab::builtInRatio);
    grid->setObjectName(QStringLiteral("builtInGrid"));
    std::vector<std::pair<QString, FxTile*>> tiles;
    for (const QString& name : s.builtInFx()) {
        auto* t = new FxTile(fxLabel(name));
        t->setObjectName(QStringLiteral("fx_") + name);
        t->setIconName(fxIcon(name));
        connect(t, &FxTile::clicked, this, [this, name] {
            ui::haptics::selectionClick();
            // Every tile but "none" also switches the light on.
            chooseFx(name, name != kFxNone);
        });
        grid->addTile(t);
        tiles.emplace_back(name, t);
    }
    // The tiles are held by plain pointers in a copied list. That is sound only because place()
    // drops this function whenever it clears the tiles.
    update = [tiles](const LightState& now) {
        for (const auto& [name, t] : tiles)
            t->setSelected(name == now.fx);
    };
    return grid;
}

// Shared by the flat, library and sound sections. The names become choice chips in a wrapping row,
// and the update handed back selects the one that equals the current effect, or none of them when
// an effect from another section runs. Each chip switches the light on, so "none" has no special
// case here as it does in the grid.
QWidget* EffectTab::chipsOf(const QStringList& names, std::function<void(const LightState&)>& update)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("chips"));
    auto* flow = new ui::FlowLayout(row, ui::metrics::gapSmall, ui::metrics::gapSmall);
    flow->setContentsMargins(0, 0, 0, 0);
    std::vector<std::pair<QString, ui::Chip*>> chips;
    for (const QString& name : names) {
        auto* chip = new ui::Chip(fxLabel(name), ui::Chip::Kind::Choice);
        chip->setObjectName(QStringLiteral("fx_") + name);
        chip->setAccessibleName(fxLabel(name));
        connect(chip, &ui::Chip::clicked, this, [this, name] {
            ui::haptics::selectionClick();
            chooseFx(name, true);
        });
        flow->addWidget(chip);
        chips.emplace_back(name, chip);
    }
    update = [chips](const LightState& now) {
        for (const auto& [name, chip] : chips)
            chip->setSelected(name == now.fx);
    };
    return row;
}

// Makes the fixed parts, title and chips, and two empty slots. The update does the rest on each
// state: it reads the layout if that changed, then makes, rebuilds or removes the preview, and
// last the text field. It is a single function because place() keeps one update per section, so
// the chips' own update is called from inside it.
QWidget* EffectTab::_flat(const LightState& s, std::function<void(const LightState&)>& update)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapMedium);
    auto* title = new ui::Label(lumavex::tr(m_context, QStringLiteral("fx2d.title")), ui::TextStyle::titleMedium);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    // The preview above the chips and the text field below them come and go
    // with the layout and the effect; each keeps its widget while it stays.
    auto* previewSlot = new QVBoxLayout;
    previewSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(previewSlot);
    std::function<void(const LightState&)> chips;
    column->addWidget(chipsOf(s.fx2d, chips));
    auto* textSlot = new QVBoxLayout;
    textSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(textSlot);

    // The layout as last read, and its coordinates: read again only when the
    // layout answer changes in value, not at every poll or slider step.
    struct Wall {
        std::optional<Json> answer;
        std::optional<WallInfo> info;
        std::optional<WallCoords> coords;
    };
    // Shared, because the update must write to it: a lambda's captured copies are const, and a
    // std::function may be copied, yet all copies must see the layout last read.
    auto wall = std::make_shared<Wall>();
    update = [this, chips, previewSlot, textSlot, wall](const LightState& now) {
        chips(now);
        // Null on a remote connection or before the extras are there; the section then shows its
        // chips without preview or text field.
        const JsonPtr layout = !m_page->_remote() && m_page->_x ? m_page->_x->layout : nullptr;
        // No layout now and none before counts as the same; otherwise the values are compared, not
        // the pointers, since a load may bring an equal answer in a new object.
        const bool same = layout ? wall->answer && *wall->answer == *layout : !wall->answer;
        if (!same) {
            *wall = {layout ? std::optional<Json>(*layout) : std::nullopt, std::nullopt, std::nullopt};
            // A layout that does not read is no layout.
            if (layout && !(layout->is_object() && layout->empty())) {
                try {
                    wall->info.emplace(*layout);
                    wall->coords = wall->info->coords();
                } catch (const std::exception&) {
                    // coords() can fail after the info has been read, so both are dropped. The
                    // answer itself stays stored, so a layout that does not read is not tried
                    // again at every poll.
                    wall->info.reset();
                    wall->coords.reset();
                }
            }
        }
        const std::optional<WallInfo>& info = wall->info;
        // While some other effect runs, the preview shows the first flat effect. front() needs a
        // non-empty list, which holds because place() runs this update only when fx2d has names.
        const QString modeName = now.fx2d.contains(now.fx) ? now.fx : now.fx2d.front();
        const int mode = fx2dMode(stdstr(modeName));
        // A copy, since rebuild() below moves from it; the coordinates in the wall must stay for
        // the next state.
        std::optional<WallCoords> coords;
        if (info && mode >= 0)
            coords = wall->coords;

        QWidget* shown = previewSlot->count() > 0 ? previewSlot->itemAt(0)->widget() : nullptr;
        // With no piece placed there is nothing to draw, so the preview is removed just as it is
        // without a layout.
        if (coords && coords->map.placed > 0) {
            const QColor c = ControlPageState::lightColor(now);
            const auto byte = [](float v) { return std::uint8_t(std::clamp(std::lround(v * 255.0), 0l, 255l)); };
            const FxRgb colour{byte(c.redF()), byte(c.greenF()), byte(c.blueF())};
            if (auto* preview = qobject_cast<Fx2dPreview*>(shown)) {
                // Equal coordinates and the same mode keep the animation running.
                preview->rebuild(std::move(*coords), mode, now.speed, colour, info->text);
            } else {
                clearPlace(previewSlot);
                if (QWidget* made =
                        flatPreviewWidget({&*coords, mode, now.speed, colour, QString::fromStdString(info->text)}))
                    previewSlot->addWidget(made);
            }
        } else if (shown) {
            clearPlace(previewSlot);
        }

        // The field is made anew whenever the controller's text changes.
        const QString fieldName = now.fx == QLatin1String("text") && info
            ? QStringLiteral("text-") + QString::fromStdString(info->text)
            : QString();
        QWidget* field = textSlot->count() > 0 ? textSlot->itemAt(0)->widget() : nullptr;
        // The name carries the controller's text, so an equal name means nothing changed there,
        // and the field stays with whatever the user has typed so far. A poll would otherwise wipe
        // a half-written text.
        if (field && field->objectName() == fieldName)
            return;
        clearPlace(textSlot);
        // Empty only when the effect is not "text" or there is no layout. An empty text on the
        // controller gives the name "text-" and still gets a field.
        if (fieldName.isEmpty())
            return;
        auto* text = new ui::TextField;
        text->setObjectName(fieldName);
        text->setLabel(lumavex::tr(m_context, QStringLiteral("fx2d.text")));
        text->setAccessibleName(text->label());
        text->setHint(QStringLiteral("LUMAVEX"));
        text->setMaxLength(kTextMax);
        text->setText(QString::fromStdString(info->text));
        connect(text, &ui::TextField::submitted, this, [this, text] { sendText(text->text()); });
        textSlot->addWidget(text);
    };
    return box;
}

// The text comes by value because the coroutine runs on after the signal that started it. Only the
// characters keptText leaves are posted, so the field may show something else until the reload.
QCoro::Task<> EffectTab::sendText(QString typed)
{
    const QString kept = keptText(typed);
    // Taken before the wait: the panel may be gone when the post completes, so after it only this
    // local function is used and no member.
    const std::function<void()> again = m_page->reload();
    auto post = Extras::post(host(), QStringLiteral("/api/layout"), Json{{"text", stdstr(kept)}});
    co_await std::move(post);
    // Whatever the answer: the reload shows the controller's text.
    again();
}

// Puts the chips, and the note if there is one, into a section that folds. The update comes
// straight from chipsOf and knows nothing of the folding, so a section the user opened or closed
// stays that way from poll to poll.
QWidget* EffectTab::expandable(const QString& name, const QString& title, const QStringList& names, const LightState& s,
                               QWidget* note, std::function<void(const LightState&)>& update)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapSmall);
    column->addWidget(chipsOf(names, update));
    if (note)
        column->addWidget(note);
    // Opens at the start only if the current effect is one of its names. This is looked at when
    // the section is made, not when the effect changes later.
    auto* section = new FxExpander(title, content, names.contains(s.fx));
    section->setObjectName(name);
    return section;
}

QWidget* EffectTab::_library(const LightState& s, std::function<void(const LightState&)>& update)
{
    return expandable(QStringLiteral("library"), lumavex::tr(m_context, QStringLiteral("fxlib.title")), s.fxLib, s,
                      nullptr, update);
}

QWidget* EffectTab::_sound(const LightState& s, std::function<void(const LightState&)>& update)
{
    auto* note = new ui::Label(lumavex::tr(m_context, QStringLiteral("fxsnd.note")), ui::TextStyle::bodySmall,
                               ui::Role::onSurfaceVariant);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    return expandable(QStringLiteral("sound"), lumavex::tr(m_context, QStringLiteral("fxsnd.title")), s.fxSound, s,
                      note, update);
}

QWidget* EffectTab::_palette(const LightState& s, std::function<void(const LightState&)>& update)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    const QString title = lumavex::tr(m_context, QStringLiteral("fxlib.palette"));
    line->addWidget(new ui::Label(title, ui::TextStyle::titleMedium), 1);
    auto* choice = new ui::Dropdown;
    choice->setObjectName(QStringLiteral("palette"));
    choice->setAccessibleName(title);
    // The key is the palette's plain name, which is what the choice hands back and what is sent;
    // the translated label is only for show.
    for (const QString& name : s.palList)
        choice->addItem(name, paletteLabel(name));
    connect(choice, &ui::Dropdown::chosen, this, [this](const QString& key) { choosePalette(key); });
    line->addWidget(choice);
    update = [choice](const LightState& now) { choice->setCurrent(shownPalette(now)); };
    return row;
}

// The label and slider are made with the clamped speed and then follow each state through the
// update. The slider reports moves to moveSpeed.
QWidget* EffectTab::_speed(const LightState& s, std::function<void(const LightState&)>& update)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    // 16 from the section above in all.
    column->setContentsMargins(0, ui::metrics::gapLarge - ui::metrics::gapMedium, 0, 0);
    column->setSpacing(ui::metrics::gapSmall);
    const QString title = lumavex::tr(m_context, QStringLiteral("speed"));
    const int speed = std::clamp(s.speed, kSpeedMin, kSpeedMax);
    QWidget* label = ControlPageState::_label(title, QString::number(speed));
    // Found by the object name that _label gives its right-hand text; renaming it there would
    // leave a null pointer here for the update to use.
    auto* value = label->findChild<ui::Label*>(QStringLiteral("value"));
    column->addWidget(label);
    auto* line = new QHBoxLayout;
    line->setSpacing(ui::metrics::gapSmall);
    line->addWidget(new ui::IconView(QStringLiteral("slow_motion_video")));
    // _bigSlider takes the maximum before the minimum. Letting go sends no change of its own, only
    // a call to _set without delay after the delayed ones of the moves.
    ui::BigSlider* slider = m_page->_bigSlider([this] { m_page->_set({}, std::chrono::milliseconds(0)); },
                                               [this](double v) { moveSpeed(v); }, kSpeedMax, kSpeedMin, speed);
    slider->setObjectName(QStringLiteral("speed"));
    slider->setAccessibleName(title);
    line->addWidget(slider, 1);
    line->addWidget(new ui::IconView(QStringLiteral("speed")));
    column->addLayout(line);
    update = [value, slider](const LightState& now) {
        const int v = std::clamp(now.speed, kSpeedMin, kSpeedMax);
        value->setText(QString::number(v));
        // The number follows during a drag, the handle does not: moveSpeed redraws from inside the
        // slider's own signal, and a rounded value or a late poll would tug at the handle.
        if (!slider->isDragging())
            slider->setValue(v);
    };
    return box;
}

} // namespace lumavex
