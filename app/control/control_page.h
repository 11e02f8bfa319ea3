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

#include "app/control/extras.h"
#include "app/core/api_device.h"
#include "app/shared/clock.h"
#include "app/ui/page.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <chrono>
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
class ColorMemory;
class ControlPageState;

namespace ui {
class Label;
class Spinner;
} // namespace ui

// What the control page reaches beyond itself; tests put in their own.
struct ControlServices {
    Cloud* cloud = nullptr; // Cloud::instance()
    Clock* clock = nullptr; // Clock::system()
    ColorMemory* memory = nullptr; // ColorMemory::instance()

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
    // The reload callback the cards call after a change of theirs: reads the
    // state and the extras again; does nothing once the page is closed.
    std::function<void()> reload();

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

    // Times the view was updated (the later view fills build()).
    int builds = 0;

private:
    bool m_disposed = false;
    bool m_buildQueued = false;
    QStackedWidget* m_body = nullptr;
    ui::Spinner* m_spinner = nullptr;
    ui::Label* m_message = nullptr;
    QWidget* m_controls = nullptr;
};

} // namespace lumavex
