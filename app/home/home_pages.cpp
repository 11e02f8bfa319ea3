#include "app/home/home_pages.h"

#include "app/core/l10n.h"
#include "app/effects/fx_gallery_page.h"
#include "app/home/about_page.h"
#include "app/home/account_page.h"
#include "app/home/members_page.h"
#include "app/home/voice_page.h"
#include "app/ui/navigator.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace lumavex {

QCoro::Task<bool> openFxGallery(QWidget* context, std::vector<DevicePtr> devices, std::optional<QString> host,
                                std::optional<std::array<int, 3>> color)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav)
        co_return false;
    std::optional<FxRgb> rgb;
    if (color)
        rgb = FxRgb{static_cast<std::uint8_t>(std::clamp((*color)[0], 0, 255)),
                    static_cast<std::uint8_t>(std::clamp((*color)[1], 0, 255)),
                    static_cast<std::uint8_t>(std::clamp((*color)[2], 0, 255))};
    auto* page = new FxGalleryPage(std::move(host), std::move(devices), rgb);
    auto pushing = nav->push(page);
    const QVariant answer = co_await std::move(pushing);
    co_return answer.toBool();
}

QCoro::Task<> openAbout(QWidget* context)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav)
        co_return;
    auto pushing = nav->push(new AboutPage);
    co_await std::move(pushing);
}

QCoro::Task<> openAccount(QWidget* context, Cloud* cloud)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav)
        co_return;
    auto pushing = nav->push(new AccountPage(cloud));
    co_await std::move(pushing);
}

QCoro::Task<> openVoice(QWidget* context, Cloud* cloud)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav)
        co_return;
    auto pushing = nav->push(new VoicePage(cloud));
    co_await std::move(pushing);
}

QCoro::Task<> openMembers(QWidget* context, PlacePtr place, Cloud* cloud)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav)
        co_return;
    auto pushing = nav->push(new MembersPage(std::move(place), cloud));
    co_await std::move(pushing);
}

} // namespace lumavex
