// Start-up pieces: the command line, the launched-hidden switch, the tray
// tip's cut, the app icon, and the single-instance lock with its wake-up.

#include "host/app_icon.h"
#include "host/host_window.h"
#include "host/os/single_instance.h"
#include "host/startup.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lumavex;

namespace {

// Sets (or, with a null value, unsets) an environment variable for one
// scope; the old value comes back however the scope ends.
struct EnvOverride {
    EnvOverride(const char* name, const QByteArray& value) : name(name), had(qEnvironmentVariableIsSet(name))
    {
        saved = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvOverride()
    {
        if (had)
            qputenv(name, saved);
        else
            qunsetenv(name);
    }
    const char* name;
    bool had;
    QByteArray saved;
};

QString ownFolderName()
{
    return QStringLiteral("lumavex-runtime-") + QString::number(::geteuid());
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
    QTemporaryDir m_runtime;

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void commandLine_data()
    {
        QTest::addColumn<QByteArrayList>("argv");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("no arguments") << QByteArrayList{} << QStringList{} << false;
        QTest::newRow("--tray") << QByteArrayList{"--tray"} << QStringList{"--tray"} << true;
        QTest::newRow("--TRAY") << QByteArrayList{"--TRAY"} << QStringList{"--TRAY"} << false;
        QTest::newRow("-tray") << QByteArrayList{"-tray"} << QStringList{"-tray"} << false;
        QTest::newRow("--tray=1") << QByteArrayList{"--tray=1"} << QStringList{"--tray=1"} << false;
        QTest::newRow("--tray with blank") << QByteArrayList{"--tray "} << QStringList{"--tray "} << false;
        QTest::newRow("among others, in order")
            << QByteArrayList{"a", "naïve ☃", "--tray", "b"} << QStringList{"a", "naïve ☃", "--tray", "b"} << true;
        QTest::newRow("not UTF-8") << QByteArrayList{"\xff\xfe-x", "ok"} << QStringList{"", "ok"} << false;
        QTest::newRow("overlong slash") << QByteArrayList{"\xc0\xaf"} << QStringList{""} << false;
        QTest::newRow("encoded surrogate") << QByteArrayList{"\xed\xa0\x80"} << QStringList{""} << false;
        QTest::newRow("empty") << QByteArrayList{""} << QStringList{""} << false;
    }
    void commandLine()
    {
        QFETCH(QByteArrayList, argv);
        QFETCH(QStringList, arguments);
        QFETCH(bool, hidden);
        std::vector<const char*> raw{"/opt/LUMAVEX/LUMAVEX"};
        for (const QByteArray& a : argv)
            raw.push_back(a.constData());
        raw.push_back(nullptr);
        const QStringList got = CommandLineArgs(int(raw.size()) - 1, raw.data());
        QCOMPARE(got, arguments);
        QCOMPARE(hasTraySwitch(got), hidden);
        const EngineProject project = EngineProject::fromDataFolder(QStringLiteral("/opt/LUMAVEX/data"), got);
        QCOMPARE(project.appLibrary, QStringLiteral("/opt/LUMAVEX/data/app.so"));
        QCOMPARE(project.arguments, arguments);
        QCOMPARE(project.launchedHidden, hidden);
        QCOMPARE(ToUtf8(nullptr), QString());
    }

    void trayTip_data()
    {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("field");
        const QString a127(127, QLatin1Char('a'));
        const QString snowman = QStringLiteral("☃");
        const QString clef = QString::fromUcs4(U"\U0001D11E"); // two UTF-16 units
        QTest::newRow("short") << QStringLiteral("LUMAVEX") << QStringLiteral("LUMAVEX");
        QTest::newRow("127 kept") << a127 << a127;
        QTest::newRow("128 cut") << a127 + QLatin1Char('b') << a127;
        QTest::newRow("long, BMP character at the cut")
            << QString(126, QLatin1Char('a')) + snowman + snowman << QString(126, QLatin1Char('a')) + snowman;
        QTest::newRow("pair across the cut")
            << QString(126, QLatin1Char('a')) + clef + QLatin1Char('z') << QString(126, QLatin1Char('a'));
        QTest::newRow("pair just before the cut")
            << QString(125, QLatin1Char('a')) + clef + QLatin1Char('z') << QString(125, QLatin1Char('a')) + clef;
    }
    void trayTip()
    {
        QFETCH(QString, tip);
        QFETCH(QString, field);
        QCOMPARE(trayTipField(tip), field);
        QVERIFY(trayTipField(tip).size() <= kTrayTipLimit);
    }

    // The lock is per open description, so two takes in one process clash
    // like two processes do; it is free again once its holder goes.
    void instanceMutex()
    {
        const QString name = QStringLiteral("test.mutex");
        auto first = os::InstanceMutex::create(name);
        QVERIFY(!first->alreadyExisted());
        auto second = os::InstanceMutex::create(name);
        QVERIFY(second->alreadyExisted());
        first.reset();
        second.reset();
        QVERIFY(!os::InstanceMutex::create(name)->alreadyExisted());
        QVERIFY(!os::InstanceMutex::create(QStringLiteral("other.mutex"))->alreadyExisted());
        const QString lock = m_runtime.filePath(name + QStringLiteral(".lock"));
        QVERIFY(QFile::exists(lock));
        QCOMPARE(QFile::permissions(lock) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
    }

    // The icon is worked out pixel by pixel: a dark rounded tile with
    // coloured LEDs, transparent around it, at every size the window system
    // asks for.
    void appIcon_data()
    {
        QTest::addColumn<int>("side");
        for (int side : {16, 32, 64, 128})
            QTest::addRow("%d px", side) << side;
    }
    void appIcon()
    {
        QFETCH(int, side);
        const QIcon icon = lumavex::appIcon();
        const QImage image = icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(side, side));
        // The rounded corner is clear, the tile's lower middle an opaque dark blue.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(side - 1, side - 1)), 0);
        const QRgb tile = image.pixel(side / 2, side * 9 / 10);
        QCOMPARE(qAlpha(tile), 255);
        QVERIFY(qBlue(tile) > qRed(tile) && qBlue(tile) < 64);
        // The first LED, left on the arc, is red; the middle one green.
        const QRgb first = image.pixel(int(side * 0.5 + side * 0.3 * std::cos(0.9 * M_PI)),
                                       int(side * 0.62 - side * 0.3 * std::sin(0.9 * M_PI)));
        QVERIFY2(qRed(first) > 2 * qGreen(first) && qRed(first) > 2 * qBlue(first), "the first LED is not red");
        const QRgb middle = image.pixel(side / 2, int(side * 0.62 - side * 0.3));
        QVERIFY2(qGreen(middle) > qRed(middle) && qGreen(middle) > qBlue(middle), "the middle LED is not green");
        // Asked again, the same picture.
        QCOMPARE(icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32), image);
    }

