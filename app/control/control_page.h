#pragma once
// The control page of one light: a local page talks to the controller over
// its local API, a cloud page (opened with a cloud id) through the cloud
// service; which one is fixed when the page opens.
//
// The state keeps the light's last known state fresh with a 3 s poll, which
// stands back for 1500 ms after every change the user makes; it reads the
// controller's extras on the first load and every fifth plain load after
// it; and it sends changes throttled: a burst goes out as one query 80 ms
// after its first change, and while a query is out, later changes wait for
// its answer and then go out together (that answer is not shown). At most
// one query per page is out at a time.
//
// A query still out when the page closes, and the changes entered while it
// was out, are sent to the end without touching the closed page.
//
// The members keep the names the rest of the control page knows them by,
// leading underscores included.

#include "app/control/color_memory.h"
#include "app/control/extras.h"
#include "app/core/api_device.h"
#include "app/shared/clock.h"
#include "app/ui/page.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QGradientStops>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QStackedWidget;

namespace lumavex {

class Cloud;
class ColorDot;
class ControlPageState;
struct ControlCardInput;
struct ControlCards;
struct ControlView;

namespace ui {
class BigSlider;
class Card;
class Label;
class SegmentedControl;
class Spinner;
} // namespace ui

// What the control page reaches beyond itself; tests put in their own.
struct ControlServices {
    Cloud* cloud = nullptr; // Cloud::instance()
    Clock* clock = nullptr; // Clock::system()
    ColorMemory* memory = nullptr; // ColorMemory::instance()
    const ControlCards* cards = nullptr; // controlCards(): the banner, the cards and the effect tab

    // A copy with every member left empty filled with the program's own.
    ControlServices withDefaults() const;
};

class ControlPage : public ui::Page {
    Q_OBJECT
public:
    ControlPage(DevicePtr device, std::vector<DevicePtr> others, QString title,
                std::optional<QString> remoteId = std::nullopt, std::optional<std::int64_t> homeId = std::nullopt,
                ControlServices services = {}, QWidget* parent = nullptr);
    ~ControlPage() override;

    const DevicePtr device;
    const std::vector<DevicePtr> others;
    const QString title;
    const std::optional<QString> remoteId;
    const std::optional<std::int64_t> homeId;

    ControlPageState* state() const { return m_state; }

protected:
    void onDispose() override;

private:
    ControlPageState* m_state;
};

// One value of a change: the set query's values are integers or texts
// (effect and palette names).
using SetValue = std::variant<int, QString>;
using SetChanges = std::vector<std::pair<QString, SetValue>>;
// Changes not yet sent, key → value as text, in the order each key was
// first entered since the last send.
using PendingChanges = std::vector<std::pair<QString, QString>>;

class ControlPageState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollEvery{3000};
    static constexpr std::chrono::milliseconds kHold{1500};
    static constexpr std::chrono::milliseconds kSendDelay{80};
    // Extras are read on every this many plain loads, the first included.
    static constexpr int kExtrasEvery = 5;

    // A child of `page`; its work runs while the page is shown.
    ControlPageState(ControlPage* page, ControlServices services);
    ~ControlPageState() override;

    // The start-up: returns at once; its work runs up to its first wait.
    void initState();
    // Stops the poll and the send timer, nothing else.
    void dispose();
    // Asks for the view to be updated from the present state (once per turn
    // of the event loop, and only while the page is shown).
    void redraw();
    // Updates the view from the present state.
    void build();

    QCoro::Task<> _load(bool extras = false);
    QCoro::Task<> _loadRemote();
    void _set(const SetChanges& changes, std::chrono::milliseconds delay = kSendDelay);
    QCoro::Task<> _flush();
    QCoro::Task<std::optional<LightState>> _setRemote(QString query);

    bool _remote() const;
    int _light() const;
    QString _host() const;
    bool _pixelStrip() const;
    // The extras, created empty on first use.
    Extras& extras();
    // The reload callback of the page's own (pull-to-refresh and its
    // screens): reads the state and the extras again; does nothing once the
    // page is closed. The cards it makes keep their widgets when the answers
    // come back equal in value.
    std::function<void()> reload();
    // The reload the card at place `place` calls after a write of its own,
    // sent or refused: as `reload`, and then the card is made again from the
    // answers the page holds, even when they equal those it was made from,
    // so that it shows the controller's data and not the user's edit.
    std::function<void()> reloadCard(std::size_t place);

    // The set query of pending changes: key "=" value joined by "&", each
    // percent-encoded, so that a name cannot add keys or cut the query.
    static QString query(const PendingChanges& changes);
    // A set query back as a cloud command: values that are integers as
    // integers, others as (decoded) text; "light" when light is above 0.
    static Json command(const QString& query, int light);

private:
    // What a send needs, kept apart from the page: a send outlives a closed
    // page and goes on with the changes entered while it was out.
    struct Sender {
        PendingChanges pending;
        bool inFlight = false;
    };
    // Where a send goes, copied when it starts.
    struct Target {
        QString host;
        int light = 0;
        std::optional<QString> remoteId;
        Cloud* cloud = nullptr;
    };
    static QCoro::Task<std::optional<LightState>> sendRemote(Target target, QString query);
    bool shown() const;

