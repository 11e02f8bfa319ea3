// Prints a wall layout's LED coordinates, or renders one of the 2D effects on
// it and prints each frame's bytes as one line of lower-case hex (r, g, b of
// LED 0, then LED 1, ...).
//
//   wall_render coords --pixels N LAYOUT
//   wall_render render --mode NAME --pixels N [--frames F] [--speed S[,S...]]
//                      [--color rrggbb] [--text T] LAYOUT
//
// LAYOUT is a file, "-" for standard input, or JSON text starting with "{".
// The speeds are used in turn, one per frame. The same arguments always
// print the same lines.

#include "app/effects/fx2d.h"
#include "app/effects/wall_layout.h"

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
                 "usage: wall_render coords --pixels N LAYOUT\n"
                 "       wall_render render --mode NAME --pixels N [--frames F] [--speed S[,S...]]\n"
                 "                          [--color rrggbb] [--text T] LAYOUT\n"
                 "LAYOUT: a file, - for standard input, or JSON text starting with {\n");
    return 2;
}

// Accepts s only when all of it is a number within range. strtoll returns a clamped value on
// overflow and reports that only through errno. It doesn't reset errno on success, so it is
// cleared first; otherwise an earlier error would make a good number fail.
bool toInt(const std::string& s, long long& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && end && *end == '\0' && errno == 0;
}

// Decides by the first character, so a file whose name starts with "{" needs a path in front, such
// as "./{a}". A file that can't be opened gives empty text, which isn't valid JSON and so ends in
// main's "not a JSON object" message.
std::string readLayoutText(const std::string& arg)
{
    if (!arg.empty() && arg.front() == '{')
        return arg;
    if (arg == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::ifstream f(arg, std::ios::binary);
    if (!f)
        return {};
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void printCoords(const WallCoords& c)
{
    const WallMap& m = c.map;
    // The first line describes the map as a whole, and the LED lines follow. The casts match each
    // argument to its printf specifier, whatever integer type the field has.
    std::printf("map pixels=%lld placed=%lld grid=%lldx%lld scale=%u,%u max=%lld,%lld centre=%lld,%lld %s\n",
                static_cast<long long>(m.pixels), static_cast<long long>(m.placed), static_cast<long long>(m.gridW),
                static_cast<long long>(m.gridH), unsigned{m.scaleX}, unsigned{m.scaleY}, static_cast<long long>(m.maxX),
                static_cast<long long>(m.maxY), static_cast<long long>(m.centreX), static_cast<long long>(m.centreY),
                m.isGrid ? "grid" : "positions");
    // xy holds two entries per LED, so LED 3 has its x at index 6 and its y at index 7.
    for (std::size_t i = 0; i < c.xy.size() / 2; ++i) {
        // An x of 255 marks an LED without a place on the wall. It still gets a line, with "-" for
        // its coordinates, so that the line numbering stays complete.
        if (c.xy[2 * i] == 255)
            std::printf("%zu -\n", i);
        else
            std::printf("%zu %u %u\n", i, unsigned{c.xy[2 * i]}, unsigned{c.xy[2 * i + 1]});
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command != "coords" && command != "render")
        return usage();

    // -1 stands for "not given". The option itself refuses negative numbers, so the check after
    // the loop can tell a missing --pixels from --pixels 0.
    long long pixels = -1, frames = 300;
    std::vector<long long> speeds;
    std::string mode, colour = "ff8000", text, layoutArg;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by moving i on. With none left it returns an empty string,
        // which the numeric options refuse through toInt.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--pixels") {
            if (!toInt(value(), pixels) || pixels < 0 || pixels > kFx2dMaxPixels)
                return usage();
        } else if (arg == "--frames") {
            if (!toInt(value(), frames) || frames < 0)
                return usage();
        } else if (arg == "--speed") {
            std::stringstream list(value());
            // Unlike the pixel and frame counts, speeds have no range check here; negative ones
            // are passed on to the effect too.
            for (std::string part; std::getline(list, part, ',');) {
                long long s;
                if (!toInt(part, s))
                    return usage();
                speeds.push_back(s);
            }
        } else if (arg == "--mode") {
            mode = value();
        } else if (arg == "--color") {
            colour = value();
        } else if (arg == "--text") {
            text = value();
        } else if ((arg.starts_with("--") && arg != "-") || !layoutArg.empty()) {
            return usage();
        } else {
            layoutArg = arg;
        }
    }
    if (pixels < 0 || layoutArg.empty())
        return usage();
    // The render loop divides by speeds.size() to pick a speed, so the list must not be empty.
    if (speeds.empty())
        speeds.push_back(50);

    // Both tests are needed: text that doesn't parse gives no document, and a valid document such
    // as [1, 2] is still not a layout.
    const std::optional<Json> doc = json::parse(readLayoutText(layoutArg));
    if (!doc || !doc->is_object()) {
        std::fprintf(stderr, "wall_render: the layout is not a JSON object\n");
        return 1;
    }
    std::optional<WallLayout> layout;
    try {
        layout = WallLayout::fromJson(*doc);
    } catch (const json::TypeError& e) {
        std::fprintf(stderr, "wall_render: unreadable layout: %s\n", e.what());
        return 1;
    }
    // Checked before the coordinates are computed, so fx2dCoords is called only for a wall that
    // passed the size limit. Both commands go through this.
    if (!fx2dFits(*layout, pixels)) {
        std::fprintf(stderr, "wall_render: the wall is larger than %lld x %lld cells\n",
                     static_cast<long long>(kFx2dMaxSide), static_cast<long long>(kFx2dMaxSide));
        return 1;
    }
    const WallCoords coords = fx2dCoords(*layout, pixels);
    // coords stops here, so --mode and --color are accepted with it but never checked.
    if (command == "coords") {
        printCoords(coords);
        return 0;
    }

    // A negative result means that the name is unknown, which includes the empty name left when
    // --mode is missing.
    const int m = fx2dMode(mode);
    if (m < 0) {
        std::fprintf(stderr, "wall_render: unknown mode \"%s\"\n", mode.c_str());
        return usage();
    }
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(colour.c_str(), &end, 16);
    // Requires six characters, all consumed as base 16, so neither "f80" nor "ff80zz" passes.
    if (colour.size() != 6 || !end || *end != '\0')
        return usage();
    // The narrowing casts keep only the low eight bits: for ff8000, rgb >> 8 is 0xff80 and becomes
    // 0x80, giving 255, 128, 0.
    const FxRgb c{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                  static_cast<std::uint8_t>(rgb)};

    Fx2d fx(m, coords);
    static const char* kHex = "0123456789abcdef";
    std::string line;
    for (long long f = 0; f < frames; ++f) {
        // Speeds go round by frame number: with 50,80 frame 2 uses 50 again. out() is read after
        // this call, so it holds the frame just rendered.
        fx.render(c, speeds[static_cast<std::size_t>(f) % speeds.size()], text);
        line.clear();
        // Two digits per byte, upper half first, so 5 is printed as "05" and lines can be split at
        // fixed positions.
        for (std::uint8_t b : fx.out()) {
            line.push_back(kHex[b >> 4]);
            line.push_back(kHex[b & 15]);
        }
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}
