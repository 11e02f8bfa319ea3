// The body of the home screen: the lights (cards in a grid or list tiles),
// the empty-place view and the search view with its away card; and adding a
// controller by its address.

#include "app/home/home_screen.h"

#include "app/core/api_device.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/dialog.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/metrics.h"
#include "app/ui/progress.h"
#include "app/ui/screen_guard.h"
#include "app/ui/section_label.h"
#include "app/ui/snack_bar.h"

#include <QScopeGuard>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace lumavex {

namespace {

// A null place gives an empty name, so emptyPlaceView() can fill in its title even when no place
// is shown.
QString viewPlaceName(const PlacePtr& place)
{
    return place ? place->name : QString();
}

} // namespace

// Works on its own copy of the list: sorts it, then takes lights out in two passes. Removing keeps
// the order of those left, so the passes may follow the sort, and the result can be empty.
std::vector<DevicePtr> DeviceListPageState::shownLights()
{
    std::vector<DevicePtr> lights = m_lights->_all();
    // Stable, so lights that tie in both online state and title keep the order _all() gave them
    // instead of swapping places from one redraw to the next.
    std::stable_sort(lights.begin(), lights.end(), [this](const DevicePtr& a, const DevicePtr& b) {
        // Titles are compared only between lights of the same online state: an online "Zoo" comes
        // before an offline "Attic", and the offline "Attic" before an offline "Bar".
        if (a->online != b->online)
            return a->online;
        // Code unit by code unit, so upper case sorts before lower case.
        return deviceTitle(m_page, *a) < deviceTitle(m_page, *b);
    });
    // An offline light whose controller the cloud reaches: the cloud's tile
    // stands for it.
    QSet<QString> remote;
    for (const CloudLight& light : _remoteOnly())
        remote.insert(light.id);
    // All the conditions must hold. An online light stays even when the cloud lists its
    // controller, and an offline one without an id or a controller id stays because nothing ties
    // it to a cloud light. With "c1" in the set, an offline light of controller "c1" goes and an
    // online one remains.
    std::erase_if(lights, [&remote](const DevicePtr& d) {
        const std::optional<QString> controller = d->controllerId();
        return !d->online && d->id && controller && remote.contains(*controller);
    });
    // With two places or more, the lights of the other places stay out.
    std::erase_if(lights, [this](const DevicePtr& d) { return !m_lights->_inShown(HomeLights::_keyOf(*d)); });
    return lights;
}

std::vector<CloudLight> DeviceListPageState::shownCloudLights()
{
    return _remoteShown();
}

// Looks in the map of the kind now shown, so syncCloudViews() has to run first. An id without a
// view gives null, which showLights() leaves out of the row.
QWidget* DeviceListPageState::cloudLightView(const CloudLight& light)
{
    if (_grid)
        return m_cloudCards.value(light.id);
    return m_cloudTiles.value(light.id);
}

// Brings the whole body in line with the present state and can be called again at will: widgets
// are kept by key and made anew only where their key or offer changed. The two lists are worked
// out once and handed on, so the bars, the sections and the view shown instead of them agree
// within one redraw.
void DeviceListPageState::build()
{
    // Without the column there is nothing to fill; built() is not emitted then either.
    if (!m_column)
        return;
    // Each cloud light's facts are worked out once in this redraw.
    m_building = true;
    m_cloudFacts.clear();
    // Runs on every way out of the function, an exception included, so that facts from this redraw
    // are not taken for current ones later.
    const auto done = qScopeGuard([this] {
        m_building = false;
        m_cloudFacts.clear();
    });
    fillAppBar();
    // The update bar is made again only for another offer.
    if (_update != m_updateShown || bool(_update) != bool(m_updateBarView)) {
        // The second half of the test catches a bar that is missing although the offer is the
        // same, or one left over without an offer.
        dropWidget(m_updateBarView);
        m_updateShown = _update;
        if (_update) {
            m_updateBarView = _updateBar(*_update);
            m_top->addWidget(m_updateBarView);
        }
    }

    const std::vector<DevicePtr> lights = shownLights();
    const std::vector<CloudLight> cloud = shownCloudLights();
    // One light of either kind is enough to keep the empty-place and search views away.
    const bool lightsShown = !lights.empty() || !cloud.empty();
    showWhichPlace(lightsShown);
    showHomeBar(lights, cloud, lightsShown);
    showLights(lights, cloud);
    showRemote(lightsShown);
    // One of three states holds: lights, an empty place among several, or the search. The empty
    // kind removes whatever stood in place of the lights, and its maker is not called.
    if (lightsShown) {
        showInstead(QString(), {});
    } else if (m_lights->_multi()) {
        const PlacePtr shown = m_lights->_shownPlace();
        // The name is part of the key because the view writes it into its title only when made:
        // going from an empty "Home" to an empty "Office" changes "empty:Home" to "empty:Office"
        // and makes the view again.
        showInstead(QStringLiteral("empty:") + (shown ? shown->name : QString()), [this] { return emptyPlaceView(); });
    } else {
        // Two keys, since searchView() is built for one state only. When the search ends without a
        // light, the changed key swaps the spinner for the bulb and the away card.
        showInstead(m_lights->_searching ? QStringLiteral("searching") : QStringLiteral("notFound"),
                    [this] { return searchView(); });
    }
    emit built();
}

