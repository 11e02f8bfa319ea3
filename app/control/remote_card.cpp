// The remote control card: reading the controller's cloud status and the
// account's device list, and what the card shows for them.

#include "app/control/remote_card.h"

#include "app/control/control_page.h"
#include "app/control/control_page_cards.h"
#include "app/core/api.h"
#include "app/core/cloud.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/progress.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace lumavex {

namespace {

// Kept in a function's static, made on first use and empty until setAccountScreen() fills it. The
// sign-in handler tests for that before calling it.
AccountScreen& remoteCardAccountScreen()
{
    static AccountScreen open;
    return open;
}

// The format is fixed to plain text so that a character such as "<" in a message is shown as it is
// and not taken for markup.
ui::Label* remoteCardText(const QString& words, QWidget* parent)
{
    auto* label = new ui::Label(words, ui::TextStyle::bodyMedium, ui::Role::onSurfaceVariant, parent);
    label->setObjectName(QStringLiteral("remoteText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The status is tested before it is read. One without a "credentials" entry gives an empty
// optional, which differs from "none", so it does not count as stale.
bool remoteStale(const std::optional<Json>& status, bool bound)
{
    return bound && status && json::getString(*status, "credentials") == std::optional<std::string>("none");
}

// The range 0x21 to 0x7e leaves out the space, control characters such as line breaks, and
// everything beyond ASCII: "ab1" passes, "a b" does not. An empty token passes too, and
// _enableRemote() depends on that, as it reads an empty token as a button not pressed yet.
bool plainToken(const QString& token)
{
    return std::all_of(token.begin(), token.end(), [](QChar c) { return c.unicode() >= 0x21 && c.unicode() <= 0x7e; });
}

void setAccountScreen(AccountScreen open)
{
    remoteCardAccountScreen() = std::move(open);
}

bool ControlPageState::_stale() const
{
    return remoteStale(_cloud, _bound);
}

void ControlPageState::_say(const QString& text)
{
    if (shown())
        ui::showSnackBar(m_page, text);
}

// Gathers the state the card is drawn from into one value, with null for what is absent so that
// each entry keeps its place. `_remoteCancelled` is not among them; the cancel handler disables
// its button itself.
Json ControlPageState::_remoteFrom() const
{
    const std::optional<QString> id = m_page->device->controllerId();
    return Json::array({id ? Json(stdstr(*id)) : Json(), _cloud ? *_cloud : Json(), _bound,
                        _remoteStep ? Json(stdstr(*_remoteStep)) : Json(), m_services.cloud->signedIn(), _remoteBusy});
}

QCoro::Task<> ControlPageState::_loadCloud()
{
    const ui::ScreenGuard alive(this);
    // Host and id are taken before the first wait, so the status and the account lookup concern
    // the same controller throughout.
    const QString host = _host();
    const std::optional<QString> id = m_page->device->controllerId();
    Cloud* cloud = m_services.cloud;
    auto reading = Api::cloudStatus(host);
    std::optional<Json> status = co_await std::move(reading);
    // A page that is gone shows nothing: the account is not read for it.
    if (!alive)
        co_return;
    bool bound = false;
    // Without a status there is no card, and without an id nothing to look for in the account, so
    // either case spares the cloud calls.
    if (status && id) {
        try {
            // The account has to be loaded before signedIn() is asked. The waits stand inside the
            // try because a failure in a task is thrown where it is awaited.
            auto signingIn = cloud->load();
            co_await std::move(signingIn);
            if (alive && cloud->signedIn()) {
                auto listing = cloud->lights();
                const std::vector<CloudLight> lights = co_await std::move(listing);
                bound = std::any_of(lights.begin(), lights.end(), [&](const CloudLight& l) { return l.id == *id; });
            }
        } catch (const std::exception&) {
            bound = false; // an account that cannot be read lists nothing
        }
    }
    if (!alive)
        co_return;
    // Both fields are set together after the last wait. Setting the status earlier would let a
    // redraw in between pair it with the old `_bound` and show a wrong state.
    _cloud = std::move(status);
    _bound = bound;
    redraw();
}

// Builds the card anew from the current state and gives null when there is no status or no device
// id. A running step goes before everything else, then comes the signed-out state, then the stale,
// on and off states.
QWidget* ControlPageState::_remoteCard()
{
    if (!_cloud || !m_page->device->id)
        return nullptr;
    const auto t = [this](const char* key) { return lumavex::tr(m_page, QString::fromLatin1(key)); };
    const QPointer<ControlPageState> self(this);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapMedium);

    auto* head = new QWidget(body);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(ui::metrics::gapSmall);
    const bool working = _bound && !_stale();
    auto* icon = new ui::IconView(QStringLiteral("cloud"), working ? ui::Role::primary : ui::Role::onSurface, head);
    icon->setObjectName(QStringLiteral("remoteIcon"));
    icon->setIconSize(ui::metrics::smallIconSize);
    // Greyed: the kit draws a disabled icon in the disabled colour.
    icon->setEnabled(working);
    headRow->addWidget(icon, 0, Qt::AlignVCenter);
    auto* title = new ui::Label(t("remoteCtl"), ui::TextStyle::titleMedium, ui::Role::onSurface, head);
    title->setObjectName(QStringLiteral("remoteTitle"));
    headRow->addWidget(title, 1, Qt::AlignVCenter);
    column->addWidget(head);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addStretch(1);
    // The key serves as both the translation key and the object name. The button goes into
    // `actions`, which joins the column only at the end and so sits below the text added in the
    // meantime.
    const auto button = [&](const char* key, ui::Button::Kind kind) {
        auto* b = new ui::Button(t(key), kind, body);
        b->setObjectName(QString::fromLatin1(key));
        b->setAccessibleName(b->text());
        actions->addWidget(b);
        return b;
    };

    if (_remoteStep) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(ui::metrics::gapMedium);
        auto* spinner = new ui::Spinner(ui::metrics::smallIconSize, body);
        spinner->setObjectName(QStringLiteral("remoteSpinner"));
        spinner->setAccessibleName(*_remoteStep);
        line->addWidget(spinner, 0, Qt::AlignVCenter);
        line->addWidget(remoteCardText(*_remoteStep, body), 1);
        column->addLayout(line);
        ui::Button* cancel = button("cancel", ui::Button::Kind::Text);
        // Keeps the button disabled when the card is made again after a cancel that
        // _enableRemote() has not acted on yet.
        cancel->setEnabled(!_remoteCancelled);
        connect(cancel, &ui::Button::clicked, this, [self, cancel] {
            if (!self)
                return;
            // Only sets a flag. The polling loops of _enableRemote() look at it between polls, so
            // a cancel takes effect once the wait in progress is over.
            self->_remoteCancelled = true;
            cancel->setEnabled(false);
        });
    } else if (!m_services.cloud->signedIn()) {
        column->addWidget(remoteCardText(t("remoteSignIn"), body));
        ui::Button* signIn = button("signIn", ui::Button::Kind::Text);
        connect(signIn, &ui::Button::clicked, this, [self] {
            if (!self || !remoteCardAccountScreen())
                return;
            QCoro::Task<> opening = remoteCardAccountScreen()(self->m_page, self->m_services.cloud);
            // The page and the task are parameters and not captures: parameters are kept in the
            // coroutine's frame, while captures would be lost with the lambda when the handler
            // returns. The task it returns is dropped, and the coroutine runs on by itself.
            [](QPointer<ControlPageState> page, QCoro::Task<> screen) -> QCoro::Task<> {
                co_await std::move(screen);
                // The page may have closed while the account screen was open. If it is still
                // shown, the status is read again, as the sign-in may have changed.
                if (page && page->shown())
                    co_await page->_loadCloud();
            }(self, std::move(opening));
        });
    } else {
        const char* text = "remoteIsOff";
        const char* key = "remoteEnable";
        ui::Button::Kind kind = ui::Button::Kind::Filled;
        // Stale has to be tested before `_bound`, because a stale controller is also bound and
        // would otherwise be shown as on.
        if (_stale()) {
            text = "remoteStale";
            key = "remoteReenable";
        } else if (_bound) {
            text = "remoteIsOn";
            key = "remoteDisable";
            kind = ui::Button::Kind::Outlined;
        }
        column->addWidget(remoteCardText(t(text), body));
        ui::Button* b = button(key, kind);
        // While the first calls of turning on (or turning off) run, the
        // button shows that and takes no second press.
        b->setBusy(_remoteBusy);
        b->setEnabled(!_remoteBusy);
        // Captured by value, so a press does what the button's text said when it was made. A stale
        // controller counts as not on, and its button turns remote control on again.
        const bool off = _bound && !_stale();
        connect(b, &ui::Button::clicked, this, [self, off] {
            if (!self)
                return;
            if (off)
                self->_disableRemote();
            else
                self->_enableRemote();
        });
    }
    column->addLayout(actions);

    ui::Card* card = _card(body);
    card->setObjectName(QStringLiteral("remoteCard"));
    return card;
}

QWidget* remoteControlCard(const ControlCardInput& in, ControlPageState* page)
{
    Q_UNUSED(in);
    return page ? page->_remoteCard() : nullptr;
}

} // namespace lumavex
