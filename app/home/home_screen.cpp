// The home screen's page and its state: the start-up, the update check and
// the disposal. The lights and their work are the model HomeLights.

#include "app/home/home_screen.h"

#include "app/platform/settings_store.h"
#include "app/ui/screen_guard.h"

#include <QTimer>

namespace lumavex {

// ----- page -----

DeviceListPage::DeviceListPage(HomeServices services, QWidget* parent)
    : ui::Page(parent),
      m_state(new DeviceListPageState(this, std::move(services)))
{
    // The grid choice is read and the lights' work started first, so the first build already draws
    // from them.
    m_state->initState();
    m_state->build();
}

DeviceListPage::~DeviceListPage() = default;

void DeviceListPage::onDispose()
{
    m_state->dispose();
}

// ----- state -----

DeviceListPageState::DeviceListPageState(DeviceListPage* page, HomeServices services)
    : QObject(page),
      m_page(page),
      m_services(services.withDefaults()),
      m_lights(new HomeLights(m_services, this))
{
    // Every change of the lights is drawn, several at once in one build.
    connect(m_lights, &HomeLights::changed, this, &DeviceListPageState::redraw);
    setUpView();
}

DeviceListPageState::~DeviceListPageState() = default;

bool DeviceListPageState::shown() const
{
    return ui::ScreenGuard(const_cast<DeviceListPageState*>(this)).shown();
}

void DeviceListPageState::redraw()
{
    // A burst of calls shares one build: the first queues it, the rest return here until it
    // starts.
    if (!shown() || m_buildQueued)
        return;
    m_buildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the build, so that a change made while building queues another one
        // instead of being lost.
        m_buildQueued = false;
        if (shown())
            build();
    });
}

void DeviceListPageState::initState()
{
    _grid = m_services.settings->getBool(QStringLiteral("grid_view")).value_or(true);
    m_lights->start();
    // The callbacks can run after the state is gone, so they hold a guarded pointer and test it
    // before use.
    const QPointer<DeviceListPageState> self(this);
    const auto checks = [self] {
        if (!self || !self->shown())
            return;
        self->_checkUpdate();
        // The timer first fires after a full interval, hence the direct check before it.
        self->_updateTimer = self->m_services.clock->every(kUpdateEvery, [self] {
            if (self && self->shown())
                self->_checkUpdate();
        });
    };
    if (m_services.afterFirstFrame)
        m_services.afterFirstFrame(checks);
    else
        checks();
}

void DeviceListPageState::dispose()
{
    if (m_disposed)
        return;
    // Set before the work is stopped, so anything that stopping triggers already finds the screen
    // disposed.
    m_disposed = true;
    _updateTimer.reset();
    m_lights->dispose();
}

QCoro::Task<> DeviceListPageState::_checkUpdate()
{
    const ui::ScreenGuard alive(this);
    const auto updates = m_services.updates;
    std::optional<AppUpdateOffer> offer;
    try {
        offer = co_await updates->forBanner();
    } catch (const std::exception&) {
    }
    // The state may have been destroyed during the wait; no member is touched before this test.
    if (!alive)
        co_return;
    const auto versionOf = [](const std::optional<AppUpdateOffer>& u) {
        return u ? std::optional<QString>(u->version) : std::nullopt;
    };
    // Only versions are compared: the same version again draws nothing, while a failed check
    // leaves the offer empty and so takes down a bar already shown.
    if (versionOf(offer) != versionOf(_update))
        setState([&] { _update = offer; });
}

} // namespace lumavex
