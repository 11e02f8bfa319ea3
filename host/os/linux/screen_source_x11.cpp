// The screen source through X11: the displays are RandR's monitors, each
// captured by a duplication session (screen_source_x11_session.cpp) that the
// portable capture loop drives. Video capture devices are no X11 matter:
// the Linux screen source takes them from V4L2.

#include "host/os/linux/screen_source_x11.h"

#include "host/os/linux/screen_source_backends.h"
#include "host/screen_session.h"

#include <xcb/randr.h>

#include <cstdlib>

namespace lumavex::os {

namespace x11 {

Connection::Connection()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb answers an object in an error state rather than null; it must be
    // freed all the same.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
        if (i == screenNumber) {
            m_screen = it.data;
            break;
        }
    }
    if (!m_screen) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
}

Connection::~Connection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

QList<Monitor> monitors(xcb_connection_t* connection, xcb_window_t root)
{
    QList<Monitor> list;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!ext || !ext->present)
        return list;
    xcb_randr_query_version_reply_t* version =
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr);
    const bool hasMonitors =
        version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
    std::free(version);
    if (!hasMonitors)
        return list;
    xcb_randr_get_monitors_reply_t* reply =
        xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr);
    if (!reply)
        return list;
    for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* info = it.data;
        Monitor m;
        m.x = info->x;
        m.y = info->y;
        m.width = info->width;
        m.height = info->height;
        m.primary = info->primary != 0;
        if (xcb_get_atom_name_reply_t* name =
                xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, info->name), nullptr)) {
            m.name = QString::fromUtf8(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
            std::free(name);
        }
        if (m.width > 0 && m.height > 0)
            list << m;
    }
    std::free(reply);
    return list;
}

QString sessionBlocker(const QProcessEnvironment& env)
{
    if (env.value(QStringLiteral("XDG_SESSION_TYPE")).compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0
        || !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return QStringLiteral("no_duplication");
    if (env.value(QStringLiteral("DISPLAY")).isEmpty())
        return QStringLiteral("no_graphics");
    return QString();
}

std::optional<Monitor> chooseMonitor(const QList<Monitor>& list, const QString& id)
{
    if (!id.isEmpty()) {
        for (const Monitor& m : list)
            if (m.name == id)
                return m;
    }
    for (const Monitor& m : list)
        if (m.primary)
            return m;
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

} // namespace x11

namespace {

class X11ScreenSource final : public ScreenSource {
public:
    void runDisplay(const QString& id, CaptureSink& sink) override
    {
        std::unique_ptr<DisplayDuplication> session = x11::createDuplication();
        runDuplicationLoop(*session, id, sink);
    }

    QList<DisplayEntry> listMonitors() override
    {
        QList<DisplayEntry> entries;
        const x11::Connection connection;
        if (!connection.get())
            return entries;
        const QList<x11::Monitor> list = x11::monitors(connection.get(), connection.screen()->root);
        const std::optional<x11::Monitor> primary = x11::chooseMonitor(list, QString());
        for (const x11::Monitor& m : list)
            entries << DisplayEntry{m.name, m.width, m.height, primary && primary->name == m.name};
        return entries;
    }
};

} // namespace

std::unique_ptr<ScreenSource> createX11ScreenSource()
{
    // Without a display name there is no X server to ask; a named one that
    // is not there (yet) is reported by each capture as "no_graphics".
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return nullptr;
    return std::make_unique<X11ScreenSource>();
}

} // namespace lumavex::os
