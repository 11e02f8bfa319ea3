/*
 * Opens the music, screen sync and web screens over the navigator found from a context widget, and
 * completes when the awaited open or push does. Without a navigator nothing opens and the call
 * just ends. The two sync screens are opened by their page classes, while the web page is made
 * here and goes through pushLinkedPage.
 */
#include "app/control/control_sync_links.h"

#include "app/core/device_title.h"
#include "app/sync/music_page.h"
#include "app/sync/screen_sync_page.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/web_page.h"

namespace lumavex {

namespace {

QCoro::Task<> pushLinkedPage(QWidget* context, ui::Page* page)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav) {
        // No navigator takes the page over, so it is deleted here or it would leak.
        delete page;
        co_return;
    }
    auto pushing = nav->push(page);
    co_await std::move(pushing);
}

} // namespace

QCoro::Task<> openMusicPage(QWidget* context, DevicePtr device, QString title)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav)
        co_return;
    auto opening = MusicPage::open(*nav, std::move(device), std::move(title), &deviceTitle);
    co_await std::move(opening);
}

QCoro::Task<> openScreenSyncPage(QWidget* context, DevicePtr device, QString title, bool camera, CameraBackend* cameras)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav)
        co_return;
    auto opening = ScreenSyncPage::open(*nav, std::move(device), std::move(title), nullptr, camera, cameras);
    co_await std::move(opening);
}

QCoro::Task<> openDeviceSettings(QWidget* context, QString title, QString url)
{
    auto pushing = pushLinkedPage(context, new ui::WebPage(std::move(title), std::move(url)));
    co_await std::move(pushing);
}

} // namespace lumavex
