/*
 * Draws lights and sensors as cards or list tiles, and lays these out in a grid or a column. Each
 * view is fed through setLook(), which takes the new callbacks, compares the look with the one it
 * holds and touches its child widgets only when they differ. CardGrid and TileColumn take the
 * views in display order, place them and chain their tab order. Views missing from a new list are
 * not deleted by the containers, so whoever made them has to drop them.
 */
#include "app/home/home_light_views.h"

#include "app/core/l10n.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/long_press.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/section_label.h"
#include "app/ui/switch.h"

#include <QConicalGradient>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumavex {

namespace {

// A light that is on, in the list.
const QColor kAmber = QColor::fromRgba(0xFFFFB300);
constexpr double kTint = 0.22;
constexpr int kGap = ui::metrics::gapMedium;

// Text cut to at most `lines` lines of `width`, the last one ending in an
// ellipsis when the text goes on.
class LinesLabel : public ui::Label {
public:
    LinesLabel(const QString& text, ui::TextStyle style, int lines) : ui::Label(text, style), m_lines(lines)
    {
        // The width is left to the layout, so a long title cannot widen its card. The height is
        // that of all `lines` lines even for a short text, which keeps cards with one-line and
        // two-line titles alike.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(fontMetrics().lineSpacing() * lines);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    QSize minimumSizeHint() const override { return {0, height()}; }

protected:
    // Breaks the text into lines with QTextLayout but draws each line itself, because the last one
    // needs an ellipsis. With two lines and "Living room ceiling lamp" broken after "room ", the
    // second line starts at 12 and is drawn from "ceiling lamp", cut if that is wider than the
    // label.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        const QFontMetrics fm = fontMetrics();
        const int w = contentsRect().width();
        QTextLayout layout(text(), font());
        layout.beginLayout();
        int y = 0;
        for (int n = 0; n < m_lines; ++n) {
            QTextLine line = layout.createLine();
            // The text ended before the allowed number of lines, or is empty.
            if (!line.isValid())
                break;
            line.setLineWidth(w);
            // Everything from this line's start to the end of the text, not just what fitted:
            // elidedText() can only add its ellipsis when it sees that more follows. simplified()
            // turns line breaks in that rest into spaces.
            const QString part = text().mid(line.textStart());
            const bool last = n == m_lines - 1;
            const QString shown = last ? fm.elidedText(part.simplified(), Qt::ElideRight, w)
                                       : text().mid(line.textStart(), line.textLength());
            p.drawText(QRect(0, y, w, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       shown.trimmed());
            y += fm.lineSpacing();
        }
        layout.endLayout();
    }

private:
    int m_lines;
};

// A filled bulb painted with a sweep through the rainbow around its centre.
class RainbowBulb : public QWidget {
public:
    RainbowBulb() { setFixedSize(ui::metrics::iconSize, ui::metrics::iconSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal dpr = devicePixelRatioF();
        QPixmap glyph = ui::Icons::pixmap(QStringLiteral("lightbulb"), Qt::white, ui::metrics::iconSize, dpr);
        {
            // The white glyph serves as a mask: SourceIn keeps its alpha and takes the colour from
            // the sweep. The block ends this painter before the pixmap is drawn with the next one.
            QPainter g(&glyph);
            g.setCompositionMode(QPainter::CompositionMode_SourceIn);
            const QPointF centre(ui::metrics::iconSize / 2.0, ui::metrics::iconSize / 2.0);
            QConicalGradient sweep(centre, 0);
            // Red stands at both ends so that the circle closes without a seam. Of the seven
            // stops, the second lands at 1 - 1/6, about 0.83.
            const QList<QRgb> stops = {0xFFFF0000, 0xFFFF8000, 0xFFFFFF00, 0xFF00C000,
                                       0xFF0060FF, 0xFF9000FF, 0xFFFF0000};
            // Qt's sweep runs counter-clockwise: the stops go in backwards to
            // turn clockwise.
            for (int i = 0; i < stops.size(); ++i)
                sweep.setColorAt(1.0 - double(i) / (stops.size() - 1), QColor::fromRgba(stops[i]));
            g.fillRect(QRectF(0, 0, ui::metrics::iconSize, ui::metrics::iconSize), sweep);
        }
        QPainter p(this);
        p.drawPixmap(0, 0, glyph);
    }
};

// The first look only sets `drawn`; "redraws" stays 0 then and goes up by one with each later look
// that differs.
void countRedraw(QWidget* w, bool& drawn)
{
    if (drawn)
        w->setProperty("redraws", w->property("redraws").toInt() + 1);
    drawn = true;
}

// Children that stay a part of their widget while they may be drawn again
// later: a layout taking a hidden child back must not leave a gap.
void setShown(QWidget* w, bool shown)
{
    // Asks whether the child would be visible if its parent were. isVisible() would be false for
    // every child of a card that is itself not on screen.
    if (w->isVisibleTo(w->parentWidget()) != shown)
        w->setVisible(shown);
}

// Taps and long presses go to the actions the widget holds at the time.
void followActions(ui::Pressable* widget, const LightActions& actions)
{
    // Both lambdas hold a reference to the widget's own member, so setLook() can replace the
    // actions without connecting again. `actions` must therefore live as long as the widget; a
    // temporary would not do.
    QObject::connect(widget, &ui::Pressable::clicked, widget, [&actions] {
        if (actions.onTap)
            actions.onTap();
    });
    ui::LongPress::attach(widget, [&actions] {
        if (actions.onLongPress)
            actions.onLongPress();
    });
}

// Tab goes through the views in the order shown.
void chainTabs(const std::vector<QWidget*>& views)
{
    // Both widgets of a pair must be in the same window already, so the containers call this after
    // they have taken the views in. A list of one or none changes nothing.
    for (std::size_t i = 1; i < views.size(); ++i)
        QWidget::setTabOrder(views[i - 1], views[i]);
}

} // namespace

// Takes a widget out of sight and out of its parent at once, but deletes it only from the event
// loop: it may be the very button whose click is still being handled. Null is accepted. The caller
// has to clear its own pointer.
void dropWidget(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// ------------------------------------------------------------ light card

LightCard::LightCard()
{
    setObjectName(QStringLiteral("light"));
    setProperty("redraws", 0);
    // The fill is a colour mixed from the theme's surface, not a role, so it has to be mixed again
    // when the theme changes.
    connect(&ui::Theme::instance(), &ui::Theme::changed, this, &LightCard::paintFill);

    m_top = new QHBoxLayout;
    m_top->setContentsMargins(0, 0, 0, 0);
    m_top->addStretch(1);
    // Keeps the row the same height with or without the power button.
    m_strut = new QWidget;
    m_strut->setFixedSize(0, ui::metrics::iconButtonSize);
    m_top->addWidget(m_strut, 0, Qt::AlignTop);
    column()->addLayout(m_top);
    column()->addStretch(1);

    m_title = new LinesLabel(QString(), ui::TextStyle::titleMedium, 2);
    m_title->setObjectName(QStringLiteral("title"));
    column()->addWidget(m_title);
    m_status = new ui::Label(QString(), ui::TextStyle::bodyMedium);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setElided(true);
    column()->addWidget(m_status);
    m_sub = new ui::Label(QString(), ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    m_sub->setObjectName(QStringLiteral("sub"));
    m_sub->setElided(true);
    m_sub->hide();
    column()->addWidget(m_sub);
    column()->setSpacing(2);

    followActions(this, m_actions);
}

void LightCard::setLook(const LightCardLook& look, LightActions actions)
{
    // Comes before the comparison: functions cannot be compared, and an equal look may arrive with
    // callbacks that captured something newer.
    m_actions = std::move(actions);
    if (m_drawn && look == m_look)
        return;
    // m_look has to hold the new look before paintFill() and showBulb() run, as both read it;
    // `was` keeps the old one for the comparisons below.
    const LightCardLook was = std::exchange(m_look, look);
    // Has to be read before countRedraw(), which sets m_drawn.
    const bool first = !m_drawn;
    countRedraw(this, m_drawn);
    // An unknown state is drawn like off, but unlike off it gets no power button.
    const bool lit = look.on.value_or(false);

    if (first || look.title != was.title) {
        setProperty("title", look.title);
        setAccessibleName(look.title);
        m_title->setText(look.title);
    }
    if (first || look.status != was.status) {
        setProperty("status", look.status);
        m_status->setText(look.status);
    }
    if (first || look.sub != was.sub) {
        m_sub->setText(look.sub);
        setShown(m_sub, !look.sub.isEmpty());
    }
    if (first || look.color != was.color || lit != was.on.value_or(false))
        paintFill();
    if (first || look.color != was.color || look.rainbow != was.rainbow || lit != was.on.value_or(false))
        showBulb();

    // The button exists only while the light can be switched and its state is known. It is made or
    // dropped on a change between the two cases and otherwise kept, so a new look does not take
    // the focus from it.
    const bool power = look.toggles && look.on.has_value();
    if (power && !m_power) {
        m_power = new ui::IconButton(QStringLiteral("power_settings_new"), QString(), ui::IconButton::Kind::Outlined);
        m_power->setObjectName(QStringLiteral("power"));
        connect(m_power, &ui::IconButton::clicked, this, [this] {
            // Read when pressed: a redraw may have changed both meanwhile.
            if (m_actions.onToggle)
                m_actions.onToggle(!m_look.on.value_or(false));
        });
        // Right of the stretch, before the strut.
        m_top->insertWidget(m_top->indexOf(m_strut), m_power, 0, Qt::AlignTop);
    } else if (!power && m_power) {
        dropWidget(m_power);
        m_power = nullptr;
    }
    if (power) {
        const QString tip = lumavex::tr(this, lit ? QStringLiteral("allOff") : QStringLiteral("allOn"));
        m_power->setKind(lit ? ui::IconButton::Kind::Filled : ui::IconButton::Kind::Outlined);
        m_power->setToolTip(tip);
        // Read as this light's switch: its name, checked while it is on.
        m_power->setAccessibleName(look.title);
        m_power->setOnState(lit);
    }
    // Button and strut take turns: exactly one of them holds up the height of the row.
    setShown(m_strut, !power);
    if (isClickable() != look.taps)
        setClickable(look.taps);
}

void LightCard::paintFill()
{
    const QColor surface = ui::Theme::color(ui::Role::surfaceContainerHighest);
    setTint(m_look.on.value_or(false) ? ui::blend(surface, m_look.color, kTint) : surface);
}

// The bulb is one of two kinds of widget, and m_bulbRainbow tells which one is there. A change of
// kind replaces the widget; otherwise only the icon's name and colour are set.
void LightCard::showBulb()
{
    const bool lit = m_look.on.value_or(false);
    // A rainbow light that is off shows the plain outlined bulb.
    const bool rainbow = lit && m_look.rainbow;
    if (m_bulb && rainbow != m_bulbRainbow) {
        dropWidget(m_bulb);
        m_bulb = nullptr;
    }
    if (!m_bulb) {
        m_bulb = rainbow ? static_cast<QWidget*>(new RainbowBulb) : new ui::IconView(QString(), ui::Role::outline);
        m_bulb->setObjectName(QStringLiteral("bulb"));
        m_bulbRainbow = rainbow;
        // Index 0 puts it left of the stretch, whatever else the row holds.
        m_top->insertWidget(0, m_bulb, 0, Qt::AlignTop);
    }
    // Null for the RainbowBulb, which has neither name nor colour to set.
    if (auto* icon = qobject_cast<ui::IconView*>(m_bulb)) {
        icon->setName(lit ? QStringLiteral("lightbulb") : QStringLiteral("lightbulb_outline"));
        if (lit)
            icon->setColor(m_look.color);
        else
            icon->setRole(ui::Role::outline);
    }
}

// ------------------------------------------------------------ list tile

LightTile::LightTile()
{
    setObjectName(QStringLiteral("light"));
    setProperty("redraws", 0);
    setLeadingIcon(QStringLiteral("lightbulb"));
    followActions(this, m_actions);
}

void LightTile::setLook(const LightTileLook& look, LightActions actions)
{
    m_actions = std::move(actions);
    if (m_drawn && look == m_look)
        return;
    m_look = look;
    countRedraw(this, m_drawn);
    setTitle(look.title);
    setSubtitle(look.subtitle);
    setProperty("title", look.title);
    setProperty("host", look.host);
    setProperty("online", look.online);
    leadingIcon()->setName(look.icon);
    // An invalid colour means that the look brings none of its own: amber then marks a lit light,
    // a faded text colour an unlit one.
    if (look.iconColor.isValid())
        leadingIcon()->setColor(look.iconColor);
    else
        leadingIcon()->setColor(
            look.lit ? kAmber : ui::withAlpha(ui::Theme::color(ui::Role::onSurface), ui::metrics::disabledContent));
    if (look.on) {
        if (!m_switch) {
            m_switch = new ui::Switch;
            // Storing the user's choice in m_look matters for the next look. Say the light is off
            // and the user turns the switch on, so m_look.on becomes true; if the next look still
            // says off, it differs and the switch goes back. With false still stored it would
            // count as equal, and the switch would stay on.
            connect(m_switch, &ui::Switch::toggled, this, [this](bool on) {
                if (m_look.switchWaits) {
                    // It shows what the light reports: back at once, moved
                    // by the look that the next reading brings.
                    const QSignalBlocker quiet(m_switch);
                    m_switch->setChecked(!on);
                } else {
                    // The switch shows what the user chose: a later look
                    // that says otherwise (a light switched only once it
                    // answers) puts it back.
                    m_look.on = on;
                }
                // Gets the state the user asked for, even when the switch itself has just been put
                // back.
                if (m_actions.onToggle)
                    m_actions.onToggle(on);
            });
            setTrailing(m_switch);
        }
        // Without the blocker a look that moves the switch would run the handler above and send a
        // command to the light.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(*look.on);
        m_switch->setAccessibleName(look.title);
    } else if (m_switch) {
        setTrailing(nullptr);
        // Cleared so that a later look with a known state makes a new switch.
        m_switch = nullptr;
    }
    if (isClickable() != look.taps)
        setClickable(look.taps);
}

// ------------------------------------------------------------ sensor card

SensorCard::SensorCard()
{
    setObjectName(QStringLiteral("sensor"));
    setProperty("redraws", 0);
    m_icon = new ui::IconView(QString(), ui::Role::outline);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setIconSize(30);
    column()->addWidget(m_icon, 0, Qt::AlignLeft | Qt::AlignTop);
    // The stretch keeps the icon at the top and pushes the texts to the bottom edge.
    column()->addStretch(1);
    m_readings = new ui::Label(QString(), ui::TextStyle::titleSmall);
    m_readings->setObjectName(QStringLiteral("readings"));
    m_readings->setElided(true);
    m_readings->hide();
    column()->addWidget(m_readings);
    m_title = new LinesLabel(QString(), ui::TextStyle::titleMedium, 2);
    m_title->setObjectName(QStringLiteral("title"));
    column()->addWidget(m_title);
    m_sub = new ui::Label(QString(), ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    m_sub->setObjectName(QStringLiteral("sub"));
    m_sub->setElided(true);
    column()->addWidget(m_sub);
    column()->setSpacing(2);
    connect(this, &ui::Pressable::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

void SensorCard::setLook(const SensorCardLook& look, std::function<void()> onTap)
{
    // Replaced even when the look is equal, as in the light views; the click handler reads the
    // member at the time of the tap.
    m_onTap = std::move(onTap);
    if (m_drawn && look == m_look)
        return;
    m_look = look;
    countRedraw(this, m_drawn);
    setProperty("title", look.title);
    setAccessibleName(look.title);
    m_icon->setName(look.icon);
    m_icon->setRole(look.online ? ui::Role::primary : ui::Role::outline);
    m_readings->setText(look.readings);
    setShown(m_readings, !look.readings.isEmpty());
    m_title->setText(look.title);
    m_sub->setText(look.sub);
    // A sensor that is offline cannot be tapped.
    if (isClickable() != look.online)
        setClickable(look.online);
}

// ------------------------------------------------------------ grid and column

CardGrid::CardGrid(std::vector<QWidget*> views)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes a surrounding layout ask heightForWidth(), since the number of rows depends on the
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setViews(std::move(views));
}

void CardGrid::setViews(std::vector<QWidget*> views)
{
    m_views = std::move(views);
    for (QWidget* v : m_views) {
        // Views already in the grid are left alone. A new one needs show(), because a change of
        // parent hides a widget.
        if (v->parentWidget() != this) {
            v->setParent(this);
            v->show();
        }
    }
    chainTabs(m_views);
    updateGeometry();
    place();
}

int CardGrid::heightForWidth(int width) const
{
    const auto [cols, tileW, tileH] = shape(width);
    // Rounded up so that a part-filled row counts: five views in two columns give (5 + 1) / 2 = 3
    // rows. No views give no rows and a height of 0, without the outer gaps.
    const int rows = (int(m_views.size()) + cols - 1) / cols;
    return rows == 0 ? 0 : rows * tileH + (rows - 1) * kGap + 2 * ui::metrics::gapSmall;
}

QSize CardGrid::sizeHint() const
{
    return {kMaxTile * 2, heightForWidth(kMaxTile * 2 + 2 * ui::metrics::pagePadding)};
}

// The columns, and the size of one tile, for a width.
std::tuple<int, int, int> CardGrid::shape(int width) const
{
    const int padding = ui::metrics::pagePadding;
    // At least 1, so that a grid narrower than its padding still gives a positive width to divide.
    const int inner = std::max(1, width - 2 * padding);
    // The inner width divided by tile plus gap, rounded up. If kMaxTile were 200 and kGap 12, 424
    // pixels would give 635 / 212 = 2 columns and 425 would give 636 / 212 = 3.
    const int cols = std::max(1, (inner + kGap + kMaxTile - 1) / (kMaxTile + kGap));
    const int tileW = (inner - (cols - 1) * kGap) / cols;
    int tileH = int(std::lround(tileW / kAspect));
    // One height for all tiles: the aspect ratio sets it, and the view that needs the most room
    // raises it for the whole grid.
    for (QWidget* v : m_views)
        tileH = std::max(tileH, v->minimumSizeHint().height());
    return {cols, tileW, tileH};
}

void CardGrid::place()
{
    const auto [cols, tileW, tileH] = shape(width());
    for (int i = 0; i < int(m_views.size()); ++i) {
        // Filled row by row: with three columns, the view at index 4 goes to row 1, column 1.
        const int r = i / cols;
        const int c = i % cols;
        m_views[i]->setGeometry(ui::metrics::pagePadding + c * (tileW + kGap),
                                ui::metrics::gapSmall + r * (tileH + kGap), tileW, tileH);
    }
    // Comes from the same shape() as the positions above, so the last row ends one small gap
    // before the lower edge.
    const int h = heightForWidth(width());
    if (height() != h)
        setFixedHeight(h);
}

TileColumn::TileColumn()
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void TileColumn::setTiles(std::vector<QWidget*> tiles)
{
    // Only the layout's items are taken out: the tiles stay as they are.
    while (QLayoutItem* item = m_column->takeAt(0))
        delete item;
    // Each divider belongs to one tile and moves with it when the order changes. Taking the kept
    // ones out of m_dividers leaves there just those whose tiles are gone.
    QHash<QWidget*, QPointer<QWidget>> dividers;
    for (QWidget* tile : tiles) {
        QPointer<QWidget> divider = m_dividers.take(tile);
        // Null for a new tile, and also when the divider was deleted elsewhere, as QPointer
        // notices.
        if (!divider)
            divider = new ui::Divider;
        m_column->addWidget(tile);
        m_column->addWidget(divider);
        if (tile->isHidden())
            tile->show();
        dividers.insert(tile, divider);
    }
    // Only the dividers are dropped here, not the tiles they belonged to. This has to happen
    // before m_dividers is overwritten, or they would stay behind in the column.
    for (const QPointer<QWidget>& gone : std::as_const(m_dividers))
        dropWidget(gone);
    m_dividers = std::move(dividers);
    m_tiles = std::move(tiles);
    chainTabs(m_tiles);
}

} // namespace lumavex