    ControlPage* m_page;
    ControlServices m_services;
    std::shared_ptr<Sender> m_sender = std::make_shared<Sender>();

public:
    std::optional<LightState> state;
    bool failed = false;
    std::unique_ptr<ClockTimer> pollTimer;
    std::unique_ptr<ClockTimer> sendTimer;
    std::chrono::milliseconds holdUntil;
    PendingChanges& pending = m_sender->pending;
    std::unique_ptr<Extras> _x;
    ColorMemory& memory;
    int loads = 0;
    bool& inFlight = m_sender->inFlight;
    std::optional<QString> chosenTab;

    // Times the view was updated.
    int builds = 0;

    // ----- the view of a known state -----
    // The tab keys, in their order.
    static inline const QString kColor = QStringLiteral("color");
    static inline const QString kWhite = QStringLiteral("white");
    static inline const QString kFx = QStringLiteral("fx");
    static constexpr int kWhitePresets[] = {2700, 3000, 4000, 5000, 6500};
    static constexpr int kColorPresets[][2] = {{0, 254},   {21, 220},  {42, 254},  {85, 254},
                                               {127, 254}, {170, 254}, {212, 254}, {0, 0}};

    // The colour that stands for the light on this page.
    static QColor lightColor(const LightState& s);
    // The kelvin shown, rounded to 50; none for a light reporting no mireds.
    static std::optional<int> _kelvin(const LightState& s);
    // The tabs the light offers, and the one shown.
    static QStringList _tabs(const LightState& s);
    QString _currentTab(const LightState& s) const;
    // "50% · 2700 K", or with the effect's name.
    QString _summary(const LightState& s) const;

    // The sections; each is made on its first call and brought up to date
    // on later ones, so that a control being dragged stays.
    QWidget* _hero(const LightState& s);
    QWidget* _brightness(const LightState& s);
    QWidget* _colorPanel(const LightState& s);
    QWidget* _whitePanel(const LightState& s);
    // The favourite and recent rows, made again when what they show changed.
    void _swatches(const LightState& s);
    ColorDot* _swatch(const LightState& s, HueSat c, bool removable);
    ColorDot* _addFavoriteButton(const LightState& s);

    // What the controls do: change the shown state, redraw, then send.
    void _toggle();
    void _useColor(int h, int s);
    void _setColor(int h, int s, bool now = false);
    void _removeFavorite(HueSat c);
    void setK(int mireds, bool now = false);

    // Shared pieces: a content in a card; a title with a value at the right
    // (the value label is named "value"); a big slider.
    static ui::Card* _card(QWidget* content);
    static QWidget* _label(const QString& title, const QString& value);
    ui::BigSlider* _bigSlider(std::function<void()> onChangeEnd, std::function<void(double)> onChanged, double max,
                              double min, double value, const QGradientStops& background = {});

    // The view's widgets (null until the first state is shown).
    ControlView* view() const { return m_view.get(); }
    // What the page reaches beyond itself (its cards use the same).
    const ControlServices& services() const { return m_services; }

    // ----- the remote control card (remote_card*.cpp) -----
    // Turning remote control on waits this long between the polls of the
    // controller's button and of the bind, at most this many times each.
    static inline std::chrono::milliseconds kPressWait{1000};
    static inline int kPressPolls = 65;
    static inline std::chrono::milliseconds kBindWait{2000};
    static inline int kBindPolls = 20;

    std::optional<Json> _cloud; // the controller's GET /api/cloud answer
    bool _bound = false; // the signed-in account lists this controller
    std::optional<QString> _remoteStep; // the step shown while turning on
    bool _remoteCancelled = false;
    bool _remoteBusy = false; // turning on or off runs

    // The card; null unless the cloud status is known and the light has an id.
    QWidget* _remoteCard();
    // What the card is made from: a change of any of it makes it again.
    Json _remoteFrom() const;
    QCoro::Task<> _loadCloud();
    bool _stale() const;
    QCoro::Task<> _enableRemote();
    QCoro::Task<> _disableRemote();
    // A snack bar message that closes by itself, while the page is shown.
    void _say(const QString& text);

signals:
    // Emitted by every build that shows a state, once the page's own
    // sections are up to date. The effect tab's panel, made once, follows
    // it to show the state anew (a rebuild of the page is one of these).
    void built(const lumavex::LightState& s);

private:
    void makeView();
    void fillAppBar();
    void buildState(const LightState& s);
    ui::SegmentedControl* makeTabBar();
    void showTabs(const QStringList& tabs, const QString& current);
    ControlCardInput cardInput();
    QCoro::Task<> reloadCardTask(std::size_t place);
    void buildBanner();
    void buildCards();
    QCoro::Task<> openMusic();
    QCoro::Task<> openScreenSync();
    QCoro::Task<> openSettings();

    std::unique_ptr<ControlView> m_view;
    bool m_disposed = false;
    bool m_buildQueued = false;
    QStackedWidget* m_body = nullptr;
    ui::Spinner* m_spinner = nullptr;
    ui::Label* m_message = nullptr;
    QWidget* m_controls = nullptr;
};

} // namespace lumavex
