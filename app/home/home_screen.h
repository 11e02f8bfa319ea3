#pragma once
// The home screen: the application's first page, at the root for the whole
// run. Its lights and the work that finds and refreshes them are the model
// HomeLights (home_lights.h); the page state here holds the view, the sheets
// and the dialogs, the actions of its controls and the update check every
// 12 h, and follows the model's changed() with a redraw that keeps the
// widgets of lights whose drawn data did not change.
//
// The state's members keep the names the rest of the home screen knows them
// by, leading underscores included; only the home screen's units and their
// tests use this header.

#include "app/core/api_device.h"
#include "app/core/device_title.h"
#include "app/core/places.h"
#include "app/home/home_light_views.h"
#include "app/home/home_lights.h"
#include "app/home/home_room_views.h"
#include "app/home/home_services.h"
#include "app/ui/page.h"
#include "app/ui/screen_guard.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QVBoxLayout;

namespace lumavex {

namespace ui {
class Button;
class IconButton;
class ListRow;
class Pressable;
} // namespace ui

class DeviceListPageState;

// The light card's optional parts: a bulb swept through the rainbow while on,
// and what a long press does.
struct LightCardOptions {
    bool rainbow = false;
    std::function<void()> onLongPress;
};

// The quick sheet's optional parts: a cloud mark before the title, and a
// Remove button with what it does.
struct QuickOptions {
    bool remote = false;
    std::function<void()> remove;
};

// One light of a room section: a LAN light, or a cloud light that no LAN
// light stands for.
struct SectionLight {
    DevicePtr device;
    std::optional<CloudLight> cloud;
};

// The lights of one room of the shown place, or of no room (room null).
struct RoomSection {
    RoomPtr room;
    std::vector<SectionLight> lights;
};

// The home screen's page. It has no state of its own: it makes one
// DeviceListPageState, which starts its work at once.
class DeviceListPage : public ui::Page {
    Q_OBJECT
public:
    explicit DeviceListPage(HomeServices services = {}, QWidget* parent = nullptr);
    ~DeviceListPage() override;

    DeviceListPageState* state() const { return m_state; }

protected:
    void onDispose() override;

private:
    DeviceListPageState* m_state;
};

// Its work checks a ui::ScreenGuard of the state after every co_await: the
// guard is false once the state is gone, disposed, or its page is closed.
class DeviceListPageState : public QObject, public ui::Disposable {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kUpdateEvery{43'200'000};

    // A child of `page`; its work runs while the page is shown.
    DeviceListPageState(DeviceListPage* page, HomeServices services);
    ~DeviceListPageState() override;

    // The start-up: returns at once, every task runs up to its first wait.
    void initState();
    // Stops the update check and the lights' work; work under way ends
    // without touching the view.
    void dispose();
    bool isDisposed() const override { return m_disposed; }
    // Updates the view from the state as it is now: the widgets of lights
    // whose drawn data did not change stay as they are, a changed card or
    // tile is updated in place, and only the lights that came or went are
    // added or removed.
    void build();

    const HomeServices& services() const { return m_services; }
    DeviceListPage* page() const { return m_page; }
    // The lights the screen shows and the work that keeps them fresh.
    HomeLights& lights() const { return *m_lights; }
    // The LAN lights' cards or tiles, in the order shown.
    std::vector<QWidget*> lightViews() const;

    // ----- state of the view -----
    bool _grid = true;
    std::optional<AppUpdateOffer> _update;
    std::unique_ptr<ClockTimer> _updateTimer;

    // ----- work -----
    QCoro::Task<> _checkUpdate();
    // Explains how a new controller is set up; offers adding one by address.
    QCoro::Task<> _setupNew();
    // Asks for an address and adds the controller there as a manual one.
    QCoro::Task<> _addByAddress();

    // ----- view -----
    // The update bar over the list.
    QWidget* _updateBar(const AppUpdateOffer& update);
    // Cards in a grid whose columns follow the width.
    CardGrid* _gridOf(std::vector<QWidget*> views);
    // The list tile and the card of a LAN light.
    LightTile* _tile(const DevicePtr& device);
    LightCard* _card(const DevicePtr& device);
    // The light card that LAN, cloud and WLED lights share. No on-toggle, or
    // no known on state, leaves out the power button.
    LightCard* _lightCard(const QColor& color, const QString& sub, std::optional<bool> on, std::function<void()> onTap,
                          std::function<void(bool)> onToggle, const QString& status, const QString& title,
                          LightCardOptions options = {});
    static QColor _lightColor(const Device& device);
    // Cool at 153 mireds to warm at 370.
    static QColor _white(int mireds);
    static QString _typeName(const std::optional<QString>& type);
    // The effect, or the white temperature to the nearest 100 K; nothing
    // when neither applies.
    std::optional<QString> _detail(const Device& device) const;
    // The LAN lights to show, in the order shown: those of the shown place
    // and those in no place.
    std::vector<DevicePtr> shownLights();
    // The cloud lights to show, in the order shown.
    std::vector<CloudLight> shownCloudLights();

