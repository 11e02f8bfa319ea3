// Turning remote control on and off. Turning on: a bind code from the cloud,
// the controller told to wait for its button, its unlock polled until the
// press, the code handed to the controller with the token, then its bind
// state polled until it reports the registration. Every end reloads the
// card's status. The page may close at any wait: nothing is touched then.

#include "app/control/remote_card.h"

#include "app/control/control_page.h"
#include "app/core/api.h"
#include "app/core/cloud.h"
#include "app/core/cloud_message.h"
#include "app/core/l10n.h"
#include "app/shared/clock_sleep.h"
#include "app/ui/screen_guard.h"

#include <exception>
#include <stdexcept>

namespace lumavex {

namespace {

// A token that cannot go into a header is no token.
class RemoteCardBadToken : public std::runtime_error {
public:
    // Thrown inside the try of _enableRemote(), so it ends that run like a failed call and its
    // text comes from cloudMessage().
    RemoteCardBadToken() : std::runtime_error("bad_token") {}
};

} // namespace

QCoro::Task<> ControlPageState::_enableRemote()
{
    if (_remoteBusy || !m_page->device->id)
        co_return;
    // What the steps need is copied into locals here, since after a wait the page may be gone.
    // Each wait is followed by a test of `alive` before a member or `t` is used, because `t` reads
    // the page through `this`.
    const ui::ScreenGuard alive(this);
    const QString host = _host();
    const std::optional<std::int64_t> homeId = m_page->homeId;
    Cloud* cloud = m_services.cloud;
    Clock* clock = m_services.clock;
    const auto t = [this](const char* key, const TrArgs& args = {}) {
        return lumavex::tr(m_page, QString::fromLatin1(key), args);
    };
    const auto failed = [&t](const QString& e) { return t("remoteFailed", {{QStringLiteral("e"), e}}); };
    // Set before the first wait, so a second press finds the flag and returns. The cancel flag is
    // cleared so that one left from an earlier run cannot end this one.
    _remoteBusy = true;
    _remoteCancelled = false;
    redraw();

    std::optional<QString> message;
    std::exception_ptr failure;
    try {
        // The code is fetched before the controller is asked for anything: if the cloud refuses,
        // the controller is left as it was.
        auto coding = cloud->bindCode(homeId);
        const QString code = co_await std::move(coding);
        auto asking = Api::requestUnlock(host);
        co_await std::move(asking);
        if (!alive)
            co_return;
        _remoteStep = t("remotePress");
        redraw();

        // The token has three states: an empty string means keep polling, no value ends the
        // polling, and text means the button was pressed.
        std::optional<QString> token = QString();
        for (int poll = 0; poll < kPressPolls && token && token->isEmpty() && !_remoteCancelled; ++poll) {
            auto waiting = sleepOn(*clock, kPressWait);
            co_await std::move(waiting);
            if (!alive)
                co_return;
            auto polling = Api::pollUnlock(host);
            token = co_await std::move(polling);
            if (!alive)
                co_return;
            if (token && !plainToken(*token))
                throw RemoteCardBadToken();
        }

        // Tested before the token, so a cancel during the last poll wins even if that poll brought
        // a token.
        if (_remoteCancelled) {
            // A cancel says nothing.
        } else if (!token || token->isEmpty()) {
            message = t("remoteNoPress");
        } else {
            _remoteStep = t("remoteWorking");
            redraw();
            auto binding = Api::cloudBind(host, *token, code);
            co_await std::move(binding);
            if (!alive)
                co_return;
            // Tells a reported outcome from a loop that simply ran out of polls.
            bool ended = false;
            for (int poll = 0; poll < kBindPolls && !_remoteCancelled && !ended; ++poll) {
                auto waiting = sleepOn(*clock, kBindWait);
                co_await std::move(waiting);
                if (!alive)
                    co_return;
                auto reading = Api::cloudStatus(host);
                const std::optional<Json> status = co_await std::move(reading);
                if (!alive)
                    co_return;
                const Json* bind = status ? json::find(*status, "bind") : nullptr;
                // No status or no bind entry is not a failure: the poll is used up and the next
                // one follows. A state other than "ok" or "failed" is treated the same way.
                if (!bind || bind->is_null())
                    continue;
                if (!bind->is_object())
                    throw json::TypeError("\"bind\" is not an object");
                const std::optional<std::string> state = json::getString(*bind, "state");
                if (state == std::optional<std::string>("ok")) {
                    message = t("remoteDone");
                    ended = true;
                } else if (state == std::optional<std::string>("failed")) {
                    const std::optional<std::string> error = json::getString(*bind, "error");
                    message = failed(error && !error->empty() ? qstr(*error) : QStringLiteral("?"));
                    ended = true;
                }
            }
            if (!ended && !_remoteCancelled)
                message = failed(QStringLiteral("timeout"));
        }
    } catch (...) {
        // The exception is only stored, because C++ allows no co_await in a handler and the page
        // has to be tested first.
        failure = std::current_exception();
    }
    // Needed once more here, since a wait that threw skipped the test that follows it.
    if (!alive)
        co_return;
    if (failure)
        message = failed(cloudMessage(m_page, failure));
    // Cleared before the redraw so that the card shows its usual button again while the status is
    // being reloaded.
    _remoteStep.reset();
    _remoteBusy = false;
    if (message)
        _say(*message);
    redraw();
    // Reloads after a cancel or a timeout as well, as the controller may have registered all the
    // same.
    auto reloading = _loadCloud();
    co_await std::move(reloading);
}

// Asks only the cloud to drop the controller and sends the controller nothing. It sets no step, so
// the card keeps its button and shows it as busy.
QCoro::Task<> ControlPageState::_disableRemote()
{
    const std::optional<QString> id = m_page->device->controllerId();
    if (_remoteBusy || !id)
        co_return;
    const ui::ScreenGuard alive(this);
    Cloud* cloud = m_services.cloud;
    _remoteBusy = true;
    redraw();
    std::exception_ptr failure;
    try {
        auto unbinding = cloud->unbind(*id);
        co_await std::move(unbinding);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    _remoteBusy = false;
    _say(failure ? lumavex::tr(m_page, QStringLiteral("remoteFailed"),
                               {{QStringLiteral("e"), cloudMessage(m_page, failure)}})
                 : lumavex::tr(m_page, QStringLiteral("remoteOffDone")));
    redraw();
    // Until this finishes `_bound` keeps its old value, so the redraw above still shows remote
    // control as on.
    auto reloading = _loadCloud();
    co_await std::move(reloading);
}

} // namespace lumavex
