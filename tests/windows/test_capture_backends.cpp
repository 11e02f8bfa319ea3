// Desktop duplication, capture devices and the sound loopback where the
// machine has none of them (wine): every step fails with its error code and
// nothing crashes; the pure rules of each are checked in full.

#include "host/os/windows/capture_device_mf.h"
#include "host/os/windows/screen_source_dxgi.h"
#include "host/os/windows/sound_source_wasapi.h"

#include "tests/windows/win_check.h"

#include <windows.h>

#include <ks.h>
#include <ksmedia.h>
#include <mmreg.h>
#include <objbase.h>

#include <set>
#include <string>

using namespace lumavex::os::win;
using namespace std::chrono_literals;

namespace {

// Exercises three capture backends in two ways. The groups that touch devices call each object
// before opening, after an attempt to open and after closing, and accept several outcomes because
// machines differ; what they found is written out as notes. The groups for picture placement and
// mix formats run plain functions over tables of cases, so their results do not depend on the
// hardware. wmain runs the groups one after another, each with its own objects, and ends with
// wincheck::finish.
void duplicationFailsCleanly()
{
    const std::vector<DxgiOutput> outputs = listOutputs();
    wincheck::note(std::to_string(outputs.size()) + " display output(s) listed");
    DxgiDuplication session;
    WCHECK(!session.isOpen());
    int width = 0, height = 0;
    WCHECK_EQ(session.acquire(10ms, width, height), DxgiDuplication::Next::Lost, "acquire while closed");
    WCHECK(!session.ensureTextures(1920, 1080, 3));
    const std::uint8_t* data = nullptr;
    int stride = 0;
    WCHECK(!session.readReduced(data, width, height, stride));

    const std::set<std::string> codes{"", "no_graphics", "no_screen", "busy", "no_duplication"};
    for (const std::string id : {"", "\\\\.\\DISPLAY9"}) {
        const std::string result = session.open(id);
        WCHECK(codes.count(result) == 1);
        // The answer and the state must agree: an empty answer goes with an open session, an error
        // code with a closed one.
        WCHECK_EQ(session.isOpen(), result.empty(), "open state matches the answer");
        wincheck::note("duplication of \"" + id + "\": \"" + result + "\"");
        // Runs after a failed open as well, so close() has to cope with a session that never
        // opened.
        session.close();
        WCHECK(!session.isOpen());
        WCHECK_EQ(session.rotation(), 0, "rotation after close");
    }
}

void captureDeviceFailsCleanly()
{
    struct Size {
        std::uint32_t width, height, outWidth, outHeight;
    };
    // Pictures wider than 240 are asked for at width 240, with the height scaled alike and brought
    // up to an even number: 1280x720 gives 240 * 720 / 1280 = 135, so 136, and 241x100 gives 99.6,
    // so 100. A picture already 240 wide or less, or one without a height, gives 0x0.
    const Size sizes[] = {
        {1280, 720, 240, 136}, {1920, 1080, 240, 136}, {640, 480, 240, 180}, {241, 100, 240, 100},
        {240, 180, 0, 0},      {160, 120, 0, 0},       {1280, 0, 0, 0},
    };
    for (const Size& s : sizes) {
        // Starts at 1 so that an expected 0 must really have been written by the call.
        std::uint32_t w = 1, h = 1;
        requestedSize(s.width, s.height, w, h);
        WCHECK_EQ(w, s.outWidth, "width for " + std::to_string(s.width) + "x" + std::to_string(s.height));
        WCHECK_EQ(h, s.outHeight, "height for " + std::to_string(s.width) + "x" + std::to_string(s.height));
    }

    wincheck::note(std::string("Media Foundation ") + (mediaFoundationAvailable() ? "present" : "missing"));
    wincheck::note(std::to_string(listCaptureDevices().size()) + " capture device(s) listed");
    MfCaptureDevice device;
    WCHECK_EQ(device.start(-1), std::string("no_capture"), "start before open");
    MfCaptureDevice::Picture picture;
    WCHECK_EQ(device.next(10ms, picture), MfCaptureDevice::Read::Failed, "read before open");
    WCHECK(device.nativeTypes().empty());
    // A well-formed device path with zero vendor and product numbers, so that open() is tried on a
    // device that is not expected to exist.
    const std::string result =
        device.open("\\\\?\\usb#vid_0000&pid_0000#none#{e5323777-f976-4f5b-9b55-b94699c46e44}\\global");
    WCHECK(result == "no_capture" || result == "camera_blocked");
    WCHECK_EQ(device.next(10ms, picture), MfCaptureDevice::Read::Failed, "read after a failed open");
    // Nothing is open here: flush() and both calls of close() must get by without a device.
    device.flush();
    device.close();
    device.close();
}

// A locked 2D buffer gives its start and length beside the first row and
// the pitch: the picture is placed inside it, and what the buffer holds from
// there is what may be read (a short frame holds less than its picture).
void placesPicturesInTheirBuffer()
{
    // The offsets in the cases run from 0 to 4000, so start + scan0 stays a valid pointer, at most
    // one past the end of this array.
    static std::uint8_t buffer[4000];
    const std::uint8_t* const start = buffer;
    struct Case {
        const char* name;
        std::size_t length;
        long scan0; // from the start
        long pitch;
        std::uint32_t height;
        bool placed;
        long data; // from the start
        std::size_t bytes;
    };
    // With a negative pitch the first row lies highest in memory and the data begins at the last
    // row. For the whole bottom-up picture that is 3600 - 9 * 400 = 0. With 11 rows it would be
    // 3600 - 10 * 400 = -400, before the buffer, so the placement is refused. A short frame is
    // still placed, but only its 2000 bytes are reported.
    const Case cases[] = {
        {"top-down, whole", 4000, 0, 400, 10, true, 0, 4000},
        {"top-down, short frame", 2000, 0, 400, 10, true, 0, 2000},
        {"bottom-up, whole", 4000, 3600, -400, 10, true, 0, 4000},
        {"bottom-up, padded", 4000, 3200, -400, 9, true, 0, 4000},
        {"bottom-up, taller than its buffer", 4000, 3600, -400, 11, false, 0, 0},
        {"first row past the buffer", 4000, 4000, 400, 1, false, 0, 0},
        {"no rows", 4000, 0, 400, 0, false, 0, 0},
        {"no pitch", 4000, 0, 0, 10, false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::uint8_t* data = nullptr;
        // Not 0 at first, so a refusal has to reset the count itself.
        std::size_t bytes = 1;
        WCHECK_EQ(placeInBuffer(start, c.length, start + c.scan0, c.pitch, c.height, data, bytes), c.placed, c.name);
        WCHECK_EQ(data, c.placed ? start + c.data : nullptr, c.name);
        WCHECK_EQ(bytes, c.bytes, c.name);
    }
    const std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    WCHECK(!placeInBuffer(nullptr, 4000, start, 400, 10, data, bytes));
    WCHECK(!placeInBuffer(start + 100, 4000, start, 400, 10, data, bytes)); // before the buffer
}

// Sets only the fields the cases vary. Block alignment, byte rate, valid bits and channel mask
// stay 0, so an accepted case also shows that classification does not depend on them.
WAVEFORMATEXTENSIBLE format(WORD tag, WORD bits, WORD channels, DWORD rate, WORD extra = 0, GUID sub = GUID{})
{
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = tag;
    f.Format.wBitsPerSample = bits;
    f.Format.nChannels = channels;
    f.Format.nSamplesPerSec = rate;
    f.Format.cbSize = extra;
    f.SubFormat = sub;
    return f;
}

void classifiesMixFormats()
{
    struct Case {
        const char* label;
        WAVEFORMATEXTENSIBLE f;
        bool accepted;
        WasapiSample kind;
    };
    const GUID pcm = KSDATAFORMAT_SUBTYPE_PCM;
    const GUID flt = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    // The extensible part adds 22 bytes to the basic header, so a stated size of 21 cannot hold
    // the whole sub-format and is refused even though the sub-format itself is float. The lowest
    // accepted rate is pinned from both sides: 8000 passes, 7999 does not.
    const Case cases[] = {
        {"float 32", format(WAVE_FORMAT_IEEE_FLOAT, 32, 2, 48000), true, WasapiSample::Float32},
        {"pcm 16", format(WAVE_FORMAT_PCM, 16, 2, 44100), true, WasapiSample::Int16},
        {"pcm 24", format(WAVE_FORMAT_PCM, 24, 6, 96000), true, WasapiSample::Int24},
        {"pcm 32", format(WAVE_FORMAT_PCM, 32, 1, 8000), true, WasapiSample::Int32},
        {"extensible float", format(WAVE_FORMAT_EXTENSIBLE, 32, 8, 48000, 22, flt), true, WasapiSample::Float32},
        {"extensible pcm 24", format(WAVE_FORMAT_EXTENSIBLE, 24, 2, 48000, 22, pcm), true, WasapiSample::Int24},
        {"extensible too short", format(WAVE_FORMAT_EXTENSIBLE, 32, 2, 48000, 21, flt), false, {}},
        {"extensible other sub-format", format(WAVE_FORMAT_EXTENSIBLE, 16, 2, 48000, 22, GUID{}), false, {}},
        {"float 64", format(WAVE_FORMAT_IEEE_FLOAT, 64, 2, 48000), false, {}},
        {"pcm 8", format(WAVE_FORMAT_PCM, 8, 2, 48000), false, {}},
        {"no channels", format(WAVE_FORMAT_PCM, 16, 0, 48000), false, {}},
        {"rate too low", format(WAVE_FORMAT_PCM, 16, 2, 7999), false, {}},
    };
    for (const Case& c : cases) {
        const std::optional<WasapiFormat> got = classifyMixFormat(&c.f);
        WCHECK_EQ(got.has_value(), c.accepted, c.label);
        // Refused cases carry only a placeholder kind, so the details are compared just for
        // formats that were expected and accepted.
        if (got && c.accepted) {
            WCHECK_EQ(got->kind, c.kind, c.label);
            WCHECK_EQ(got->channels, int(c.f.Format.nChannels), c.label);
            WCHECK_EQ(got->rate, int(c.f.Format.nSamplesPerSec), c.label);
        }
    }
    WCHECK(!classifyMixFormat(nullptr));
}

void loopbackFailsCleanly()
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        // The inner block destroys the loopback before CoUninitialize(), since COM objects must be
        // released while COM is still initialised on this thread.
        WasapiLoopback loopback;
        WasapiLoopback::Packet packet;
        WCHECK_EQ(loopback.next(packet), WasapiLoopback::Read::Failed, "read before open");
        WasapiFormat mix;
        std::wstring id;
        const bool opened = loopback.open(mix, id);
        const std::optional<std::wstring> current = loopback.defaultDeviceId();
        wincheck::note(std::string("loopback ") + (opened ? "opened" : "not opened") + ", default device "
                       + (current ? "present" : "absent"));
        if (opened) {
            WCHECK(current && *current == id);
            // Reads at most five packets and stops at the first other result; each packet is
            // released before the next read.
            for (int i = 0; i < 5 && loopback.next(packet) == WasapiLoopback::Read::Packet; ++i)
                loopback.release();
        } else {
            WCHECK_EQ(loopback.next(packet), WasapiLoopback::Read::Failed, "read after a failed open");
        }
        loopback.close();
        loopback.close();
    }
    // Only a successful CoInitializeEx() may be balanced, and that includes S_FALSE, which means
    // COM was already initialised on this thread.
    if (SUCCEEDED(com))
        CoUninitialize();
}

} // namespace

int wmain()
{
    duplicationFailsCleanly();
    captureDeviceFailsCleanly();
    placesPicturesInTheirBuffer();
    classifiesMixFormats();
    loopbackFailsCleanly();
    return wincheck::finish("test_capture_backends");
}
