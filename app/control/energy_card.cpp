/*
 * Builds the card that shows a controller's power draw and energy use. energyCard decides whether
 * there is a card at all; the EnergyCard constructor then reads the JSON once into four figures
 * and, if showsEnergyChart agrees, a row of EnergyBar widgets. energyBars puts today last, and
 * both the highlighted bar and energyBarDay rely on that order. energyBarHeight divides by the
 * largest value, so the showsEnergyChart check has to come before any bar is made. The figures are
 * fixed once built, so new readings need a new card.
 */
#include "app/control/energy_card.h"

#include "app/control/card_head.h"
#include "app/control/control_page_cards.h"
#include "app/core/l10n.h"
#include "app/shared/clock.h"
#include "app/ui/card.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumavex {

namespace {

constexpr int kEnergyChartHeight = 76;
constexpr int kEnergyDayLabel = 16; // a label-small line
constexpr int kEnergyDayGap = 4;
// Applied on both sides of a bar. The chart's row has no spacing, so this alone keeps neighbouring
// bars 12 px apart.
constexpr int kEnergyBarInset = 6;
constexpr double kEnergyBarRadius = 4;
constexpr double kEnergyBarMin = 4;
// Together with kEnergyBarMin this makes 56, exactly what the chart height leaves above the gap
// and the day label (76 - 16 - 4). Change these values together, or the tallest bar is clipped or
// falls short.
constexpr double kEnergyBarSpan = 52;
constexpr int kEnergyPastDays = 6;

double energyNumber(const Json& energy, const char* key)
{
    return json::getNumber(energy, key).value_or(0);
}

// One day of the chart: its bar, its narrow weekday name under it, and its
// value as tooltip and, with the day's full name, as its accessible name.
class EnergyBar : public QWidget {
public:
    EnergyBar(double value, double max, bool today, const QDate& day, const QLocale& locale)
        : m_height(energyBarHeight(value, max)),
          m_today(today),
          m_name(locale.dayName(day.dayOfWeek(), QLocale::NarrowFormat))
    {
        setObjectName(QStringLiteral("energyBar"));
        setToolTip(_wh(value));
        setAccessibleName(locale.dayName(day.dayOfWeek(), QLocale::LongFormat) + QStringLiteral(": ") + _wh(value));
        // The class is local to this file, so these properties let other code read the name and
        // height through QObject.
        setProperty("weekday", m_name);
        setProperty("barHeight", m_height);
        setFixedHeight(kEnergyChartHeight);
        setMinimumWidth(2 * kEnergyBarInset + 4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ui::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = ui::Theme::color(ui::Role::primary);
        // The bars' common base line, at 56. A bar grows upwards from it, and the tallest starts
        // at 0.
        const double bottom = kEnergyChartHeight - kEnergyDayLabel - kEnergyDayGap;
        const QRectF bar(kEnergyBarInset, bottom - m_height, width() - 2 * kEnergyBarInset, m_height);
        ui::fillRounded(p, bar, kEnergyBarRadius, m_today ? accent : ui::withAlpha(accent, 0.3));
        QFont f = ui::font(ui::TextStyle::labelSmall);
        if (m_today)
            f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(m_today ? accent : ui::Theme::color(ui::Role::onSurfaceVariant));
        // Drawn as plain text: a weekday name is never markup.
        p.drawText(QRectF(0, bottom + kEnergyDayGap, width(), kEnergyDayLabel), Qt::AlignHCenter | Qt::AlignTop,
                   m_name);
    }

private:
    double m_height;
    bool m_today;
    QString m_name;
};

class EnergyCard : public ui::Card {
public:
    EnergyCard(const ControlCardInput& in, const Json& energy) : ui::Card(ui::Card::Kind::Filled, in.context)
    {
        setObjectName(QStringLiteral("energyCard"));
        column()->setSpacing(0);
        column()->addWidget(_head(this, QStringLiteral("bolt"), t("energy")));
        column()->addSpacing(ui::metrics::gapMedium);

        const Json* days = json::getArray(energy, "days_wh");
        const Json* power = json::find(energy, "power_w");
        // The number is shown as the JSON holds it, without rounding: 12.5 gives "12.5 W".
        const QString now = power && power->is_number()
            ? qstr(json::dump(*power)) + QStringLiteral(" W")
            : QStringLiteral("\u2013"); // no reading: a dash, not a made-up 0 W
        // Entry 0 is the most recent past day. Unlike the power, a missing value here shows as "0
        // Wh".
        const double yesterday = days && !days->empty() ? json::asNumber(days->front()).value_or(0) : 0;

        auto* cells = new QHBoxLayout;
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(ui::metrics::gapSmall);
        cells->addLayout(cell(now, "now"), 1);
        cells->addLayout(cell(_wh(energyNumber(energy, "today_wh")), "today"), 1);
        cells->addLayout(cell(_wh(yesterday), "yesterday"), 1);
        cells->addLayout(cell(_wh(energyNumber(energy, "month_wh")), "thisMonth"), 1);
        column()->addLayout(cells);

        const std::vector<double> bars = energyBars(energy);
        // The card then ends with the four figures, for example when only today's total is known.
        if (!showsEnergyChart(bars))
            return;
        const double max = std::max(0.0, *std::max_element(bars.begin(), bars.end()));
        const Clock& clock = in.clock ? *in.clock : Clock::system();
        // Read once, so that all bars count back from the same day even if midnight passes while
        // they are built.
        const QDate today = clock.localTime().date();
        auto* chart = new QWidget;
        chart->setObjectName(QStringLiteral("energyChart"));
        auto* row = new QHBoxLayout(chart);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        const int count = int(bars.size());
        for (int i = 0; i < count; ++i)
            row->addWidget(new EnergyBar(bars[i], max, i == count - 1, energyBarDay(today, i, count), locale()), 1,
                           Qt::AlignBottom);
        column()->addSpacing(ui::metrics::gapLarge);
        column()->addWidget(chart);
    }

private:
    // The namespace is spelled out because QObject's own tr() would otherwise be found first.
    QString t(const char* key) const { return lumavex::tr(this, QString::fromLatin1(key)); }

