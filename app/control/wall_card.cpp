/*
 * Shows how a strip is laid out as a wall and lets the user change it. wallCard() reads the layout
 * answer in the page's extras and gives either null or a card, which builds its widgets once from
 * its own WallInfo. Choosing a mapping and opening the setup page each run as a coroutine that
 * ends by calling the page's reload; the card never reads the controller's answer itself. As the
 * card may be gone when a coroutine resumes, each one copies the reload callback before it waits
 * and touches no member afterwards.
 */
#include "app/control/wall_card.h"

#include "app/control/card_head.h"
#include "app/core/l10n.h"
#include "app/effects/wall_info.h"
#include "app/effects/wall_page.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/dropdown.h"
#include "app/ui/haptics.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/navigator.h"

#include <QHBoxLayout>

#include <exception>
#include <functional>

namespace lumavex {

namespace {

// Holds a parsed copy of the layout, so it does not depend on the page's extras after
// construction.
class WallCard : public ui::Card {
public:
    // A child of the page from the start, so that its texts follow the page's language.
    WallCard(const ControlCardInput& in, WallInfo info, Clock* clock)
        : ui::Card(ui::Card::Kind::Filled, in.context),
          device(in.device),
          info(std::move(info)),
          onChanged(in.reload),
          m_clock(clock)
    {
        setObjectName(QStringLiteral("wallCard"));
        makeView();
    }

    const DevicePtr device;
    WallInfo info;
    const std::function<void()> onChanged;

private:
    QString t(const char* key, const TrArgs& args = {}) const
    {
        return lumavex::tr(this, QString::fromLatin1(key), args);
    }
    void makeView();
    QCoro::Task<> _mapping(QString key);
    QCoro::Task<> openPage();

    Clock* m_clock;
    // Stays null for a line layout, which has no dropdown; _mapping() may use it unchecked because
    // it is reached only through that dropdown's signal.
    ui::Dropdown* m_mapping = nullptr;
};

void WallCard::makeView()
{
    column()->setSpacing(ui::metrics::gapMedium);
    column()->addWidget(_head(this, QStringLiteral("grid_on"), t("wlTitle")));
    const bool line = info.layout.type == WallType::line;
    if (!line) {
        QString summary = wallTypeName(this, info.layout);
        // Without coordinates (an answer beyond any picture) the count is unknown.
        if (const std::optional<WallCoords> c = info.coords())
            summary += QStringLiteral(" · ") + t("wlPx", {{QStringLiteral("n"), c->map.placed}});
        auto* l = new ui::Label(summary, ui::TextStyle::bodyMedium);
        l->setObjectName(QStringLiteral("summary"));
        l->setWordWrap(true);
        column()->addWidget(l);

        auto* row = new QWidget;
        // Hides the bool of the same name until this block ends; the button at the bottom reads
        // the bool again.
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(ui::metrics::gapMedium);
        auto* label = new ui::Label(t("wlMapping"), ui::TextStyle::bodyMedium, ui::Role::onSurfaceVariant);
        label->setWordWrap(true);
        line->addWidget(label, 1);
        m_mapping = new ui::Dropdown;
        m_mapping->setObjectName(QStringLiteral("mapping"));
        m_mapping->setAccessibleName(label->text());
        // The mapping's name serves three times: as the item's key, as the end of the text key
        // after "wlMap.", and as the value _mapping() sends.
        for (std::string_view name : kWallMappingNames) {
            const QString key = qstr(std::string(name));
            m_mapping->addItem(key, lumavex::tr(this, QStringLiteral("wlMap.") + key));
        }
        m_mapping->setCurrent(qstr(std::string(lumavex::name(info.mapping))));
        connect(m_mapping, &ui::Dropdown::chosen, this, [this](const QString& key) { _mapping(key); });
        line->addWidget(m_mapping, 0, Qt::AlignVCenter);
        column()->addWidget(row);
    } else {
        auto* l = new ui::Label(t("wlNone"), ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
        l->setObjectName(QStringLiteral("summary"));
        l->setWordWrap(true);
        column()->addWidget(l);
    }

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addStretch(1);
    // A line layout offers to set a wall up, any other to edit the one there is; both lead to the
    // same page.
    auto* open = new ui::Button(t(line ? "wlSetUp" : "wlEdit"), ui::Button::Kind::Tonal);
    open->setObjectName(QStringLiteral("open"));
    open->setAccessibleName(open->text());
    connect(open, &ui::Button::clicked, this, [this] { openPage(); });
    bar->addWidget(open);
    column()->addLayout(bar);
}

QCoro::Task<> WallCard::_mapping(QString key)
{
    // The index in kWallMappingNames is cast to the enum, so the table has to keep the enum's
    // order. A key that is not in it leaves this empty, and nothing is changed or sent.
    std::optional<WallMapping> mapping;
    for (std::size_t i = 0; i < std::size(kWallMappingNames); ++i)
        if (key == qstr(std::string(kWallMappingNames[i])))
            mapping = static_cast<WallMapping>(i);
    if (!mapping)
        co_return;
    ui::haptics::selectionClick();
    // Set before the request goes out, so that a setup page opened while it is still under way is
    // given the new mapping.
    info.mapping = *mapping;
    m_mapping->setCurrent(key);
    // Copied: the card is made again (or gone) by the time the answer is in.
    const std::function<void()> reload = onChanged;
    Json body = Json::object();
    body["mapping"] = stdstr(key);
    // No token, and a failure is not reported: the reload shows what the
    // controller holds.
    auto sending = Extras::post(device->host, QStringLiteral("/api/layout"), std::move(body));
    // The card may be deleted during this wait: from here on only locals are used.
    co_await std::move(sending);
    if (reload)
        reload();
}

QCoro::Task<> WallCard::openPage()
{
    // Without a navigator there is no page to show, and the reload is left out too.
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav)
        co_return;
    const std::function<void()> reload = onChanged;
    auto pushing = nav->push(new WallPage(device, info, m_clock));
    co_await std::move(pushing);
    if (reload)
        reload();
}

} // namespace

QWidget* wallCard(const ControlCardInput& in, Clock* clock)
{
    // The order matters: each pointer is tested before it is followed, and the layout must be an
    // object before its emptiness says anything.
    if (!in.extras || !in.extras->layout || !in.extras->layout->is_object() || in.extras->layout->empty() || !in.device)
        return nullptr;
    // Covers the building of the widgets as well as the parsing, so an exception from either gives
    // no card.
    try {
        WallInfo info(*in.extras->layout);
        if (!info.supported)
            return nullptr;
        return new WallCard(in, std::move(info), clock);
    } catch (const std::exception&) {
        // An answer that does not read as a wall shows no card.
        return nullptr;
    }
}

QWidget* wallCard(const ControlCardInput& in)
{
    // The setup page's press runs on the page's clock.
    return wallCard(in, in.clock);
}

} // namespace lumavex
