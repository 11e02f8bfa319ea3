// A controller's state answer as the device model reads it: the state of
// each light (`LightState::of`, the top level for light 0 and each entry of
// "lights" laid over it for the others), the derived values the screens ask
// for, and further lights following their controller.

#include "app/core/api.h"
#include "app/core/api_device.h"
#include "app/shared/json.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

using namespace lumavex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto answer = json::parse(fuzz::bytes(data, size));
    if (!answer || !answer->is_object())
        return 0;

    for (int index = 0; index < 4; ++index) {
        const auto state = LightState::tryOf(*answer, index);
        if (!state)
            continue;
        // What the light page asks of every state it reads.
        (void)state->hasColor();
        (void)state->hasWhite();
        (void)state->builtInFx();
        (void)state->engineFx();
        (void)state->takesPalette();
        if (state->palList.isEmpty() || state->palList.front() != QLatin1String("own"))
            std::abort();
    }

    // A controller with this answer's lights, and its further lights.
    Device controller(QStringLiteral("10.0.0.5"));
    controller.online = true;
    controller.id = QStringLiteral("rv-a1b2c3d4e5f6");
    if (const Json* lights = json::find(*answer, "lights"); lights && lights->is_array())
        for (const Json& entry : *lights) {
            if (controller.lights.size() == std::size_t(Api::kMaxLights))
                break;
            if (entry.is_object())
                controller.lights.push_back(entry);
        }
    controller.count = std::max<int>(1, static_cast<int>(controller.lights.size()));
    if (const auto mac = json::getString(*answer, "mac")) {
        const auto id = Device::idFromMac(qstr(*mac));
        if (id && (id->size() != 15 || !id->startsWith(QLatin1String("rv-"))))
            std::abort();
    }
    for (int light = 1; light <= controller.count; ++light) {
        Device further(controller.host, light);
        further.follow(controller);
        (void)further.controllerId();
        (void)further.shortId();
    }
    return 0;
}
