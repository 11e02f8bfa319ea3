// The home screen's place actions: showing, adding, renaming, deleting and
// leaving a place, and the card that asks which place the lights new on
// this network are at.

#include "app/core/cloud.h"
#include "app/core/cloud_message.h"
#include "app/core/l10n.h"
#include "app/home/home_screen.h"
#include "app/ui/card.h"
#include "app/ui/chip.h"
#include "app/ui/flow_layout.h"
#include "app/ui/haptics.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace lumavex {

namespace {

// Compares exactly, with upper and lower case, so "Home" and "home" count as two names. Adding and
// renaming both ask here before anything is sent.
bool placeActionsNameTaken(const Places& places, const QString& name)
{
    return std::any_of(places.places.begin(), places.places.end(), [&](const PlacePtr& p) { return p->name == name; });
}

// The keys keep the order of the lights, and no lights give an empty list.
QStringList placeActionsKeys(const std::vector<DevicePtr>& lights)
{
    QStringList keys;
    for (const DevicePtr& light : lights)
        keys << HomeLights::_keyOf(*light);
    return keys;
}

} // namespace

void DeviceListPageState::_showPlace(PlacePtr place)
{
    // A place can be gone by the time it is chosen, and then neither the selection nor the stored
    // choice changes.
    if (!place)
        return;
    ui::haptics::selectionClick();
    // The id is set before _savePlace runs, which takes no argument and so has to find the new
    // choice already in place.
    setState([&] { m_lights->_placeId = place->id; });
    m_lights->_savePlace();
}

// Gives the new place, or null for every other outcome: cancelled, name in use, request failed or
// page closed. whichPlaceAdd relies on this and goes on only with a place.
QCoro::Task<PlacePtr> DeviceListPageState::_addPlace()
{
    const ui::ScreenGuard alive(this);
    // The list as it is now, so that a used name is seen.
    co_await m_lights->_loadPlaces();
    if (!alive)
        co_return PlacePtr();
    // Read after the loading, which may have put a new list there. The shared pointer then keeps
    // this list alive over the awaits below, even if m_lights gets another one.
    const std::shared_ptr<Places> places = m_lights->_pl;
    // Set only when there is exactly one place; with none, or with two or more, it is null. It
    // decides whether the dialog explains what happens to the first place, and whether the known
    // lights are filed there.
    const PlacePtr lone = places->places.size() <= 1 && !places->places.empty() ? places->places.front() : nullptr;
    const QString body =
        lone ? lumavex::tr(m_page, QStringLiteral("firstPlaceB"), {{QStringLiteral("home"), lone->name}}) : QString();
    auto asking = _askName(QStringLiteral("placeHint"), QStringLiteral("placeName"), QStringLiteral("addPlace"), body);
    const std::optional<QString> name = co_await std::move(asking);
    if (!alive || !name || placeActionsNameTaken(*places, *name))
        co_return PlacePtr();

    // The lights known so far stay at the place they were at; the new
    // place starts empty.
    QStringList known = lone && lone->admin() ? QStringList(m_lights->_knownKeys().values()) : QStringList();
    // Sorted so that the same lights are sent in the same order. The list is empty unless the user
    // administers the single place, and then the filing step below is skipped.
    known.sort();
    // A shared slot for the result: the task holds its own reference, so writing the place stays
    // valid even if this coroutine's frame is gone by then.
    auto created = std::make_shared<PlacePtr>();
    auto trying = _try([places, lone, known, created, name = *name]() -> QCoro::Task<> {
        // Filing comes before adding. If it fails, its exception ends the task, and no second
        // place appears while the known lights are still unfiled.
        if (!known.isEmpty()) {
            auto filing = places->place(lone, known);
            co_await std::move(filing);
        }
        auto adding = places->addPlace(name);
        *created = co_await std::move(adding);
    });
    const bool ok = co_await std::move(trying);
    if (!alive || !ok || !*created)
        co_return PlacePtr();
    // Where the user is gets read before the shown place changes and is then stored by id. Showing
    // the new, empty place therefore does not make it the place the user is at.
    const PlacePtr here = m_lights->_here();
    setState([&] {
        m_lights->_placeId = (*created)->id;
        m_lights->_hereId = here ? std::optional<QString>(here->id) : std::nullopt;
    });
    m_lights->_savePlace();
    co_return *created;
}

QCoro::Task<> DeviceListPageState::_renamePlace(PlacePtr place)
{
    const ui::ScreenGuard alive(this);
    if (!place)
        co_return;
    auto asking =
        _askName(QStringLiteral("placeHint"), QStringLiteral("placeName"), QStringLiteral("addPlace"), {}, place->name);
    const std::optional<QString> name = co_await std::move(asking);
    if (!alive || !name)
        co_return;
    const std::shared_ptr<Places> places = m_lights->_pl;
    // An unchanged name ends here as well, so no request is sent for it.
    if (*name == place->name || placeActionsNameTaken(*places, *name))
        co_return;
    auto trying = _try([places, place, name = *name]() { return places->renamePlace(place, name); });
    co_await std::move(trying);
}

