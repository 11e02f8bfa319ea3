// What the home screen shows so far: the searching or not-found view, one
// row per known light, and adding a controller by its address. The full
// screen (cards, places, home bar, menus) builds on this.

#include "app/home/home_screen.h"

#include "app/core/api_device.h"
#include "app/core/l10n.h"
#include "app/ui/app_bar.h"
#include "app/ui/dialog.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/metrics.h"
#include "app/ui/progress.h"
#include "app/ui/refresh.h"
#include "app/ui/screen_guard.h"
#include "app/ui/section_label.h"
#include "app/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace lumavex {

namespace {

// The seed colour of the theme, which the app bar's bulb is drawn in.
const QColor kSeed = QColor::fromRgba(0xFF2563EB);
// A light that is on.
const QColor kAmber = QColor::fromRgba(0xFFFFB300);

} // namespace

void DeviceListPageState::setUpView()
{
    ui::AppBar* bar = m_page->appBar();
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(ui::metrics::gapSmall);
    auto* bulb = new ui::IconView(QStringLiteral("lightbulb"));
    bulb->setColor(kSeed);
    titleRow->addWidget(bulb);
    auto* word = new ui::Label(QStringLiteral("LUMAVEX"), ui::TextStyle::titleLarge);
    word->setObjectName(QStringLiteral("homeTitle"));
    titleRow->addWidget(word);
    titleRow->addStretch();
    bar->setTitleWidget(title);

    ui::IconButton* add = bar->addAction(QStringLiteral("add"), lumavex::tr(m_page, QStringLiteral("addByIp")));
    add->setObjectName(QStringLiteral("addByIp"));
    connect(add, &ui::IconButton::clicked, this, [this] { _addByAddress(); });
    new ui::RefreshAction(
        m_page, [this] { return _onPull(); }, lumavex::tr(m_page, QStringLiteral("refresh")));

    m_body = new QWidget;
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(0, ui::metrics::gapSmall, 0, ui::metrics::pagePadding);
    m_column->setSpacing(0);
    m_page->setBody(m_body);
}

void DeviceListPageState::build()
{
    if (!m_column)
        return;
    // The view is made afresh: nothing in it keeps state of its own yet.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the view at once; deleted once whatever it is doing ends.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }

    std::vector<DevicePtr> lights = _all();
    std::stable_sort(lights.begin(), lights.end(), [this](const DevicePtr& a, const DevicePtr& b) {
        if (a->online != b->online)
            return a->online;
        // Code unit by code unit, so upper case sorts before lower case.
        return deviceTitle(m_page, *a) < deviceTitle(m_page, *b);
    });

    if (lights.empty()) {
        m_column->addWidget(searchView(), 1);
    } else {
        for (const DevicePtr& light : lights) {
            m_column->addWidget(tile(light));
            m_column->addWidget(new ui::Divider);
        }
        m_column->addStretch(1);
    }
    emit built();
}

QWidget* DeviceListPageState::searchView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("searchView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(ui::metrics::gapExtraLarge, 96, ui::metrics::gapExtraLarge, 0);
    column->setSpacing(ui::metrics::gapLarge);
    if (_searching) {
        auto* spinner = new ui::Spinner;
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        auto* text = new ui::Label(lumavex::tr(m_page, QStringLiteral("searching")), ui::TextStyle::titleMedium);
        text->setObjectName(QStringLiteral("searching"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    } else {
        auto* bulb = new ui::IconView(QStringLiteral("lightbulb_outline"), ui::Role::outline);
        bulb->setIconSize(72);
        column->addWidget(bulb, 0, Qt::AlignHCenter);
        auto* text = new ui::Label(lumavex::tr(m_page, QStringLiteral("notFound")), ui::TextStyle::titleMedium);
        text->setObjectName(QStringLiteral("notFound"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    }
    auto* hint = new ui::Label(lumavex::tr(m_page, QStringLiteral("sameWifi")), ui::TextStyle::bodyMedium,
                               ui::Role::onSurfaceVariant);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    // The full width of the column: an aligned item would not get the height
    // its wrapped lines need.
    column->addWidget(hint);
    column->addStretch(1);
    return view;
}

ui::ListRow* DeviceListPageState::tile(const DevicePtr& device)
{
    QStringList parts{device->host};
    if (device->online) {
        if (device->on.value_or(false) && device->level)
            parts << lumavex::tr(m_page, QStringLiteral("brightness")) + QLatin1Char(' ')
                    + QString::number(scales::levelPercent(*device->level)) + QLatin1Char('%');
        if (device->rssi)
            parts << QString::number(*device->rssi) + QStringLiteral(" dBm");
    } else {
        parts << lumavex::tr(m_page, QStringLiteral("offline"));
    }
    auto* row = new ui::ListRow(deviceTitle(m_page, *device), parts.join(QStringLiteral(" · ")));
    row->setObjectName(QStringLiteral("light"));
    row->setProperty("host", device->host);
    row->setProperty("online", device->online);
    row->setLeadingIcon(QStringLiteral("lightbulb"), ui::Role::outline);
    if (device->online && device->on.value_or(false))
        row->leadingIcon()->setColor(kAmber);
    return row;
}

QCoro::Task<> DeviceListPageState::_addByAddress()
{
    const ui::ScreenGuard alive(this);
    ui::TextQuestion question;
    question.title = lumavex::tr(m_page, QStringLiteral("addByIp"));
    question.hint = lumavex::tr(m_page, QStringLiteral("ipHint"));
    question.ok = lumavex::tr(m_page, QStringLiteral("add"));
    question.cancel = lumavex::tr(m_page, QStringLiteral("cancel"));
    // Room for a host name and port, not only an address.
    question.maxLength = 255;
    auto asking = ui::askText(m_page, question);
    const std::optional<QString> host = co_await std::move(asking);
    if (!alive || !host)
        co_return;
    auto adding = _addManual(*host);
    const bool answered = co_await std::move(adding);
    if (!alive)
        co_return;
    redraw();
    if (!answered)
        ui::showSnackBar(m_page,
                         lumavex::tr(m_page, QStringLiteral("savedOffline"), {{QStringLiteral("host"), *host}}));
}

} // namespace lumavex
