/*
 * Shows the zones of a pixel strip and writes the user's edits back to the controller. Each
 * control changes the card's own copy of the zones answer and then calls send(), which starts
 * zonesSend() with the whole list. That coroutine reads the controller's zones first, posts if the
 * layout still matches, and ends with the page's reload, which replaces the card. The controls
 * therefore do not redraw rows themselves: a slider that should appear or go does so on the new
 * card. Zones are addressed by index, which holds because the card never adds, removes or reorders
 * them.
 */
#include "app/control/zones_card.h"

#include "app/control/card_head.h"
#include "app/control/color_picker.h"
#include "app/control/control_page_cards.h"
#include "app/control/control_page_view.h"
#include "app/core/l10n.h"
#include "app/shared/hex_color.h"
#include "app/ui/card.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/screen_guard.h"
#include "app/ui/section_label.h"
#include "app/ui/slider.h"
#include "app/ui/switch.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace lumavex {

namespace {

constexpr int kZoneLead = 32; // the colour circle's column, and the slider row's indent
// Smaller than the column, so a centred circle keeps (32 - 28) / 2 = 2 pixels on either side.
constexpr int kZoneDot = 28;

// A missing member reads as null, so two zones that both lack "start" count as equal in
// sameZoneLayout().
Json zoneField(const Json& zone, const char* key)
{
    const Json* v = json::find(zone, key);
    return v ? *v : Json();
}

// Reads the zones again and posts the held ones only when the controller's
// layout is still theirs; then reloads the page in every case. Works from
// copies: the card may be made again meanwhile.
QCoro::Task<> zonesSend(QString host, JsonPtr held, std::function<void()> onChanged)
{
    // The pointer is copied, not the zones: an edit made on the card during this read is still in
    // the body built below.
    auto reading = Extras::_get(host, QStringLiteral("/api/zones"));
    const JsonPtr fresh = co_await std::move(reading);
    // No answer, or one that isKeep() recognises, gives nothing to compare with, so nothing is
    // posted.
    if (fresh && !Extras::isKeep(fresh)
        && sameZoneLayout(json::getArray(*fresh, "zones"), json::getArray(*held, "zones"))) {
        Json body = Json::object();
        body["enabled"] = json::find(*held, "enabled") ? (*held)["enabled"] : Json(false);
        const Json* zones = json::getArray(*held, "zones");
        // sameZoneLayout() takes a missing held list for an empty one, so this can be reached
        // without a list; the body then carries an empty array.
        body["zones"] = zones ? *zones : Json::array();
        auto posting = Extras::post(host, QStringLiteral("/api/zones"), std::move(body));
        co_await std::move(posting);
    }
    if (onChanged)
        onChanged();
}

// The badge of a zone that follows the main light: a link in a tonal circle.
class FollowBadge : public QWidget {
public:
    FollowBadge()
    {
        setObjectName(QStringLiteral("follows"));
        setFixedSize(kZoneDot, kZoneDot);
        // The colours are looked up on each paint, so a repaint is enough to show a new theme.
        ui::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Theme::color(ui::Role::secondaryContainer));
        // Half a pixel is taken off each side so that the smoothed edge is not cut at the widget's
        // border: 28 pixels give a circle from 0.5 to 27.5.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        ui::Icons::draw(p, QRectF(rect()), QStringLiteral("link"), ui::Theme::color(ui::Role::onSecondaryContainer),
                        ui::metrics::smallIconSize);
    }
};

