// The program itself, started as a process: arguments, the tray switch, and
// one instance per user. The stand-in application in its data folder reports
// what it sees on stderr (see app_module.cpp).

#include "host/os/single_instance.h"
#include "host/startup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lumavex;

namespace {

constexpr int kStartMs = 30000;

QString binaryDir()
{
    return qEnvironmentVariable("LUMAVEX_BINARY_DIR");
}

// A byte string as a printf format of octal escapes, which any sh takes.
QByteArray octal(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes)
        out += '\\' + QByteArray::number(static_cast<unsigned char>(c), 8).rightJustified(3, '0');
    return out;
}

// One installed copy of the program: LUMAVEX and data/app.so in a folder of
// their own, with a private runtime folder shared by every process it starts.
class Install {
public:
    bool make()
    {
        if (!m_dir.isValid())
            return false;
        m_program = m_dir.filePath(QStringLiteral("LUMAVEX"));
        m_runtime = m_dir.filePath(QStringLiteral("run"));
        return QFile::copy(binaryDir() + QStringLiteral("/bin/LUMAVEX"), m_program)
            && QDir(m_dir.path()).mkpath(QStringLiteral("data"))
            && QFile::copy(QStringLiteral(TEST_APP_MODULE), m_dir.filePath(QStringLiteral("data/app.so")))
            && QDir(m_dir.path()).mkdir(QStringLiteral("run"))
            && QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ~Install()
    {
        for (QProcess* p : m_started)
            if (p && p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
    }

    const QString& runtime() const { return m_runtime; }

    // Starts the program with `arguments` given as raw bytes. Processes still
    // running when the install goes are killed.
    std::unique_ptr<QProcess> start(const QByteArrayList& arguments, const QByteArray& script = {})
    {
        auto process = std::make_unique<QProcess>();
        m_started << process.get();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("LUMAVEX_TEST_APP_TRACE"), QStringLiteral("1"));
        if (!script.isEmpty())
            env.insert(QStringLiteral("LUMAVEX_TEST_APP_SCRIPT"), QString::fromLatin1(script));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        QByteArray command = "exec \"$0\"";
        for (const QByteArray& a : arguments)
            command += " \"$(printf '" + octal(a) + "')\"";
        process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(command), m_program});
        return process;
    }

private:
    QTemporaryDir m_dir;
    QList<QPointer<QProcess>> m_started;
    QString m_program;
    QString m_runtime;
};

// Collects a process's output and waits for lines in it.
class Output {
public:
    explicit Output(QProcess& process) : m_process(process) {}

    // Waits until `line` has come `count` times.
    bool waitFor(const QByteArray& line, int count = 1, int ms = kStartMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (lines().count(line) >= count)
                return true;
            if (clock.elapsed() > ms || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(50);
        }
    }

    QByteArrayList lines()
    {
        m_seen += m_process.readAll();
        return m_seen.split('\n');
    }

    QByteArray text()
    {
        m_seen += m_process.readAll();
        return m_seen;
    }

    // The line starting with `prefix`, without it.
    QByteArray after(const QByteArray& prefix)
    {
        for (const QByteArray& l : lines())
            if (l.startsWith(prefix))
                return l.mid(prefix.size());
        return {};
    }

private:
    QProcess& m_process;
    QByteArray m_seen;
};

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}

