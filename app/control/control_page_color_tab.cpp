// The colour tab: the wheel, the eight presets, the favourite colours with
// their add button and the recently used colours; and what choosing a
// colour does.

#include "app/control/control_page.h"

#include "app/control/color_wheel.h"
#include "app/control/control_page_view.h"
#include "app/core/l10n.h"
#include "app/ui/flow_layout.h"
#include "app/ui/haptics.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/long_press.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace lumavex {

namespace {

// Builds the colour panel on first use and refreshes it from the light's state on each later call.
// A click on a preset or a swatch goes through _useColor, while a wheel drag calls _setColor
// directly. Both write the new colour into the page's state first, redraw, and then queue it with
// _set. The favourite and recent colours live in memory, which outlives the page, so _swatches
// compares a text key of what they show and rebuilds its rows only when that key changes. ColorDot
// is the round button behind presets, swatches and the add button.
constexpr int kSwatchDiameter = 36;

// The wheel's side and the presets' diameter for a card's inner width.
qreal colorWheelSide(int width)
{
    // The clamp also covers the build call with width 0: −16 becomes 180. A width of 300 gives
    // 284, and from 316 upwards the side stays at 300.
    return std::clamp(width - 16.0, 180.0, 300.0);
}

int colorPresetDiameter(int width)
{
    // An eighth of the width less 8 for the gap: 320 gives 32, so eight dots take 256 and leave 64
    // to spread between them. Widths under 256 stay at 24, widths over 384 at 40, and fractions
    // are cut off (300 gives 29).
    return int(std::clamp(width / 8.0 - 8.0, 24.0, 40.0));
}

} // namespace

// ----- colour dot -----

ColorDot::ColorDot(int diameter, QWidget* parent) : QAbstractButton(parent), m_diameter(diameter)
{
    // Checkable only so that assistive technology reads the selected flag.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::followTheme(this);
}

void ColorDot::setDiameter(int diameter)
{
    // The card passes a diameter on each width change, so an unchanged one must not cause a new
    // layout pass.
    if (diameter == m_diameter)
        return;
    m_diameter = diameter;
    // With a Fixed size policy the layout goes by the size hint. It has to be told to ask again,
    // as update() alone only repaints.
    updateGeometry();
    update();
}

void ColorDot::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void ColorDot::setSelected(bool selected)
{
    setChecked(selected);
    update();
}

void ColorDot::setIcon(const QString& name, ui::Role role)
{
    m_icon = name;
    m_iconRole = role;
    update();
}

void ColorDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = std::min(width(), height());
    // The half-pixel inset keeps the 1-pixel outline inside the widget: a dot of 36 gets a circle
    // from 0.5 to 35.5, whose stroke covers 0 to 36.
    const QRectF circle((width() - d) / 2.0 + 0.5, (height() - d) / 2.0 + 0.5, d - 1, d - 1);
    // A dot without a fill, such as the add button, stays hollow and shows only its outline and
    // icon.
    if (m_fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawEllipse(circle);
    }
    const double layer = ui::stateLayerOpacity(this, isDown());
    if (layer > 0 && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withAlpha(ui::Theme::color(ui::Role::onSurface), layer));
        p.drawEllipse(circle);
    }
    p.setBrush(Qt::NoBrush);
    if (isChecked()) {
        p.setPen(QPen(ui::Theme::color(ui::Role::primary), 3));
        // The extra inset of 1 makes room for the thicker pen: on a dot of 36 the ring's centre
        // line runs from 1.5 to 34.5, so its stroke of 3 still ends at 0 and 36.
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    } else {
        p.setPen(QPen(ui::Theme::color(ui::Role::outlineVariant), 1));
        p.drawEllipse(circle);
    }
    if (!m_icon.isEmpty())
        ui::Icons::draw(p, circle, m_icon, ui::Theme::color(m_iconRole), ui::metrics::smallIconSize);
}

// ----- the tab -----

