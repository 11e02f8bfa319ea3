/*
 * Builds the control page of one light and runs the life of its state, from filling in services to
 * stopping the timers. The page creates its state object, which builds a stack of three panes,
 * starts the first load and then polls. State changes reach the screen through redraw(), which
 * queues one build(), and build() picks the pane from `state` and `failed`. Asynchronous work
 * checks a guarded pointer and shown() before touching the page, because either may have gone
 * while it waited.
 */
#include "app/control/control_page.h"

#include "app/control/color_memory.h"
#include "app/control/control_page_cards.h"
#include "app/control/control_page_view.h"
#include "app/core/cloud.h"
#include "app/core/l10n.h"
#include "app/ui/label.h"
#include "app/ui/progress.h"
#include "app/ui/screen_guard.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lumavex {

ControlServices ControlServices::withDefaults() const
{
    ControlServices s = *this;
    if (!s.cloud)
        s.cloud = &Cloud::instance();
    if (!s.clock)
        s.clock = &Clock::system();
    if (!s.memory)
        s.memory = &ColorMemory::instance();
    if (!s.cards)
        s.cards = &controlCards();
    return s;
}

// ----- page -----

ControlPage::ControlPage(DevicePtr device, std::vector<DevicePtr> others, QString title,
                         std::optional<QString> remoteId, std::optional<std::int64_t> homeId, ControlServices services,
                         QWidget* parent)
    : ui::Page(parent),
      device(device ? std::move(device) : std::make_shared<Device>(QString())),
      others(std::move(others)),
      title(std::move(title)),
      remoteId(std::move(remoteId)),
      homeId(homeId),
      m_state(nullptr)
{
    // The parameter `title` was moved from in the initialiser list, so the member is read here.
    setTitle(this->title);
    m_state = new ControlPageState(this, std::move(services));
    m_state->initState();
    // Called directly so that a pane is chosen at once, not on a later turn of the event loop.
    m_state->build();
}

ControlPage::~ControlPage() = default;

void ControlPage::onDispose()
{
    // Only stops the work; the state is a child of the page and is deleted with it.
    m_state->dispose();
}

// ----- state -----

ControlPageState::ControlPageState(ControlPage* page, ControlServices services)
    : QObject(page),
      m_page(page),
      m_services(services.withDefaults()),
      holdUntil(m_services.clock->now()),
      memory(*m_services.memory)
{
    // While no state is known the body shows a spinner or why there is none;
    // the controls come with the first state.
    m_body = new QStackedWidget;
    auto* loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(loading);
    m_spinner = new ui::Spinner;
    m_spinner->setObjectName(QStringLiteral("loading"));
    loadingColumn->addStretch();
    loadingColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    auto* failedPane = new QWidget;
    auto* failedColumn = new QVBoxLayout(failedPane);
    m_message = new ui::Label({}, ui::TextStyle::bodyLarge, ui::Role::onSurfaceVariant);
    m_message->setObjectName(QStringLiteral("unreachable"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    failedColumn->addStretch();
    failedColumn->addWidget(m_message);
    failedColumn->addStretch();
    // Has to run before m_controls is added below, as that pointer starts out null.
    makeView();
    // The order matters: build() selects the spinner as index 0 and the message as index 1.
    m_body->addWidget(loading);
    m_body->addWidget(failedPane);
    m_body->addWidget(m_controls);
    page->setBody(m_body, ui::Page::Scroll::None);
    // The app bar's actions are there before any state is known.
    fillAppBar();
}

// Defined here because deleting m_view needs the complete ControlView, which the header only
// declares.
ControlPageState::~ControlPageState() = default;

bool ControlPageState::shown() const
{
    return !m_disposed && ui::ScreenGuard(const_cast<ControlPageState*>(this)).shown();
}

void ControlPageState::initState()
{
    const QPointer<ControlPageState> self(this);
    memory.load();
    redraw();
    _load();
    // The remote control card waits for the controller's cloud status.
    if (!_remote())
        _loadCloud();
    // A tick that falls before holdUntil is skipped, not postponed: with holdUntil 3500 ms after
    // the start, the tick at 3000 ms loads nothing and the next chance comes at 6000 ms.
    pollTimer = m_services.clock->every(kPollEvery, [self] {
        if (self && self->shown() && self->m_services.clock->now() >= self->holdUntil)
            self->_load();
    });
}

void ControlPageState::dispose()
{
    if (m_disposed)
        return;
    // From here shown() is false, so queued builds and reload callbacks do nothing. m_sender is
    // left alone, so a query still out can finish.
    m_disposed = true;
    pollTimer.reset();
    sendTimer.reset();
}

void ControlPageState::redraw()
{
    if (!shown() || m_buildQueued)
        return;
    m_buildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before building, so that a redraw() asked for during the build queues another
        // one.
        m_buildQueued = false;
        if (shown())
            build();
    });
}

void ControlPageState::build()
{
    ++builds;
    // A known state wins over `failed`: once one has been shown, a failed load leaves the controls
    // up.
    if (state) {
        buildState(*state);
        m_body->setCurrentWidget(m_controls);
        return;
    }
    if (!failed) {
        m_body->setCurrentIndex(0);
        return;
    }
    m_message->setText(lumavex::tr(m_page, _remote() ? QStringLiteral("cloudOffline") : QStringLiteral("unreachable")));
    m_body->setCurrentIndex(1);
}

bool ControlPageState::_remote() const
{
    return m_page->remoteId.has_value();
}

int ControlPageState::_light() const
{
    return m_page->device->light;
}

QString ControlPageState::_host() const
{
    return m_page->device->host;
}

bool ControlPageState::_pixelStrip() const
{
    // Only light 0 can count as a strip: light 1 gives false even with type "sk6812".
    return _light() == 0 && state && (state->type == QLatin1String("ws2812") || state->type == QLatin1String("sk6812"));
}

Extras& ControlPageState::extras()
{
    if (!_x)
        _x = std::make_unique<Extras>();
    return *_x;
}

std::function<void()> ControlPageState::reload()
{
    const QPointer<ControlPageState> self(this);
    return [self] {
        if (self && self->shown())
            self->_load(true);
    };
}

std::function<void()> ControlPageState::reloadCard(std::size_t place)
{
    const QPointer<ControlPageState> self(this);
    return [self, place] {
        if (self && self->shown())
            self->reloadCardTask(place);
    };
}

QCoro::Task<> ControlPageState::reloadCardTask(std::size_t place)
{
    // The page may be destroyed during the wait below, so members are reached only through this
    // pointer afterwards.
    const QPointer<ControlPageState> self(this);
    auto load = _load(true);
    co_await std::move(load);
    if (!self || !self->shown() || !self->m_view || place >= self->m_view->cardPlaces.size())
        co_return;
    // A card that wrote may hold the user's edit (a switch flipped, a choice
    // made, its own copy of the answer changed) while the answer it is made
    // from came back as it was: the next build makes it again.
    self->m_view->cardPlaces[place].from.reset();
    self->redraw();
}

} // namespace lumavex
