#pragma once
// Gear of the screen sync tests: the program played on the host end of a
// messenger hub (scripted answers, answers held back), the controller's
// realtime port on loopback, and an engine on a clock the test moves.

#include "app/platform/settings_store.h"
#include "app/sync/screen_sync.h"
#include "engine/method_channel.h"
#include "tests/support/engine_values.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <deque>
#include <functional>

namespace lumavex::test {

// The program's end of the screen channel.
class PlayedProgram {
public:
    using Answer = std::function<void(const engine::MethodCall&, engine::MethodResponder)>;

    PlayedProgram()
    {
        screen.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResponder r) {
            calls << call;
            if (held.contains(call.method)) {
                waiting[call.method].push_back(r);
                return;
            }
            if (call.method == QLatin1String("frame")) {
                r.success(frames.empty() ? engine::Value() : takeFrame());
                return;
            }
            if (const auto a = answers.find(call.method); a != answers.end()) {
                a.value()(call, r);
                return;
            }
            r.success(defaults.value(call.method));
        });
        mic.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResponder r) {
            micCalls << call;
            r.success();
        });
        for (const char* m : {"tray", "start", "stop", "hideOnClose"})
            defaults.insert(QString::fromLatin1(m), engine::Value());
        defaults.insert(QStringLiteral("launchedHidden"), engine::Value(false));
        defaults.insert(QStringLiteral("error"), engine::Value(""));
        defaults.insert(QStringLiteral("screens"), engine::Value(engine::ValueList{}));
        defaults.insert(QStringLiteral("autostart"), engine::Value(false));
        defaults.insert(QStringLiteral("setAutostart"), engine::Value(true));
    }

    engine::Value takeFrame()
    {
        engine::Value f = frames.front();
        frames.pop_front();
        return f;
    }

    void fail(const QString& method)
    {
        answers.insert(method, [](const engine::MethodCall&, engine::MethodResponder r) {
            r.error(QStringLiteral("failed"), QStringLiteral("the played program refuses"));
        });
    }

    // Calls of a method from the engine, in order.
    QList<engine::MethodCall> callsOf(const QString& method) const
    {
        QList<engine::MethodCall> out;
        for (const auto& c : calls)
            if (c.method == method)
                out << c;
        return out;
    }
    QStringList methods(const QStringList& except = {QStringLiteral("frame"), QStringLiteral("error")}) const
    {
        QStringList out;
        for (const auto& c : calls)
            if (!except.contains(c.method))
                out << c.method;
        return out;
    }

    engine::MessengerHub hub;
    engine::MethodChannel screen{hub.hostEnd(), QStringLiteral("lumavex/screen")};
    engine::MethodChannel mic{hub.hostEnd(), QStringLiteral("ravenlume/mic")};
    QList<engine::MethodCall> calls;
    QList<engine::MethodCall> micCalls;
    QHash<QString, engine::Value> defaults;
    QHash<QString, Answer> answers;
    // Frame answers for the next "frame" calls; null once they run out.
    std::deque<engine::Value> frames;
    // Methods whose calls are held unanswered in `waiting`.
    QSet<QString> held;
    QHash<QString, std::deque<engine::MethodResponder>> waiting;
};

// A frame answer of one colour all over.
inline engine::Value frameOf(std::int64_t seq, int w, int h, std::uint32_t rgb, int rot = 0)
{
    QByteArray px(qsizetype(w) * h * 3, '\0');
    for (qsizetype i = 0; i < px.size(); i += 3) {
        px[i] = char((rgb >> 16) & 0xff);
        px[i + 1] = char((rgb >> 8) & 0xff);
        px[i + 2] = char(rgb & 0xff);
    }
    return engine::Value(engine::ValueMap{
        {QStringLiteral("w"), engine::Value::int32(w)},
        {QStringLiteral("h"), engine::Value::int32(h)},
        {QStringLiteral("rot"), engine::Value::int32(rot)},
        {QStringLiteral("seq"), engine::Value::int64(seq)},
        {QStringLiteral("rgb"), engine::Value(px)},
    });
}

// The controller's realtime port on 127.0.0.1.
class RealtimeReceiver {
public:
    bool bind() { return socket.bind(QHostAddress::LocalHost, RealtimeSender::port); }

    // What has arrived by now (loopback delivers at once).
    QList<QByteArray> take(int waitMs = 0)
    {
        QList<QByteArray> out;
        if (waitMs > 0 && !socket.hasPendingDatagrams())
            socket.waitForReadyRead(waitMs);
        while (socket.hasPendingDatagrams()) {
            QByteArray d(socket.pendingDatagramSize(), '\0');
            socket.readDatagram(d.data(), d.size());
            out << d;
        }
        return out;
    }
    void drain() { take(); }

    QUdpSocket socket;
};

// An engine over a played program, a settings file of its own and a manual clock.
struct EngineRig {
    PlayedProgram program;
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    ManualClock clock;
    ScreenSyncEngine engine{&program.hub.appEnd(), &settings, &clock};

    ~EngineRig()
    {
        // Nothing of the engine may run on after the test.
        if (engine.running)
            run(engine.stop());
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // Moves the clock by whole ticks and lets each tick's work finish.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.advance(engine.timing.tick);
            settle();
        }
    }

    // Loads `host` with `pixels` LEDs and the layout.
    void loadWith(const QString& host, int pixels, const ScreenLayout& layout)
    {
        run(engine.load(host, pixels));
        engine.layout = layout;
        engine.smoothMs = 0;
    }
};

inline ScreenLayout edges(int t, int r = 0, int b = 0, int l = 0)
{
    ScreenLayout s;
    s.t = t;
    s.r = r;
    s.b = b;
    s.l = l;
    return s;
}

} // namespace lumavex::test