QWidget* ControlPageState::_colorPanel(const LightState& s)
{
    ControlView& v = *m_view;
    // The widgets are made once and kept, so a redraw in the middle of a drag does not replace the
    // wheel under the user's finger.
    if (!v.colorPanel) {
        auto* card = new WidthCard;
        card->setObjectName(QStringLiteral("colorPanel"));
        card->column()->setSpacing(ui::metrics::gapMedium);
        v.colorPanel = card;
        // The wheel and the card hold plain callbacks, which Qt does not disconnect when the page
        // state is destroyed. Each one therefore tests this pointer and the view before using
        // them.
        const QPointer<ControlPageState> self(this);
        // The wheel hangs over the card's padding: its widget keeps a margin
        // around the disc for the thumb, and the disc is W − 16 across.
        v.wheel = new ColorWheel(
            s.hue, s.sat,
            [self](int h, int sat) {
                if (!self || !self->m_view)
                    return;
                // Set before _setColor, because that asks for a redraw: while the flag is up,
                // _colorPanel leaves the wheel's colour alone.
                self->m_view->wheelHeld = true;
                self->m_view->wheel->setColor(h, sat);
                self->_setColor(h, sat);
            },
            [self] {
                if (!self || !self->m_view)
                    return;
                self->m_view->wheelHeld = false;
                // No new change is added. The zero delay drops the waiting timer and flushes what
                // the drag has queued, so the final colour does not wait for the throttle.
                self->_set({}, std::chrono::milliseconds(0));
                // Only the colour at release counts as used. Recording in the drag callback would
                // fill the recent row with every shade passed on the way.
                if (self->state)
                    self->memory.used({self->state->hue, self->state->sat});
                self->redraw();
            },
            colorWheelSide(0), card);
        v.wheel->setObjectName(QStringLiteral("wheel"));
        // An empty spacer that reserves the wheel's height in the column. The wheel itself is a
        // child of the card outside the layout and is placed by onWidth.
        v.wheelRoom = new QWidget;
        card->column()->addWidget(v.wheelRoom);

        auto* presets = new QWidget;
        presets->setObjectName(QStringLiteral("presets"));
        auto* row = new QHBoxLayout(presets);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (const auto& preset : kColorPresets) {
            const int h = preset[0];
            const int sat = preset[1];
            auto* dot = new ColorDot(colorPresetDiameter(0));
            dot->setFill(hueSatColor(h, sat));
            dot->setAccessibleName(lumavex::tr(m_page, QStringLiteral("color")) + QLatin1Char(' ')
                                   + QString::number(h));
            connect(dot, &ColorDot::clicked, this, [this, h, sat] { _useColor(h, sat); });
            // A stretch goes before each dot except the first, so the row's ends sit flush with
            // the card's inner edges and the gaps are equal.
            if (!v.presets.empty())
                row->addStretch(1);
            row->addWidget(dot);
            v.presets.push_back(dot);
        }
        card->column()->addWidget(presets);

        auto* swatches = new QWidget;
        swatches->setObjectName(QStringLiteral("swatches"));
        v.swatchSlot = new QVBoxLayout(swatches);
        v.swatchSlot->setContentsMargins(0, 0, 0, 0);
        v.swatchSlot->setSpacing(ui::metrics::gapMedium);
        card->column()->addWidget(swatches);

        card->onWidth = [card, self](int width) {
            if (!self || !self->m_view)
                return;
            ControlView& v = *self->m_view;
            const qreal side = colorWheelSide(width);
            // The size must be set before width() is read below, since the position and the
            // spacer's height both follow from the resulting outer width.
            v.wheel->setWheelSize(side);
            const int outer = v.wheel->width();
            v.wheel->move((card->width() - outer) / 2, 0);
            // The spacer and the rows are added to the card after the wheel and would otherwise
            // lie above it, where it overlaps them.
            v.wheel->raise();
            // The card's top padding and the wheel's own margin below the
            // disc are room enough: the presets follow 16 under the disc.
            v.wheelRoom->setFixedHeight(outer - ui::metrics::cardPadding - ColorWheel::kMargin + 16);
            for (ColorDot* dot : v.presets)
                dot->setDiameter(colorPresetDiameter(width));
        };
        // Run once by hand so that wheel, spacer and presets have consistent sizes before the card
        // reports a width.
        card->onWidth(card->innerWidth());
    }
    // A drag in progress shows the user's own values.
    if (!v.wheelHeld)
        v.wheel->setColor(s.hue, s.sat);
    _swatches(s);
    return v.colorPanel;
}

