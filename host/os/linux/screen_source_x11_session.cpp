// A display duplication session on X11: a connection of its own, the chosen
// RandR monitor, DAMAGE on the root as "changed" and an MIT-SHM grab of the
// monitor's rectangle, reduced on the CPU by a box filter.

#include "host/os/linux/screen_source_x11.h"

#include "host/screen_session.h"

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <vector>

namespace lumavex::os::x11 {

namespace {

// The rectangles are half-open, so touching edges do not count: damage starting at x 1920 misses a
// monitor at x 0 that is 1920 wide, because 1920 < 1920 is false.
bool intersects(const xcb_rectangle_t& a, const Monitor& m)
{
    return a.x < m.x + m.width && m.x < a.x + a.width && a.y < m.y + m.height && m.y < a.y + a.height;
}

// True when the root's pixels are 32-bit little-endian words holding
// 0x00RRGGBB, that is B, G, R, X bytes.
bool rootIsBgrx(const xcb_setup_t* setup, const xcb_screen_t* screen)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool bits32 = false;
    // Depth and storage size differ: a root of depth 24 may be stored in 24 or 32 bits per pixel,
    // and the format list tells which.
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth)
            bits32 = f.data->bits_per_pixel == 32;
    if (!bits32)
        return false;
    // The screen gives just the id of its root visual; the colour masks are found by looking that
    // id up in the lists of the depths.
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual)
                return v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
        }
    }
    return false;
}

// One session with its own connection. open() picks the monitor and starts the change reports,
// acquire() waits for a change, ensureTextures() sets up the shared segment and readReduced()
// fills and shrinks it. acquire() and ensureTextures() need an open session, and readReduced()
// needs a successful ensureTextures() before it. close() may be called at any stage, as it tests
// what exists.
class X11Duplication final : public DisplayDuplication {
public:
    ~X11Duplication() override { close(); }

    QString open(const QString& id) override
    {
        // An earlier session is released first, since the members below are overwritten.
        close();
        if (const QString blocker = sessionBlocker(QProcessEnvironment::systemEnvironment()); !blocker.isEmpty())
            return blocker;
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        // The member already holds the connection here, so close() also frees one that came back
        // in an error state.
        if (xcb_connection_has_error(m_connection)) {
            close();
            return QStringLiteral("no_graphics");
        }
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber && it.rem > 0; ++i)
            xcb_screen_next(&it);
        if (it.rem <= 0) {
            close();
            return QStringLiteral("no_screen");
        }
        const xcb_screen_t* screen = it.data;
        m_root = screen->root;
        m_depth = screen->root_depth;
        m_visual = screen->root_visual;
        // Only 32-bit B, G, R, X pixels are read: any other depth would skip
        // every frame, so it is said at once.
        if (!rootIsBgrx(setup, screen)) {
            close();
            return QStringLiteral("no_duplication");
        }

        // The rectangle is copied and stays fixed for the session; damage tests and grabs both use
        // this copy.
        const std::optional<Monitor> monitor = chooseMonitor(monitors(m_connection, m_root), id);
        if (!monitor) {
            close();
            return QStringLiteral("no_screen");
        }
        m_monitor = *monitor;

        if (!hasShm() || !hasDamage()) {
            close();
            return QStringLiteral("no_duplication");
        }
        // The server assigns event numbers to extensions at run time, so drain() compares against
        // these bases plus the event's offset.
        m_damageEvent = xcb_get_extension_data(m_connection, &xcb_damage_id)->first_event;
        m_randrEvent = xcb_get_extension_data(m_connection, &xcb_randr_id)->first_event;
        m_damage = xcb_generate_id(m_connection);
        if (xcb_generic_error_t* error = xcb_request_check(
                m_connection,
                xcb_damage_create_checked(m_connection, m_damage, m_root, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX))) {
            std::free(error);
            // The damage object was not created, so the id is cleared to keep close() from
            // destroying it.
            m_damage = 0;
            close();
            return QStringLiteral("no_duplication");
        }
        // A changed screen layout ends the session: the next one finds the
        // monitor anew.
        xcb_randr_select_input(m_connection, m_root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
        // The server may report the whole root as damaged at first; the first
        // grab shows it anyway, so that report is cleared and dropped.
        xcb_damage_subtract(m_connection, m_damage, XCB_NONE, XCB_NONE);
        // The reply is not used. Waiting for it makes sure that the server has handled the
        // requests above and that their events have arrived before the queue is emptied.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        bool any = false, changed = false, lost = false;
        drain(any, changed, lost);
        m_first = true;
        return QString();
    }

