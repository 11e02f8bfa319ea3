// The single instance on Linux: a lock file held with flock for the
// process's life, and a local socket, both in the user's private runtime
// folder. The kernel drops the lock when the process ends, however it ends.

#include "host/os/single_instance.h"

#include "host/host_logging.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumavex::os {

namespace {

// What a second start sends; anything else on the socket is ignored.
constexpr char kWakeMessage[] = "wake\n";
constexpr qsizetype kMaxMessage = 64;
// A connection that says nothing is dropped after this long.
constexpr int kIdleConnectionMs = 2000;

// A descriptor-starved listener (EMFILE, ENFILE, ENOBUFS) tries to accept
// again after this long; meanwhile its notifier is off, which would fire on
// every turn of the event loop while the connection waits.
constexpr int kAcceptBackoffMs = 250;
// The numbered names tried after the first one for the folder of our own in
// the temporary folder, when another user (or a link) holds a name first:
// enough to get past a few squatted names, few enough that a start never
// walks far.
constexpr int kFolderNameTries = 8;

// A folder of ours that nobody else may enter or change, and not a link.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) == 0;
}

// A private folder of our own in `base`: "lumavex-runtime-<uid>", made when
// missing. A name that someone else took first (another user's folder, a
// link, a folder open to others) is never used: the next numbered name is
// tried, in the same order by every start, so that the instances still meet.
std::optional<QByteArray> privateFolderIn(const QByteArray& base)
{
    const QByteArray stem = base + "/lumavex-runtime-" + QByteArray::number(::geteuid());
    for (int i = 0; i < kFolderNameTries; ++i) {
        const QByteArray folder = i == 0 ? stem : stem + '-' + QByteArray::number(i);
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            return std::nullopt;
        if (isPrivateFolder(folder))
            return folder;
    }
    return std::nullopt;
}

// $XDG_RUNTIME_DIR when it is the user's private folder; otherwise a private
// folder of our own in the temporary folder.
std::optional<QByteArray> runtimeFolder()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/' && isPrivateFolder(xdg))
        return QByteArray(xdg);
    const char* tmp = std::getenv("TMPDIR");
    return privateFolderIn((tmp && tmp[0] == '/') ? QByteArray(tmp) : QByteArray("/tmp"));
}

bool validName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/'));
}

std::optional<QByteArray> pathFor(const QString& name, const char* suffix)
{
    if (!validName(name))
        return std::nullopt;
    const std::optional<QByteArray> folder = runtimeFolder();
    if (!folder)
        return std::nullopt;
    return *folder + '/' + name.toUtf8() + suffix;
}

bool fitsSocketAddress(const QByteArray& path)
{
    return static_cast<std::size_t>(path.size()) < sizeof(sockaddr_un::sun_path);
}

// The wake socket's path: in the runtime folder where the whole path fits a
// socket address (108 bytes), else in a private folder of our own in /tmp
// (a long $TMPDIR or $XDG_RUNTIME_DIR). Both starts choose alike. Nothing,
// with `why`, when there is no such folder.
std::optional<QByteArray> socketPath(const QString& name, QByteArray* why)
{
    if (!validName(name)) {
        *why = "the name " + name.toUtf8() + " is no file name";
        return std::nullopt;
    }
    if (const std::optional<QByteArray> folder = runtimeFolder()) {
        const QByteArray path = *folder + '/' + name.toUtf8();
        if (fitsSocketAddress(path))
            return path;
    }
    if (const std::optional<QByteArray> folder = privateFolderIn("/tmp")) {
        const QByteArray path = *folder + '/' + name.toUtf8();
        if (fitsSocketAddress(path))
            return path;
    }
    *why = "no private folder of this user holds a socket path that fits";
    return std::nullopt;
}

sockaddr_un socketAddress(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return address;
}

