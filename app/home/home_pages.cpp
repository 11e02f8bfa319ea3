/*
 * Opens the screens reached from the home screen by pushing a page on the navigator found from a
 * widget, and ends each task once that page is closed. The plain screens go through one helper
 * that takes a page factory; the gallery has its own path, since it converts a colour first and
 * brings an answer back.
 */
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
#include <functional>
#include <utility>

namespace lumavex {

QCoro::Task<bool> openFxGallery(QWidget* context, std::vector<DevicePtr> devices, std::optional<QString> host,
                                std::optional<std::array<int, 3>> color)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav)
        co_return false;
    // Clamped before the narrowing cast, which would wrap instead: 300 becomes 255 and not 44, -5
    // becomes 0 and not 251.
    std::optional<FxRgb> rgb;
    if (color)
        rgb = FxRgb{static_cast<std::uint8_t>(std::clamp((*color)[0], 0, 255)),
                    static_cast<std::uint8_t>(std::clamp((*color)[1], 0, 255)),
                    static_cast<std::uint8_t>(std::clamp((*color)[2], 0, 255))};
    auto* page = new FxGalleryPage(std::move(host), std::move(devices), rgb);
    auto pushing = nav->push(page);
    const QVariant answer = co_await std::move(pushing);
    // An invalid QVariant converts to false, so a page closed without an answer counts as nothing
    // saved.
    co_return answer.toBool();
}

namespace {

// The page `make` gives, pushed over the context's navigator; completes when
// it is closed. Nothing is made without a navigator.
QCoro::Task<> openOver(QWidget* context, std::function<ui::Page*()> make)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav)
        co_return;
    auto pushing = nav->push(make());
    co_await std::move(pushing);
}

} // namespace

QCoro::Task<> openAbout(QWidget* context)
{
    return openOver(context, [] { return new AboutPage; });
}

QCoro::Task<> openAccount(QWidget* context, Cloud* cloud)
{
    return openOver(context, [cloud] { return new AccountPage(cloud); });
}

QCoro::Task<> openVoice(QWidget* context, Cloud* cloud)
{
    return openOver(context, [cloud] { return new VoicePage(cloud); });
}

QCoro::Task<> openMembers(QWidget* context, PlacePtr place, Cloud* cloud)
{
    // Captured by value: this is no coroutine, so its parameters are gone once it has returned the
    // task.
    return openOver(context, [place = std::move(place), cloud] { return new MembersPage(place, cloud); });
}

} // namespace lumavex