    void wake()
    {
        const QString name = QStringLiteral("test.wake");
        // Nobody listens: nothing found, nothing happens.
        QVERIFY(!os::postWakeToFirstInstance(name));

        int wakes = 0;
        auto receiver = os::WakeReceiver::listen(name, [&] { ++wakes; });
        QVERIFY(receiver);
        QFileInfo socket(m_runtime.filePath(name));
        QVERIFY(socket.exists());
        QCOMPARE(socket.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 0);
        QVERIFY(os::postWakeToFirstInstance(name));
        QTRY_COMPARE(wakes, 1);
        QVERIFY(os::postWakeToFirstInstance(name));
        QTRY_COMPARE(wakes, 2);

        // Anything but the wake message wakes nothing.
        QCOMPARE(sendRaw(socket.filePath(), "show\n"), true);
        QCOMPARE(sendRaw(socket.filePath(), "wake\nwake\n"), true);
        QTest::qWait(100);
        QCOMPARE(wakes, 2);

        // The message may come in parts, and a connection that says nothing
        // holds up no other.
        const int silent = connectRaw(socket.filePath());
        const int inParts = connectRaw(socket.filePath());
        QVERIFY(silent >= 0 && inParts >= 0);
        QCOMPARE(::write(inParts, "wa", 2), 2);
        QTest::qWait(50);
        QCOMPARE(::write(inParts, "ke\n", 3), 3);
        QTRY_COMPARE(wakes, 3);
        ::close(inParts);
        ::close(silent);

        receiver.reset();
        QVERIFY(!QFile::exists(socket.filePath()));
        QVERIFY(!os::postWakeToFirstInstance(name));
    }

