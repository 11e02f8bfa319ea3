/*
 * Turns a colour into a wheel position and back, around a dialog that one coroutine builds and
 * awaits. wheelPositionOf gives the start, the wheel's callback keeps a shared state current, and
 * the OK action converts that state to a colour. A Swatch ends the dialog directly with its own
 * colour, so the state plays no part then.
 */
#include "app/control/color_picker.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "app/control/color_wheel.h"
#include "app/core/l10n.h"
#include "app/shared/hex_color.h"
#include "app/ui/dialog.h"
#include "app/ui/flow_layout.h"
#include "app/ui/haptics.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"

namespace lumavex {

namespace {

constexpr qreal kWheelSize = 220;
constexpr int kSwatch = 26;

// One preset: a small outlined circle of its colour.
class Swatch : public QAbstractButton {
public:
    Swatch(const QColor& colour, const QString& name, QWidget* parent = nullptr)
        : QAbstractButton(parent),
          m_colour(colour)
    {
        setObjectName(QStringLiteral("preset"));
        setAccessibleName(name);
        setToolTip(name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt repaint the swatch when the pointer enters or leaves, which the veil in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setFixedSize(kSwatch, kSwatch);
        ui::followTheme(this);
    }

    QColor colour() const { return m_colour; }
    QSize sizeHint() const override { return {kSwatch, kSwatch}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the outline, so half a pixel of inset keeps its 1-pixel stroke
        // inside the widget; the 2-pixel focus ring below needs a whole pixel.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(ui::Theme::color(ui::Role::outline), 1));
        p.setBrush(m_colour);
        p.drawEllipse(r);
        // A keyboard focus or a hover shows as a veil of on-surface.
        const double layer = ui::stateLayerOpacity(this, isDown());
        if (layer > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::withAlpha(ui::Theme::color(ui::Role::onSurface), layer));
            p.drawEllipse(r);
        }
        if (ui::hasKeyboardFocus(this)) {
            p.setPen(QPen(ui::Theme::color(ui::Role::primary), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    QColor m_colour;
};

} // namespace

WheelPosition wheelPositionOf(const QColor& colour)
{
    // An invalid colour starts at hue 0 and saturation 0, the wheel's centre, so OK without a move
    // answers white.
    if (!colour.isValid())
        return {};
    const QColor hsv = colour.toHsv();
    // Qt answers -1 for the hue of a grey (and of white and black).
    const double hue = std::max(0.0, static_cast<double>(hsv.hsvHueF()));
    const double sat = std::clamp(static_cast<double>(hsv.hsvSaturationF()), 0.0, 1.0);
    // For example 0xFFF44336, which is (244, 67, 54), has a hue of about 4.1 degrees and a
    // saturation of 190/244, giving hue 3 and saturation 198.
    return {static_cast<int>(std::round(hue * 254)), static_cast<int>(std::round(sat * 254))};
}

QCoro::Task<std::optional<QColor>> pickColor(QWidget* context, QColor initial)
{
    struct State {
        WheelPosition at;
        ColorWheel* wheel = nullptr;
    };
    // Held by both the wheel's callback and the OK action, so it lives as long as either of them
    // does. The wheel inside it is a plain pointer, as its parent widget owns it.
    auto state = std::make_shared<State>();
    state->at = wheelPositionOf(initial);

    auto* d = new ui::Dialog;
    // It shows no title: named for what it picks.
    d->setAccessibleName(lumavex::tr(context, QStringLiteral("color")));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapSmall);

    // The wheel's changes only move it; the colour is taken on OK.
    state->wheel = new ColorWheel(
        state->at.hue, state->at.sat,
        [state](int hue, int sat) {
            // ColorWheel only reports where the pointer is and does not move its own thumb; the
            // setColor call below does that. The pointer is null until the wheel's constructor has
            // returned.
            state->at = {hue, sat};
            if (state->wheel)
                state->wheel->setColor(hue, sat);
        },
        {}, kWheelSize, content);
    column->addWidget(state->wheel, 0, Qt::AlignHCenter);

    auto* presets = new QWidget(content);
    auto* flow = new ui::FlowLayout(presets, ui::metrics::gapSmall, ui::metrics::gapSmall);
    flow->setContentsMargins(0, 0, 0, 0);
    const QString colourWord = tr(context, QStringLiteral("color"));
    for (const QRgb rgb : kPresetColors) {
        const QColor colour = QColor::fromRgb(rgb);
        auto* swatch =
            new Swatch(colour, colourWord + QLatin1Char(' ') + QString::fromStdString(colorHex(colour)), presets);
        // The dialog is the connection's context, so the handler goes away with it and can't use a
        // destroyed d.
        QObject::connect(swatch, &QAbstractButton::clicked, d, [d, colour] {
            ui::haptics::selectionClick();
            // Answers the preset without passing through the wheel's scales, which drop
            // brightness: 0xFFF44336 keeps its red of 244, where the wheel would raise it to 255.
            d->done(QVariant::fromValue(colour));
        });
        flow->addWidget(swatch);
    }
    column->addWidget(presets, 0, Qt::AlignHCenter);
    d->setContent(content);

    d->addAction(tr(context, QStringLiteral("cancel")), ui::Button::Kind::Text);
    auto* ok = d->addAction(tr(context, QStringLiteral("ok")), ui::Button::Kind::Filled, [state] {
        // Reads the state when OK is pressed, not when the action is added. Positions stay within
        // 0..254, so both quotients stay within the 0..1 that fromHsvF accepts; hue 127 with
        // saturation 254 gives 0.5 and 1, a pure cyan.
        return QVariant::fromValue(
            QColor::fromHsvF(static_cast<float>(state->at.hue / 254.0), static_cast<float>(state->at.sat / 254.0), 1.0f)
                .toRgb());
    });
    d->setDefaultAction(ok);
    co_return co_await d->open<QColor>(context);
}

} // namespace lumavex
