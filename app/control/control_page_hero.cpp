// The hero card (the power button, on or off, the summary, where the page
// talks to the light) and the brightness card.

#include "app/control/control_page.h"

#include "app/control/control_page_view.h"
#include "app/core/l10n.h"
#include "app/ui/card.h"
#include "app/ui/chip.h"
#include "app/ui/haptics.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/motion.h"
#include "app/ui/paint.h"
#include "app/ui/slider.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace lumavex {

namespace {

// Builds the hero and brightness cards on first use and afterwards only refreshes them from the
// LightState passed in. The power button paints itself from a single number, m_look, which runs
// from 0 for off to 1 for on and blends its fill, border, icon and glow. A press on the button or
// a move of the slider edits the page's state, asks for a redraw and hands the change to _set for
// sending. The hero card is also refreshed when the theme changes, because its tint is a computed
// colour.
QColor mixColors(const QColor& a, const QColor& b, double t)
{
    // At t = 0 the result is a, at t = 1 it is b. Alpha is mixed like the other channels: from 1
    // to 0.7 it is 0.85 halfway.
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QString levelText(int level)
{
    return QString::number(scales::levelPercent(level)) + QLatin1Char('%');
}

} // namespace

// ----- power button -----

PowerButton::PowerButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_change.setEasingCurve(ui::standardEasing());
    // The animation drives only the look. The checked flag is set at once in showState, so
    // assistive technology does not have to wait for the transition.
    connect(&m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_look = v.toDouble();
        update();
    });
    ui::followTheme(this);
}

QColor PowerButton::iconColorOn(const QColor& light)
{
    // The icon has to stand out against the light's own colour: near-black on bright colours,
    // white on the rest.
    return relativeLuminance(light) > 0.55 ? QColor(0x1A, 0x1A, 0x1A) : QColor(Qt::white);
}

void PowerButton::showState(bool on, const QColor& color)
{
    m_color = color;
    const bool changed = isChecked() != on;
    setChecked(on);
    const double target = on ? 1.0 : 0.0;
    // The first call jumps straight to its look, so a page that opens on a lit lamp does not play
    // a switch-on. A zero duration takes the same path.
    if (!m_shown || kChange.count() <= 0) {
        m_change.stop();
        m_look = target;
    } else if (changed) {
        m_change.stop();
        // Starting from the present look keeps a reversal smooth: switched off at 0.6 on the way
        // up, it runs from 0.6 back to 0 without a jump.
        m_change.setStartValue(m_look);
        m_change.setEndValue(target);
        m_change.setDuration(int(kChange.count()));
        m_change.start();
    }
    m_shown = true;
    // Needed even when on and off stay the same, because the colour may have changed. A new colour
    // is shown directly, without a transition.
    update();
}

void PowerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // The radius comes from kDiameter and not from the widget's size, because the glow is drawn
    // outside the circle.
    const qreal r = kDiameter / 2.0;
    const double t = m_look;
    const QColor surface = ui::Theme::color(ui::Role::surface);
    const QColor outline = ui::Theme::color(ui::Role::outline);

    // The glow: the light's colour fading out around the circle.
    if (t > 0) {
        QRadialGradient glow(c, r + kGlow);
        // Gradient positions are fractions of the whole glow radius, so this stop lies at 85 % of
        // the circle's radius. With r = 60 and a glow of 20 it would be 0.6375, or 51 from the
        // centre. The fade thus starts under the circle, which is painted over it next.
        glow.setColorAt(r / (r + kGlow) * 0.85, ui::withAlpha(m_color, 0.55 * t));
        glow.setColorAt(1.0, ui::withAlpha(m_color, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, r + kGlow, r + kGlow);
    }
    const QColor fill = mixColors(surface, m_color, t);
    // On: a light border; off: the outline.
    const QColor border = mixColors(outline, ui::withAlpha(Qt::white, 0.7), t);
    p.setBrush(fill);
    p.setPen(QPen(border, 2));
    // The pen is 2 wide and centred on the path, so a radius of r − 1 makes the border end exactly
    // at r.
    p.drawEllipse(c, r - 1, r - 1);
    const double layer = ui::stateLayerOpacity(this, isDown());
    if (layer > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withAlpha(ui::Theme::color(ui::Role::onSurface), layer));
        p.drawEllipse(c, r - 1, r - 1);
    }
    // The icon takes part in the blend too: outline colour when off, the contrast colour for the
    // light when on.
    const QColor icon = mixColors(outline, iconColorOn(m_color), t);
    ui::Icons::draw(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), QStringLiteral("power_settings_new"), icon, 40);
}

// ----- hero -----

QString ControlPageState::_summary(const LightState& s) const
{
    QStringList parts{levelText(s.level)};
    // A running effect takes the place of the temperature: the line shows the level plus one or
    // the other. For "rgbcct" the temperature counts only in "temp" mode, while "cct" needs no
    // such test.
    if (s.fx == QLatin1String("none")) {
        const bool white =
            s.type == QLatin1String("cct") || (s.type == QLatin1String("rgbcct") && s.mode == QLatin1String("temp"));
        // A light that reports no temperature gets none shown.
        if (const std::optional<int> k = _kelvin(s); white && k)
            parts << QString::number(*k) + QStringLiteral(" K");
    } else {
        // A name supplied with the state wins. Without one the text is looked up under "fx."
        // followed by the effect's key, so "rainbow" would be sought as "fx.rainbow".
        const QString name = s.fxNames.value(s.fx);
        parts << (name.isEmpty() ? lumavex::tr(m_page, QStringLiteral("fx.") + s.fx) : name);
    }
    return parts.join(QStringLiteral(" · "));
}

