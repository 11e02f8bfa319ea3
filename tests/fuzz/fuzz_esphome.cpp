// An ESPHome device's event stream ("/events") as the sensor cards read it:
// the input is the stream's body, which the loopback server sends and then
// ends, so the read stops at its end and not after the quiet time. A first
// line "status NNN" answers with that status instead.

#include "app/core/api_esphome.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/task.h"

#include <cstdlib>

using namespace lumavex;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::LoopbackServer& server = fuzz::server();
    server.clear();
    server.set("/events", fuzz::replyOf(fuzz::bytes(data, size)));

    auto device = std::make_shared<EspHomeDevice>(server.host(), QStringLiteral("node"));
    test::run(EspHomeDevice::refresh(device));

    // Every reading's entity is a state too (a later entity of another
    // domain under the same name changes the state and not the reading), and
    // the cards list no link figures and no empty values.
    for (const auto& [key, value] : device->readings.entries())
        if (!device->states.contains(key))
            std::abort();
    for (const auto& [key, value] : device->listedReadings())
        if (value.isEmpty() || key == QLatin1String("Uptime") || key == QLatin1String("Wi-Fi Signal")
            || key == QLatin1String("WiFi Signal"))
            std::abort();
    return 0;
}
