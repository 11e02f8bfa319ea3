#include "app/control/control_sync_links.h"

#include "app/core/l10n.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/web_page.h"

namespace lumavex {

namespace {

QCoro::Task<> pushLinkedPage(QWidget* context, ui::Page* page)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav) {
        delete page;
        co_return;
    }
    auto pushing = nav->push(page);
    co_await std::move(pushing);
}

// A page with its title and nothing else yet.
ui::Page* titledPage(const QString& name, const QString& title)
{
    auto* page = new ui::Page;
    page->setObjectName(name);
    page->setTitle(title);
    return page;
}

} // namespace

QCoro::Task<> openMusicPage(QWidget* context, DevicePtr device, QString title)
{
    Q_UNUSED(device);
    Q_UNUSED(title);
    auto pushing =
        pushLinkedPage(context, titledPage(QStringLiteral("musicPage"), lumavex::tr(context, QStringLiteral("music"))));
    co_await std::move(pushing);
}

QCoro::Task<> openScreenSyncPage(QWidget* context, DevicePtr device, QString title, bool camera)
{
    Q_UNUSED(device);
    Q_UNUSED(title);
    Q_UNUSED(camera);
    auto pushing = pushLinkedPage(
        context, titledPage(QStringLiteral("screenSyncPage"), lumavex::tr(context, QStringLiteral("ss.title"))));
    co_await std::move(pushing);
}

QCoro::Task<> openDeviceSettings(QWidget* context, QString title, QString url)
{
    auto pushing = pushLinkedPage(context, new ui::WebPage(std::move(title), std::move(url)));
    co_await std::move(pushing);
}

} // namespace lumavex