    // A value in a bold medium title over its label in small muted text.
    QVBoxLayout* cell(const QString& value, const char* key)
    {
        auto* box = new QVBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        auto* shown = new ui::Label(value, ui::TextStyle::titleMedium);
        shown->setObjectName(QString::fromLatin1(key));
        shown->setBold(true);
        shown->setAlignment(Qt::AlignHCenter);
        auto* label = new ui::Label(t(key), ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
        label->setAlignment(Qt::AlignHCenter);
        shown->setAccessibleName(label->text() + QStringLiteral(": ") + value);
        box->addWidget(shown);
        box->addWidget(label);
        return box;
    }
};

} // namespace

QString _wh(double wh)
{
    if (wh < 1000)
        return QString::number(std::round(wh), 'f', 0) + QStringLiteral(" Wh");
    // The unit is chosen before rounding, so 9960 still lands here and reads "10.0 kWh", while
    // 1234 becomes 12 tenths, "1.2 kWh".
    if (wh < 10000)
        return QString::number(std::round(wh / 100) / 10, 'f', 1) + QStringLiteral(" kWh");
    return QString::number(std::round(wh / 1000), 'f', 0) + QStringLiteral(" kWh");
}

std::vector<double> energyBars(const Json& energy)
{
    std::vector<double> bars;
    if (const Json* days = json::getArray(energy, "days_wh")) {
        const int past = std::min(int(days->size()), kEnergyPastDays);
        // Walks backwards because the list starts with yesterday: days 300, 200, 100 and a today
        // of 50 give 100, 200, 300, 50.
        for (int i = past - 1; i >= 0; --i)
            bars.push_back(json::asNumber((*days)[std::size_t(i)]).value_or(0));
    }
    bars.push_back(energyNumber(energy, "today_wh"));
    return bars;
}

bool showsEnergyChart(const std::vector<double>& bars)
{
    // The value above 0 also guarantees a largest value that energyBarHeight can divide by.
    return bars.size() >= 2 && std::any_of(bars.begin(), bars.end(), [](double v) { return v > 0; });
}

double energyBarHeight(double value, double max)
{
    // The minimum is added rather than used as a floor, so a day of 0 still shows a 4 px stub. A
    // value of 50 with a max of 200 gives 13 + 4 = 17.
    return std::max(0.0, value) * kEnergyBarSpan / max + kEnergyBarMin;
}

QDate energyBarDay(const QDate& today, int index, int count)
{
    // Of 7 bars, index 6 is today and index 0 is six days earlier.
    return today.addDays(-(count - 1 - index));
}

QWidget* energyCard(const ControlCardInput& in)
{
    if (!in.extras || !in.extras->energy)
        return nullptr;
    const Json& energy = *in.extras->energy;
    // A rated power that is missing or not a number also reads as 0, so it hides the card too.
    if (energyNumber(energy, "rated_w") == 0)
        return nullptr;
    // Created without a parent, so the caller has to place it in a layout or otherwise own it.
    return new EnergyCard(in, energy);
}

} // namespace lumavex