namespace {

// A light's key among the widgets kept across redraws.
QString viewKey(const Device& device)
{
    // The host alone would not do, as one host can carry several lights: "lamp#0" and "lamp#1" are
    // two widgets.
    return device.host + QLatin1Char('#') + QString::number(device.light);
}

// A section's key among the widgets kept across redraws: its room's id, or
// nothing for the lights in no room.
QString viewSectionKey(const RoomSection& section)
{
    // The prefix keeps a room's key apart from the empty key of the roomless section, whatever the
    // room's id is.
    return section.room ? QStringLiteral("room:") + section.room->id : QString();
}

} // namespace

// Works in four steps: sync the light widgets by key, give them their looks, sort them into the
// room sections, and lay the sections out in order. Widgets whose key stays are reused, so a
// redraw changes them in place.
void DeviceListPageState::showLights(const std::vector<DevicePtr>& lights, const std::vector<CloudLight>& cloud)
{
    QStringList keys;
    for (const DevicePtr& light : lights)
        keys << viewKey(*light);
    // Only one kind is shown; the other is dropped.
    const QStringList cardKeys = _grid ? keys : QStringList();
    // The kind not shown is synced with an empty list instead of being skipped; that is what drops
    // its widgets after a switch between grid and list.
    const QStringList tileKeys = _grid ? QStringList() : keys;
    const std::vector<LightCard*> cards = m_cards.sync(cardKeys, [](const QString&) { return new LightCard; });
    const std::vector<LightTile*> tiles = m_tiles.sync(tileKeys, [](const QString&) { return new LightTile; });
    // Must come before the rows are gathered below, because cloudLightView() finds its widgets in
    // the maps this call brings up to date.
    syncCloudViews(cloud);
    QHash<QString, QWidget*> viewOf;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // Index i means the same light in cards, keys and lights, as the keys were made in the
        // order of lights. In list mode cards is empty and this loop does nothing.
        cards[i]->setLook(cardLook(*lights[i]), cardActions(lights[i]));
        cards[i]->setProperty("host", lights[i]->host);
        cards[i]->setProperty("online", lights[i]->online);
        viewOf.insert(keys[qsizetype(i)], cards[i]);
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        tiles[i]->setLook(tileLook(*lights[i]), cardActions(lights[i]));
        viewOf.insert(keys[qsizetype(i)], tiles[i]);
    }

    const std::vector<RoomSection> sections = _lightsByRoom(lights, cloud);
    QStringList sectionKeys;
    for (const RoomSection& section : sections)
        sectionKeys << viewSectionKey(section);
    const std::vector<RoomSectionView*> views =
        m_sectionViews.sync(sectionKeys, [](const QString&) { return new RoomSectionView; });
    // Headers only when some light is in a real room.
    const bool headers = std::any_of(sections.begin(), sections.end(), [](const RoomSection& s) { return s.room; });

    std::vector<std::vector<QWidget*>> shown;
    for (const RoomSection& section : sections) {
        std::vector<QWidget*> row;
        for (const SectionLight& light : section.lights) {
            // A section's light is either a device or a cloud light; without a device its cloud
            // member is dereferenced, so _lightsByRoom() has to set one of them.
            QWidget* view = light.device ? viewOf.value(viewKey(*light.device)) : cloudLightView(*light.cloud);
            if (view)
                row.push_back(view);
        }
        shown.push_back(std::move(row));
    }
    // A light that changes rooms leaves its old section before the new one
    // takes it, so that it is never in two at once.
    for (std::size_t i = 0; i < views.size(); ++i) {
        // Sections whose widgets and order are unchanged are not released. This loop has to finish
        // before the next begins: if a light moves from the second section to the first, taking it
        // at once would leave it in both.
        if (views[i]->views() != shown[i])
            views[i]->release();
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
        views[i]->setLights(shown[i], _grid);
        views[i]->setProperty("room", sectionKeys[qsizetype(i)]);
        RoomHeader* header = views[i]->header();
        header->setLook(roomHeaderLook(sections[i].room, sections[i].lights),
                        roomHeaderActions(sections[i].room, sections[i].lights));
        // isVisibleTo() asks whether the header would show together with its section. isVisible()
        // would be false for as long as the screen itself is hidden, and the test would then see a
        // difference that is not there.
        if (header->isVisibleTo(views[i]) != headers)
            header->setVisible(headers);
    }
    // In the order of the sections; the layout is taken apart only when it changed.
    if (std::vector<RoomSectionView*>(views.begin(), views.end()) != m_shownSections) {
        // takeAt() hands over the layout's item, not the section. Deleting the item leaves the
        // section widget alive, ready to be added again below.
        while (QLayoutItem* item = m_sectionColumn->takeAt(0))
            delete item;
        for (RoomSectionView* view : views) {
            m_sectionColumn->addWidget(view);
            if (view->isHidden())
                view->show();
        }
        // Kept for two uses: the comparison in the next redraw, and lightViews(), which reads the
        // order on the screen from it.
        m_shownSections = views;
    }
    m_sections->setVisible(!views.empty());
}