class FlockMutex final : public InstanceMutex {
public:
    explicit FlockMutex(const QString& name)
    {
        const std::optional<QByteArray> path = pathFor(name, ".lock");
        if (!path) {
            qCWarning(lcHost, "no private folder for the single-instance lock; a second start opens a second window");
            return;
        }
        // Close-on-exec: a child the program starts must not keep the lock.
        m_fd = ::open(path->constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            qCWarning(lcHost, "the single-instance lock %s cannot be opened: %s", path->constData(),
                      std::strerror(errno));
            return;
        }
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            m_existed = errno == EWOULDBLOCK;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FlockMutex() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool alreadyExisted() const override { return m_existed; }

private:
    int m_fd = -1;
    bool m_existed = false;
};

// One connection to the wake socket: read until it has said the wake message,
// said something else, or said nothing for too long.
class WakeConnection final : public QObject {
public:
    WakeConnection(int fd, std::function<void()>& onWake, QObject* parent)
        : QObject(parent),
          m_fd(fd),
          m_onWake(onWake),
          m_readable(fd, QSocketNotifier::Read, this)
    {
        connect(&m_readable, &QSocketNotifier::activated, this, [this] { read(); });
        QTimer::singleShot(kIdleConnectionMs, this, [this] { drop(); });
    }
    ~WakeConnection() override { closeSocket(); }

private:
    void read()
    {
        char chunk[kMaxMessage];
        const ssize_t n = ::read(m_fd, chunk, std::size_t(kMaxMessage - m_seen.size()));
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0) {
            drop();
            return;
        }
        m_seen.append(chunk, n);
        if (m_seen == kWakeMessage) {
            drop();
            m_onWake();
        } else if (m_seen.size() >= kMaxMessage || !QByteArray(kWakeMessage).startsWith(m_seen)) {
            drop();
        }
    }

    // The object goes once the event loop is back; the socket goes now.
    void drop()
    {
        closeSocket();
        deleteLater();
    }

    void closeSocket()
    {
        if (m_fd < 0)
            return;
        m_readable.setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    std::function<void()>& m_onWake;
    QSocketNotifier m_readable;
    QByteArray m_seen;
};

// A listening Unix socket, made with the system's calls: this is before the
// first frame, and Qt's local sockets would load a library of their own.
class LocalWakeReceiver final : public WakeReceiver {
public:
    explicit LocalWakeReceiver(std::function<void()> onWake) : m_onWake(std::move(onWake)) {}
    ~LocalWakeReceiver() override
    {
        // The connections hold a reference to m_onWake.
        m_connections.reset();
        m_listening.reset();
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_path.constData());
        }
    }

    // False, with `why`, when the socket cannot be made.
    bool listen(const QByteArray& path, QByteArray* why)
    {
        const sockaddr_un address = socketAddress(path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            *why = QByteArray("no socket: ") + std::strerror(errno);
            return false;
        }
        // Only the instance that holds the lock listens, so a socket left here
        // belongs to an instance that is gone.
        ::unlink(path.constData());
        // The folder is the user's own; the socket is too.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            *why = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_path = path;
        m_connections = std::make_unique<QObject>();
        m_listening = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(m_listening.get(), &QSocketNotifier::activated, m_listening.get(), [this] { acceptAll(); });
        m_backoff.setSingleShot(true);
        QObject::connect(&m_backoff, &QTimer::timeout, m_listening.get(), [this] {
            m_listening->setEnabled(true);
            acceptAll();
        });
        return true;
    }

private:
    void acceptAll()
    {
        for (;;) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                new WakeConnection(fd, m_onWake, m_connections.get());
                continue;
            }
            // A caller that gave up before it was taken leaves the next one.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or memory: the connection waits in the
                // queue, and the notifier would say so on every turn of the
                // event loop. Tried again a little later.
                m_listening->setEnabled(false);
                m_backoff.start(kAcceptBackoffMs);
            }
            return;
        }
    }

    std::function<void()> m_onWake;
    int m_fd = -1;
    QByteArray m_path;
    std::unique_ptr<QObject> m_connections;
    std::unique_ptr<QSocketNotifier> m_listening;
    QTimer m_backoff;
};

} // namespace

std::unique_ptr<InstanceMutex> InstanceMutex::create(const QString& name)
{
    return std::make_unique<FlockMutex>(name);
}

bool postWakeToFirstInstance(const QString& name)
{
    QByteArray why;
    const std::optional<QByteArray> path = socketPath(name, &why);
    if (!path) {
        qCWarning(lcHost, "another instance runs, but its window cannot be woken: %s", why.constData());
        return false;
    }
    const sockaddr_un address = socketAddress(*path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A first instance that hangs must not hang the second start.
    timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    bool sent = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::size_t length = sizeof kWakeMessage - 1;
        sent = ::send(fd, kWakeMessage, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
    }
    ::close(fd);
    return sent;
}

std::unique_ptr<WakeReceiver> WakeReceiver::listen(const QString& name, std::function<void()> onWake)
{
    QByteArray why;
    const std::optional<QByteArray> path = socketPath(name, &why);
    auto receiver = std::make_unique<LocalWakeReceiver>(std::move(onWake));
    if (!path || !receiver->listen(*path, &why)) {
        qCWarning(lcHost, "a second start cannot bring this window up: %s", why.constData());
        return nullptr;
    }
    return receiver;
}

} // namespace lumavex::os
