// Loading the light's state: locally with the controller's extras on the
// first and every fifth plain load, or through the cloud.

#include "app/control/control_page.h"

#include "app/core/api.h"
#include "app/core/cloud.h"
#include "app/ui/screen_guard.h"

#include <exception>

namespace lumavex {

QCoro::Task<> ControlPageState::_load(bool extras)
{
    if (_remote()) {
        auto remote = _loadRemote();
        co_await std::move(remote);
        co_return;
    }
    const ui::ScreenGuard alive(this);
    const QString host = _host();
    auto ask = Api::state(host, _light());
    const std::optional<LightState> answer = co_await std::move(ask);
    // A closed page reads no extras: nothing would show them.
    if (!alive)
        co_return;
    bool readExtras = extras;
    if (!extras)
        readExtras = loads++ % kExtrasEvery == 0;
    if (readExtras) {
        auto load = this->extras().load(host);
        co_await std::move(load);
        if (!alive)
            co_return;
    }
    // The state of this load is shown only with the extras of this load.
    failed = !answer;
    if (answer)
        state = *answer;
    redraw();
}

QCoro::Task<> ControlPageState::_loadRemote()
{
    const ui::ScreenGuard alive(this);
    Cloud* cloud = m_services.cloud;
    const QString id = m_page->remoteId.value_or(QString());
    const int light = _light();
    std::optional<LightState> answer;
    try {
        auto ask = cloud->light(id);
        const CloudLight found = co_await std::move(ask);
        if (found.online)
            answer = LightState::tryOf(found.full(), light);
    } catch (const std::exception&) {
        answer.reset();
    }
    if (!alive)
        co_return;
    failed = !answer;
    if (answer)
        state = *answer;
    redraw();
}

} // namespace lumavex
