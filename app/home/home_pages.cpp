#include "app/home/home_pages.h"

#include "app/core/l10n.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"

#include <QPointer>

namespace lumavex {

namespace {

// A page with its title and nothing else yet.
QCoro::Task<QVariant> pushTitled(QWidget* context, const QString& key)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav)
        co_return QVariant();
    auto* page = new ui::Page;
    page->setObjectName(key);
    page->setTitle(lumavex::tr(context, key));
    auto pushing = nav->push(page);
    co_return co_await std::move(pushing);
}

} // namespace

QCoro::Task<bool> openFxGallery(QWidget* context, std::vector<DevicePtr> devices, std::optional<QString> host,
                                std::optional<std::array<int, 3>> color)
{
    Q_UNUSED(devices);
    Q_UNUSED(host);
    Q_UNUSED(color);
    auto pushing = pushTitled(context, QStringLiteral("fxLibrary"));
    const QVariant answer = co_await std::move(pushing);
    co_return answer.toBool();
}

QCoro::Task<> openAbout(QWidget* context)
{
    auto pushing = pushTitled(context, QStringLiteral("about"));
    co_await std::move(pushing);
}

} // namespace lumavex