class ZonesCard : public ui::Card {
public:
    ZonesCard(const ControlCardInput& in, JsonPtr zones)
        : ui::Card(ui::Card::Kind::Filled, in.context),
          m_host(in.host),
          m_zones(std::move(zones)),
          m_onChanged(in.reload)
    {
        setObjectName(QStringLiteral("zonesCard"));
        column()->setSpacing(ui::metrics::gapSmall);
        // Points into m_zones; the loop below may keep using it because addZone() only reads the
        // list while it builds a row.
        const Json* list = json::getArray(*m_zones, "zones");
        const bool any = list && !list->empty();
        // Only a plain true counts: a missing "enabled" is off.
        const bool enabled = json::getBool(*m_zones, "enabled") == true;

        auto* zoning = new ui::Switch;
        zoning->setObjectName(QStringLiteral("zoning"));
        zoning->setAccessibleName(t("zones"));
        // With no zones the switch shows off and is disabled, even if the controller says zoning
        // is enabled.
        zoning->setChecked(enabled && any);
        zoning->setEnabled(any);
        connect(zoning, &ui::Switch::clicked, this, [this](bool on) {
            (*m_zones)["enabled"] = on;
            send();
        });
        column()->addWidget(_head(this, QStringLiteral("view_column"), t("zones"), zoning));

        if (!any) {
            auto* setUp = new ui::Label(t("zonesSetUp"), ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
            setUp->setObjectName(QStringLiteral("zonesSetUp"));
            setUp->setWordWrap(true);
            column()->addWidget(setUp);
        }
        // While zoning is off there are no rows. Switching it on sends the change, and the card
        // made after the reload has them.
        if (!enabled || !any)
            return;
        for (std::size_t i = 0; i < list->size(); ++i) {
            column()->addWidget(new ui::Divider);
            addZone(int(i));
        }
    }

private:
    QString t(const char* key, const TrArgs& args = {}) const
    {
        return lumavex::tr(this, QString::fromLatin1(key), args);
    }
    // The held zone map at `index` (made a map if it was not one).
    Json& zone(int index)
    {
        // Needs an index below the list's size, which holds for the rows made by the constructor.
        Json& z = (*m_zones)["zones"][std::size_t(index)];
        if (!z.is_object())
            z = Json::object();
        return z;
    }
    // The task is not kept: the coroutine holds its own host, pointer and callback, so it can
    // finish after the card has been deleted.
    void send() { zonesSend(m_host, m_zones, m_onChanged); }
    void addZone(int index);
    QCoro::Task<> pick(int index);

    const QString m_host;
    const JsonPtr m_zones; // a copy of the page's zones answer, edited in place
    const std::function<void()> m_onChanged;
};

void ZonesCard::addZone(int index)
{
    const Json& held = (*m_zones)["zones"][std::size_t(index)];
    // Zones are numbered from 1 for the user: index 0 without a name is shown as zone 1.
    const ZoneLook look = zoneLook(held, t("zoneN", {{QStringLiteral("n"), index + 1}}));

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("zone"));
    auto* rows = new QVBoxLayout(row);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(ui::metrics::gapMedium);
    auto* lead = new QWidget;
    lead->setFixedWidth(kZoneLead);
    auto* leadLine = new QHBoxLayout(lead);
    leadLine->setContentsMargins(0, 0, 0, 0);
    // A zone that follows the main light has no clickable dot, so pick() cannot be started for it.
    if (look.follows) {
        leadLine->addWidget(new FollowBadge, 0, Qt::AlignCenter);
    } else {
        auto* dot = new ColorDot(kZoneDot);
        dot->setObjectName(QStringLiteral("zoneColor"));
        dot->setFill(look.color);
        dot->setAccessibleName(look.name + QStringLiteral(": ") + t("color"));
        dot->setAccessibleDescription(qstr(colorHex(look.color)));
        dot->setToolTip(t("color"));
        // The index is captured, not a reference to the zone, and the zone is looked up again when
        // it is needed.
        connect(dot, &ColorDot::clicked, this, [this, index] { pick(index); });
        leadLine->addWidget(dot, 0, Qt::AlignCenter);
    }
    line->addWidget(lead, 0, Qt::AlignVCenter);

    auto* name = new ui::Label(look.name, ui::TextStyle::bodyLarge);
    name->setObjectName(QStringLiteral("zoneName"));
    name->setTextFormat(Qt::PlainText);
    name->setElided(true);
    line->addWidget(name, 1, Qt::AlignVCenter);

