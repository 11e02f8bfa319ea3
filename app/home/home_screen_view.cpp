// The body of the home screen: the lights (cards in a grid or list tiles),
// the empty-place view and the search view with its away card; and adding a
// controller by its address.

#include "app/home/home_screen.h"

#include "app/core/api_device.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/dialog.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/metrics.h"
#include "app/ui/progress.h"
#include "app/ui/screen_guard.h"
#include "app/ui/section_label.h"
#include "app/ui/snack_bar.h"

#include <QVBoxLayout>

#include <algorithm>

namespace lumavex {

std::vector<DevicePtr> DeviceListPageState::shownLights()
{
    std::vector<DevicePtr> lights = m_lights->_all();
    std::stable_sort(lights.begin(), lights.end(), [this](const DevicePtr& a, const DevicePtr& b) {
        if (a->online != b->online)
            return a->online;
        // Code unit by code unit, so upper case sorts before lower case.
        return deviceTitle(m_page, *a) < deviceTitle(m_page, *b);
    });
    return lights;
}

void DeviceListPageState::build()
{
    if (!m_column)
        return;
    fillAppBar();
    // The update bar is made again only for another offer.
    if (_update != m_updateShown || bool(_update) != bool(m_updateBarView)) {
        dropWidget(m_updateBarView);
        m_updateShown = _update;
        if (_update) {
            m_updateBarView = _updateBar(*_update);
            m_top->addWidget(m_updateBarView);
        }
    }

    const std::vector<DevicePtr> lights = shownLights();
    showLights(lights);
    if (!lights.empty()) {
        showInstead(QString(), {});
    } else if (m_lights->_pl && m_lights->_pl->placeCount() > 1) {
        const QString name = m_lights->_pl->shownName();
        showInstead(QStringLiteral("empty:") + name, [this] { return emptyPlaceView(); });
    } else {
        showInstead(m_lights->_searching ? QStringLiteral("searching") : QStringLiteral("notFound"),
                    [this] { return searchView(); });
    }
    emit built();
}

namespace {

// A light's key among the widgets kept across redraws.
QString viewKey(const Device& device)
{
    return device.host + QLatin1Char('#') + QString::number(device.light);
}

} // namespace

void DeviceListPageState::showLights(const std::vector<DevicePtr>& lights)
{
    QStringList keys;
    for (const DevicePtr& light : lights)
        keys << viewKey(*light);
    // Only one kind is shown; the other is dropped.
    const QStringList cardKeys = _grid ? keys : QStringList();
    const QStringList tileKeys = _grid ? QStringList() : keys;
    const std::vector<LightCard*> cards = m_cards.sync(cardKeys, [](const QString&) { return new LightCard; });
    const std::vector<LightTile*> tiles = m_tiles.sync(tileKeys, [](const QString&) { return new LightTile; });
    for (std::size_t i = 0; i < cards.size(); ++i) {
        cards[i]->setLook(cardLook(*lights[i]), cardActions(lights[i]));
        cards[i]->setProperty("host", lights[i]->host);
        cards[i]->setProperty("online", lights[i]->online);
    }
    for (std::size_t i = 0; i < tiles.size(); ++i)
        tiles[i]->setLook(tileLook(*lights[i]), cardActions(lights[i]));

    m_lightGrid->setViews(std::vector<QWidget*>(cards.begin(), cards.end()));
    m_lightGrid->setVisible(!cards.empty());
    m_lightColumn->setTiles(std::vector<QWidget*>(tiles.begin(), tiles.end()));
    m_lightColumn->setVisible(!tiles.empty());
}

std::vector<QWidget*> DeviceListPageState::lightViews() const
{
    return _grid ? m_lightGrid->views() : m_lightColumn->tiles();
}

void DeviceListPageState::showInstead(const QString& kind, const std::function<QWidget*()>& make)
{
    if (kind == m_insteadKind && (kind.isEmpty() || m_instead))
        return;
    dropWidget(m_instead);
    m_insteadKind = kind;
    if (kind.isEmpty())
        return;
    m_instead = make();
    // Before the closing stretch.
    m_column->insertWidget(m_column->count() - 1, m_instead, 1);
}

QWidget* DeviceListPageState::emptyPlaceView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("emptyPlace"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(ui::metrics::gapExtraLarge, 96, ui::metrics::gapExtraLarge, 0);
    column->setSpacing(ui::metrics::gapLarge);
    auto* pin = new ui::IconView(QStringLiteral("location_on"), ui::Role::outline);
    pin->setIconSize(72);
    column->addWidget(pin, 0, Qt::AlignHCenter);
    auto* title =
        new ui::Label(lumavex::tr(m_page, QStringLiteral("placeEmptyT"),
                                  {{QStringLiteral("name"), m_lights->_pl ? m_lights->_pl->shownName() : QString()}}),
                      ui::TextStyle::titleMedium);
    title->setObjectName(QStringLiteral("placeEmptyT"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* text = new ui::Label(lumavex::tr(m_page, QStringLiteral("placeEmptyB")), ui::TextStyle::bodyMedium,
                               ui::Role::onSurfaceVariant);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* add =
        new ui::Button(QStringLiteral("add"), lumavex::tr(m_page, QStringLiteral("addNew")), ui::Button::Kind::Tonal);
    add->setObjectName(QStringLiteral("addNew"));
    connect(add, &ui::Button::clicked, this, [this] { _setupNew(); });
    column->addWidget(add, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget* DeviceListPageState::searchView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("searchView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(ui::metrics::gapExtraLarge, 96, ui::metrics::gapExtraLarge, 0);
    column->setSpacing(ui::metrics::gapLarge);
    if (m_lights->_searching) {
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
    if (!m_lights->_searching)
        column->addWidget(awayCard());
    column->addStretch(1);
    return view;
}

QWidget* DeviceListPageState::awayCard()
{
    auto* card = new ui::Card;
    card->setObjectName(QStringLiteral("away"));
    auto* title = new ui::Label(lumavex::tr(m_page, QStringLiteral("awayT")), ui::TextStyle::titleMedium);
    title->setObjectName(QStringLiteral("awayT"));
    title->setWordWrap(true);
    card->column()->addWidget(title);
    auto* text = new ui::Label(lumavex::tr(m_page, QStringLiteral("awayB")), ui::TextStyle::bodyMedium,
                               ui::Role::onSurfaceVariant);
    text->setWordWrap(true);
    card->column()->addWidget(text);
    return card;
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
    auto adding = m_lights->_addManual(*host);
    const bool answered = co_await std::move(adding);
    if (!alive)
        co_return;
    redraw();
    if (!answered)
        ui::showSnackBar(m_page,
                         lumavex::tr(m_page, QStringLiteral("savedOffline"), {{QStringLiteral("host"), *host}}));
}

} // namespace lumavex