// Gives the widgets as showLights() last laid them out, section by section from the top, with the
// cloud lights' views among them.
std::vector<QWidget*> DeviceListPageState::lightViews() const
{
    std::vector<QWidget*> out;
    for (RoomSectionView* section : m_shownSections) {
        if (!section)
            continue;
        for (QWidget* view : section->views())
            out.push_back(view);
    }
    return out;
}

// Decides whether the slot needs a new widget and clears the old one. True obliges the caller to
// fill the slot. With "searching" shown and asked for again it answers false; if that widget has
// gone meanwhile, true; for an empty key after "searching" it drops the widget and answers false,
// as there is nothing to make.
bool DeviceListPageState::remade(QPointer<QWidget>& slot, QString& shownKey, const QString& key)
{
    if (key == shownKey && (key.isEmpty() || slot))
        return false;
    dropWidget(slot);
    shownKey = key;
    return !key.isEmpty();
}

// make is called only when the kind changed or its widget is gone, so callers can pass it in each
// redraw at no cost.
void DeviceListPageState::showInstead(const QString& kind, const std::function<QWidget*()>& make)
{
    if (!remade(m_instead, m_insteadKind, kind))
        return;
    m_instead = make();
    // Before the closing stretch.
    m_column->insertWidget(m_column->count() - 1, m_instead, 1);
}