    auto* on = new ui::Switch;
    on->setObjectName(QStringLiteral("zoneOn"));
    on->setAccessibleName(look.name);
    on->setChecked(look.on);
    connect(on, &ui::Switch::clicked, this, [this, index](bool checked) {
        zone(index)["on"] = checked;
        send();
    });
    line->addWidget(on, 0, Qt::AlignVCenter);
    rows->addLayout(line);

    // A zone that is off shows no slider, but its "bri" stays in the held list and is sent back
    // unchanged.
    if (look.on) {
        auto* dim = new QHBoxLayout;
        dim->setContentsMargins(kZoneLead, 0, 0, 0);
        dim->setSpacing(ui::metrics::gapSmall);
        dim->addWidget(new ui::IconView(QStringLiteral("brightness_low")), 0, Qt::AlignVCenter);
        auto* slider = new ui::Slider;
        slider->setObjectName(QStringLiteral("zoneBri"));
        slider->setAccessibleName(look.name + QStringLiteral(": ") + t("brightness"));
        // Starts at 1, so brightness alone cannot send 0; switching a zone off is left to its
        // switch.
        slider->setRange(1, 255);
        slider->setValue(look.bri);
        // The held value changes on release only: a redraw of the page while
        // the slider is held then finds the card unchanged and keeps the drag.
        connect(slider, &ui::Slider::changeEnded, this, [this, index](double v) {
            // Clamped before rounding, so the result stays within 1..255: 127.6 becomes 128.
            zone(index)["bri"] = int(std::lround(std::clamp(v, 1.0, 255.0)));
            send();
        });
        dim->addWidget(slider, 1);
        rows->addLayout(dim);
    }
    column()->addWidget(row);
}

QCoro::Task<> ZonesCard::pick(int index)
{
    // The card can be replaced while the picker is open, so the guard is asked before any member
    // is used again.
    const ui::ScreenGuard alive(this);
    const QColor start = hexColor(json::getString(zone(index), "c1"));
    auto picking = pickColor(this, start);
    const std::optional<QColor> picked = co_await std::move(picking);
    // The guard comes first. Without a picked colour nothing is changed or sent, and the page is
    // not reloaded.
    if (!alive || !picked)
        co_return;
    zone(index)["c1"] = colorHex(*picked);
    send();
}

} // namespace

bool sameZoneLayout(const Json* fresh, const Json* held)
{
    // A missing fresh list differs even from an empty held one, so nothing is written on an answer
    // without zones.
    if (!fresh)
        return false;
    const std::size_t count = held ? held->size() : 0;
    if (fresh->size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const Json& a = (*fresh)[i];
        const Json& b = (*held)[i];
        // Held zones of start 0, len 30 and start 30, len 30 match a fresh list with the same
        // numbers and other names or colours; a first "len" of 20 makes them differ.
        if (zoneField(a, "start") != zoneField(b, "start") || zoneField(a, "len") != zoneField(b, "len"))
            return false;
    }
    return true;
}

ZoneLook zoneLook(const Json& zone, const QString& numberedName)
{
    ZoneLook look;
    const std::optional<std::string> name = json::getString(zone, "name");
    // An empty name is treated like a missing one.
    look.name = name && !name->empty() ? qstr(*name) : numberedName;
    look.follows = json::getString(zone, "mode") == "follow";
    look.color = hexColor(json::getString(zone, "c1"));
    // The comparison is with false, so a missing "on" counts as on.
    look.on = json::getBool(zone, "on") != false;
    // 0 becomes 1 and 300 becomes 255; without the member the struct's default stays.
    if (const std::optional<double> bri = json::getNumber(zone, "bri"))
        look.bri = int(std::lround(std::clamp(*bri, 1.0, 255.0)));
    return look;
}

QWidget* zonesCard(const ControlCardInput& in)
{
    // A missing "supported" counts as no.
    if (!in.extras || !in.extras->zones || json::getBool(*in.extras->zones, "supported") != true)
        return nullptr;
    // Its own copy: an edit the controller did not take never becomes the
    // page's answer, which the card is made from again after every write.
    return new ZonesCard(in, std::make_shared<Json>(*in.extras->zones));
}

} // namespace lumavex