QCoro::Task<> DeviceListPageState::_leavePlace(PlacePtr place)
{
    const ui::ScreenGuard alive(this);
    if (!place)
        co_return;
    auto asking =
        _confirm(lumavex::tr(m_page, QStringLiteral("leavePlaceQ"), {{QStringLiteral("name"), place->name}}),
                 lumavex::tr(m_page, QStringLiteral("leavePlaceB")), lumavex::tr(m_page, QStringLiteral("leavePlace")));
    const bool yes = co_await std::move(asking);
    if (!alive || !yes)
        co_return;
    const std::shared_ptr<Places> places = m_lights->_pl;
    // The task holds a bare pointer to the cloud but shares ownership of the places, so the cloud
    // object has to outlive the task.
    Cloud* cloud = m_services.cloud;
    // Place ids are text, and only some of them are numbers. The result is empty for any other id,
    // and the task below then throws before it asks the cloud for anything.
    const std::optional<std::int64_t> home = decimalId(place->id);
    auto trying = _try([places, cloud, home, id = place->id]() -> QCoro::Task<> {
        // Only a cloud home's id goes out; anything else would name home 0.
        if (!home)
            throw CloudRefusal("\"" + stdstr(id) + "\" is not a cloud home");
        // The list is fetched again only after leaving has succeeded; a failure skips the refresh,
        // and the places stay as they were.
        auto leaving = cloud->leaveHome(*home);
        co_await std::move(leaving);
        auto refreshing = places->refresh();
        co_await std::move(refreshing);
    });
    const bool ok = co_await std::move(trying);
    if (alive && ok)
        m_lights->_refreshAll();
}

// Deletes in up to two steps. The first request is the plain one; only when it is refused because
// of lights under remote control does a second question follow, and a yes to that repeats the
// request with the flag set.
QCoro::Task<> DeviceListPageState::_deletePlace(PlacePtr place)
{
    const ui::ScreenGuard alive(this);
    if (!place)
        co_return;
    const QString question =
        lumavex::tr(m_page, QStringLiteral("deletePlaceQ"), {{QStringLiteral("name"), place->name}});
    auto asking = _confirm(question, lumavex::tr(m_page, QStringLiteral("deletePlaceBody")),
                           lumavex::tr(m_page, QStringLiteral("remove")));
    const bool yes = co_await std::move(asking);
    if (!alive || !yes)
        co_return;

    const std::shared_ptr<Places> places = m_lights->_pl;
    // The error is kept for later because C++ allows no co_await inside a catch block, and the
    // second question below has to be awaited.
    std::exception_ptr failure;
    bool bound = false;
    try {
        auto deleting = places->deletePlace(place);
        co_await std::move(deleting);
    } catch (const CloudError& e) {
        // Only this code leads to the second question. Other cloud errors leave the flag false and
        // are shown as a message further down.
        bound = e.code == 409;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (bound) {
        // Lights under remote control: deleted only when the user agrees to
        // turn it off for them.
        int n = 0;
        // Counts the lights the question is about: three lights of which two are bound give 2.
        for (const auto& [key, spot] : place->lights) {
            Q_UNUSED(key);
            n += spot.bound ? 1 : 0;
        }
        auto again = _confirm(
            question,
            lumavex::tr(m_page, QStringLiteral("deletePlaceBound"), {{QStringLiteral("n"), QString::number(n)}}),
            lumavex::tr(m_page, QStringLiteral("remove")));
        const bool unbind = co_await std::move(again);
        if (!alive || !unbind)
            co_return;
        auto trying = _try([places, place]() { return places->deletePlace(place, true); });
        const bool ok = co_await std::move(trying);
        if (!alive || !ok)
            co_return;
    } else if (failure) {
        ui::showSnackBar(m_page, cloudMessage(m_page, failure));
        co_return;
    }
    // "place" is left as it is: a stale id there falls back to the first place.
    setState([&] {
        // Cleared only when it names the deleted place, so a user who was looking at another place
        // stays there. The same holds for the current place below.
        if (m_lights->_placeId == place->id)
            m_lights->_placeId.reset();
        if (m_lights->_hereId == place->id)
            m_lights->_hereId.reset();
    });
    // Not awaited, because nothing here depends on the outcome; the task runs by itself once it is
    // called.
    m_lights->_refreshAll();
}

// Builds the card with one chip for each place the user administers and one for adding a place,
// set in a frame without a parent that showWhichPlace puts into its slot.
QWidget* DeviceListPageState::_whichPlaceCard()
{
    const std::shared_ptr<Places> places = m_lights->_pl;
    const std::vector<DevicePtr> fresh = m_lights->_newHere();
    std::vector<PlacePtr> admins;
    for (const PlacePtr& p : places->places) {
        if (p->admin())
            admins.push_back(p);
    }
    // The same three conditions give showWhichPlace an empty key. They have to change together, or
    // the card and its key would disagree.
    if (fresh.empty() || m_lights->_here() || admins.empty())
        return nullptr;

    auto* card = new ui::Card;
    card->setObjectName(QStringLiteral("whichPlace"));
    card->setTint(ui::Theme::color(ui::Role::secondaryContainer));
    auto* head = new QHBoxLayout;
    head->setSpacing(ui::metrics::gapMedium);
    head->addWidget(new ui::IconView(QStringLiteral("not_listed_location"), ui::Role::onSecondaryContainer), 0,
                    Qt::AlignTop);
    auto* text = new ui::Label(
        lumavex::tr(m_page, QStringLiteral("whichPlace"), {{QStringLiteral("n"), QString::number(fresh.size())}}),
        ui::TextStyle::bodyLarge, ui::Role::onSecondaryContainer);
    text->setObjectName(QStringLiteral("whichPlaceText"));
    text->setWordWrap(true);
    head->addWidget(text, 1);
    card->column()->addLayout(head);

    auto* row = new QWidget;
    auto* flow = new ui::FlowLayout(row);
    flow->setContentsMargins(0, 0, 0, 0);
    const QPointer<DeviceListPageState> self(this);
    for (const PlacePtr& p : admins) {
        auto* chip = new ui::Chip(p->name, ui::Chip::Kind::Action);
        chip->setObjectName(QStringLiteral("whichPlaceChip"));
        chip->setIconName(QStringLiteral("place"));
        // The chip holds the place itself through its shared pointer, so a tap still has a valid
        // place after the list has been replaced.
        connect(chip, &ui::Chip::clicked, this, [self, p] {
            ui::haptics::selectionClick();
            if (self)
                self->_placeNewHere(p);
        });
        flow->addWidget(chip);
    }
    auto* add = new ui::Chip(lumavex::tr(m_page, QStringLiteral("addPlace")), ui::Chip::Kind::Action);
    add->setObjectName(QStringLiteral("whichPlaceAdd"));
    add->setIconName(QStringLiteral("add"));
    connect(add, &ui::Chip::clicked, this, [self] {
        if (self)
            self->whichPlaceAdd();
    });
    flow->addWidget(add);
    card->column()->addWidget(row);

    // Set off from the page's edges like the lights below it.
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("whichPlaceFrame"));
    auto* margins = new QVBoxLayout(frame);
    margins->setContentsMargins(ui::metrics::pagePadding, ui::metrics::gapSmall, ui::metrics::pagePadding,
                                ui::metrics::gapSmall);
    margins->addWidget(card);
    return frame;
}