    // ----- rooms -----
    // The shown lights by room: the shown place's rooms that have lights, in
    // its order, then the lights in no room.
    std::vector<RoomSection> _lightsByRoom(const std::vector<DevicePtr>& lan, const std::vector<CloudLight>& cloud);
    // A section's header: the room's name (or "Other lights") and its count,
    // a switch while any of its lights has a known state, and for a room of
    // an admin place the room's menu.
    RoomHeader* _roomHeader(const RoomPtr& room, const std::vector<SectionLight>& lights);
    // Switches every online light of a section, showing it at once; a
    // refresh cycle follows once all have answered.
    QCoro::Task<> _roomOnOff(std::vector<SectionLight> lights, bool on);
    QCoro::Task<> _renameRoom(PlacePtr place, RoomPtr room);
    QCoro::Task<> _deleteRoom(PlacePtr place, RoomPtr room);
    // The name dialog: the title key's text, or "Rename" with an initial
    // text; at most 64 characters; the name trimmed, none when empty.
    QCoro::Task<std::optional<QString>> _askName(QString hintKey, QString labelKey, QString titleKey, QString body = {},
                                                 QString initial = {});
    QCoro::Task<std::optional<QString>> _askRoomName(QString initial = {});
    // The title shows the shown place (with more than one place, or in cloud
    // mode) and opens the place sheet.
    bool placeTitled() const;

    // ----- places -----
    // The place sheet: the places with what each holds and its menu, "Add a
    // place" and, signed out, "Share with family". It closes before the
    // action chosen in it runs.
    QCoro::Task<> _placeSheet();
    // Shows the place and stores the choice; the here-place stays.
    void _showPlace(PlacePtr place);
    // Asks for a name and makes the place, shown from then on; the new place
    // or none. With one place until now, the lights known so far stay there.
    QCoro::Task<PlacePtr> _addPlace();
    QCoro::Task<> _renamePlace(PlacePtr place);
    // Asks first; a cloud home with lights under remote control is deleted
    // (turning it off for them) only after a second yes.
    QCoro::Task<> _deletePlace(PlacePtr place);
    QCoro::Task<> _leavePlace(PlacePtr place);
    // The card asking which place the lights new here are at, or null.
    QWidget* _whichPlaceCard();
    // Files the lights new here into the place, shown from then on.
    QCoro::Task<> _placeNewHere(PlacePtr place);
    // Switches a light, showing the new state at once; a refresh of its
    // controller shows the real one when the controller did not answer.
    QCoro::Task<> _toggle(DevicePtr device, bool on);
    // Opens the light's control page; a refresh cycle starts once it closes.
    QCoro::Task<> _open(DevicePtr device);
    // The quick sheet of a LAN light.
    QCoro::Task<> _quickLan(DevicePtr device);
    // The quick sheet: a switch and a level slider of its own, the place
    // chips, Remove and Open. The home screen's light changes only through
    // what the callbacks do once the controller has answered; a refresh cycle
    // follows the closing of the sheet.
    QCoro::Task<> _quick(int level, bool on, std::function<void()> onOpen, QString placeKey,
                         std::function<QCoro::Task<>(int)> onLevel, std::function<QCoro::Task<>(bool)> onSwitch,
                         QString title, QuickOptions options = {});
    // The quick sheet's place and room chips for a light key, or null when
    // the light is not to be placed from there. `redraw` makes them again
    // after a change.
    QWidget* _placeChips(const QString& key, std::function<void()> redraw);
    // Asks before removing a manual controller from the list.
    QCoro::Task<> _confirmRemove(DevicePtr device);
    // The account screen; afterwards the places are loaded again and the
    // lights refreshed.
    QCoro::Task<> _openAccount();
    // The members screen of a place; the lights are refreshed afterwards.
    QCoro::Task<> _openMembers(PlacePtr place);
    // Runs the action: true and a redraw when it succeeds; on any failure
    // false and a snack bar with the failure's text. Never throws.
    QCoro::Task<bool> _try(std::function<QCoro::Task<>()> action);
    // A yes/no dialog: true only when its confirm button closed it.
    QCoro::Task<bool> _confirm(QString title, QString body, QString confirmLabel);

