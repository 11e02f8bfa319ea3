// A controller's optional features as the light page's extras loader reads
// them: the input holds the answers of the eleven endpoints in the order the
// loader asks them (scenes, schedules, energy, update, zones, link, user
// effects, playlist, layout, features, rules), cut by "\n----\n"; an answer
// may begin with "status NNN", a missing one is a 404. The cards then read
// the numbers, flags and texts of every answer kept.

#include "app/control/card_values.h"
#include "app/control/extras.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/task.h"

#include <cstdlib>

using namespace lumavex;

namespace {

constexpr const char* kPaths[] = {
    "/api/scenes",  "/api/schedules", "/api/energy", "/api/update",   "/api/zones", "/api/link",
    "/api/fx/user", "/api/playlist",  "/api/layout", "/api/features", "/api/rules",
};

void readAll(const Json& value, int depth = 0)
{
    if (depth > 3)
        return;
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            (void)cards::intAt(value, key);
            (void)cards::isTrue(value, key);
            (void)cards::textAt(value, key);
            readAll(item, depth + 1);
        }
    } else if (value.is_array()) {
        for (const Json& item : value) {
            (void)cards::intOf(item);
            readAll(item, depth + 1);
        }
    }
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Exchange exchange(data, size);
    exchange.serve(kPaths, 0);

    Extras extras;
    test::run(extras.load(exchange.host()));

    check(!extras.scenes || extras.scenes->is_array());
    check(!extras.schedules || extras.schedules->is_array());
    check(!extras.features || json::find(*extras.features, "circadian_day_k"));
    check(extras.sleepLeft == 0 || exchange.pieces().size() > 1);
    for (const JsonPtr& field : {extras.scenes, extras.energy, extras.update, extras.zones, extras.link, extras.userFx,
                                 extras.playlist, extras.layout, extras.features, extras.schedules, extras.rules})
        if (field)
            readAll(*field);
    return 0;
}
