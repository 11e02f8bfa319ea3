// What the home screen's lights lead to: a light's control page, removing a
// manual controller, the account and members screens, and the guarded action
// and yes/no dialog the place and room actions share.

#include "app/control/control_page.h"
#include "app/core/l10n.h"
#include "app/home/home_pages.h"
#include "app/home/home_screen.h"
#include "app/ui/dialog.h"
#include "app/ui/navigator.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"

#include <QRegularExpression>

namespace lumavex {

std::optional<std::int64_t> DeviceListPageState::decimalId(const std::optional<QString>& id)
{
    // Only plain decimal digits: local place ids are not integers, and no
    // sign, blank or base prefix makes one.
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
    if (!id || !digits.match(*id).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong n = id->toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

std::optional<std::int64_t> DeviceListPageState::homeIdOf(const QString& key) const
{
    return decimalId(m_lights->placeIdOf(key));
}

QCoro::Task<> DeviceListPageState::_open(DevicePtr device)
{
    const ui::ScreenGuard alive(this);
    ui::Navigator* nav = ui::Navigator::of(m_page);
    if (!device || !nav)
        co_return;
    std::vector<DevicePtr> others;
    for (const auto& [host, controller] : m_lights->_devices) {
        if (controller->online && host != device->host)
            others.push_back(controller);
    }
    ControlServices services;
    services.cloud = m_services.cloud;
    services.clock = m_services.clock;
    services.memory = m_services.memory;
    // The page works on this very object: what it changes shows here too.
    auto* page = new ControlPage(device, std::move(others), deviceTitle(m_page, *device), std::nullopt,
                                 homeIdOf(HomeLights::_keyOf(*device)), services);
    auto pushing = nav->push(page);
    co_await std::move(pushing);
    if (!alive)
        co_return;
    m_lights->_refreshAll();
}

QCoro::Task<> DeviceListPageState::_confirmRemove(DevicePtr device)
{
    const ui::ScreenGuard alive(this);
    if (!device)
        co_return;
    auto asking = _confirm(
        lumavex::tr(m_page, QStringLiteral("removeQ"), {{QStringLiteral("name"), deviceTitle(m_page, *device)}}),
        lumavex::tr(m_page, QStringLiteral("removeBody")), lumavex::tr(m_page, QStringLiteral("remove")));
    const bool yes = co_await std::move(asking);
    if (!alive || !yes)
        co_return;
    co_await m_lights->_remove(device);
}

QCoro::Task<> DeviceListPageState::_openAccount()
{
    const ui::ScreenGuard alive(this);
    auto opening = openAccount(m_page, m_services.cloud);
    co_await std::move(opening);
    if (!alive)
        co_return;
    // A sign-in or sign-out changes the places and the cloud's lights.
    co_await m_lights->_loadPlaces();
    if (!alive)
        co_return;
    redraw();
    m_lights->_refreshAll();
}

QCoro::Task<> DeviceListPageState::_openMembers(PlacePtr place)
{
    const ui::ScreenGuard alive(this);
    auto opening = openMembers(m_page, std::move(place), m_services.cloud);
    co_await std::move(opening);
    if (!alive)
        co_return;
    m_lights->_refreshAll();
}

QCoro::Task<bool> DeviceListPageState::_try(std::function<QCoro::Task<>()> action)
{
    const ui::ScreenGuard alive(this);
    std::exception_ptr failure;
    try {
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (alive)
            redraw();
        co_return true;
    }
    if (alive)
        ui::showSnackBar(m_page, cloudMessage(m_page, failure));
    co_return false;
}

QCoro::Task<bool> DeviceListPageState::_confirm(QString title, QString body, QString confirmLabel)
{
    ui::ConfirmTexts texts;
    texts.title = std::move(title);
    texts.body = std::move(body);
    texts.confirm = std::move(confirmLabel);
    texts.cancel = lumavex::tr(m_page, QStringLiteral("cancel"));
    auto asking = ui::confirm(m_page, std::move(texts));
    co_return co_await std::move(asking);
}

} // namespace lumavex
