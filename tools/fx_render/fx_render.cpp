// Renders an effect recipe onto a strip and prints each frame's bytes as one
// line of lower-case hex (r, g, b of LED 0, then LED 1, ...).
//
//   fx_render [--leds N] [--frames F] [--dt 25[,16,...]] [--color rrggbb]
//             (--template KEY | RECIPE.json | -)
//
// The frame times are used in turn, over and over. The same arguments always
// print the same lines.

#include "app/effects/fx_engine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace lumavex;

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: fx_render [--leds N] [--frames F] [--dt MS[,MS...]] [--color rrggbb]\n"
                 "                 (--template KEY | RECIPE.json | -)\n");
    return 2;
}

// Accepts s only if strtol consumes all of it: "25" leaves end on the terminating null, while
// "25x" leaves it on the x and is refused. An empty string would also leave end on a null, hence
// the separate test. out is written even when the result is false.
bool toInt(const std::string& s, long& out)
{
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return !s.empty() && end && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
    long leds = 60, frames = 200;
    std::vector<int> dts;
    std::string colour = "ff8000", templateKey, file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument and moves i past it, so the loop doesn't read it again as
        // an option. As the last argument an option gets an empty string, which toInt refuses.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--leds") {
            if (!toInt(value(), leds) || leds < 0 || leds > 100000)
                return usage();
        } else if (arg == "--frames") {
            if (!toInt(value(), frames) || frames < 0)
                return usage();
        } else if (arg == "--dt") {
            std::stringstream list(value());
            for (std::string part; std::getline(list, part, ',');) {
                long dt;
                if (!toInt(part, dt) || dt < 0 || dt > 100000)
                    return usage();
                dts.push_back(static_cast<int>(dt));
            }
        } else if (arg == "--color") {
            colour = value();
        } else if (arg == "--template") {
            templateKey = value();
        } else if (arg.starts_with("--") || !file.empty()) {
            return usage();
        } else {
            file = arg;
        }
    }
    // The render loop takes the frame number modulo dts.size(), so the list must hold at least one
    // entry.
    if (dts.empty())
        dts.push_back(25);
    // Equal means both sources were given or neither was; exactly one is needed.
    if (templateKey.empty() == file.empty())
        return usage();

    FxRecipe recipe;
    // Template lookup and recipe reading share one handler: a std::exception from either ends the
    // run with 1, whereas bad arguments end it with 2.
    try {
        if (!templateKey.empty()) {
            recipe = fxTemplate(templateKey);
        } else {
            std::string text;
            if (file == "-") {
                text.assign(std::istreambuf_iterator<char>(std::cin), {});
            } else {
                std::ifstream in(file, std::ios::binary);
                if (!in) {
                    std::fprintf(stderr, "fx_render: cannot read %s\n", file.c_str());
                    return 1;
                }
                text.assign(std::istreambuf_iterator<char>(in), {});
            }
            const auto doc = json::parse(text);
            if (!doc) {
                std::fprintf(stderr, "fx_render: not JSON\n");
                return 1;
            }
            recipe = FxRecipe::fromJson(*doc);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fx_render: %s\n", e.what());
        return 1;
    }

    const auto c = FxEngine::_hex("#" + colour);
    const FxRgb current{static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.b)};
    FxEngine engine(recipe, static_cast<int>(leds));
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string line;
    for (long f = 0; f < frames; ++f) {
        // With --dt 25,16 the even frames take 25 and the odd ones 16. The render must come before
        // out() is read below.
        engine.render(current, dts[static_cast<std::size_t>(f) % dts.size()]);
        line.clear();
        for (std::uint8_t byte : engine.out()) {
            // High four bits first, then the low four, so each byte gives exactly two digits: 10
            // becomes "0a".
            line += kDigits[byte >> 4];
            line += kDigits[byte & 15];
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}
