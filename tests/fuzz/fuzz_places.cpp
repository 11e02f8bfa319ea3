// The stored place list ("places_v2", and the cloud cache in the same form)
// as the places store reads it at start, and a cloud home as the store takes
// it from the home list. What it reads and writes back reads the same.

#include "app/core/places.h"
#include "app/shared/json.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

using namespace lumavex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(input);
    try {
        const std::vector<PlacePtr> places = Places::_decode(text);
        const Json written = Places::encode(places);
        const std::vector<PlacePtr> again = Places::_decode(qstr(json::dump(written)));
        if (Places::encode(again) != written)
            std::abort();
        for (const PlacePtr& place : places)
            for (const auto& [key, spot] : place->lights)
                (void)place->room(spot.room);
    } catch (const json::TypeError&) {
    }

    // The same text as one home of the cloud's list.
    const auto home = json::parse(input);
    if (home)
        try {
            (void)Place::fromCloud(*home);
        } catch (const json::TypeError&) {
        }
    return 0;
}
