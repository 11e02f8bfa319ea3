// The screen sync engine's start-up against a program played by the test on
// the host end of a messenger hub: the tray texts in the system's language,
// the question whether the program started hidden, and the answer to the
// program's "quitting".

#include "app/sync/screen_sync.h"
#include "engine/method_channel.h"
#include "tests/support/engine_values.h"
#include "tests/support/task.h"

#include <QCoro/QCoroTimer>
#include <QTest>

using namespace lumavex;
using namespace lumavex::engine;
using namespace std::chrono_literals;

namespace {

// How the played program answers one method.
struct Answer {
    enum Kind { Value_, Error, NotImplemented } kind = Value_;
    Value value;
};

// Keeps each call before it answers it from the table, so a method that is refused or unknown
// still shows up in methods(). The handler holds this, so the object has to stay where it was
// built.
class Program {
public:
    Program()
    {
        screen.setMethodCallHandler([this](const MethodCall& call, MethodResponder r) {
            calls << call;
            // A method without an entry is answered as not implemented, as a program that does not
            // know it would do.
            const Answer a = answers.value(call.method, Answer{Answer::NotImplemented, {}});
            if (a.kind == Answer::Value_)
                r.success(a.value);
            else if (a.kind == Answer::Error)
                r.error(QStringLiteral("failed"), QStringLiteral("the played program refuses"));
            else
                r.notImplemented();
        });
        // These two answers make an ordinary, visible start. A test that wants another one inserts
        // under the same key before initWindows(), which replaces the entry.
        answers.insert(QStringLiteral("tray"), Answer{Answer::Value_, Value()});
        answers.insert(QStringLiteral("launchedHidden"), Answer{Answer::Value_, Value(false)});
    }

    QStringList methods() const
    {
        QStringList out;
        for (const auto& c : calls)
            out << c.method;
        return out;
    }

    MessengerHub hub;
    // Declared after hub because it is built from hub.hostEnd(). Members are destroyed in reverse
    // order, so the channel goes before the hub it hangs on.
    MethodChannel screen{hub.hostEnd(), QStringLiteral("lumavex/screen")};
    QList<MethodCall> calls;
    QHash<QString, Answer> answers;
};

} // namespace

// Lets an Answer travel in a QVariant, as the data columns of launchedHidden() need. The macro
// specialises a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Answer)

class TestScreenSyncInit : public QObject {
    Q_OBJECT
    std::vector<QuitHooks::Id> added;

    // The hooks belong to the class ScreenSyncEngine, not to one engine, so they would outlast the
    // test that adds them. The id is noted here for cleanup() and returned for a test that removes
    // its hook earlier.
    QuitHooks::Id addHook(QuitHooks::Hook hook)
    {
        added.push_back(ScreenSyncEngine::quitHooks.add(std::move(hook)));
        return added.back();
    }

private slots:
    // Qt Test runs this after every test function and every data row. The hooks refer to local
    // variables of the test that added them, so one left behind would write to dead memory at the
    // next "quitting".
    void cleanup()
    {
        // The exchange empties the list for the next test. An id may already have been removed by
        // the test itself, as in quittingRunsTheHooks(), so remove() has to accept an id that is
        // gone.
        for (QuitHooks::Id id : std::exchange(added, {}))
            ScreenSyncEngine::quitHooks.remove(id);
        QVERIFY(ScreenSyncEngine::quitHooks.isEmpty());
    }