void ControlPageState::_swatches(const LightState& s)
{
    ControlView& v = *m_view;
    const HueSat now{s.hue, s.sat};
    const bool hs = s.mode == QLatin1String("hs");
    // What the rows show, so that a poll that changes nothing leaves them
    // (and a long press going on) alone.
    QString shownNow;
    // One favourite 120,200 that is not the current colour, no recent ones and a current colour
    // that could be added give "120,200,0;||+". The last character stands for the add button's
    // state, so a change there rebuilds the rows too.
    for (const auto* list : {&memory.favorites, &memory.recent}) {
        for (const HueSat& c : *list)
            shownNow += QStringLiteral("%1,%2,%3;").arg(c.hue).arg(c.sat).arg(hs && ColorMemory::same(c, now));
        shownNow += QLatin1Char('|');
    }
    shownNow += hs && !memory.isFavorite(now) ? QLatin1Char('+') : QLatin1Char('-');
    // The count test makes sure that an empty slot is filled even if the key happens to match.
    if (shownNow == v.swatchesShown && v.swatchSlot->count() > 0)
        return;
    v.swatchesShown = shownNow;
    // takeAt hands over the layout item but leaves its widget alive, so both need disposing of.
    // The widget goes through deleteLater because this rebuild can be started by a click on one of
    // the swatches being removed.
    while (QLayoutItem* item = v.swatchSlot->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }

    // Makes a titled box and returns it with its inner flow container: the caller fills the
    // container and adds the box to the slot.
    const auto section = [](const QString& name, const QString& title, const QString& hint) {
        auto* box = new QWidget;
        box->setObjectName(name);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ui::metrics::gapSmall);
        auto* header = new QHBoxLayout;
        header->setSpacing(ui::metrics::gapSmall);
        header->addWidget(new ui::Label(title, ui::TextStyle::titleSmall));
        if (!hint.isEmpty()) {
            auto* h = new ui::Label(hint, ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
            h->setObjectName(QStringLiteral("hint"));
            h->setElided(true);
            header->addWidget(h, 1);
        } else {
            header->addStretch(1);
        }
        column->addLayout(header);
        auto* dots = new QWidget;
        dots->setObjectName(QStringLiteral("dots"));
        new ui::FlowLayout(dots, ui::metrics::gapSmall, ui::metrics::gapSmall);
        dots->layout()->setContentsMargins(0, 0, 0, 0);
        column->addWidget(dots);
        return std::pair{box, dots};
    };

    const auto [favorites, favDots] =
        section(QStringLiteral("favorites"), lumavex::tr(m_page, QStringLiteral("favorites")),
                lumavex::tr(m_page, memory.favorites.empty() ? QStringLiteral("favEmpty") : QStringLiteral("favHint")));
    for (const HueSat& c : memory.favorites)
        favDots->layout()->addWidget(_swatch(s, c, true));
    // The add button closes the row in every case, so the favourites section is shown even when it
    // holds no colour. The recent section below is left out when empty.
    favDots->layout()->addWidget(_addFavoriteButton(s));
    v.swatchSlot->addWidget(favorites);

    if (!memory.recent.empty()) {
        const auto [recent, recentDots] =
            section(QStringLiteral("recent"), lumavex::tr(m_page, QStringLiteral("recent")), QString());
        for (const HueSat& c : memory.recent)
            recentDots->layout()->addWidget(_swatch(s, c, false));
        v.swatchSlot->addWidget(recent);
    }
}

