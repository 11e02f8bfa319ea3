// The single instance on Linux: a lock file held with flock for the
// process's life, and a local socket, both in the user's private runtime
// folder. The kernel drops the lock when the process ends, however it ends.

#include "host/os/single_instance.h"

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

bool isPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR when it is the user's private folder; otherwise a private
// folder of our own in the temporary folder.
std::optional<QByteArray> runtimeFolder()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/' && isPrivateFolder(xdg))
        return QByteArray(xdg);
    const char* tmp = std::getenv("TMPDIR");
    QByteArray folder = (tmp && tmp[0] == '/') ? QByteArray(tmp) : QByteArray("/tmp");
    folder += "/lumavex-runtime-" + QByteArray::number(::geteuid());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // Someone else's folder of that name is never used.
    if (!isPrivateFolder(folder))
        return std::nullopt;
    return folder;
}

std::optional<QByteArray> pathFor(const QString& name, const char* suffix)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    const std::optional<QByteArray> folder = runtimeFolder();
    if (!folder)
        return std::nullopt;
    return *folder + '/' + name.toUtf8() + suffix;
}

class FlockMutex final : public InstanceMutex {
public:
    explicit FlockMutex(const QString& name)
    {
        const std::optional<QByteArray> path = pathFor(name, ".lock");
        if (!path)
            return;
        // Close-on-exec: a child the program starts must not keep the lock.
        m_fd = ::open(path->constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return;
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

    bool listen(const QByteArray& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        // Only the instance that holds the lock listens, so a socket left here
        // belongs to an instance that is gone.
        ::unlink(path.constData());
        // The folder is the user's own; the socket is too.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_path = path;
        m_connections = std::make_unique<QObject>();
        m_listening = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(m_listening.get(), &QSocketNotifier::activated, m_listening.get(), [this] { acceptAll(); });
        return true;
    }

private:
    void acceptAll()
    {
        for (;;) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            new WakeConnection(fd, m_onWake, m_connections.get());
        }
    }

    std::function<void()> m_onWake;
    int m_fd = -1;
    QByteArray m_path;
    std::unique_ptr<QObject> m_connections;
    std::unique_ptr<QSocketNotifier> m_listening;
};

} // namespace

std::unique_ptr<InstanceMutex> InstanceMutex::create(const QString& name)
{
    return std::make_unique<FlockMutex>(name);
}

bool postWakeToFirstInstance(const QString& name)
{
    const std::optional<QByteArray> path = pathFor(name, "");
    if (!path)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path->size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path->constData(), static_cast<std::size_t>(path->size()));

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
    const std::optional<QByteArray> path = pathFor(name, "");
    if (!path)
        return nullptr;
    auto receiver = std::make_unique<LocalWakeReceiver>(std::move(onWake));
    if (!receiver->listen(*path))
        return nullptr;
    return receiver;
}

} // namespace lumavex::os