QByteArray hexLine(const QByteArrayList& arguments)
{
    QByteArray line;
    for (const QByteArray& a : arguments)
        line += ' ' + (a.isEmpty() ? QByteArray("-") : a.toHex());
    return line;
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(!binaryDir().isEmpty(), "run through CTest"); }

    // The application gets every argument in order, as UTF-8, and "" for one
    // that is not; only "--tray" exactly starts hidden. Qt's own switches are
    // arguments like any other: "-platform xcb" would fail here without a
    // display.
    void arguments_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArrayList>("received");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("none") << QByteArrayList{} << QByteArrayList{} << false;
        QTest::newRow("--tray") << QByteArrayList{"--tray"} << QByteArrayList{"--tray"} << true;
        QTest::newRow("--TRAY") << QByteArrayList{"--TRAY"} << QByteArrayList{"--TRAY"} << false;
        QTest::newRow("-tray") << QByteArrayList{"-tray"} << QByteArrayList{"-tray"} << false;
        QTest::newRow("--tray=1") << QByteArrayList{"--tray=1"} << QByteArrayList{"--tray=1"} << false;
        QTest::newRow("not UTF-8, then --tray")
            << QByteArrayList{"\xff\xfe--tray", "naïve ☃", "--tray"} << QByteArrayList{"", "naïve ☃", "--tray"} << true;
        QTest::newRow("Qt's switches") << QByteArrayList{"-platform", "xcb", "-style", "x"}
                                       << QByteArrayList{"-platform", "xcb", "-style", "x"} << false;
    }
    void arguments()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArrayList, received);
        QFETCH(bool, hidden);
        Install install;
        QVERIFY(install.make());
        auto first = install.start(arguments);
        Output out(*first);
        QVERIFY2(out.waitFor(hidden ? "app: launchedHidden true" : "window: shown"), out.text().constData());
        QCOMPARE(out.after("app: argv"), hexLine(received));
        if (hidden) {
            QTest::qWait(500);
            QVERIFY(!out.lines().contains("window: shown"));
        } else {
            QVERIFY(out.waitFor("app: launchedHidden false"));
        }
        stop(*first);
    }

    // A second start leaves at once with 0, without starting the
    // application, and the first window comes up: from the tray after
    // "--tray", from the tray after hide-on-close, restored when minimised.
    void secondStartWakesFirst_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArrayList>("before");
        QTest::addColumn<QByteArray>("woken");
        QTest::newRow("started in the tray")
            << QByteArrayList{"--tray"} << QByteArray() << QByteArrayList{"app: launchedHidden true"}
            << QByteArray("window: shown");
        QTest::newRow("hidden on close") << QByteArrayList{} << QByteArray("hide")
                                         << QByteArrayList{"app: closed", "window: hidden"}
                                         << QByteArray("window: shown");
        QTest::newRow("minimised") << QByteArrayList{} << QByteArray("minimize") << QByteArrayList{"window: minimized"}
                                   << QByteArray("window: restored");
    }
    void secondStartWakesFirst()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArray, script);
        QFETCH(QByteArrayList, before);
        QFETCH(QByteArray, woken);
        Install install;
        QVERIFY(install.make());
        auto first = install.start(arguments, script);
        Output out(*first);
        for (const QByteArray& line : before)
            QVERIFY2(out.waitFor(line), out.text().constData());
        const int shownBefore = int(out.lines().count("window: shown"));
        QTest::qWait(200);
        QVERIFY(!out.lines().contains("app: quitting"));

        auto second = install.start({"--tray", "x"});
        QVERIFY(second->waitForFinished(kStartMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(!second->readAll().contains("app:"), "the second instance started the application");

        QVERIFY2(out.waitFor(woken, woken == "window: shown" ? shownBefore + 1 : 1), out.text().constData());
        QVERIFY(first->state() == QProcess::Running);
        stop(*first);
    }

    // The first instance holds the lock but has no window yet: a second
    // start still leaves with 0 and nothing else happens.
    void secondStartBeforeTheWindowExists()
    {
        Install install;
        QVERIFY(install.make());
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(install.runtime()));
        auto held = os::InstanceMutex::create(QLatin1String(kSingleInstanceName));
        qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY(!held->alreadyExisted());

        auto second = install.start({});
        QVERIFY(second->waitForFinished(kStartMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(!second->readAll().contains("app:"));

        // Once the holder is gone, the next start is the first instance again.
        held.reset();
        auto next = install.start({});
        Output out(*next);
        QVERIFY2(out.waitFor("window: shown"), out.text().constData());
        stop(*next);
    }

    // An instance that was killed leaves its socket behind; the kernel drops
    // its lock, and the next start takes over.
    // The font configuration is read once, though a thread of the program
    // reads it ahead while the window is made and the application uses fonts
    // at its start: with a cold font cache (one of its own here), two at
    // once would each scan every font folder.
    void fontsAreReadOnce()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QFile config(home.filePath(QStringLiteral("fonts.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                     "<fontconfig><dir>/usr/share/fonts</dir><cachedir>"
                     + QFile::encodeName(home.filePath(QStringLiteral("font-cache"))) + "</cachedir></fontconfig>\n");
        config.close();
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("run")));
        QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("run")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
        // Fontconfig says each folder it scans on the standard output.
        env.insert(QStringLiteral("FC_DEBUG"), QStringLiteral("128"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lumavex.host.debug=true"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(binaryDir() + QStringLiteral("/bin/LUMAVEX"), {});
        QVERIFY(program.waitForStarted());
        Output out(program);
        QElapsedTimer waited;
        waited.start();
        while (!out.text().contains("first frame painted") && waited.elapsed() < kStartMs
               && program.state() == QProcess::Running)
            program.waitForReadyRead(50);
        const bool painted = out.text().contains("first frame painted");
        stop(program);
        const QByteArray text = out.text();
        QVERIFY2(painted, text.right(2000).constData());
        // A second reader that starts later takes the caches the first has
        // written by then, and scans the folders after them again.
        QStringList scanned;
        QStringList twice;
        for (const QByteArray& line : text.split('\n')) {
            const qsizetype at = line.indexOf("Scanning dir ");
            if (at < 0)
                continue;
            const QString folder = QString::fromLocal8Bit(line.mid(at + 13));
            if (scanned.contains(folder))
                twice << folder;
            scanned << folder;
        }
        QVERIFY(!scanned.isEmpty());
        QCOMPARE(twice, QStringList());
    }

    void killedInstanceIsReplaced()
    {
        Install install;
        QVERIFY(install.make());
        auto first = install.start({});
        Output firstOut(*first);
        QVERIFY(firstOut.waitFor("window: shown"));
        first->kill();
        QVERIFY(first->waitForFinished(10000));

        auto next = install.start({"--tray"});
        Output out(*next);
        QVERIFY2(out.waitFor("app: launchedHidden true"), out.text().constData());
        auto second = install.start({});
        QVERIFY(second->waitForFinished(kStartMs));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(out.waitFor("window: shown"), out.text().constData());
        stop(*next);
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
