// The white tab: the temperature slider over its warm-to-cool band, and the
// white presets that fit the light's limits.

#include "app/control/control_page.h"

#include "app/control/control_page_view.h"
#include "app/core/l10n.h"
#include "app/ui/card.h"
#include "app/ui/chip.h"
#include "app/ui/flow_layout.h"
#include "app/ui/haptics.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/slider.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace lumavex {

namespace {

// The light's limits, the smaller first: a controller that reports them the
// other way round still gets a slider that runs from warm to cool.
std::pair<int, int> whiteLimits(const LightState& s)
{
    return {std::min(s.minMireds, s.maxMireds), std::max(s.minMireds, s.maxMireds)};
}

// Gives an empty string when the state has no colour temperature, so the label's value goes blank
// instead of showing a false figure.
QString whiteKelvinText(const LightState& s)
{
    const std::optional<int> k = ControlPageState::_kelvin(s);
    return k ? QString::number(*k) + QStringLiteral(" K") : QString();
}

} // namespace

// Kelvin is a million divided by mireds, so zero or less has no answer. The label and the chips
// below both take nullopt as "no temperature known".
std::optional<int> ControlPageState::_kelvin(const LightState& s)
{
    if (s.mireds <= 0)
        return std::nullopt;
    return scales::kelvinShown(s.mireds);
}

// Makes the panel on the first call and from then on only brings it up to date; buildState places
// the returned widget and shows or hides it. The widgets stay the same across redraws, so a slider
// being held is not taken away.
QWidget* ControlPageState::_whitePanel(const LightState& s)
{
    ControlView& v = *m_view;
    const auto [lo, hi] = whiteLimits(s);
    if (!v.whitePanel) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ui::metrics::gapSmall);
        QWidget* label = _label(lumavex::tr(m_page, QStringLiteral("white")), whiteKelvinText(s));
        v.whiteValue = label->findChild<ui::Label*>(QStringLiteral("value"));
        column->addWidget(label);
        const QGradientStops band{
            {0.0, QColor(0xFF, 0xB1, 0x5B)}, {0.5, QColor(0xFF, 0xF4, 0xE5)}, {1.0, QColor(0xCF, 0xE0, 0xFF)}};
        // Warm at the left: the slider runs over min + max − mireds.
        v.white = _bigSlider([this] { _set({}, std::chrono::milliseconds(0)); },
                             [this](double value) {
                                 // The limits are read from the state at the time of the move, not
                                 // captured: the slider outlives the state it was made with, and
                                 // the update below may have given it another range since.
                                 if (!state)
                                     return;
                                 const auto [a, b] = whiteLimits(*state);
                                 // The mirror undone. With limits 153 and 500, the left end gives
                                 // 153 and so 153 + 500 − 153 = 500 mireds (warm, 2000 K); the
                                 // right end gives 153 mireds (cool).
                                 setK(a + b - scales::roundHalfAway(value));
                             },
                             hi, lo, lo + hi - s.mireds, band);
        v.white->setObjectName(QStringLiteral("white"));
        v.white->setAccessibleName(lumavex::tr(m_page, QStringLiteral("white")));
        column->addWidget(v.white);
        auto* ends = new QHBoxLayout;
        ends->setContentsMargins(ui::metrics::sliderInset, 0, ui::metrics::sliderInset, 0);
        ends->addWidget(new ui::Label(lumavex::tr(m_page, QStringLiteral("warm")), ui::TextStyle::labelMedium,
                                      ui::Role::onSurfaceVariant));
        ends->addStretch(1);
        ends->addWidget(new ui::Label(lumavex::tr(m_page, QStringLiteral("cool")), ui::TextStyle::labelMedium,
                                      ui::Role::onSurfaceVariant));
        column->addLayout(ends);
        v.chipRow = new QWidget;
        v.chipRow->setObjectName(QStringLiteral("whitePresets"));
        // The chips wrap where the card is narrow.
        v.chipLayout = new ui::FlowLayout(v.chipRow, ui::metrics::gapSmall, ui::metrics::gapSmall);
        v.chipLayout->setContentsMargins(0, ui::metrics::gapSmall, 0, 0);
        column->addWidget(v.chipRow);
        v.whitePanel = _card(content);
        v.whitePanel->setObjectName(QStringLiteral("whitePanel"));
    }
    v.whiteValue->setText(whiteKelvinText(s));
    // setK redraws from inside the slider's own change signal, so this runs in mid-drag. Writing
    // range or value then would pull the handle from under the user's finger.
    if (!v.white->isDragging()) {
        v.white->setRange(lo, hi);
        v.white->setValue(lo + hi - s.mireds);
    }

    // The presets that fit the limits, made again only when the limits change.
    if (v.whiteRange != std::pair{lo, hi}) {
        // The view starts with the range {0, -1}, which ordered limits can never equal, so the
        // first call makes the chips too.
        v.whiteRange = {lo, hi};
        for (auto& [k, chip] : v.chips) {
            chip->hide();
            chip->setParent(nullptr);
            chip->deleteLater();
        }
        v.chips.clear();
        // Deleting a layout item leaves its widget alone; the chips themselves went in the loop
        // above.
        while (QLayoutItem* item = v.chipLayout->takeAt(0))
            delete item;
        for (const int k : kWhitePresets) {
            // The limits are in mireds, so the preset is converted before it is compared: 2700 K
            // gives 370.37, rounded to 370, and is left out where the larger limit is 369.
            const int mireds = scales::roundHalfAway(1000000.0 / k);
            if (mireds < lo || mireds > hi)
                continue;
            auto* chip = new ui::Chip(QString::number(k) + QStringLiteral(" K"), ui::Chip::Kind::Choice);
            chip->setObjectName(QStringLiteral("white") + QString::number(k));
            connect(chip, &ui::Chip::clicked, this, [this, mireds] {
                ui::haptics::selectionClick();
                setK(mireds, true);
            });
            v.chipLayout->addWidget(chip);
            v.chips.emplace_back(k, chip);
        }
    }
    v.chipRow->setVisible(!v.chips.empty());
    const std::optional<int> shownK = _kelvin(s);
    // Strictly less than 100 K away: with 2650 K shown the 2700 K chip is selected, with 2600 K it
    // is not. Outside temperature mode no chip is, even if mireds still holds a matching value.
    for (auto& [k, chip] : v.chips)
        chip->setSelected(s.mode == QLatin1String("temp") && shownK && std::abs(*shownK - k) < 100);
    return v.whitePanel;
}

// Changes the page's state first and redraws, so that the label, chips and tabs follow at once,
// and then hands the change to _set. Chips ask for no delay; slider moves, which come in quick
// succession, use kSendDelay. Choosing a white also switches the light on.
void ControlPageState::setK(int mireds, bool now)
{
    if (!state)
        return;
    state->mireds = mireds;
    state->mode = QStringLiteral("temp");
    state->on = true;
    redraw();
    _set({{QStringLiteral("mireds"), mireds}, {QStringLiteral("on"), 1}},
         now ? std::chrono::milliseconds(0) : kSendDelay);
}

} // namespace lumavex
