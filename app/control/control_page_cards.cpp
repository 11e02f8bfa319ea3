// The cards not built yet show nothing.

#include "app/control/control_page_cards.h"

namespace lumavex {

QWidget* updateBanner(QWidget*, const QString&, const JsonPtr&)
{
    return nullptr;
}

QWidget* scenesCard(const ControlCardInput&, std::optional<int>)
{
    return nullptr;
}

QWidget* sleepCard(const ControlCardInput&)
{
    return nullptr;
}

QWidget* timeCard(const ControlCardInput&)
{
    return nullptr;
}

QWidget* rulesCard(const ControlCardInput&, bool)
{
    return nullptr;
}

QWidget* zonesCard(const ControlCardInput&)
{
    return nullptr;
}

QWidget* energyCard(const ControlCardInput&)
{
    return nullptr;
}

QWidget* remoteControlCard(const ControlCardInput&, ControlPageState*)
{
    return nullptr;
}

QWidget* wallCard(const ControlCardInput&)
{
    return nullptr;
}

QWidget* effectTab(QWidget*, ControlPageState*)
{
    return nullptr;
}

} // namespace lumavex
