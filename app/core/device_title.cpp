/*
 * Builds a light's title from the first name source that is filled, adding the light's own part
 * when its controller has several.
 */
#include "app/core/device_title.h"

#include "app/core/l10n.h"

namespace lumavex {

QString deviceTitle(const QWidget* context, const Device& device)
{
    QString base;
    if (device.customName && !device.customName->isEmpty())
        base = *device.customName;
    else if (const auto shortId = device.shortId())
        base = tr(context, QStringLiteral("controller"), {{QStringLiteral("id"), *shortId}});
    else if (device.hostname && !device.hostname->isEmpty())
        base = *device.hostname;
    else
        base = device.host;
    if (device.count <= 1)
        return base;
    // `light` counts from zero but is shown from one: light 0 without a name fills "n" with 1.
    const QString light = device.lightName && !device.lightName->isEmpty()
        ? *device.lightName
        : tr(context, QStringLiteral("lightN"), {{QStringLiteral("n"), device.light + 1}});
    return base + QStringLiteral(" · ") + light;
}

} // namespace lumavex
