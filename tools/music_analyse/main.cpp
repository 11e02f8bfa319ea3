// music_analyse: runs a WAV file (44100 Hz, 16-bit PCM, mono or stereo)
// through the music analyser in blocks of 1024 samples, as the music page
// would, and prints one JSON line per block.
//
// Stereo is mixed down to the mean of both channels. The analyser's clock
// follows the sound (block i at i x 1024 / 44100 s), so beats come out the
// same on every run, however fast the file is read.

#include "app/shared/json.h"
#include "app/sync/music_analyser.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace lumavex;

namespace {

struct Wav {
    int channels = 0;
    QByteArray data; // the samples, interleaved
};

// Reads four bytes, lowest first, whatever the byte order of the machine. The top byte is widened
// before its shift because 255 << 24 doesn't fit a signed int. The caller must make sure that four
// bytes are there.
std::uint32_t le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8) | (u[2] << 16) | (std::uint32_t(u[3]) << 24);
}

std::uint16_t le16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
}

// Being noreturn, it lets callers carry on after a failed check without a return of their own.
[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "music_analyse: %s\n", message.c_str());
    std::exit(1);
}

// Walks the chunks in file order and returns only when both a format and a data chunk were found.
// Either may come first, chunks with other ids are skipped, and if one is repeated the later one
// wins.
Wav readWav(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail("cannot open " + path.toStdString() + ": " + f.errorString().toStdString());
    const QByteArray file = f.readAll();
    // The length test must come first, since sliced(8, 4) needs twelve bytes to be present.
    if (file.size() < 12 || !file.startsWith("RIFF") || QByteArrayView(file).sliced(8, 4) != "WAVE")
        fail("not a RIFF WAVE file");

    Wav wav;
    bool haveFormat = false, haveData = false;
    qsizetype at = 12;
    // Needs room for a whole chunk header, a four-byte id and a four-byte size; fewer bytes left
    // over at the end are ignored.
    while (at + 8 <= file.size()) {
        const char* chunk = file.constData() + at;
        const QByteArrayView id = QByteArrayView(file).sliced(at, 4);
        const qsizetype size = le32(chunk + 4);
        const qsizetype body = at + 8;
        // The stated size may run past the end of the file, so reads of the body are limited to
        // this count. It can't be negative, because the loop condition guarantees body <=
        // file.size().
        const qsizetype available = std::min<qsizetype>(size, file.size() - body);
        if (id == "fmt ") {
            if (available < 16)
                fail("format chunk too short");
            const char* fmt = file.constData() + body;
            std::uint16_t tag = le16(fmt);
            if (tag == 0xFFFE && available >= 40)
                tag = le16(fmt + 24); // the sub-format's first two bytes
            const int channels = le16(fmt + 2);
            const std::uint32_t rate = le32(fmt + 4);
            const int bits = le16(fmt + 14);
            if (tag != 1 || bits != 16)
                fail("only 16-bit PCM is read (format " + std::to_string(tag) + ", " + std::to_string(bits) + " bits)");
            if (rate != 44100)
                fail("the sample rate must be 44100 Hz, not " + std::to_string(rate));
            if (channels != 1 && channels != 2)
                fail("only mono or stereo is read, not " + std::to_string(channels) + " channels");
            wav.channels = channels;
            haveFormat = true;
        } else if (id == "data") {
            // A truncated file keeps what it has.
            wav.data = file.mid(body, available);
            haveData = true;
        }
        // Chunks are padded to an even length and the pad byte isn't part of size. A chunk at 12
        // with size 5 has its body at 20, and the next one starts at 26. The stated size is used
        // here, not the available one, so a cut-off chunk ends the loop.
        at = body + size + (size & 1);
    }
    if (!haveFormat)
        fail("no format chunk");
    if (!haveData)
        fail("no data chunk");
    return wav;
}

