// The autostart entry: its Exec line survives any path, it is read back
// exactly, and a desktop's own launcher starts what it names.

#include "host/autostart.h"
#include "host/os/autostart_entry.h"
#include "host/os/linux/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;

// The tests share one entry file under m_config, a temporary folder that takes the place of the
// user's configuration. A test that reads the entry first writes its own, so none depends on what
// an earlier one left behind.
class TestAutostart : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;

    QString entryPath() const { return m_config.filePath(QStringLiteral("autostart/LUMAVEX.desktop")); }

    // Takes raw bytes, so a test can store text that is broken on purpose. A failed QVERIFY leaves
    // only this helper; the caller goes on, with the failure recorded.
    void writeEntry(const QByteArray& text)
    {
        QVERIFY(QDir().mkpath(QFileInfo(entryPath()).absolutePath()));
        QFile file(entryPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Set before any test asks for the entry, or the real autostart folder of whoever runs the
        // tests would be used.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void execLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/LUMAVEX"
                               << "\"/usr/bin/LUMAVEX\" --tray";
        QTest::newRow("spaces") << "/opt/My Apps/LUMAVEX"
                                << "\"/opt/My Apps/LUMAVEX\" --tray";
        // Two layers of escaping apply: quoting turns " into \", then the string value doubles
        // that backslash, which gives \\" in the file. The C++ literal escapes these characters
        // once more.
        QTest::newRow("quote") << "/opt/a\"b/LUMAVEX"
                               << "\"/opt/a\\\\\"b/LUMAVEX\" --tray";
        QTest::newRow("dollar and backtick") << "/opt/$HOME`x`/LUMAVEX"
                                             << "\"/opt/\\\\$HOME\\\\`x\\\\`/LUMAVEX\" --tray";
        // One backslash becomes two by quoting and four in the string value.
        QTest::newRow("backslash") << "/opt/a\\b/LUMAVEX"
                                   << "\"/opt/a\\\\\\\\b/LUMAVEX\" --tray";
        // A lone % would start a field code such as %u, which a launcher replaces; doubled, it
        // stands for itself.
        QTest::newRow("percent") << "/opt/100%u/LUMAVEX"
                                 << "\"/opt/100%%u/LUMAVEX\" --tray";
        QTest::newRow("shell characters") << "/opt/a'b;c&d|e(f)<g>~h*?#/LUMAVEX"
                                          << "\"/opt/a'b;c&d|e(f)<g>~h*?#/LUMAVEX\" --tray";
        QTest::newRow("non-ASCII") << QStringLiteral("/opt/Lumière ☃/LUMAVEX")
                                   << QStringLiteral("\"/opt/Lumière ☃/LUMAVEX\" --tray");
        // Newline and tab need only the string layer: the file gets a backslash and a letter, so
        // the Exec value stays on one line.
        QTest::newRow("newline and tab") << "/opt/a\nb\tc/LUMAVEX"
                                         << "\"/opt/a\\nb\\tc/LUMAVEX\" --tray";
    }
    void execLine()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        const QStringList command = AutostartCommand(program);
        QCOMPARE(os::desktopExecLine(command), std::optional<QString>(exec));
        QCOMPARE(os::parseDesktopExec(exec), std::optional<QStringList>(command));
        const std::optional<QString> text = os::desktopEntryText(QStringLiteral("LUMAVEX"), command);
        QVERIFY(text);
        QVERIFY(!text->contains(QLatin1Char('\t')));
        // The entry has five lines whatever the path; a newline that slipped through unescaped
        // would make it six.
        QCOMPARE(text->count(QLatin1Char('\n')), 5);
        QCOMPARE(os::desktopEntryCommand(*text), std::optional<QStringList>(command));
    }

    // An empty command or an empty program name leaves nothing to start, and control characters
    // such as 0x01 have no escape here. The result is no text at all rather than a damaged line,
    // and writing such an entry reports failure.
    void unwritable()
    {
        QCOMPARE(os::desktopExecLine({}), std::nullopt);
        QCOMPARE(os::desktopExecLine({QString()}), std::nullopt);
        QCOMPARE(os::desktopExecLine({QStringLiteral("/opt/a\x01/LUMAVEX")}), std::nullopt);
        QVERIFY(!os::writeAutostart(QStringLiteral("LUMAVEX"), {QStringLiteral("/opt/\x1b/LUMAVEX")}));
    }

    // Entries written by hand or by other tools read as the command they
    // start; broken ones read as none.
    void readBack_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<bool>("readable");
        const QStringList ours{"/usr/bin/LUMAVEX", "--tray"};
        QTest::newRow("unquoted") << QByteArray("[Desktop Entry]\nExec=/usr/bin/LUMAVEX --tray\n") << ours << true;
        QTest::newRow("blanks around =") << QByteArray("[Desktop Entry]\nExec = /usr/bin/LUMAVEX  --tray\n") << ours
                                         << true;
        QTest::newRow("CRLF") << QByteArray("[Desktop Entry]\r\nExec=/usr/bin/LUMAVEX --tray\r\n") << ours << true;
        QTest::newRow("escaped space") << QByteArray("[Desktop Entry]\nExec=\"/opt/a\\sb\" --tray\n")
                                       << QStringList{"/opt/a b", "--tray"} << true;
        QTest::newRow("other group first")
            << QByteArray("[Desktop Action x]\nExec=/bin/false\n\n[Desktop Entry]\n# c\nExec=/usr/bin/LUMAVEX --tray\n")
            << ours << true;
        QTest::newRow("Exec only in another group")
            << QByteArray("[Desktop Action x]\nExec=/usr/bin/LUMAVEX --tray\n") << QStringList{} << false;
        QTest::newRow("localised key is no Exec")
            << QByteArray("[Desktop Entry]\nExec[de]=/usr/bin/LUMAVEX --tray\n") << QStringList{} << false;
        QTest::newRow("switched off") << QByteArray("[Desktop Entry]\nExec=/usr/bin/LUMAVEX --tray\nHidden=true\n")
                                      << QStringList{} << false;
        QTest::newRow("open quote") << QByteArray("[Desktop Entry]\nExec=\"/usr/bin/LUMAVEX --tray\n") << QStringList{}
                                    << false;
        QTest::newRow("unknown escape") << QByteArray("[Desktop Entry]\nExec=/usr/bin/LUM\\qAVEX --tray\n")
                                        << QStringList{} << false;
        // The file holds two backslashes before x. The string layer makes them one, and quoting
        // allows no backslash before x, so the line is broken only in the second layer.
        QTest::newRow("bad escape in quotes")
            << QByteArray("[Desktop Entry]\nExec=\"/a\\\\x\" --tray\n") << QStringList{} << false;
        QTest::newRow("not UTF-8") << QByteArray("[Desktop Entry]\nExec=/usr/bin/LUM\xff --tray\n") << QStringList{}
                                   << false;
    }
    void readBack()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, command);
        QFETCH(bool, readable);
        writeEntry(text);
        const std::optional<QStringList> read = os::readAutostart(QStringLiteral("LUMAVEX"));
        // Checked before *read: QCOMPARE returns on a mismatch, so an empty optional is never
        // dereferenced.
        QCOMPARE(read.has_value(), readable);
        if (readable)
            QCOMPARE(*read, command);
    }

    // The entry counts only when it names exactly this program.
    void isSetOnlyForThisProgram()
    {
        const QString self = os::programPath();
        QVERIFY(QFileInfo(self).isExecutable());
        QVERIFY(WriteAutostart(true));
        QVERIFY(IsAutostartSet());
        // This entry and the next two differ from the right one in a single point: the case of the
        // path, the case of the switch, an argument too many. The first needs a lower-case letter
        // in the program's path to differ at all.
        QVERIFY(os::writeAutostart(QStringLiteral("LUMAVEX"), {self.toUpper(), QStringLiteral("--tray")}));
        QVERIFY(!IsAutostartSet());
        QVERIFY(os::writeAutostart(QStringLiteral("LUMAVEX"), {self, QStringLiteral("--TRAY")}));
        QVERIFY(!IsAutostartSet());
        QVERIFY(os::writeAutostart(QStringLiteral("LUMAVEX"), {self, QStringLiteral("--tray"), QStringLiteral("x")}));
        QVERIFY(!IsAutostartSet());
        QVERIFY(WriteAutostart(true));
        QVERIFY(IsAutostartSet());
        QVERIFY(WriteAutostart(false));
        QVERIFY(!QFile::exists(entryPath()));
        // Switching off what is already off counts as success.
        QVERIFY(WriteAutostart(false));
    }

    // Where the configuration folder cannot take the entry, writing fails.
    void unwritableFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A plain file where the folder belongs makes creating it fail even for root, which
        // permission bits would not stop.
        QFile blocker(dir.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        // The result is kept and checked only after the variable is restored: a failing QVERIFY
        // returns at once and would leave the later tests in the wrong folder.
        const bool wrote = WriteAutostart(true);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(!wrote);
    }

    // GLib's launcher, as desktops use it, starts the program at an awkward
    // path with "--tray". (Not with a "%" in the path: GLib looks for the
    // program before it turns "%%" back into "%", and finds none.)
    void desktopLauncherStartsIt()
    {
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty())
            QSKIP("gio (libglib2.0-bin) is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Blanks, quotes, a dollar sign, backticks, a backslash and a non-ASCII character
        // together, so one launch checks the quoting against a parser other than the program's
        // own.
        const QString folder = dir.filePath(QStringLiteral("My \"odd\" $HOME `x` \\ 'n' ☃"));
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/LUMAVEX");
        const QString out = dir.filePath(QStringLiteral("argv.txt"));
        {
            // The block closes the script before it is started: its text must have left the
            // buffer, and Linux refuses to run a file that is open for writing.
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$LUMAVEX_TEST_OUT\"\n");
        }
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(os::writeAutostart(QStringLiteral("LUMAVEX"), AutostartCommand(program)));

        QProcess launcher;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMAVEX_TEST_OUT"), out);
        launcher.setProcessEnvironment(env);
        launcher.start(gio, {QStringLiteral("launch"), entryPath()});
        QVERIFY(launcher.waitForFinished(10000));
        QVERIFY2(launcher.exitCode() == 0, launcher.readAllStandardError().constData());
        // gio may return before the program has written, so the file is waited for. The shell
        // creates it empty first, hence the test on size and not on existence.
        QTRY_VERIFY(QFileInfo(out).size() > 0);
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(result.readAll()), program + QStringLiteral("\n--tray\n"));
        QVERIFY(os::removeAutostart(QStringLiteral("LUMAVEX")));
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