    // ----- cloud-only lights, WLED peers and sensors -----
    // The account's cloud lights whose controller is not online on the LAN,
    // in the cloud's order.
    std::vector<CloudLight> _remoteOnly() const;
    // Those of them that belong on the shown place: all of them with fewer
    // than two places, else those placed nowhere or in the shown place.
    std::vector<CloudLight> _remoteShown() const;
    // The controller's name (its own, its info's, or "LED Controller" and the
    // id's last four characters), and the light's for a light of several.
    QString _cloudTitle(const CloudLight& light) const;
    // The light as a Device to draw: its state from its own view of the
    // cloud's, a value of another kind than the field's read as none.
    static Device _cloudDevice(const CloudLight& light);
    // What a cloud light shows: its Device and its title. Worked out once
    // per redraw for each light and shared by the card or tile, the room
    // header and the home bar; outside a redraw, worked out afresh.
    struct CloudFacts {
        Device device{QString(), 0};
        QString title;
    };
    CloudFacts cloudFacts(const CloudLight& light) const;
    LightTile* _remoteTile(const CloudLight& light);
    LightCard* _remoteCard(const CloudLight& light);
    // Sends the switch through the cloud; the tile changes only with the
    // refresh cycle that follows.
    QCoro::Task<> _toggleRemote(CloudLight light, bool on);
    // The control page in cloud mode; a refresh cycle follows its closing.
    QCoro::Task<> _openRemote(CloudLight light);
    // The quick sheet in its cloud mode, without Remove.
    QCoro::Task<> _quickRemote(CloudLight light);
    LightTile* _wledTile(const WledLightPtr& light);
    LightCard* _wledCard(const WledLightPtr& light);
    // The light's colour (each channel modulo 256), amber when it has none
    // or it is black.
    static QColor _wledColor(const WledLight& light);
    // Shows the new state at once; reads the real one when the light did
    // not take it.
    QCoro::Task<> _switchWled(WledLightPtr light, bool on);
    QCoro::Task<> _openWled(WledLightPtr light);
    // The ESPHome nodes by title, code unit by code unit.
    std::vector<EspHomeDevicePtr> _espSorted() const;
    // A thermostat when a reading holds a degree sign, else a circuit board.
    static QString _espIcon(const EspHomeDevice& device);
    // The same of readings already listed.
    static QString espIconOf(const QList<TextMap::Entry>& readings);
    LightTile* _espTile(const EspHomeDevicePtr& device);
    SensorCard* _espCard(const EspHomeDevicePtr& device);
    QCoro::Task<> _openEsp(EspHomeDevicePtr device);

    // ----- home bar -----
    // Address -> name of every online controller, then of every peer with
    // an address not yet listed.
    OrderedMap<QString> _targets() const;
    // The bar over the room sections, or null when it has fewer than two
    // lights to switch.
    QWidget* _homeBar(const std::vector<DevicePtr>& lan, const std::vector<CloudLight>& cloud);
    // A cloud light's on state for the home bar, from its facts.
    std::function<std::optional<bool>(const CloudLight&)> homeBarCloudOn() const;
    // A filled button when highlighted, else an outlined one; always enabled.
    ui::Button* _homeButton(const QString& mark, const QString& key, bool highlighted, std::function<void()> action);
    // Switches every light of the shown place at once; the message counts
    // the requests that succeeded.
    QCoro::Task<> _allOnOff(bool on);
    // Sends each scene light to the target of its name, else of its address.
    QCoro::Task<> _applyScene(HomeScene scene);

    // Redraws after `change` (none: just redraws). Several redraws before the
    // view is next updated make one build.
    template<typename F>
    void setState(F&& change)
    {
        std::forward<F>(change)();
        redraw();
    }
    void redraw();
    // Not disposed, and its page is still shown.
    bool shown() const;

signals:
    // The view was brought up to date.
    void built();

private:
    // What a LAN light's card and tile show and do.
    LightCardLook cardLook(const Device& device) const;
    LightActions cardActions(const DevicePtr& device);
    LightTileLook tileLook(const Device& device) const;
    // What the quick sheet of a LAN light sends.
    QCoro::Task<> quickLevel(DevicePtr device, int level);
    QCoro::Task<> quickSwitch(DevicePtr device, bool on);
    // The quick sheet's "New room": a room of that name, made when there is
    // none, and the light put into it.
    QCoro::Task<> quickNewRoom(PlacePtr place, QString key, std::function<void()> redraw);
    // What the cards and tiles of cloud, WLED and sensor lights show and do.
    LightCardLook remoteCardLook(const CloudLight& light) const;
    LightTileLook remoteTileLook(const CloudLight& light) const;
    LightActions remoteActions(const CloudLight& light);
    LightCardLook wledCardLook(const WledLight& light) const;
    LightTileLook wledTileLook(const WledLight& light) const;
    LightActions wledActions(const WledLightPtr& light);
    SensorCardLook espCardLook(const EspHomeDevice& device) const;
    LightTileLook espTileLook(const EspHomeDevice& device) const;
    std::function<void()> espTap(const EspHomeDevicePtr& device);
    // The web page of a peer or node at a plain host (none elsewhere); once
    // it is closed, `readAgain` and a redraw.
    QCoro::Task<> openPeerPage(QString title, QString host, std::function<QCoro::Task<>()> readAgain);
    // The control page's home id for a light key: the place's id as a
    // decimal integer, none otherwise.
    std::optional<std::int64_t> homeIdOf(const QString& key) const;
    // A place id read as a decimal integer (a cloud home's); none otherwise.
    static std::optional<std::int64_t> decimalId(const std::optional<QString>& id);
    // The which-place card while the lights are shown, made again only when
    // what it shows changed.
    void showWhichPlace(bool lightsShown);
    // The card's "Add a place": the new place, then the new lights into it.
    QCoro::Task<> whichPlaceAdd();
    // What a long press on a LAN light does: its quick sheet when online,
    // removal when offline and manual, else nothing.
    std::function<void()> longPressOf(const DevicePtr& device);

