// WASAPI loopback: the device enumerator, the audio client in loopback mode
// and its capture client, packet by packet.

#include "host/os/windows/sound_source_wasapi.h"

#include "host/os/windows/com_release.h"

#include <windows.h>

#include <audioclient.h>
#include <ks.h>
#include <ksmedia.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

namespace lumavex::os::win {

namespace {

// Captures what the default output device plays, in that device's own mix format. open() goes from
// endpoint to audio client to capture client and starts the stream; next() then lends out one
// packet at a time as a pointer into WASAPI's buffer, and release() gives it back. Both next() and
// close() release first, so a packet's data must be used before either is called again. The
// enumerator outlives each stream, because defaultDeviceId() shares it with open().
constexpr REFERENCE_TIME kBufferDuration = 2000000; // 200 ms in 100 ns units
constexpr int kMinRate = 8000;

// The enumerator is created on first use and left in the caller's pointer for later calls. The
// returned device carries a reference that the caller must release.
IMMDevice* defaultRenderDevice(IMMDeviceEnumerator*& enumerator)
{
    if (!enumerator
        && FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                   reinterpret_cast<void**>(&enumerator)))) {
        enumerator = nullptr;
        return nullptr;
    }
    IMMDevice* device = nullptr;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device)))
        return nullptr;
    return device;
}

std::wstring deviceIdOf(IMMDevice* device)
{
    LPWSTR id = nullptr;
    if (FAILED(device->GetId(&id)) || !id)
        return {};
    std::wstring out(id);
    CoTaskMemFree(id);
    return out;
}

} // namespace

std::optional<WasapiFormat> classifyMixFormat(const void* waveFormat)
{
    const auto* format = static_cast<const WAVEFORMATEX*>(waveFormat);
    if (!format)
        return std::nullopt;
    bool isFloat = format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    bool isPcm = format->wFormatTag == WAVE_FORMAT_PCM;
    // WAVEFORMATEXTENSIBLE adds 22 bytes to WAVEFORMATEX. With a smaller cbSize, SubFormat is not
    // read, both flags stay false and the format is turned down.
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= 22) {
        const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
        isFloat = IsEqualGUID(extensible->SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
        isPcm = IsEqualGUID(extensible->SubFormat, KSDATAFORMAT_SUBTYPE_PCM);
    }
    WasapiFormat out;
    if (isFloat && format->wBitsPerSample == 32)
        out.kind = WasapiSample::Float32;
    else if (isPcm && format->wBitsPerSample == 16)
        out.kind = WasapiSample::Int16;
    else if (isPcm && format->wBitsPerSample == 24)
        out.kind = WasapiSample::Int24;
    else if (isPcm && format->wBitsPerSample == 32)
        out.kind = WasapiSample::Int32;
    else
        return std::nullopt;
    out.channels = format->nChannels;
    out.rate = static_cast<int>(format->nSamplesPerSec);
    if (out.channels < 1 || out.rate < kMinRate)
        return std::nullopt;
    return out;
}

struct WasapiLoopback::State {
    IMMDeviceEnumerator* enumerator = nullptr;
    IAudioClient* client = nullptr;
    IAudioCaptureClient* capture = nullptr;
    UINT32 heldFrames = 0;
    bool held = false;
};

WasapiLoopback::WasapiLoopback() : s(std::make_unique<State>()) {}

WasapiLoopback::~WasapiLoopback()
{
    close();
    comRelease(s->enumerator);
}

bool WasapiLoopback::open(WasapiFormat& format, std::wstring& deviceId)
{
    close();
    IMMDevice* device = defaultRenderDevice(s->enumerator);
    if (!device)
        return false;
    // From here each step runs only while `ok` holds, so any failure falls through to the one
    // cleanup at the end.
    bool ok =
        SUCCEEDED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&s->client)));
    if (!ok)
        s->client = nullptr;
    WAVEFORMATEX* mix = nullptr;
    ok = ok && SUCCEEDED(s->client->GetMixFormat(&mix)) && mix;
    if (ok) {
        const std::optional<WasapiFormat> classified = classifyMixFormat(mix);
        ok = classified.has_value();
        if (ok)
            format = *classified;
        // Initialize takes the device's own `mix`, not the classified copy, so the memory may be
        // freed only after this call.
        ok = ok
            && SUCCEEDED(s->client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, kBufferDuration,
                                               0, mix, nullptr));
    }
    if (mix)
        CoTaskMemFree(mix);
    ok = ok && SUCCEEDED(s->client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&s->capture)));
    if (!ok)
        s->capture = nullptr;
    ok = ok && SUCCEEDED(s->client->Start());
    // The id comes from the very device that was activated, so it names the captured endpoint even
    // if the default changes meanwhile.
    if (ok)
        deviceId = deviceIdOf(device);
    comRelease(device);
    if (!ok)
        close();
    return ok;
}

void WasapiLoopback::close()
{
    // The packet goes back first: ReleaseBuffer needs the capture client that is dropped below.
    release();
    // A capture client is only there once Initialize has succeeded, so Stop never reaches an
    // uninitialised client.
    if (s->client && s->capture)
        s->client->Stop();
    comRelease(s->capture);
    comRelease(s->client);
}

WasapiLoopback::Read WasapiLoopback::next(Packet& packet)
{
    release();
    if (!s->capture)
        return Read::Failed;
    UINT32 size = 0;
    if (FAILED(s->capture->GetNextPacketSize(&size)))
        return Read::Failed;
    if (size == 0)
        return Read::Empty;
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    if (FAILED(s->capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr)))
        return Read::Failed;
    s->held = true;
    s->heldFrames = frames;
    // Under the silent flag the buffer's bytes carry no meaning; `frames` still tells how long the
    // silence lasts.
    packet.data = (flags & AUDCLNT_BUFFERFLAGS_SILENT) ? nullptr : data;
    packet.frames = frames;
    return Read::Packet;
}

void WasapiLoopback::release()
{
    // WASAPI wants back the frame count that GetBuffer gave. Clearing `held` makes a repeated
    // release do nothing.
    if (s->held && s->capture)
        s->capture->ReleaseBuffer(s->heldFrames);
    s->held = false;
    s->heldFrames = 0;
}

std::optional<std::wstring> WasapiLoopback::defaultDeviceId()
{
    IMMDevice* device = defaultRenderDevice(s->enumerator);
    if (!device)
        return std::nullopt;
    // An endpoint whose id cannot be read gives an empty string, which differs from the nullopt of
    // no endpoint.
    std::wstring id = deviceIdOf(device);
    comRelease(device);
    return id;
}

} // namespace lumavex::os::win
