#pragma once
// One display duplication session, step by step: the pieces of the capture
// loop that touch the system. The loop itself (pauses, pacing, the size rule,
// BGRA to RGB, publishing) is portable and lives in host/screen_session.

#include <QString>

#include <chrono>
#include <cstdint>

namespace lumavex::os {

// A reduced picture as the system holds it: B, G, R, A bytes per pixel, rows
// `stride` bytes apart. Valid until the next call on its session.
struct BgraView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

class DisplayDuplication {
public:
    enum class Next {
        TimedOut, // nothing came within the wait; the session stays open
        Unchanged, // something came, but the picture did not change
        Changed, // the picture changed; `width` and `height` give its size
        Lost, // the session is gone; a new one is opened at once
    };

    virtual ~DisplayDuplication() = default;

    // Opens a session on display `id` ("" or an id that names none: the
    // primary display, else the first). Answers "" or the error code.
    virtual QString open(const QString& id) = 0;
    // Frees everything the session holds; harmless when nothing is open.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The display's rotation in degrees (0, 90, 180, 270).
    virtual int rotation() const = 0;

    // Waits at most `timeout` for the next change of the picture.
    virtual Next acquire(std::chrono::milliseconds timeout, int& width, int& height) = 0;
    // Makes what reducing a `width` × `height` picture by 2^`level` needs;
    // cheap when nothing changed since the last call. False: it cannot.
    virtual bool ensureTextures(int width, int height, int level) = 0;
    // Reads the changed picture reduced by 2^`level`; false when it could not
    // be read (the frame is skipped).
    virtual bool readReduced(BgraView& view) = 0;
};

} // namespace lumavex::os
