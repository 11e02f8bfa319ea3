// The control page once it has a state: the app bar's local actions, the
// sections in their order (banner, hero, brightness, tabs and their panel,
// the controller's cards), pull-to-refresh, and the pieces the sections
// share. The sections are made with the first state and brought up to date
// by every redraw, so a redraw (one per poll) never takes away a control the
// user is holding.

#include "app/control/control_page.h"

#include "app/control/control_page_cards.h"
#include "app/control/control_page_view.h"
#include "app/control/control_sync_links.h"
#include "app/core/l10n.h"
#include "app/ui/app_bar.h"
#include "app/ui/card.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/refresh.h"
#include "app/ui/screen_guard.h"
#include "app/ui/segmented_control.h"
#include "app/ui/slider.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumavex {

QColor hueSatColor(int hue, int sat)
{
    double degrees = std::fmod(scales::hueDegrees(hue), 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return QColor::fromHsvF(float(degrees / 360.0), float(scales::satFraction(sat)), 1.0f);
}

double relativeLuminance(const QColor& c)
{
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

int WidthCard::innerWidth() const
{
    const QMargins m = column()->contentsMargins();
    return std::max(0, width() - m.left() - m.right());
}

void WidthCard::resizeEvent(QResizeEvent* event)
{
    ui::Card::resizeEvent(event);
    if (onWidth)
        onWidth(innerWidth());
}

QColor ControlPageState::lightColor(const LightState& s)
{
    if (s.hasColor() && s.mode != QLatin1String("temp"))
        return hueSatColor(s.hue, s.sat);
    if (s.hasWhite()) {
        // Fixed ends, whatever the light's own limits.
        const double t = std::clamp((s.mireds - 153) / 217.0, 0.0, 1.0);
        const QColor cool(0xDC, 0xE8, 0xFF);
        const QColor warm(0xFF, 0xB0, 0x54);
        const auto mix = [t](double a, double b) { return float(a + (b - a) * t); };
        return QColor::fromRgbF(mix(cool.redF(), warm.redF()), mix(cool.greenF(), warm.greenF()),
                                mix(cool.blueF(), warm.blueF()));
    }
    return QColor(0xFF, 0xD4, 0x9A);
}

ui::Card* ControlPageState::_card(QWidget* content)
{
    auto* card = new ui::Card;
    if (content)
        card->column()->addWidget(content);
    return card;
}

QWidget* ControlPageState::_label(const QString& title, const QString& value)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* name = new ui::Label(title, ui::TextStyle::titleMedium);
    name->setObjectName(QStringLiteral("title"));
    line->addWidget(name, 1);
    // The UI font's figures are of one width, so the value does not jitter
    // while a slider moves.
    auto* shown = new ui::Label(value, ui::TextStyle::titleMedium, ui::Role::onSurfaceVariant);
    shown->setObjectName(QStringLiteral("value"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(shown);
    return row;
}

ui::BigSlider* ControlPageState::_bigSlider(std::function<void()> onChangeEnd, std::function<void(double)> onChanged,
                                            double max, double min, double value, const QGradientStops& background)
{
    auto* slider = new ui::BigSlider;
    slider->setRange(min, max);
    slider->setValue(value);
    if (!background.isEmpty())
        slider->setBackground(background);
    connect(slider, &ui::Slider::changed, this, [onChanged](double v) {
        if (onChanged)
            onChanged(v);
    });
    connect(slider, &ui::Slider::changeEnded, this, [onChangeEnd](double) {
        if (onChangeEnd)
            onChangeEnd();
    });
    return slider;
}

void ControlPageState::makeView()
{
    m_view = std::make_unique<ControlView>();
    ControlView& v = *m_view;
    v.scroll = new QScrollArea;
    v.scroll->setObjectName(QStringLiteral("controls"));
    // No focus stop of its own: the page scrolls it by its keys.
    v.scroll->setFocusPolicy(Qt::NoFocus);
    v.scroll->setFrameShape(QFrame::NoFrame);
    v.scroll->setWidgetResizable(true);
    v.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v.scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    v.column = new QVBoxLayout(list);
    v.column->setContentsMargins(ui::metrics::pagePadding, ui::metrics::gapSmall, ui::metrics::pagePadding,
                                 ui::metrics::pagePadding);
    v.column->setSpacing(ui::metrics::gapMedium);
    v.scroll->setWidget(list);
    m_controls = v.scroll;

    const auto slot = [&v](const QString& name, QVBoxLayout*& layout) {
        auto* holder = new QWidget;
        holder->setObjectName(name);
        layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(ui::metrics::gapMedium);
        v.column->addWidget(holder);
        return holder;
    };
    v.banner = slot(QStringLiteral("bannerSlot"), v.bannerSlot);
    // The sections themselves come with the first state (buildState), in
    // their places between the banner and the cards.
    v.cards = slot(QStringLiteral("cards"), v.cardSlot);
    v.column->addStretch(1);
}

void ControlPageState::fillAppBar()
{
    ui::AppBar* bar = m_page->appBar();
    if (!_remote()) {
        ui::IconButton* music =
            bar->addAction(QStringLiteral("music_note"), lumavex::tr(m_page, QStringLiteral("music")));
        music->setObjectName(QStringLiteral("music"));
        connect(music, &ui::IconButton::clicked, this, [this] { openMusic(); });
        if (_light() == 0) {
            ui::IconButton* sync =
                bar->addAction(QStringLiteral("monitor"), lumavex::tr(m_page, QStringLiteral("ss.title")));
            sync->setObjectName(QStringLiteral("screenSync"));
            connect(sync, &ui::IconButton::clicked, this, [this] { openScreenSync(); });
        }
        ui::IconButton* settings =
            bar->addAction(QStringLiteral("tune"), lumavex::tr(m_page, QStringLiteral("settings")));
        settings->setObjectName(QStringLiteral("settings"));
        connect(settings, &ui::IconButton::clicked, this, [this] { openSettings(); });
    }
    // Pulling the list down, on a desktop: the refresh button and F5.
    const QPointer<ControlPageState> self(this);
    m_view->refresh = new ui::RefreshAction(
        m_page,
        [self]() -> QCoro::Task<> {
            if (!self || !self->shown())
                co_return;
            auto load = self->_load(true);
            co_await std::move(load);
        },
        lumavex::tr(m_page, QStringLiteral("refresh")));
}

QCoro::Task<> ControlPageState::openMusic()
{
    const ui::ScreenGuard alive(this);
    auto open = openMusicPage(m_page, m_page->device, m_page->title);
    co_await std::move(open);
    if (alive)
        _load();
}

QCoro::Task<> ControlPageState::openScreenSync()
{
    const ui::ScreenGuard alive(this);
    auto open = openScreenSyncPage(m_page, m_page->device, m_page->title, false);
    co_await std::move(open);
    if (alive)
        _load();
}

QCoro::Task<> ControlPageState::openSettings()
{
    const ui::ScreenGuard alive(this);
    auto open = openDeviceSettings(m_page, m_page->title, m_page->device->url());
    co_await std::move(open);
    if (alive)
        _load();
}

void ControlPageState::buildState(const LightState& s)
{
    ControlView& v = *m_view;
    buildBanner();
    // Made once, in their order after the banner; updated on every redraw.
    QWidget* hero = _hero(s);
    QWidget* brightness = _brightness(s);
    if (v.column->indexOf(hero) < 0) {
        v.column->insertWidget(1, hero);
        v.column->insertWidget(2, brightness);
        v.tabBar = makeTabBar();
        v.column->insertWidget(3, v.tabBar);
        v.fxPanel = new QWidget;
        v.fxPanel->setObjectName(QStringLiteral("fxPanel"));
        v.fxSlot = new QVBoxLayout(v.fxPanel);
        v.fxSlot->setContentsMargins(0, 0, 0, 0);
        v.column->insertWidget(4, v.fxPanel);
    }
    const QStringList tabs = _tabs(s);
    const QString current = _currentTab(s);
    showTabs(tabs, current);
    if (tabs.contains(kColor)) {
        QWidget* color = _colorPanel(s);
        if (v.column->indexOf(color) < 0)
            v.column->insertWidget(v.column->indexOf(v.tabBar) + 1, color);
    }
    if (tabs.contains(kWhite)) {
        QWidget* white = _whitePanel(s);
        if (v.column->indexOf(white) < 0)
            v.column->insertWidget(v.column->indexOf(v.fxPanel), white);
    }
    if (v.colorPanel)
        v.colorPanel->setVisible(current == kColor);
    if (v.whitePanel)
        v.whitePanel->setVisible(current == kWhite);
    v.fxPanel->setVisible(current == kFx);
    // The panel is made once; it follows `built` to show every state anew.
    if (current == kFx && v.fxSlot->isEmpty() && m_services.cards->effectTab) {
        if (QWidget* fx = m_services.cards->effectTab(m_page, this))
            v.fxSlot->addWidget(fx);
    }
    buildCards();
    emit built(s);
}

void clearPlace(QVBoxLayout* place)
{
    while (QLayoutItem* item = place->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

namespace {

// Puts what `make` makes into `place` when `from` differs in value from what
// the place was made from; otherwise leaves the place (and the widget in it)
// alone. Answers whether the place holds a widget.
bool refill(QVBoxLayout* place, std::optional<Json>& madeFrom, Json from, const std::function<QWidget*()>& make)
{
    // Key order is no change in value: compare as unordered maps.
    if (madeFrom && nlohmann::json(*madeFrom) == nlohmann::json(from))
        return place->count() > 0;
    madeFrom = std::move(from);
    clearPlace(place);
    QWidget* made = make();
    if (made)
        place->addWidget(made);
    return made != nullptr;
}

} // namespace

ControlCardInput ControlPageState::cardInput()
{
    ControlCardInput in;
    in.context = m_page;
    in.device = m_page->device;
    in.host = _host();
    in.extras = &extras();
    in.reload = reload();
    in.page = this;
    in.state = state ? &*state : nullptr;
    in.pixelStrip = _pixelStrip();
    in.clock = m_services.clock;
    return in;
}

void ControlPageState::buildBanner()
{
    ControlView& v = *m_view;
    bool hasBanner = false;
    if (_remote()) {
        // The cloud banner never changes.
        hasBanner = refill(v.bannerSlot, v.bannerFrom, Json("remote"), [this] {
            auto* text = new QWidget;
            auto* line = new QHBoxLayout(text);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(ui::metrics::gapMedium);
            line->addWidget(new ui::IconView(QStringLiteral("cloud"), ui::Role::onTertiaryContainer), 0, Qt::AlignTop);
            auto* words = new ui::Label(lumavex::tr(m_page, QStringLiteral("remoteBanner")), ui::TextStyle::bodyMedium,
                                        ui::Role::onTertiaryContainer);
            words->setObjectName(QStringLiteral("remoteBanner"));
            words->setWordWrap(true);
            line->addWidget(words, 1);
            ui::Card* card = _card(text);
            card->setRole(ui::Role::tertiaryContainer);
            return static_cast<QWidget*>(card);
        });
    } else {
        // The update banner follows the controller's update answer by value:
        // a load that brings the same answer keeps the banner (and its poll).
        const ControlCardSlot& slot = m_services.cards->banner;
        const ControlCardInput in = cardInput();
        hasBanner = refill(v.bannerSlot, v.bannerFrom, slot.from(in), [&] { return slot.make(in); });
    }
    v.banner->setVisible(hasBanner);
}

void ControlPageState::buildCards()
{
    ControlView& v = *m_view;
    if (_remote()) {
        v.cards->hide();
        return;
    }
    // The cards keep their own state (an open editor, a switch, focus): each
    // is made again only when what it is made from changed in value, or
    // after a write of its own (reloadCard).
    const std::vector<ControlCardSlot>& table = m_services.cards->cards;
    if (v.cardPlaces.empty()) {
        for (const ControlCardSlot& slot : table) {
            ControlView::CardPlace place;
            place.holder = new QWidget;
            place.holder->setObjectName(slot.name);
            place.layout = new QVBoxLayout(place.holder);
            place.layout->setContentsMargins(0, 0, 0, 0);
            v.cardSlot->addWidget(place.holder);
            v.cardPlaces.push_back(place);
        }
    }
    ControlCardInput in = cardInput();
    bool any = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        ControlView::CardPlace& place = v.cardPlaces[i];
        // After a write of its own a card is put back on the controller's data.
        in.reload = reloadCard(i);
        const bool hasCard = refill(place.layout, place.from, table[i].from(in), [&] { return table[i].make(in); });
        place.holder->setVisible(hasCard);
        any = any || hasCard;
    }
    v.cards->setVisible(any);
}

} // namespace lumavex