    void trayTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("quit");
        QTest::newRow("English") << "en_US"
                                 << "Open LUMAVEX"
                                 << "Quit";
        QTest::newRow("French") << "fr_FR"
                                << "Ouvrir LUMAVEX"
                                << "Quitter";
        QTest::newRow("Japanese") << "ja_JP"
                                  << "LUMAVEX を開く"
                                  << "終了";
        // Both Chinese rows share the language zh, so the language alone cannot pick the texts:
        // zh_TW must give 結束 and zh_CN 退出.
        QTest::newRow("Chinese, Taiwan") << "zh_TW"
                                         << "開啟 LUMAVEX"
                                         << "結束";
        QTest::newRow("Chinese, China") << "zh_CN"
                                        << "打开 LUMAVEX"
                                        << "退出";
        // A language without texts of its own falls back to the English ones.
        QTest::newRow("German: English") << "de_DE"
                                         << "Open LUMAVEX"
                                         << "Quit";
    }
    void trayTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, open);
        QFETCH(QString, quit);
        Program program;
        ScreenSyncEngine engine(&program.hub.appEnd());
        // Replaced before initWindows(), which sends the tray texts. The lambda keeps its own copy
        // of the name, so the row does not depend on the locale of the machine that runs it.
        engine.systemLocale = [locale] { return QLocale(locale); };
        test::run(engine.initWindows());
        // The order counts too: the tray is set up first, and the question about the hidden start
        // follows.
        QCOMPARE(program.methods(), (QStringList{"tray", "launchedHidden"}));
        const Value expected(ValueMap{
            {QStringLiteral("open"), Value(open)},
            {QStringLiteral("quit"), Value(quit)},
            {QStringLiteral("tip"), Value("LUMAVEX")},
        });
        // The whole map is compared, so a missing text and an additional key both fail the row.
        QCOMPARE(program.calls[0].arguments, expected);
        QCOMPARE(program.calls[1].arguments, Value());
    }

    // Only a plain true counts as a hidden start; a failed tray call asks nothing more.
    void launchedHidden_data()
    {
        QTest::addColumn<Answer>("tray");
        QTest::addColumn<Answer>("hidden");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("launchedHidden");
        const Answer null{Answer::Value_, Value()};
        const QStringList both{"tray", "launchedHidden"};
        QTest::newRow("true") << null << Answer{Answer::Value_, Value(true)} << both << true;
        QTest::newRow("false") << null << Answer{Answer::Value_, Value(false)} << both << false;
        // The text "true" and the number 1 are not converted: an answer of another type counts as
        // a visible start.
        QTest::newRow("a text") << null << Answer{Answer::Value_, Value("true")} << both << false;
        QTest::newRow("one") << null << Answer{Answer::Value_, Value(1)} << both << false;
        QTest::newRow("error") << null << Answer{Answer::Error, {}} << both << false;
        QTest::newRow("not implemented") << null << Answer{Answer::NotImplemented, {}} << both << false;
        // The second answer would be true, so a start-up that went on asking after the failed tray
        // call would show in both expected columns.
        QTest::newRow("tray fails") << Answer{Answer::Error, {}} << Answer{Answer::Value_, Value(true)}
                                    << QStringList{"tray"} << false;
        QTest::newRow("tray not implemented") << Answer{Answer::NotImplemented, {}}
                                              << Answer{Answer::Value_, Value(true)} << QStringList{"tray"} << false;
    }
    void launchedHidden()
    {
        QFETCH(Answer, tray);
        QFETCH(Answer, hidden);
        QFETCH(QStringList, asked);
        QFETCH(bool, launchedHidden);
        Program program;
        program.answers.insert(QStringLiteral("tray"), tray);
        program.answers.insert(QStringLiteral("launchedHidden"), hidden);
        ScreenSyncEngine engine(&program.hub.appEnd());
        test::run(engine.initWindows());
        QCOMPARE(program.methods(), asked);
        QCOMPARE(engine.launchedHidden(), launchedHidden);
    }

    // Without a program at all the start-up ends quietly.
    void noProgram()
    {
        // Nothing listens on the host end of this hub, so the tray call finds no handler.
        // initWindows() still has to finish, or test::run() would not come back.
        MessengerHub lonely;
        ScreenSyncEngine engine(&lonely.appEnd());
        test::run(engine.initWindows());
        QVERIFY(!engine.launchedHidden());
    }

    // "quitting" is answered with null after every quit hook has ended, the
    // hooks started in order and together; a failing hook does not matter.
    void quittingRunsTheHooks()
    {
        Program program;
        ScreenSyncEngine engine(&program.hub.appEnd());
        test::run(engine.initWindows());

        // Declared before the hooks, which write to it by reference while the calls below run.
        QStringList log;
        // The captures of a coroutine lambda live in the closure, not in the coroutine's frame.
        // The closure has to stay alive across the sleep, which works because the hook list holds
        // it.
        addHook([&log]() -> QCoro::Task<> {
            log << "slow starts";
            co_await QCoro::sleepFor(100ms);
            log << "slow ends";
        });
        const auto failing = addHook([&log]() -> QCoro::Task<> {
            log << "failing starts";
            co_await QCoro::sleepFor(10ms);
            // Thrown after the first suspension, about 10 ms in, while the slow hook is still
            // sleeping. The error must neither end the call early nor turn its answer into a
            // failure.
            throw std::runtime_error("restore failed");
        });
        addHook([&log]() -> QCoro::Task<> {
            log << "quick";
            co_return;
        });
        // This call runs the other way, from the program to the engine. It returns when the engine
        // has answered.
        const MethodResult result = test::run(program.screen.call(QStringLiteral("quitting")));
        QVERIFY(result.isSuccess());
        QCOMPARE(result.value(), Value());
        // "quick" comes before "slow ends", so the hooks do not wait for each other. "slow ends"
        // is already there when the answer arrives, so the answer did wait for it.
        QCOMPARE(log, (QStringList{"slow starts", "failing starts", "quick", "slow ends"}));

        // A removed hook no longer runs.
        log.clear();
        ScreenSyncEngine::quitHooks.remove(failing);
        QVERIFY(test::run(program.screen.call(QStringLiteral("quitting"))).isSuccess());
        QCOMPARE(log, (QStringList{"slow starts", "quick", "slow ends"}));
    }

    // A hook that does not end holds the answer only up to the limit.
    void quittingAnswersInTime()
    {
        Program program;
        ScreenSyncEngine engine(&program.hub.appEnd());
        // Far below the 2 s the hook sleeps, so the answer can come in time only through the
        // limit.
        engine.timing.quitWait = 80ms;
        test::run(engine.initWindows());
        bool ended = false;
        addHook([&ended]() -> QCoro::Task<> {
            co_await QCoro::sleepFor(2s);
            ended = true;
        });
        const MethodResult result = test::run(program.screen.call(QStringLiteral("quitting")));
        QVERIFY(result.isSuccess());
        QCOMPARE(result.value(), Value());
        // The hook is still sleeping when the answer arrives: the limit ends the wait, not the
        // hook.
        QVERIFY(!ended);
        // Let the hook end before its flag goes.
        QTRY_VERIFY_WITH_TIMEOUT(ended, 5000);
    }

    // A method the engine does not know, here "ping" with an argument, is a success with null, not
    // an error and not "not implemented".
    void otherCallsAnswerNull()
    {
        Program program;
        ScreenSyncEngine engine(&program.hub.appEnd());
        test::run(engine.initWindows());
        const MethodResult result = test::run(program.screen.call(QStringLiteral("ping"), Value(3)));
        QVERIFY(result.isSuccess());
        QCOMPARE(result.value(), Value());
        // Without hooks, quitting is answered at once.
        QVERIFY(test::run(program.screen.call(QStringLiteral("quitting"))).isSuccess());
    }

    // The engine of the run is made once.
    void oneEngine() { QCOMPARE(&ScreenSyncEngine::instance(), &ScreenSyncEngine::instance()); }
};

// No window is needed, but the timers and coroutines need an event loop, which the core
// application of this macro provides. The moc file is included because the class with Q_OBJECT is
// declared in a source file.
QTEST_GUILESS_MAIN(TestScreenSyncInit)
#include "tst_screen_sync_init.moc"
