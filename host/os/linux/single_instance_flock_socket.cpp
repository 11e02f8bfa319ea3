// The single instance on Linux: a lock file held with flock for the
// process's life, and a local socket, both in the user's private runtime
// folder. The kernel drops the lock when the process ends, however it ends.

#include "host/os/single_instance.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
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

class LocalWakeReceiver final : public WakeReceiver {
public:
    LocalWakeReceiver(std::function<void()> onWake) : m_onWake(std::move(onWake)) {}
    ~LocalWakeReceiver() override { m_server.close(); }

    bool listen(const QString& path)
    {
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        // Only the instance that holds the lock listens, so a socket left here
        // belongs to an instance that is gone.
        QLocalServer::removeServer(path);
        if (!m_server.listen(path))
            return false;
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] { acceptAll(); });
        return true;
    }

private:
    void acceptAll()
    {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            auto seen = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, seen] { read(socket, *seen); });
            QTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); });
            read(socket, *seen);
        }
    }

    void read(QLocalSocket* socket, QByteArray& seen)
    {
        seen += socket->read(kMaxMessage - seen.size());
        if (seen == kWakeMessage) {
            socket->disconnectFromServer();
            m_onWake();
        } else if (seen.size() >= kMaxMessage || !QByteArray(kWakeMessage).startsWith(seen)) {
            socket->abort();
        }
    }

    std::function<void()> m_onWake;
    QLocalServer m_server;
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
    if (!receiver->listen(QString::fromLocal8Bit(*path)))
        return nullptr;
    return receiver;
}

} // namespace lumavex::os