QCoro::Task<> DeviceListPageState::whichPlaceAdd()
{
    const ui::ScreenGuard alive(this);
    auto adding = _addPlace();
    const PlacePtr created = co_await std::move(adding);
    if (!alive || !created)
        co_return;
    // The new lights are gathered again in there, so the list is the one at this moment and not
    // the one from when the card was drawn.
    co_await _placeNewHere(created);
}

void DeviceListPageState::showWhichPlace(bool lightsShown)
{
    // What the card shows: the number of new lights and the admin places.
    QString key;
    // While the lights are not shown the list is empty, and so is the key, as if there were
    // nothing to ask.
    const std::vector<DevicePtr> fresh = lightsShown ? m_lights->_newHere() : std::vector<DevicePtr>();
    if (!fresh.empty() && !m_lights->_here()) {
        // Three new lights and the place "Home" with id 12 give "3", a line break and "12=Home".
        // Only the number of lights goes in, because the card shows nothing else about them.
        QStringList parts{QString::number(fresh.size())};
        for (const PlacePtr& p : m_lights->_pl->places) {
            if (p->admin())
                parts << p->id + QLatin1Char('=') + p->name;
        }
        // A single part means that no admin place was found. The key then stays empty, since the
        // card would have no place to offer.
        if (parts.size() > 1)
            key = parts.join(QLatin1Char('\n'));
    }
    if (!remade(m_whichPlace, m_whichPlaceKey, key))
        return;
    m_whichPlace = _whichPlaceCard();
    if (m_whichPlace)
        m_whichPlaceSlot->addWidget(m_whichPlace);
}

QCoro::Task<> DeviceListPageState::_placeNewHere(PlacePtr place)
{
    const ui::ScreenGuard alive(this);
    if (!place)
        co_return;
    const std::shared_ptr<Places> places = m_lights->_pl;
    // Taken before the request starts, so what is filed is fixed even if more lights turn up while
    // it runs.
    const QStringList keys = placeActionsKeys(m_lights->_newHere());
    auto trying = _try([places, place, keys]() { return places->place(place, keys); });
    const bool ok = co_await std::move(trying);
    if (!alive || !ok)
        co_return;
    // Filed there, the place is where the user is: the next cycle keeps it.
    setState([&] {
        m_lights->_placeId = place->id;
        m_lights->_hereId = place->id;
    });
    // Reached only after the filing has succeeded; a failed request leaves both ids and the stored
    // choice untouched.
    m_lights->_savePlace();
}

} // namespace lumavex
