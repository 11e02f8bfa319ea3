// A pasted share code as the gallery reads it. An input with "RVFX1." in it
// is read as pasted; any other input is taken as the code's JSON payload and
// packed into a code first (zlib, URL-safe Base64), so that the fuzzer also
// reaches what lies behind the decompression. Whatever the reader returns
// keeps the recipe limits, and its own code reads back to the same effect.

#include "app/effects/fx_engine_recipe.h"
#include "app/effects/fx_engine_render.h"
#include "app/effects/fx_engine_share.h"
#include "tests/fuzz/fuzz_support.h"

#include <zlib.h>

#include <cstdlib>
#include <string>

using namespace lumavex;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string packed(const QByteArray& payload)
{
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(payload.constData()),
                  static_cast<uLong>(payload.size()), 9)
        != Z_OK)
        return {};
    out.resize(static_cast<qsizetype>(size));
    return std::string(kFxSharePrefix)
        + out.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

void checkLimits(const FxShared& shared)
{
    const FxRecipe& r = shared.second;
    check(shared.first.size() <= std::size_t(FxRecipe::kMaxNameBytes));
    check(!r.layers.empty() && r.layers.size() <= std::size_t(FxRecipe::kMaxLayers));
    check(r.palette.size() <= std::size_t(FxRecipe::kMaxPalette));
    check(r.statefulCount() <= FxRecipe::kMaxStateful);
    for (const FxLayer& l : r.layers) {
        check(l.speed >= FxLayer::kSpeedMin && l.speed <= FxLayer::kSpeedMax);
        check(l.size >= FxLayer::kSizeMin && l.size <= FxLayer::kSizeMax);
        check(l.amount >= 0 && l.amount <= FxLayer::kPercentMax);
        check(l.fade >= 0 && l.fade <= FxLayer::kPercentMax);
        check(l.opacity >= 0 && l.opacity <= FxLayer::kPercentMax);
        check(l.from >= 0 && l.from <= FxLayer::kFromMax && l.to > l.from && l.to <= FxLayer::kToMax);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const std::string text =
        input.contains(QByteArray(kFxSharePrefix.data(), kFxSharePrefix.size())) ? input.toStdString() : packed(input);
    std::optional<FxShared> shared;
    try {
        shared = fxFromShareCode(std::string_view(text));
    } catch (const FxShareNewer&) {
        return 0;
    }
    if (!shared)
        return 0;
    checkLimits(*shared);

    // Round trip: the reader's result written as a code reads back the same.
    const std::string code = fxShareCode(shared->second, shared->first);
    std::optional<FxShared> back;
    try {
        back = fxFromShareCode(std::string_view(code));
    } catch (const FxShareNewer&) {
        std::abort();
    }
    check(back.has_value() && back->first == shared->first && back->second == shared->second);

    // What the gallery opens is drawn by the editor's preview.
    FxEngine engine(shared->second, 24);
    for (int frame = 0; frame < 3; ++frame)
        engine.render(FxRgb{200, 120, 40}, 40);
    return 0;
}
