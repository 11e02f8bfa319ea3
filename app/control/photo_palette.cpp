// Colours from a photo: the bounded decode and the extraction (k-means with
// k-means++ seeding, ranking, near-duplicate removal).

#include "app/control/photo_palette.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lumavex {

namespace {

// A generator with its own mapping to integers and reals, so that every
// platform and standard library draws the same numbers (the standard
// distributions are left to each library). splitmix64.
class PhotoRandom {
public:
    explicit PhotoRandom(std::uint64_t seed) : m_state(seed) {}

    // The state moves on by an odd constant and wraps at 2^64, so it passes through every 64-bit
    // value before it repeats. Unsigned arithmetic makes the overflow well defined.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound), bound > 0: rejection keeps it unbiased.
    std::uint64_t below(std::uint64_t bound)
    {
        // A multiple of bound, at or above which a draw is repeated. For bound 10 the maximum
        // leaves remainder 5, so the top six values are rejected and each remainder stays equally
        // likely.
        const std::uint64_t limit =
            std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % bound;
        for (;;) {
            const std::uint64_t v = next();
            if (v < limit)
                return v % bound;
        }
    }
    // Uniform in [0, 1): the top 53 bits.
    double unit() { return double(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t m_state;
};

// The same photo gives the same colours only as long as this seed and the order of the draws stay
// the same.
constexpr std::uint64_t kPhotoSeed = 7;
constexpr int kPhotoRounds = 12;

struct PhotoRgb {
    double r = 0, g = 0, b = 0;
};

double distance(const PhotoRgb& a, const PhotoRgb& b)
{
    return photoDistance(a.r, a.g, a.b, b.r, b.g, b.b);
}

struct PhotoCandidate {
    QColor color;
    double score = 0;
    bool usable = false;
};

// 127.5 becomes 128. The centres are means of values in 0..255, so the mask does not alter them.
int channelOf(double v)
{
    // Halves away from zero, then the low 8 bits.
    return int(std::llround(v) & 0xFF);
}

} // namespace

std::vector<QColor> paletteFromRgba(const QByteArray& rgba, int max)
{
    std::vector<PhotoRgb> samples;
    const auto* bytes = reinterpret_cast<const unsigned char*>(rgba.constData());
    const qsizetype size = rgba.size();
    samples.reserve(std::size_t(size / 4));
    // The bound i + 3 < size skips an incomplete pixel at the end instead of reading past the
    // data.
    for (qsizetype i = 0; i + 3 < size; i += 4) {
        if (bytes[i + 3] >= 128)
            samples.push_back({double(bytes[i]), double(bytes[i + 1]), double(bytes[i + 2])});
    }
    if (samples.empty() || max <= 0)
        return {};
    const std::size_t n = samples.size();
    // Three clusters more than asked for leave some room for those dropped later as
    // near-duplicates. A max of 5 gives 8, but with only 4 opaque pixels it gives 4.
    const std::size_t k = std::min<std::size_t>(std::size_t(max) + 3, n);

    PhotoRandom random(kPhotoSeed);
    std::vector<PhotoRgb> centres;
    centres.reserve(k);
    centres.push_back(samples[random.below(n)]);
    // Holds each sample's distance to its closest centre so far. Starting from infinity, each pass
    // need compare with the newest centre only.
    std::vector<double> nearest(n, std::numeric_limits<double>::infinity());
    while (centres.size() < k) {
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            nearest[i] = std::min(nearest[i], distance(samples[i], centres.back()));
            sum += nearest[i];
        }
        // Every sample already lies on a centre: a picture of two colours ends with at most two
        // distinct centres, however large k is.
        if (sum == 0)
            break;
        // Picks a sample with a chance in proportion to its distance. With distances 0, 30, 10 and
        // a draw of 0.5, r starts at 20, stays 20 after the first and falls to -10 at the second,
        // which is taken.
        double r = random.unit() * sum;
        std::size_t j = 0;
        for (; j < n; ++j) {
            r -= nearest[j];
            if (r <= 0)
                break;
        }
        // Rounding can leave r just above 0 after the last sample; j is then n and must be brought
        // back to a valid index.
        centres.push_back(samples[std::min(j, n - 1)]);
    }

    // The samples' channels apart for the assignment loop, which is nearly
    // all of the work.
    std::vector<double> sr(n), sg(n), sb(n);
    for (std::size_t i = 0; i < n; ++i) {
        sr[i] = samples[i].r;
        sg[i] = samples[i].g;
        sb[i] = samples[i].b;
    }
    const std::size_t m = centres.size();
    std::vector<std::size_t> owner(n, 0);
    std::vector<std::size_t> count(m, 0);
    std::vector<double> sumR(m), sumG(m), sumB(m);
    std::vector<double> bestDistance(n);
    std::vector<std::uint32_t> best(n, 0);
    for (int round = 0; round < kPhotoRounds; ++round) {
        // Reset at the start of a round and not at its end, because the counts of the last round
        // are read as cluster sizes after the loop.
        std::fill(count.begin(), count.end(), 0);
        std::fill(sumR.begin(), sumR.end(), 0.0);
        std::fill(sumG.begin(), sumG.end(), 0.0);
        std::fill(sumB.begin(), sumB.end(), 0.0);
        // Centre by centre over all samples: each sample's running best is
        // its own, so the work of many samples overlaps. Strictly smaller
        // wins, so on equal distances the lower centre keeps the sample.
        std::fill(bestDistance.begin(), bestDistance.end(), std::numeric_limits<double>::infinity());
        for (std::size_t c = 0; c < m; ++c) {
            const double r = centres[c].r, g = centres[c].g, b = centres[c].b;
            const auto index = std::uint32_t(c);
            for (std::size_t i = 0; i < n; ++i) {
                const double d = photoDistance(sr[i], sg[i], sb[i], r, g, b);
                const bool nearer = d < bestDistance[i];
                bestDistance[i] = nearer ? d : bestDistance[i];
                best[i] = nearer ? index : best[i];
            }
        }
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t c = best[i];
            changed = changed || c != owner[i];
            owner[i] = c;
            ++count[c];
            sumR[c] += sr[i];
            sumG[c] += sg[i];
            sumB[c] += sb[i];
        }
        for (std::size_t c = 0; c < m; ++c) {
            // A centre without samples keeps its place, which also avoids dividing by zero.
            if (count[c] > 0) {
                const double k = double(count[c]);
                centres[c] = {sumR[c] / k, sumG[c] / k, sumB[c] / k};
            }
        }
        // The first round compares with the zeros that owner was filled with, not with a real
        // assignment, so an unchanged result there does not yet mean that the clusters have
        // settled.
        if (!changed && round > 0)
            break;
    }