ColorDot* ControlPageState::_swatch(const LightState& s, HueSat c, bool removable)
{
    auto* dot = new ColorDot(kSwatchDiameter);
    dot->setObjectName(QStringLiteral("swatch"));
    dot->setFill(hueSatColor(c.hue, c.sat));
    // Hue and saturation may still hold an old colour while the light is in another mode, so a
    // match counts only in "hs".
    dot->setSelected(s.mode == QLatin1String("hs") && ColorMemory::same(c, {s.hue, s.sat}));
    dot->setAccessibleName(lumavex::tr(m_page, QStringLiteral("color")) + QLatin1Char(' ')
                           + QString::number(scales::roundHalfAway(scales::hueDegrees(c.hue))) + QStringLiteral("°"));
    dot->setProperty("hue", c.hue);
    dot->setProperty("sat", c.sat);
    connect(dot, &ColorDot::clicked, this, [this, c] { _useColor(c.hue, c.sat); });
    if (removable) {
        // Deferred: the press that removes it is still being delivered to it.
        const QPointer<ControlPageState> self(this);
        ui::LongPress::attach(dot, [self, c] {
            QTimer::singleShot(0, self, [self, c] {
                if (self)
                    self->_removeFavorite(c);
            });
        });
    }
    return dot;
}

ColorDot* ControlPageState::_addFavoriteButton(const LightState& s)
{
    auto* dot = new ColorDot(kSwatchDiameter);
    dot->setObjectName(QStringLiteral("addFav"));
    // This dot triggers an action and has no selected state, so it must not take on the checked
    // ring when clicked.
    dot->setCheckable(false);
    const QString tip = lumavex::tr(m_page, QStringLiteral("addFav"));
    dot->setToolTip(tip);
    dot->setAccessibleName(tip);
    const bool can = s.mode == QLatin1String("hs") && !memory.isFavorite({s.hue, s.sat});
    dot->setIcon(can ? QStringLiteral("add") : QStringLiteral("favorite"), can ? ui::Role::primary : ui::Role::outline);
    dot->setEnabled(can);
    connect(dot, &ColorDot::clicked, this, [this] {
        // The colour is read from the state at the moment of the click, not from the one the
        // button was built with.
        if (!state)
            return;
        ui::haptics::selectionClick();
        memory.addFavorite({state->hue, state->sat});
        redraw();
    });
    return dot;
}

void ControlPageState::_useColor(int h, int s)
{
    ui::haptics::selectionClick();
    // Passing true gives a zero delay: a single choice is sent at once, unlike the steps of a
    // drag.
    _setColor(h, s, true);
    memory.used({h, s});
    // _setColor has already asked for a redraw, but before the colour entered the recent list.
    // This one brings the list up to date.
    redraw();
}

void ControlPageState::_setColor(int h, int s, bool now)
{
    if (!state)
        return;
    // The page's own state changes before anything is sent, so the display follows the finger
    // without waiting for an answer.
    state->hue = h;
    state->sat = s;
    state->mode = QStringLiteral("hs");
    // A running effect gives way to the plain colour; "custom" keeps the
    // colour it is made of. The effect is not sent: the controller decides.
    if (state->fx != QLatin1String("none") && state->fx != QLatin1String("custom"))
        state->fx = QStringLiteral("none");
    state->on = true;
    redraw();
    // Pending changes are kept per key, so several drag steps within one delay leave a single hue
    // and a single sat, the latest ones. Sending "on" along keeps the light in line with the state
    // set above.
    _set({{QStringLiteral("hue"), h}, {QStringLiteral("sat"), s}, {QStringLiteral("on"), 1}},
         now ? std::chrono::milliseconds(0) : kSendDelay);
}

void ControlPageState::_removeFavorite(HueSat c)
{
    ui::haptics::mediumImpact();
    // The index is kept so that Undo can put the colour back in its old place. A negative one
    // means nothing was removed, and then there is nothing to undo.
    const int index = memory.removeFavorite(c);
    if (!shown() || index < 0)
        return;
    redraw();
    // The memory outlives every page: Undo still works once the page is
    // closed, and then touches nothing of it.
    ColorMemory* kept = &memory;
    const QPointer<ControlPageState> self(this);
    ui::SnackAction undo;
    undo.label = lumavex::tr(m_page, QStringLiteral("undo"));
    undo.lasting = true;
    undo.onAction = [kept, self, c, index] {
        kept->restoreFavorite(c, index);
        if (self && self->shown())
            self->redraw();
    };
    ui::showSnackBar(m_page, lumavex::tr(m_page, QStringLiteral("favRemoved")), std::move(undo));
}

} // namespace lumavex