    // The view.
    void setUpView();
    void fillAppBar();
    // The room sections with their headers and lights (kept cards in a grid
    // or kept tiles in a column per section).
    void showLights(const std::vector<DevicePtr>& lights, const std::vector<CloudLight>& cloud);
    // The kept cards or tiles of the shown cloud lights, made or updated.
    void syncCloudViews(const std::vector<CloudLight>& cloud);
    // The WLED and sensor sections after the rooms, and the home bar over
    // them; shown only with the lights view.
    void setUpRemoteView();
    void showRemote(bool lightsShown);
    void showHomeBar(const std::vector<DevicePtr>& lan, const std::vector<CloudLight>& cloud, bool lightsShown);
    // The card or tile of a cloud light in a section; null: not drawn.
    QWidget* cloudLightView(const CloudLight& light);
    RoomHeaderLook roomHeaderLook(const RoomPtr& room, const std::vector<SectionLight>& lights) const;
    RoomHeaderActions roomHeaderActions(const RoomPtr& room, const std::vector<SectionLight>& lights);
    void showTitle();
    // The view in place of the lights (search or empty place), made again
    // only when what it shows changed.
    void showInstead(const QString& kind, const std::function<QWidget*()>& make);
    // Whether a slot's widget is to be made for `key`: the old one (shown for
    // another key) is dropped then; an empty key leaves the slot empty.
    static bool remade(QPointer<QWidget>& slot, QString& shownKey, const QString& key);
    QWidget* searchView();
    QWidget* awayCard();
    QWidget* emptyPlaceView();

    DeviceListPage* m_page;
    HomeServices m_services;
    HomeLights* m_lights;
    bool m_disposed = false;
    bool m_buildQueued = false;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_top = nullptr;
    ui::IconButton* m_account = nullptr;
    QAction* m_viewSwitch = nullptr;
    // What the view shows now, kept across redraws.
    QPointer<QWidget> m_updateBarView;
    std::optional<AppUpdateOffer> m_updateShown;
    QWidget* m_plainTitle = nullptr;
    ui::Pressable* m_placeTitle = nullptr;
    QWidget* m_sections = nullptr;
    QVBoxLayout* m_sectionColumn = nullptr;
    KeptWidgets<RoomSectionView> m_sectionViews;
    std::vector<RoomSectionView*> m_shownSections;
    KeptWidgets<LightCard> m_cards;
    KeptWidgets<LightTile> m_tiles;
    QPointer<QWidget> m_instead;
    QString m_insteadKind;
    QVBoxLayout* m_whichPlaceSlot = nullptr;
    QPointer<QWidget> m_whichPlace;
    QString m_whichPlaceKey;
    // The cloud lights' views by cloud id, and the WLED and sensor sections.
    // The cloud lights' facts of the redraw under way, by cloud id; empty
    // and unused between redraws.
    mutable QHash<QString, CloudFacts> m_cloudFacts;
    bool m_building = false;
    KeptWidgets<LightCard> m_cloudCards;
    KeptWidgets<LightTile> m_cloudTiles;
    QWidget* m_wledSection = nullptr;
    CardGrid* m_wledGrid = nullptr;
    TileColumn* m_wledColumn = nullptr;
    KeptWidgets<LightCard> m_wledCards;
    KeptWidgets<LightTile> m_wledTiles;
    QWidget* m_espSection = nullptr;
    CardGrid* m_espGrid = nullptr;
    TileColumn* m_espColumn = nullptr;
    KeptWidgets<SensorCard> m_espCards;
    KeptWidgets<LightTile> m_espTiles;
    // The home bar, made again only when what it shows changed.
    QPointer<QWidget> m_homeBarView;
    QString m_homeBarShown;
};

} // namespace lumavex