    // A socket left behind by an instance that died is replaced.
    void staleSocket()
    {
        const QString name = QStringLiteral("test.stale");
        const QString path = m_runtime.filePath(name);
        {
            QFile stale(path);
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        QVERIFY(!os::postWakeToFirstInstance(name));
        int wakes = 0;
        auto receiver = os::WakeReceiver::listen(name, [&] { ++wakes; });
        QVERIFY(receiver);
        QVERIFY(os::postWakeToFirstInstance(name));
        QTRY_COMPARE(wakes, 1);
    }

    // A runtime folder that others may enter is not used; the program falls
    // back to a private folder of its own.
    void sharedRuntimeFolderIsNotUsed()
    {
        QTemporaryDir open;
        QVERIFY(open.isValid());
        QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0777) == 0);
        const QString tmp = m_runtime.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
        qputenv("TMPDIR", QFile::encodeName(tmp));
        auto lock = os::InstanceMutex::create(QStringLiteral("test.shared"));
        qputenv("XDG_RUNTIME_DIR", saved);
        qunsetenv("TMPDIR");
        QVERIFY(!lock->alreadyExisted());
        QVERIFY(!QFile::exists(open.filePath(QStringLiteral("test.shared.lock"))));
        const QString own = tmp + QStringLiteral("/lumavex-runtime-") + QString::number(::geteuid());
        QVERIFY(QFile::exists(own + QStringLiteral("/test.shared.lock")));
        QCOMPARE(QFileInfo(own).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup), 0);
    }

    // Without a runtime folder of the session, the fallback folder in the
    // temporary folder may have been made by someone else first: then a
    // fresh one of our own is made beside it, and both the lock and the
    // wake-up work there.
    void fallbackFolderTakenFirst_data()
    {
        QTest::addColumn<QString>("taken");
        QTest::newRow("another user's folder") << "other user";
        QTest::newRow("a link to a folder of ours") << "link";
        QTest::newRow("our folder, open to others") << "open";
    }
    void fallbackFolderTakenFirst()
    {
        QFETCH(QString, taken);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString first = tmp.filePath(ownFolderName());
        const QByteArray firstPath = QFile::encodeName(first);
        QTemporaryDir elsewhere;
        if (taken == u"other user") {
            if (::geteuid() != 0)
                QSKIP("only root can make a folder for another user");
            QVERIFY(QDir().mkdir(first));
            QVERIFY(::chmod(firstPath.constData(), 0700) == 0);
            QVERIFY(::chown(firstPath.constData(), 65534, 65534) == 0);
        } else if (taken == u"link") {
            QVERIFY(QFile::link(elsewhere.path(), first));
            QVERIFY(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0700) == 0);
        } else {
            QVERIFY(QDir().mkdir(first));
            QVERIFY(::chmod(firstPath.constData(), 0755) == 0);
        }
        EnvOverride noSession("XDG_RUNTIME_DIR", QByteArray());
        EnvOverride temporary("TMPDIR", QFile::encodeName(tmp.path()));

        const QString name = QStringLiteral("test.taken");
        auto lock = os::InstanceMutex::create(name);
        QVERIFY(!lock->alreadyExisted());
        QVERIFY(os::InstanceMutex::create(name)->alreadyExisted());
        const QString fresh = first + QStringLiteral("-1");
        QVERIFY(QFile::exists(fresh + QStringLiteral("/test.taken.lock")));
        QCOMPARE(QFileInfo(fresh).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup), 0);
        QVERIFY(!QFileInfo::exists(first + QStringLiteral("/test.taken.lock")));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

        int wakes = 0;
        auto receiver = os::WakeReceiver::listen(name, [&] { ++wakes; });
        QVERIFY(receiver);
        QVERIFY(QFileInfo::exists(fresh + QStringLiteral("/test.taken")));
        QVERIFY(os::postWakeToFirstInstance(name));
        QTRY_COMPARE(wakes, 1);
    }

    // A long temporary folder (and no runtime folder of the session): the
    // lock stays there, the wake socket, whose address holds at most 108
    // bytes, goes to a short private folder, and a second start still wakes
    // the first.
    void longTemporaryFolder()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString longFolder = tmp.filePath(QString(120, QLatin1Char('t')));
        QVERIFY(QDir().mkpath(longFolder));
        EnvOverride noSession("XDG_RUNTIME_DIR", QByteArray());
        EnvOverride temporary("TMPDIR", QFile::encodeName(longFolder));

        const QString name = QStringLiteral("test.long");
        auto lock = os::InstanceMutex::create(name);
        QVERIFY(QFile::exists(longFolder + '/' + ownFolderName() + QStringLiteral("/test.long.lock")));
        int wakes = 0;
        auto receiver = os::WakeReceiver::listen(name, [&] { ++wakes; });
        QVERIFY(receiver);
        QVERIFY(os::postWakeToFirstInstance(name));
        QTRY_COMPARE(wakes, 1);
    }

    // When no wake-up can be offered, the program says so.
    void noWakeUpIsSaid()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("a second start cannot bring this window up")));
        QVERIFY(!os::WakeReceiver::listen(QStringLiteral("no/name"), [] {}));
    }

    // A listener out of descriptors does not spin: it leaves the waiting
    // connection for a while, and takes it once it can.
    void listenerOutOfDescriptors()
    {
#if defined(__SANITIZE_ADDRESS__)
        // The undefined-behaviour check of a virtual call asks whether the
        // object's memory can be read through a pipe of its own; with no
        // descriptor left that fails, and every such call reads as one on
        // an object of no type.
        QSKIP("the sanitizers' type checks need a free descriptor, which this case takes away");
#endif
        const QString name = QStringLiteral("test.descriptors");
        int wakes = 0;
        auto receiver = os::WakeReceiver::listen(name, [&] { ++wakes; });
        QVERIFY(receiver);
        const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(client >= 0);
        const int lowestFree = ::dup(0);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        rlimit tight = saved;
        tight.rlim_cur = rlim_t(lowestFree);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);

        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_runtime.filePath(name));
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::write(client, "wake\n", 5) == 5;
        // How often the event loop goes to sleep while the connection waits:
        // a listener that spins wakes it thousands of times.
        int sleeps = 0;
        auto* dispatcher = QAbstractEventDispatcher::instance();
        const auto counting = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [&] { ++sleeps; });
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        disconnect(counting);
        ::setrlimit(RLIMIT_NOFILE, &saved);
        QVERIFY(connected);
        QCOMPARE(wakes, 0);
        QVERIFY2(sleeps < 100, qPrintable(QStringLiteral("the event loop woke %1 times").arg(sleeps)));
        QTRY_COMPARE(wakes, 1);
        ::close(client);
    }

private:
    // A connected socket, or -1.
    static int connectRaw(const QString& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        std::memcpy(address.sun_path, p.constData(), std::size_t(p.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    static bool sendRaw(const QString& path, const QByteArray& bytes)
    {
        const int fd = connectRaw(path);
        const bool ok = fd >= 0 && ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
        ::close(fd);
        return ok;
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
