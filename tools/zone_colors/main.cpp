// zone_colors: turns a PPM picture (P6 or P3, at most 255 levels) into the
// colour of every zone of a screen layout, as screen sync computes them, one
// line "index R G B" per zone in strip order.

#include "app/shared/json.h"
#include "app/sync/screen_sync_zones.h"

#include <QByteArray>
#include <QFile>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace lumavex;

namespace {

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "zone_colors: %s\n", message.c_str());
    std::exit(1);
}

// A cursor over the bytes of a PPM file. It keeps a reference and no copy, so the byte array must
// outlive the reader. readPpm moves m_at itself to pass the magic number and to reach binary
// pixels.
class PpmReader {
public:
    explicit PpmReader(const QByteArray& bytes) : m_b(bytes) {}

    // The next header number, skipping whitespace and # comments.
    long number()
    {
        skipSpace();
        long v = 0;
        int digits = 0;
        while (m_at < m_b.size() && std::isdigit(static_cast<unsigned char>(m_b[m_at]))) {
            v = v * 10 + (m_b[m_at++] - '0');
            // Nine digits at most keep v below 10^9, which fits even a 32-bit long. Leading zeros
            // count as digits.
            if (++digits > 9)
                fail("number too large in the PPM header");
        }
        // Reached at the end of the data as well as on a stray character or a minus sign.
        // Plain-text pixels are read through here too, so a P3 file that is cut short also stops
        // with this message.
        if (digits == 0)
            fail("malformed PPM header");
        return v;
    }

    void skipSpace()
    {
        while (m_at < m_b.size()) {
            const char c = m_b[m_at];
            if (c == '#') {
                // Stops on the newline without consuming it; the next pass of the outer loop skips
                // it as whitespace.
                while (m_at < m_b.size() && m_b[m_at] != '\n')
                    ++m_at;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_at;
            } else {
                break;
            }
        }
    }

    qsizetype m_at = 0;
    const QByteArray& m_b;
};

RgbPicture readPpm(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail("cannot open " + path.toStdString() + ": " + f.errorString().toStdString());
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '6' && bytes[1] != '3'))
        fail("not a P6 or P3 PPM picture");
    const bool binary = bytes[1] == '6';
    PpmReader r(bytes);
    // Starts behind the two characters "P6" or "P3".
    r.m_at = 2;
    const long w = r.number();
    const long h = r.number();
    const long maxval = r.number();
    if (w <= 0 || h <= 0 || w * h > 100'000'000)
        fail("unsupported picture size");
    if (maxval <= 0 || maxval > 255)
        fail("only pictures of at most 255 levels are read");
    const qsizetype values = static_cast<qsizetype>(w) * h * 3;

    QByteArray rgb(values, '\0');
    // Stretches 0..maxval to 0..255 with rounding: with maxval 15 a 7 becomes 7 x 255 / 15 = 119.
    // Values above maxval are clamped, so the result fits a byte.
    auto scale = [maxval](long v) {
        return static_cast<char>(
            static_cast<unsigned char>(std::lround(static_cast<double>(std::min(v, maxval)) * 255 / maxval)));
    };
    if (binary) {
        // number() stops on the first character after the digits, so one step leads to the first
        // pixel. Skipping all whitespace would be wrong, because a pixel byte may itself be 10 or
        // 32. If the file ends right after maxval, the remaining count becomes -1 and the check
        // below refuses it.
        ++r.m_at; // the single whitespace byte after maxval
        if (bytes.size() - r.m_at < values)
            fail("the picture's pixels are cut short");
        for (qsizetype i = 0; i < values; ++i)
            rgb[i] = scale(static_cast<unsigned char>(bytes[r.m_at + i]));
    } else {
        for (qsizetype i = 0; i < values; ++i)
            rgb[i] = scale(r.number());
    }
    return {static_cast<int>(w), static_cast<int>(h), rgb};
}

void usage()
{
    std::fprintf(stderr,
                 "usage: zone_colors --layout JSON [--saturation S] [--rotate DEG] [--zones] FILE.ppm\n"
                 "  JSON is the stored layout form, e.g. "
                 "'{\"t\":60,\"r\":34,\"b\":60,\"l\":34,\"o\":0,\"rev\":false,\"d\":0.12}'.\n"
                 "  The saturation factor defaults to 1.8, the rotation (90, 180, 270) to none.\n"
                 "  Prints \"index R G B\" per zone; --zones adds the zone's x0 y0 x1 y1.\n");
}

// Unused characters after the number are refused, and so is text without any number, where strtod
// leaves end at the start. Either ends the program through fail.
double parseNumber(const char* text)
{
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end || end == text)
        fail(std::string("not a number: ") + text);
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<ScreenLayout> layout;
    double saturation = 1.8;
    int rotation = 0;
    bool showZones = false;
    QString path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value matches only if one follows. Otherwise it reaches the last
        // branch, which prints the usage and returns 2.
        if (arg == "--layout" && i + 1 < argc) {
            const auto doc = json::parse(std::string_view(argv[++i]));
            if (!doc)
                fail("the layout is not JSON");
            // Text can be valid JSON and still have the wrong types for a layout; fromJson reports
            // that by throwing json::TypeError.
            try {
                layout = ScreenLayout::fromJson(*doc);
            } catch (const json::TypeError& e) {
                fail(std::string("bad layout: ") + e.what());
            }
        } else if (arg == "--saturation" && i + 1 < argc) {
            saturation = parseNumber(argv[++i]);
        } else if (arg == "--rotate" && i + 1 < argc) {
            rotation = static_cast<int>(parseNumber(argv[++i]));
        } else if (arg == "--zones") {
            showZones = true;
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (path.isEmpty() && !arg.starts_with("--")) {
            path = QString::fromLocal8Bit(argv[i]);
        } else {
            usage();
            return 2;
        }
    }
    if (path.isEmpty() || !layout) {
        usage();
        return 2;
    }

    const RgbPicture source = readPpm(path);
    // Rotation comes before the zones are sampled, so they apply to the turned picture. From here
    // on pic's own w and h must be used, since a quarter turn swaps the sides.
    const RgbPicture pic = rotateRgb(source.rgb, source.w, source.h, rotation);
    const std::vector<ZoneRect> zones = layout->zones();
    const QByteArray colors = zoneColors(pic.rgb, pic.w, pic.h, zones, saturation);
    // Three bytes per zone in the order of zones, so zone 2 starts at index 6. Read as unsigned
    // because plain char may be signed, and 200 would then print as -56.
    const auto* c = reinterpret_cast<const unsigned char*>(colors.constData());
    for (size_t k = 0; k < zones.size(); ++k) {
        std::printf("%zu %d %d %d", k, c[3 * k], c[3 * k + 1], c[3 * k + 2]);
        if (showZones)
            std::printf(" %.17g %.17g %.17g %.17g", zones[k].x0, zones[k].y0, zones[k].x1, zones[k].y1);
        std::printf("\n");
    }
    return 0;
}
