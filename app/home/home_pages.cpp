#include "app/home/home_pages.h"

#include "app/core/cloud.h"
#include "app/core/l10n.h"
#include "app/effects/fx_gallery_page.h"
#include "app/home/about_page.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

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

QCoro::Task<> openAccount(QWidget* context)
{
    auto pushing = pushTitled(context, QStringLiteral("account"));
    co_await std::move(pushing);
}

QCoro::Task<> openMembers(QWidget* context, PlacePtr place)
{
    Q_UNUSED(place);
    auto pushing = pushTitled(context, QStringLiteral("members"));
    co_await std::move(pushing);
}

QString cloudMessage(const QWidget* context, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& e) {
        if (e.code == 0)
            return lumavex::tr(context, QStringLiteral("cloudNoNet"));
        if (e.code == 429)
            return lumavex::tr(context, QStringLiteral("tooMany"));
        // The service's phrases, in the order they are tried; exact case.
        static const std::array<std::pair<const char*, const char*>, 8> phrases{{
            {"wrong email or password", "wrongLogin"},
            {"email not verified", "notVerified"},
            {"bad code", "badCode"},
            {"bad or expired code", "badInvite"},
            {"only an admin", "adminOnly"},
            {"needs an admin", "needAdmin"},
            {"only member", "onlyMember"},
            {"password: 10", "pwShort"},
        }};
        for (const auto& [phrase, key] : phrases) {
            if (e.message.contains(QLatin1String(phrase)))
                return lumavex::tr(context, QLatin1String(key));
        }
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace lumavex
