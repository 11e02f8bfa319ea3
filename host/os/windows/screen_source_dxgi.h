#pragma once
// Desktop duplication of one display through DXGI 1.2 and Direct3D 11: the
// desktop image is reduced on the graphics card (a mip chain) and only the
// small level is copied to a staging texture that the CPU reads.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumavex::os::win {

// One display output attached to the desktop.
struct DxgiOutput {
    std::string name; // the output's device name, UTF-8
    int width = 0;
    int height = 0;
    bool primary = false;
};

// The attached outputs of every adapter, in adapter and output order; empty
// when the graphics factory cannot be made.
std::vector<DxgiOutput> listOutputs();

class DxgiDuplication {
public:
    enum class Next { TimedOut, Unchanged, Changed, Lost };

    DxgiDuplication();
    ~DxgiDuplication();
    DxgiDuplication(const DxgiDuplication&) = delete;
    DxgiDuplication& operator=(const DxgiDuplication&) = delete;

    // Opens a session on the output named `id` ("" or no match: the primary
    // output, else the first). Answers "" or "no_graphics", "no_screen",
    // "busy", "no_duplication".
    std::string open(const std::string& id);
    void close();
    bool isOpen() const;
    int rotation() const;

    // Waits at most `timeout` for the next frame; a changed frame is held
    // until ensureTextures copies it (or the next acquire or close drops it).
    Next acquire(std::chrono::milliseconds timeout, int& width, int& height);
    // Makes the mip texture (levels 0..`level`) and the staging texture for a
    // `width` × `height` desktop and copies the held frame into level 0;
    // false when a texture cannot be made.
    bool ensureTextures(int width, int height, int level);
    // Generates the mips, copies level `level` to staging and maps it: B, G,
    // R, A rows `stride` bytes apart, valid until the next call.
    bool readReduced(const std::uint8_t*& data, int& width, int& height, int& stride);

private:
    struct Session;
    std::unique_ptr<Session> s;
};

} // namespace lumavex::os::win
