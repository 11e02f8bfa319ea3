// Which tabs a light offers and which one is shown, and the tab bar.

#include "app/control/control_page.h"

#include "app/control/control_page_view.h"
#include "app/core/l10n.h"
#include "app/ui/haptics.h"
#include "app/ui/segmented_control.h"

namespace lumavex {

// Works out which of the colour, white and effect tabs a light offers, which one is open, and
// keeps the tab bar in step. _tabs derives the keys from the state in a fixed order and
// _currentTab picks one of them. A tap on the bar only stores chosenTab and asks for a redraw.
QStringList ControlPageState::_tabs(const LightState& s)
{
    QStringList tabs;
    if (s.hasColor())
        tabs << kColor;
    if (s.hasWhite())
        tabs << kWhite;
    // An effect list with a single entry offers no choice and gives no tab by itself; one
    // non-empty library, 2D or sound list is enough.
    if (s.fxList.size() >= 2 || !s.fxLib.isEmpty() || !s.fx2d.isEmpty() || !s.fxSound.isEmpty())
        tabs << kFx;
    return tabs;
}

QString ControlPageState::_currentTab(const LightState& s) const
{
    const QStringList tabs = _tabs(s);
    // The user's choice wins while the light offers that tab. Otherwise a running effect goes
    // before white mode, and the first tab is the fallback.
    if (chosenTab && tabs.contains(*chosenTab))
        return *chosenTab;
    if (s.fx != QLatin1String("none") && tabs.contains(kFx))
        return kFx;
    if (s.mode == QLatin1String("temp") && tabs.contains(kWhite))
        return kWhite;
    return tabs.isEmpty() ? QString() : tabs.front();
}

ui::SegmentedControl* ControlPageState::makeTabBar()
{
    auto* bar = new ui::SegmentedControl;
    bar->setObjectName(QStringLiteral("tabs"));
    bar->setShowCheck(false);
    connect(bar, &ui::SegmentedControl::chosen, this, [this](const QString& key) {
        ui::haptics::selectionClick();
        chosenTab = key;
        redraw();
    });
    return bar;
}

void ControlPageState::showTabs(const QStringList& tabs, const QString& current)
{
    ControlView& v = *m_view;
    // Segments are rebuilt only when the keys differ; the selection is set afterwards on every
    // call.
    if (v.tabKeys != tabs) {
        v.tabKeys = tabs;
        v.tabBar->clear();
        for (const QString& key : tabs) {
            if (key == kColor)
                v.tabBar->addSegment(key, lumavex::tr(m_page, QStringLiteral("color")), QStringLiteral("palette"));
            else if (key == kWhite)
                v.tabBar->addSegment(key, lumavex::tr(m_page, QStringLiteral("white")), QStringLiteral("wb_sunny"));
            else
                v.tabBar->addSegment(key, lumavex::tr(m_page, QStringLiteral("effect")),
                                     QStringLiteral("auto_awesome"));
        }
    }
    v.tabBar->setSelected(current);
    // A single tab shows its panel without a bar.
    v.tabBar->setVisible(tabs.size() >= 2);
}

} // namespace lumavex