    void close() override
    {
        if (m_connection) {
            if (m_segment)
                xcb_shm_detach(m_connection, m_segment);
            if (m_damage)
                xcb_damage_destroy(m_connection, m_damage);
            xcb_disconnect(m_connection);
        }
        // The segment was already marked for removal in ensureTextures(), so it disappears once
        // both this process and the server have let go of it.
        if (m_shm)
            shmdt(m_shm);
        m_connection = nullptr;
        m_segment = 0;
        m_damage = 0;
        m_shm = nullptr;
        m_sourceWidth = m_sourceHeight = 0;
        m_level = 0;
    }

    bool isOpen() const override { return m_connection != nullptr; }
    // The root window is always upright.
    int rotation() const override { return 0; }

    // Events already queued are taken first, and the wait happens only without DAMAGE events among
    // them. Unchanged means damage elsewhere on the root; TimedOut means no damage at all, even if
    // the wait ended early.
    Next acquire(std::chrono::milliseconds timeout, int& width, int& height) override
    {
        if (xcb_connection_has_error(m_connection))
            return Next::Lost;
        if (m_first) {
            // The first pass of a session shows the screen as it is.
            m_first = false;
            width = m_monitor.width;
            height = m_monitor.height;
            return Next::Changed;
        }
        bool any = false;
        bool changed = false;
        bool lost = false;
        drain(any, changed, lost);
        // xcb may already have read events from the socket into its own queue, where poll() cannot
        // see them; hence the drain before the wait.
        if (!any) {
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(timeout.count()));
            drain(any, changed, lost);
        }
        // Tested before any, because a layout change sets lost without setting any.
        if (lost || xcb_connection_has_error(m_connection))
            return Next::Lost;
        if (!any)
            return Next::TimedOut;
        // Damage off the monitor is left uncleared. The bounding box must grow to reach this
        // monitor, and that growth is reported in turn.
        if (!changed)
            return Next::Unchanged;
        // Cleared before the grab, so that whatever is drawn after it is
        // reported again.
        xcb_damage_subtract(m_connection, m_damage, XCB_NONE, XCB_NONE);
        width = m_monitor.width;
        height = m_monitor.height;
        return Next::Changed;
    }

    bool ensureTextures(int width, int height, int level) override
    {
        // A new level alone also rebuilds the segment, though its size stays the same, because the
        // reduced buffer depends on the level.
        if (m_shm && width == m_sourceWidth && height == m_sourceHeight && level == m_level)
            return true;
        freeSegment();
        // Widened before multiplying, so the product is not computed in int. A 1920 by 1080
        // monitor takes 8294400 bytes.
        const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
        const int shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shmId < 0)
            return false;
        void* address = shmat(shmId, nullptr, 0);
        // shmat() reports failure as -1, not null. The segment has no user yet, so it is removed
        // here.
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(shmId, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t segment = xcb_generate_id(m_connection);
        // The checked request waits for the server's answer, so the removal below comes after its
        // attach. The final 0 keeps the segment writable for the server, which puts the picture
        // there.
        xcb_generic_error_t* error =
            xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, segment, shmId, 0));
        // Once the server holds it (or failed to), the segment goes with the
        // last detach: nothing is left behind if this process dies.
        shmctl(shmId, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(address);
            return false;
        }
        // The members are set once nothing can fail any more in the attach. After a failure m_shm
        // stays null, so the next call tries again.
        m_shm = static_cast<std::uint8_t*>(address);
        m_shmBytes = bytes;
        m_segment = segment;
        m_sourceWidth = width;
        m_sourceHeight = height;
        m_level = level;
        // Each level halves both sides, rounding down: 1920 by 1080 at level 2 gives 480 by 270,
        // or 518400 bytes.
        m_reduced.assign(static_cast<std::size_t>(width >> level) * (height >> level) * 4, 0);
        return true;
    }

    // The view points into m_reduced and owns nothing: the next read overwrites its pixels, and a
    // rebuild in ensureTextures() may move them.
    bool readReduced(BgraView& view) override
    {
        // The pixels go into the shared segment at offset 0; the reply carries just their
        // description. An error gives a null reply.
        xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
            m_connection,
            xcb_shm_get_image(m_connection, m_root, static_cast<std::int16_t>(m_monitor.x),
                              static_cast<std::int16_t>(m_monitor.y), static_cast<std::uint16_t>(m_sourceWidth),
                              static_cast<std::uint16_t>(m_sourceHeight), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
            nullptr);
        if (!reply)
            return false;
        // Only a picture of the size and pixel format asked for is read.
        const bool ok = reply->depth == m_depth && reply->visual == m_visual && reply->size == m_shmBytes;
        std::free(reply);
        if (!ok)
            return false;
        // Rows have no padding at 32 bits per pixel, so the source stride is the width times 4.
        boxReduceBgra(m_shm, m_sourceWidth * 4, m_sourceWidth, m_sourceHeight, m_level, m_reduced.data());
        view.data = m_reduced.data();
        view.width = m_sourceWidth >> m_level;
        view.height = m_sourceHeight >> m_level;
        view.stride = view.width * 4;
        return true;
    }