    std::vector<PhotoCandidate> candidates;
    for (std::size_t c = 0; c < centres.size(); ++c) {
        if (count[c] == 0)
            continue;
        const int r = channelOf(centres[c].r), g = channelOf(centres[c].g), b = channelOf(centres[c].b);
        const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
        const double value = hi / 255.0;
        // Black has hi = 0 and would divide by zero, so it counts as colourless.
        const double saturation = hi == 0 ? 0.0 : double(hi - lo) / hi;
        PhotoCandidate cand;
        cand.color = QColor(r, g, b);
        cand.usable = value >= 0.25 && saturation >= 0.18;
        // For (200, 100, 50) holding a quarter of the samples: saturation 0.75, value 0.784, score
        // 1.05 × 1.084 × 0.5 = 0.569. The added 0.3 keeps greys above zero, and the root lets a
        // cluster four times as large count only double.
        cand.score = (saturation + 0.3) * (value + 0.3) * std::sqrt(double(count[c]) / double(n));
        candidates.push_back(cand);
    }
    // Stable, so clusters with equal scores keep their order and the result stays repeatable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const PhotoCandidate& a, const PhotoCandidate& b) { return a.score > b.score; });
    std::vector<PhotoCandidate> pool;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(pool),
                 [](const PhotoCandidate& c) { return c.usable; });
    // A grey or dark photo may have fewer than two usable colours; then all candidates compete,
    // still in rank order.
    if (pool.size() < 2)
        pool = candidates;

    std::vector<QColor> taken;
    for (const PhotoCandidate& cand : pool) {
        const QColor& c = cand.color;
        // Only colours already taken are compared, so of two close ones the higher ranked stays.
        // Greys 100 and 115 are 9 × 225 = 2025 apart and count as one; 100 and 117 are 2601 apart
        // and both stay.
        const bool near = std::any_of(taken.begin(), taken.end(), [&c](const QColor& t) {
            return photoDistance(c.red(), c.green(), c.blue(), t.red(), t.green(), t.blue()) < kPhotoNearDistance;
        });
        if (near)
            continue;
        taken.push_back(c);
        if (int(taken.size()) >= max)
            break;
    }
    return taken;
}

QImage photoDecoded(const QByteArray& bytes, int width, int maxHeight, bool narrower)
{
    if (bytes.isEmpty() || bytes.size() > kPhotoMaxFileBytes || width <= 0 || maxHeight <= 0)
        return {};
    // QBuffer takes a pointer to a non-const array, which must outlive the buffer and the reader.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's size first: a zero side gives nothing, and the decoder is
    // asked for the copy only, whatever size the picture claims.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return {};
    const int w = narrower ? std::min(width, size.width()) : width;
    const double height = double(w) * size.height() / size.width();
    // Keeps the proportions within 1..maxHeight. At width 100, a 4000 × 3000 picture gets height
    // 75, and 4000 × 10 rounds to 0 and is raised to 1. A very tall picture is squeezed to
    // maxHeight.
    const int h = int(std::clamp(std::llround(height), 1ll, (long long)maxHeight));
    reader.setScaledSize(QSize(w, h));
    // Also bounds what a decoder that ignores the scaled size may allocate.
    reader.setAllocationLimit(int(kPhotoMaxFileBytes / (1024 * 1024)));
    // The scaled size has to be set before this read to have an effect on it.
    QImage frame = reader.read();
    if (frame.isNull())
        return {};
    // Gives callers the exact size even when the format's decoder did not follow the request.
    if (frame.size() != QSize(w, h))
        frame = frame.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return frame;
}

QImage photoSmallCopy(const QByteArray& bytes)
{
    // With narrower off, a picture less than kPhotoDecodeWidth wide is scaled up to that width.
    const QImage frame = photoDecoded(bytes, kPhotoDecodeWidth, kPhotoDecodeMaxHeight, false);
    return frame.isNull() ? frame : frame.convertToFormat(QImage::Format_RGBA8888);
}

std::vector<QColor> paletteFromImage(const QByteArray& bytes, int max)
{
    const QImage rgba = photoSmallCopy(bytes);
    if (rgba.isNull())
        return {};
    QByteArray pixels;
    // Takes exactly width × 4 bytes from each scan line, so padding at a line's end could not pass
    // for pixels.
    const qsizetype row = qsizetype(rgba.width()) * 4;
    pixels.reserve(row * rgba.height());
    for (int y = 0; y < rgba.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), row);
    return paletteFromRgba(pixels, max);
}

} // namespace lumavex