QWidget* ControlPageState::_hero(const LightState& s)
{
    ControlView& v = *m_view;
    // Later calls skip to the refresh below. Whatever is set only in here, such as the chip's text
    // and icon, keeps the value it had when the card was built.
    if (!v.hero) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(ui::metrics::gapSmall);
        v.power = new PowerButton;
        v.power->setObjectName(QStringLiteral("power"));
        v.power->setAccessibleName(lumavex::tr(m_page, QStringLiteral("power")));
        v.power->setToolTip(v.power->accessibleName());
        connect(v.power, &PowerButton::clicked, this, [this] { _toggle(); });
        row->addWidget(v.power, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(ui::metrics::grid);
        texts->addStretch(1);
        v.onText = new ui::Label({}, ui::TextStyle::headlineSmall);
        v.onText->setObjectName(QStringLiteral("onOff"));
        v.onText->setBold(true);
        texts->addWidget(v.onText);
        v.summary = new ui::Label({}, ui::TextStyle::bodyMedium, ui::Role::onSurfaceVariant);
        v.summary->setObjectName(QStringLiteral("summary"));
        v.summary->setTextFormat(Qt::PlainText); // an effect's name comes from the controller
        v.summary->setWordWrap(true);
        texts->addWidget(v.summary);
        v.where = new ui::Chip(lumavex::tr(m_page, _remote() ? QStringLiteral("remote") : QStringLiteral("local")),
                               ui::Chip::Kind::Action);
        v.where->setObjectName(QStringLiteral("where"));
        v.where->setIconName(_remote() ? QStringLiteral("cloud") : QStringLiteral("wifi"));
        // It tells, it does nothing.
        v.where->setFocusPolicy(Qt::NoFocus);
        v.where->setAttribute(Qt::WA_TransparentForMouseEvents);
        v.where->setCursor(Qt::ArrowCursor);
        texts->addSpacing(ui::metrics::grid);
        texts->addWidget(v.where, 0, Qt::AlignLeft);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        v.hero = _card(content);
        v.hero->setObjectName(QStringLiteral("hero"));
        v.hero->setPadding(ui::metrics::gapMedium);
        // The tint follows the scheme's own card colour.
        connect(&ui::Theme::instance(), &ui::Theme::changed, this, [this] {
            // The state is read when the theme changes, not captured at build time. The hero
            // exists by then, so this call only refreshes it.
            if (state && shown())
                _hero(*state);
        });
    }
    const QColor light = lightColor(s);
    v.power->showState(s.on, light);
    // On, a fifth of the light's colour is mixed into the card's; off, the card goes back to the
    // plain role.
    if (s.on)
        v.hero->setTint(ui::blend(ui::Theme::color(ui::Role::surfaceContainerHighest), light, 0.2));
    else
        v.hero->setRole(ui::Role::surfaceContainerHighest);
    v.onText->setText(lumavex::tr(m_page, s.on ? QStringLiteral("lightOn") : QStringLiteral("lightOff")));
    v.summary->setText(s.on ? _summary(s) : lumavex::tr(m_page, QStringLiteral("tapToSwitch")));
    return v.hero;
}

void ControlPageState::_toggle()
{
    if (!state)
        return;
    // Without a loaded state there is nothing to invert, so a press before the first answer gives
    // neither a vibration nor a query.
    ui::haptics::mediumImpact();
    state->on = !state->on;
    // Shown at once: the button's look changes without waiting for the redraw.
    _hero(*state);
    redraw();
    // The state has already been flipped, so this sends the new value. With a zero delay _set
    // flushes everything pending, including slider or colour changes still waiting for their
    // timer.
    _set({{QStringLiteral("on"), state->on ? 1 : 0}}, std::chrono::milliseconds(0));
}

// ----- brightness -----

QWidget* ControlPageState::_brightness(const LightState& s)
{
    ControlView& v = *m_view;
    if (!v.brightness) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ui::metrics::gapSmall);
        QWidget* label = _label(lumavex::tr(m_page, QStringLiteral("brightness")), levelText(s.level));
        // Relies on _label giving its value text the object name "value". The pointer is used
        // without a check on every refresh below.
        v.brightnessValue = label->findChild<ui::Label*>(QStringLiteral("value"));
        column->addWidget(label);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(new ui::IconView(QStringLiteral("brightness_low"), ui::Role::onSurfaceVariant));
        // The first callback adds no change and flushes with zero delay what the second has
        // queued, so the last level does not wait for the timer.
        v.level = _bigSlider([this] { _set({}, std::chrono::milliseconds(0)); },
                             [this](double value) {
                                 if (!state)
                                     return;
                                 // The slider works in doubles, while the state and the query
                                 // carry whole levels. Moving it also switches the light on, here
                                 // and in the query.
                                 state->level = scales::roundHalfAway(value);
                                 state->on = true;
                                 redraw();
                                 _set({{QStringLiteral("level"), state->level}, {QStringLiteral("on"), 1}});
                             },
                             254, 1, s.level);
        v.level->setObjectName(QStringLiteral("level"));
        v.level->setAccessibleName(lumavex::tr(m_page, QStringLiteral("brightness")));
        row->addWidget(v.level, 1);
        row->addWidget(new ui::IconView(QStringLiteral("brightness_high"), ui::Role::onSurfaceVariant));
        column->addLayout(row);
        v.brightness = _card(content);
        v.brightness->setObjectName(QStringLiteral("brightness"));
    }
    v.brightnessValue->setText(levelText(s.level));
    // The user's hand is on it: the poll's state must not pull it back.
    if (!v.level->isDragging())
        v.level->setValue(s.level);
    return v.brightness;
}

} // namespace lumavex