private:
    bool hasShm()
    {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_connection, &xcb_shm_id);
        if (!ext || !ext->present)
            return false;
        xcb_shm_query_version_reply_t* reply =
            xcb_shm_query_version_reply(m_connection, xcb_shm_query_version(m_connection), nullptr);
        // An answer of any version is enough. The extension data belongs to xcb and is not freed,
        // unlike the reply.
        const bool ok = reply != nullptr;
        std::free(reply);
        return ok;
    }

    bool hasDamage()
    {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!ext || !ext->present)
            return false;
        // The version query also makes the extension usable on this connection.
        xcb_damage_query_version_reply_t* reply = xcb_damage_query_version_reply(
            m_connection, xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr);
        const bool ok = reply != nullptr;
        std::free(reply);
        return ok;
    }

    // Flags are set but not reset, so acquire() can call this twice and keep what the first pass
    // found. It does not block.
    void drain(bool& any, bool& changed, bool& lost)
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The top bit marks events sent by another client and is not part of the type.
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
                any = true;
                const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                if (intersects(notify->area, m_monitor))
                    changed = true;
            } else if (type == m_randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
                lost = true;
            }
            std::free(event);
        }
    }

    // Drops the segment but keeps the connection and the damage object, so the session goes on
    // with a new size or level.
    void freeSegment()
    {
        if (m_segment)
            xcb_shm_detach(m_connection, m_segment);
        if (m_shm)
            shmdt(m_shm);
        m_segment = 0;
        m_shm = nullptr;
        m_shmBytes = 0;
        m_sourceWidth = m_sourceHeight = 0;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::uint8_t m_depth = 0;
    xcb_visualid_t m_visual = 0;
    Monitor m_monitor;
    std::uint8_t m_damageEvent = 0;
    std::uint8_t m_randrEvent = 0;
    // Zero means that there is none, for this id as for m_segment; close() relies on it.
    xcb_damage_damage_t m_damage = 0;
    bool m_first = false;
    xcb_shm_seg_t m_segment = 0;
    std::uint8_t* m_shm = nullptr;
    // The size that the server must report for a grab before readReduced() accepts it.
    std::size_t m_shmBytes = 0;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    int m_level = 0;
    std::vector<std::uint8_t> m_reduced;
};

} // namespace

// No connection is made yet; failures come from open() as a code.
std::unique_ptr<DisplayDuplication> createDuplication()
{
    return std::make_unique<X11Duplication>();
}

} // namespace lumavex::os::x11
