#pragma once
// The display capture loop on a system's duplication session: opening with
// its error codes and pause, the wait for a change, the picture's reduction
// to at most 240 pixels wide, BGRA to RGB, publishing and pacing.

#include "host/os/display_duplication.h"
#include "host/os/screen_source.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>

namespace lumavex {

// The largest width a reduced picture keeps (unless it is 8 pixels high or less).
inline constexpr int kReducedMaxWidth = 240;
inline constexpr int kReducedMinHeight = 8;

struct ReducedSize {
    int level = 0; // the picture is reduced by 2^level in each direction
    int width = 0;
    int height = 0;
};

// Halves the size until it is at most 240 wide or at most 8 high.
ReducedSize reducedSize(int width, int height);

// Averages each 2^level × 2^level block of a BGRA picture into one pixel of
// `out` ((width >> level) × (height >> level) × 4 bytes, rows packed); a
// remainder of columns or rows that makes no full block is left out.
void boxReduceBgra(const std::uint8_t* src, int stride, int width, int height, int level, std::uint8_t* out);

// Writes the view as R, G, B bytes into `rgb`, resized to width × height × 3.
void bgraToRgb(const os::BgraView& view, QByteArray& rgb);

struct DuplicationTiming {
    // After a failed opening or a texture failure.
    std::chrono::milliseconds pause{1000};
    // The longest wait for a change before looking at running again.
    std::chrono::milliseconds wait{100};
};

// Captures through `session` until `sink.running()` turns false; the session
// is closed when it returns.
void runDuplicationLoop(os::DisplayDuplication& session, const QString& id, os::CaptureSink& sink,
                        const DuplicationTiming& timing = {});

} // namespace lumavex
