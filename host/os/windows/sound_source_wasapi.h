#pragma once
// Shared-mode loopback of the default output device through WASAPI: what the
// PC plays, at the device's own mix format.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lumavex::os::win {

enum class WasapiSample { Float32, Int16, Int24, Int32 };

struct WasapiFormat {
    WasapiSample kind = WasapiSample::Float32;
    int channels = 0;
    int rate = 0;
};

// Classifies a mix format (a WAVEFORMATEX, possibly WAVEFORMATEXTENSIBLE):
// PCM of 16, 24 or 32 bits or 32-bit float, at least one channel and 8000
// frames a second; nothing for everything else.
std::optional<WasapiFormat> classifyMixFormat(const void* waveFormat);

class WasapiLoopback {
public:
    enum class Read { Packet, Empty, Failed };
    struct Packet {
        const std::uint8_t* data = nullptr; // null for silence
        std::size_t frames = 0;
    };

    WasapiLoopback();
    ~WasapiLoopback();
    WasapiLoopback(const WasapiLoopback&) = delete;
    WasapiLoopback& operator=(const WasapiLoopback&) = delete;

    // Opens and starts the loopback of the default render endpoint (eRender,
    // eConsole) with a 200 ms buffer. False when there is no such device, it
    // cannot be started or its format is unusable. COM must be initialised
    // on the calling thread.
    bool open(WasapiFormat& format, std::wstring& deviceId);
    void close();
    Read next(Packet& packet);
    void release();
    // The present default render endpoint's id; nothing when none.
    std::optional<std::wstring> defaultDeviceId();

private:
    struct State;
    std::unique_ptr<State> s;
};

} // namespace lumavex::os::win