// The texts are fixed when the view is made; a change of place reaches it only through the new key
// build() passes to showInstead().
QWidget* DeviceListPageState::emptyPlaceView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("emptyPlace"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(ui::metrics::gapExtraLarge, 96, ui::metrics::gapExtraLarge, 0);
    column->setSpacing(ui::metrics::gapLarge);
    auto* pin = new ui::IconView(QStringLiteral("location_on"), ui::Role::outline);
    pin->setIconSize(72);
    column->addWidget(pin, 0, Qt::AlignHCenter);
    auto* title = new ui::Label(lumavex::tr(m_page, QStringLiteral("placeEmptyT"),
                                            {{QStringLiteral("name"), viewPlaceName(m_lights->_shownPlace())}}),
                                ui::TextStyle::titleMedium);
    title->setObjectName(QStringLiteral("placeEmptyT"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* text = new ui::Label(lumavex::tr(m_page, QStringLiteral("placeEmptyB")), ui::TextStyle::bodyMedium,
                               ui::Role::onSurfaceVariant);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* add =
        new ui::Button(QStringLiteral("add"), lumavex::tr(m_page, QStringLiteral("addNew")), ui::Button::Kind::Tonal);
    add->setObjectName(QStringLiteral("addNew"));
    connect(add, &ui::Button::clicked, this, [this] { _setupNew(); });
    column->addWidget(add, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

// Reads _searching while it builds and does not follow it later. The spinner or the bulb comes
// first, then the Wi-Fi hint in both states, and the away card only once the search is over.
QWidget* DeviceListPageState::searchView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("searchView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(ui::metrics::gapExtraLarge, 96, ui::metrics::gapExtraLarge, 0);
    column->setSpacing(ui::metrics::gapLarge);
    if (m_lights->_searching) {
        auto* spinner = new ui::Spinner;
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        auto* text = new ui::Label(lumavex::tr(m_page, QStringLiteral("searching")), ui::TextStyle::titleMedium);
        text->setObjectName(QStringLiteral("searching"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    } else {
        auto* bulb = new ui::IconView(QStringLiteral("lightbulb_outline"), ui::Role::outline);
        bulb->setIconSize(72);
        column->addWidget(bulb, 0, Qt::AlignHCenter);
        auto* text = new ui::Label(lumavex::tr(m_page, QStringLiteral("notFound")), ui::TextStyle::titleMedium);
        text->setObjectName(QStringLiteral("notFound"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    }
    auto* hint = new ui::Label(lumavex::tr(m_page, QStringLiteral("sameWifi")), ui::TextStyle::bodyMedium,
                               ui::Role::onSurfaceVariant);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    // The full width of the column: an aligned item would not get the height
    // its wrapped lines need.
    column->addWidget(hint);
    if (!m_lights->_searching)
        column->addWidget(awayCard());
    column->addStretch(1);
    return view;
}

QWidget* DeviceListPageState::awayCard()
{
    auto* card = new ui::Card;
    card->setObjectName(QStringLiteral("away"));
    auto* title = new ui::Label(lumavex::tr(m_page, QStringLiteral("awayT")), ui::TextStyle::titleMedium);
    title->setObjectName(QStringLiteral("awayT"));
    title->setWordWrap(true);
    card->column()->addWidget(title);
    auto* text = new ui::Label(lumavex::tr(m_page, QStringLiteral("awayB")), ui::TextStyle::bodyMedium,
                               ui::Role::onSurfaceVariant);
    text->setWordWrap(true);
    card->column()->addWidget(text);
    return card;
}

// Asks for a host, hands it to _addManual() and redraws. The screen may close during either wait,
// so the guard is tested after both before a member is touched.
QCoro::Task<> DeviceListPageState::_addByAddress()
{
    const ui::ScreenGuard alive(this);
    ui::TextQuestion question;
    question.title = lumavex::tr(m_page, QStringLiteral("addByIp"));
    question.hint = lumavex::tr(m_page, QStringLiteral("ipHint"));
    question.ok = lumavex::tr(m_page, QStringLiteral("add"));
    question.cancel = lumavex::tr(m_page, QStringLiteral("cancel"));
    // Room for a host name and port, not only an address.
    question.maxLength = 255;
    auto asking = ui::askText(m_page, question);
    const std::optional<QString> host = co_await std::move(asking);
    // No host means the question was closed without an answer; nothing is added or redrawn then.
    if (!alive || !host)
        co_return;
    auto adding = m_lights->_addManual(*host);
    const bool answered = co_await std::move(adding);
    if (!alive)
        co_return;
    // Redraws whether or not the controller answered; a missing answer only adds the snack bar
    // that names the host.
    redraw();
    if (!answered)
        ui::showSnackBar(m_page,
                         lumavex::tr(m_page, QStringLiteral("savedOffline"), {{QStringLiteral("host"), *host}}));
}

} // namespace lumavex
