#pragma once
// Video capture devices through Media Foundation: the device list with
// symbolic links, and one device as an asynchronous source reader that
// delivers RGB32 pictures (scaled to 240 pixels wide where the system can).
// Media Foundation is bound at first use, so that the program also starts
// where it is missing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumavex::os::win {

// mfplat.dll, mf.dll and mfreadwrite.dll are all in the system folder.
bool mediaFoundationAvailable();

struct MfDeviceEntry {
    std::string symbolicLink; // UTF-8
    std::string friendlyName; // UTF-8, "" when it has none
};

// The video capture devices in enumeration order (run on the UI thread);
// empty without Media Foundation.
std::vector<MfDeviceEntry> listCaptureDevices();

// One native type of the first video stream; a size or rate the type does
// not tell is 0.
struct MfNativeType {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rateNumerator = 0;
    std::uint32_t rateDenominator = 0;
};

// The size asked of the system's scaler for a `width` × `height` device:
// 240 wide and the height kept in proportion, even; nothing (0 × 0) for a
// device 240 pixels wide or less.
void requestedSize(std::uint32_t width, std::uint32_t height, std::uint32_t& outWidth, std::uint32_t& outHeight);

// Where a picture lies in a locked 2D buffer [start, start + length): `scan0`
// is its top row as the lock gives it, `pitch` the distance between rows
// (negative: bottom-up, the top row is the last in memory). Sets `data` to
// the picture's first byte in memory and `bytes` to what the buffer holds
// from there on, which may be less than the picture needs (a short frame, a
// type changed under the sample: its reader skips it). False when the rows
// do not begin inside the buffer.
bool placeInBuffer(const std::uint8_t* start, std::size_t length, const std::uint8_t* scan0, long pitch,
                   std::uint32_t height, const std::uint8_t*& data, std::size_t& bytes);

class MfCaptureDevice {
public:
    // Picture: a sample came; a sample that cannot be read (its type, its
    // size, locking its buffer) comes as a picture without data. Blocked:
    // the system refused the device's use (E_ACCESSDENIED: the privacy
    // settings), also while it streamed.
    enum class Read { Picture, Empty, TimedOut, Failed, Blocked };
    // An RGB32 picture (B, G, R, X), rows `stride` bytes apart; a negative
    // stride: bottom-up rows, `data` points at the top row's start in memory
    // order (the last row). Valid until release().
    struct Picture {
        const std::uint8_t* data = nullptr;
        int width = 0;
        int height = 0;
        int stride = 0;
        std::size_t bytes = 0;
    };

    // Starts COM (multithreaded) and Media Foundation on the calling thread.
    MfCaptureDevice();
    // Closes the device and stops both again.
    ~MfCaptureDevice();
    MfCaptureDevice(const MfCaptureDevice&) = delete;
    MfCaptureDevice& operator=(const MfCaptureDevice&) = delete;

    // Opens the device with `link` (UTF-8) afresh. "" or "no_capture",
    // "camera_blocked".
    std::string open(const std::string& link);
    std::vector<MfNativeType> nativeTypes();
    // Makes native type `index` current (-1: none), then asks for RGB32.
    // "" or "capture_format".
    std::string start(int index);
    Read next(std::chrono::milliseconds timeout, Picture& picture);
    void release();
    // Drops a pending read, waiting at most 500 ms for the flush.
    void flush();
    void close();

private:
    struct State;
    std::unique_ptr<State> s;
};

} // namespace lumavex::os::win