// The mono stream the host would hand on: stereo as the mean of both
// channels, rounded half away from zero.
QByteArray toMono(const Wav& wav)
{
    // Clearing the lowest bit drops half a sample at the end: 7 bytes become 6.
    if (wav.channels == 1)
        return wav.data.left(wav.data.size() & ~qsizetype(1));
    // A stereo frame is two samples of two bytes; an incomplete frame at the end is dropped.
    const qsizetype frames = wav.data.size() / 4;
    QByteArray mono(frames * 2, '\0');
    const char* in = wav.data.constData();
    for (qsizetype i = 0; i < frames; ++i) {
        const int sum = static_cast<std::int16_t>(le16(in + 4 * i)) + static_cast<std::int16_t>(le16(in + 4 * i + 2));
        // Integer division truncates towards zero, so moving the sum one step away from zero first
        // rounds halves outwards: 3 gives 4 / 2 = 2 and -3 gives -4 / 2 = -2. Even sums are
        // unaffected, as 4 gives 5 / 2 = 2. The extreme sum of -65536 gives -32768, which still
        // fits 16 bits.
        const int mean = (sum + (sum > 0 ? 1 : -1)) / 2;
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(mean));
        // Written back low byte first, the same order as the samples in the file.
        mono[2 * i] = static_cast<char>(u & 0xFF);
        mono[2 * i + 1] = static_cast<char>(u >> 8);
    }
    return mono;
}

Json bands(const std::array<double, MusicAnalyser::bandCount>& b)
{
    Json out = Json::array();
    for (double v : b)
        out.push_back(v);
    return out;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: music_analyse [--gain G] FILE.wav\n"
                 "  Prints one JSON line per block of 1024 samples: block, ms, level, bass,\n"
                 "  mid, treble, peak_hz, peak_mag, beat, bands_self, bands_floor.\n"
                 "  The last block may be short; its missing samples count as silence.\n");
}

} // namespace

int main(int argc, char** argv)
{
    double gain = 1.0;
    QString path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // If --gain is the last argument this test fails, and the option falls through to the
        // usage message.
        if (arg == "--gain" && i + 1 < argc) {
            char* end = nullptr;
            gain = std::strtod(argv[++i], &end);
            if (!end || *end)
                fail(std::string("not a number: ") + argv[i]);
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
    if (path.isEmpty()) {
        usage();
        return 2;
    }

    const QByteArray mono = toMono(readWav(path));
    std::int64_t block = 0;
    // The clock reads block by reference, so it moves only when the loop below counts up, and
    // block must outlive the analyser. For block 1 it gives 1024 x 10^9 / 44100 = 23219954 ns.
    // Multiplying before dividing keeps rounding errors from adding up over the blocks.
    MusicAnalyser analyser(
        [&block] { return std::chrono::nanoseconds(block * MusicAnalyser::frameSize * 1'000'000'000LL / 44100); });
    analyser.gain = gain;

    constexpr qsizetype blockBytes = 2 * MusicAnalyser::frameSize;
    // block goes up only after its line is printed, so the analyser's clock and the printed number
    // agree during feed. The final slice is cut to the bytes that remain, since sliced must not
    // reach past the end.
    for (qsizetype at = 0; at < mono.size(); at += blockBytes, ++block) {
        analyser.feed(QByteArrayView(mono).sliced(at, std::min(blockBytes, mono.size() - at)));
        Json line = Json::object();
        line["block"] = block;
        line["ms"] = static_cast<double>(block) * MusicAnalyser::frameSize * 1000 / 44100;
        line["level"] = analyser.level;
        line["bass"] = analyser.bass;
        line["mid"] = analyser.mid;
        line["treble"] = analyser.treble;
        line["peak_hz"] = analyser.peakHz;
        line["peak_mag"] = analyser.peakMag;
        line["beat"] = analyser.beat;
        line["bands_self"] = bands(analyser.bandsSelf);
        line["bands_floor"] = bands(analyser.bandsFloor);
        std::printf("%s\n", json::dump(line).c_str());
    }
    return 0;
}
