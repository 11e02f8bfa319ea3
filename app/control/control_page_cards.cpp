// The table of the control page's cards: the place of each, what it is made
// from and how it is made.

#include "app/control/control_page_cards.h"

#include "app/control/control_page.h"
#include "app/control/link_card.h"
#include "app/control/time_card.h"
#include "app/control/update_banner.h"
#include "app/shared/clock.h"

namespace lumavex {

namespace {

std::optional<int> sceneOf(const ControlCardInput& in)
{
    return in.state ? in.state->scene : std::nullopt;
}

bool stairsOf(const ControlCardInput& in)
{
    return in.state && in.state->fxList.contains(QStringLiteral("stairway"));
}

Json sceneValue(const ControlCardInput& in)
{
    const auto scene = sceneOf(in);
    return scene ? Json(*scene) : Json();
}

// The extras' `field`, or null before the first load.
Json extra(const ControlCardInput& in, JsonPtr Extras::*field)
{
    return in.extras ? valueOf(in.extras->*field) : Json();
}

// The update banner follows the update answer until an install is asked
// for from it: from then on it follows the controller itself and stays.
Json updateBannerFrom(const ControlCardInput& in)
{
    if (in.context) {
        for (const UpdateBanner* banner : in.context->findChildren<UpdateBanner*>())
            if (banner->state()->started())
                return valueOf(banner->update);
    }
    return extra(in, &Extras::update);
}

using From = std::function<Json(const ControlCardInput&)>;
using Make = std::function<QWidget*(const ControlCardInput&)>;

// The wall, zones and group cards are for a pixel strip only.
Make stripOnly(QWidget* (*make)(const ControlCardInput&))
{
    return [make](const ControlCardInput& in) { return in.pixelStrip ? make(in) : nullptr; };
}

ControlCards makeCards()
{
    ControlCards c;
    c.banner =
        ControlCardSlot{QStringLiteral("updateBanner"), From(updateBannerFrom), Make([](const ControlCardInput& in) {
                            return updateBanner(in.context, in.host, in.extras ? in.extras->update : nullptr,
                                                in.page ? in.page->services().clock : nullptr);
                        })};
    const auto add = [&c](const char* name, From from, Make make) {
        c.cards.push_back(ControlCardSlot{QString::fromLatin1(name), std::move(from), std::move(make)});
    };
    add(
        "scenesCard",
        [](const ControlCardInput& in) {
            return Json::array({extra(in, &Extras::scenes), extra(in, &Extras::playlist), sceneValue(in)});
        },
        [](const ControlCardInput& in) { return scenesCard(in, sceneOf(in)); });
    add(
        "sleepCard",
        [](const ControlCardInput& in) {
            return Json::array({Json(in.extras ? in.extras->sleepLeft : 0), Json(in.extras && in.extras->scenes)});
        },
        sleepCard);
    // The weekday too: the card tells of sun events due today.
    add(
        "timeCard",
        [](const ControlCardInput& in) {
            return Json::array({extra(in, &Extras::features), extra(in, &Extras::schedules), extra(in, &Extras::scenes),
                                Json(localWeekday())});
        },
        [](const ControlCardInput& in) { return timeCard(in); });
    add(
        "rulesCard",
        [](const ControlCardInput& in) {
            return Json::array({extra(in, &Extras::rules), extra(in, &Extras::scenes), Json(stairsOf(in))});
        },
        [](const ControlCardInput& in) { return rulesCard(in, stairsOf(in)); });
    add(
        "wallCard",
        [](const ControlCardInput& in) {
            return Json::array({extra(in, &Extras::layout), Json(in.pixelStrip)});
        },
        stripOnly(wallCard));
    add(
        "zonesCard",
        [](const ControlCardInput& in) {
            return Json::array({extra(in, &Extras::zones), Json(in.pixelStrip)});
        },
        stripOnly(zonesCard));
    // A dissolve or a leave waiting for the press keeps its card, whatever
    // the group answer does meanwhile (a member going offline), as the
    // update banner stays while it installs.
    add(
        "linkCard",
        [](const ControlCardInput& in) {
            if (const std::optional<Json> held = linkCardPressing(in.context))
                return Json::array({*held, Json(true)});
            return Json::array({extra(in, &Extras::link), Json(in.pixelStrip)});
        },
        stripOnly(linkCard));
    // The bars name their days: a new day is a change.
    add(
        "energyCard",
        [](const ControlCardInput& in) {
            const Clock& clock = in.clock ? *in.clock : Clock::system();
            return Json::array({extra(in, &Extras::energy), stdstr(clock.localTime().date().toString(Qt::ISODate))});
        },
        energyCard);
    // Only for a controller with an id; what else it shows is the page's.
    add(
        "remoteControlCard",
        [](const ControlCardInput& in) {
            return in.page ? in.page->_remoteFrom()
                           : Json(in.device && in.device->id ? stdstr(*in.device->id) : std::string());
        },
        [](const ControlCardInput& in) {
            return in.device && in.device->id ? remoteControlCard(in, in.page) : nullptr;
        });
    c.effectTab = effectTab;
    return c;
}

} // namespace

const ControlCards& controlCards()
{
    static const ControlCards cards = makeCards();
    return cards;
}

Json valueOf(const JsonPtr& answer)
{
    return answer ? *answer : Json();
}

} // namespace lumavex
