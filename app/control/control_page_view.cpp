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
    if (current == kFx && v.fxSlot->isEmpty()) {
        if (QWidget* fx = effectTab(m_page, this))
            v.fxSlot->addWidget(fx);
    }
    buildCards(s);
}

void ControlPageState::buildBanner()
{
    ControlView& v = *m_view;
    // The cloud banner never changes; the update banner follows the
    // controller's update answer.
    const void* from = _remote() ? static_cast<const void*>(this) : (_x ? _x->update.get() : nullptr);
    if (v.bannerFrom == from)
        return;
    v.bannerFrom = from;
    while (QLayoutItem* item = v.bannerSlot->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    QWidget* banner = nullptr;
    if (_remote()) {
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
        banner = card;
    } else {
        banner = updateBanner(m_page, _host(), _x ? _x->update : nullptr);
    }
    if (banner)
        v.bannerSlot->addWidget(banner);
    v.banner->setVisible(banner != nullptr);
}

void ControlPageState::buildCards(const LightState& s)
{
    ControlView& v = *m_view;
    if (_remote()) {
        v.cards->hide();
        return;
    }
    // The cards keep their own state (an open editor, a switch): they are
    // made again only when what they are made from changed.
    const bool stairs = s.fxList.contains(QStringLiteral("stairway"));
    ControlView::CardsFrom from{{}, s.scene, _pixelStrip(), stairs};
    if (_x) {
        // A load that brought a new answer replaces its pointer.
        for (const JsonPtr* p : {&_x->scenes, &_x->energy, &_x->zones, &_x->link, &_x->playlist, &_x->layout,
                                 &_x->features, &_x->schedules, &_x->rules, &_x->userFx})
            from.extras.push_back(p->get());
    }
    if (v.cardsFrom && *v.cardsFrom == from)
        return;
    v.cardsFrom = from;
    while (QLayoutItem* item = v.cardSlot->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    ControlCardInput in;
    in.context = m_page;
    in.device = m_page->device;
    in.host = _host();
    in.extras = &extras();
    in.reload = reload();
    std::vector<QWidget*> made;
    made.push_back(scenesCard(in, s.scene));
    made.push_back(sleepCard(in));
    made.push_back(timeCard(in));
    made.push_back(rulesCard(in, stairs));
    if (_pixelStrip()) {
        made.push_back(wallCard(in));
        made.push_back(zonesCard(in));
        made.push_back(linkCard(in));
    }
    made.push_back(energyCard(in));
    if (m_page->device->id)
        made.push_back(remoteControlCard(in, this));
    for (QWidget* card : made) {
        if (card)
            v.cardSlot->addWidget(card);
    }
    v.cards->setVisible(v.cardSlot->count() > 0);
}

} // namespace lumavex
