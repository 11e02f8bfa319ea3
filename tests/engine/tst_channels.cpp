/*
 * Qt Test cases that drive method calls and event streams between the two ends of an in-process
 * MessengerHub. A case creates its own hub, attaches channels to hostEnd() and appEnd() under one
 * name, acts on one side and checks what the other side or the caller hears. Messages and replies
 * travel through the test thread's event loop, so expected results are awaited with the QTRY
 * macros and unwanted ones are given a short qWait to show up. Callbacks write into locals
 * captured by reference, and the checks read those locals once the loop has run.
 */
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "tests/support/engine_values.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

using namespace lumavex::engine;

namespace {

const QString kChannel = QStringLiteral("lumavex/screen");
const QString kPcm = QStringLiteral("ravenlume/mic/pcm");

// Remembers which threads a set of callbacks ran on.
struct ThreadLog {
    // Guards threads: were a callback to run on a wrong thread, note() could be entered from two
    // threads at once, and the log has to stay usable to show that.
    std::mutex mutex;
    QList<QThread*> threads;
    void note()
    {
        std::lock_guard lock(mutex);
        threads << QThread::currentThread();
    }
    // An empty log also passes, so the tests that use this check the number of callbacks
    // separately.
    bool allOn(QThread* thread)
    {
        std::lock_guard lock(mutex);
        for (QThread* t : threads)
            if (t != thread)
                return false;
        return true;
    }
};

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data fills the table for
// the slot named without that ending, which then runs once per row.
class TestChannels : public QObject {
    Q_OBJECT
private slots:
    // Calls both ways, with every kind of answer.
    void methodCall_data()
    {
        // Two directions times five answers give ten rows. The answer text picks the handler's
        // branch and kind is what the caller must then see. An explicit notImplemented(), a
        // dropped responder and a missing handler share one kind, because the caller cannot tell
        // them apart.
        QTest::addColumn<bool>("hostCalls");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("kind");
        for (bool hostCalls : {false, true}) {
            const char* dir = hostCalls ? "host calls app" : "app calls host";
            QTest::addRow("%s: success", dir) << hostCalls << "success" << int(MethodResult::Kind::Success);
            QTest::addRow("%s: error", dir) << hostCalls << "error" << int(MethodResult::Kind::Error);
            QTest::addRow("%s: not implemented", dir)
                << hostCalls << "not implemented" << int(MethodResult::Kind::NotImplemented);
            QTest::addRow("%s: responder dropped", dir)
                << hostCalls << "drop" << int(MethodResult::Kind::NotImplemented);
            QTest::addRow("%s: no handler", dir)
                << hostCalls << "no handler" << int(MethodResult::Kind::NotImplemented);
        }
    }
    void methodCall()
    {
        QFETCH(bool, hostCalls);
        QFETCH(QString, answer);
        QFETCH(int, kind);
        MessengerHub hub;
        // Only the ends are swapped between the two directions; the rest of the test is the same
        // for both.
        MethodChannel caller(hostCalls ? hub.hostEnd() : hub.appEnd(), kChannel);
        MethodChannel callee(hostCalls ? hub.appEnd() : hub.hostEnd(), kChannel);
        // The plain int, the explicit int64 and the raw bytes are there because values of
        // different integer kinds compare unequal: a reply that changed a kind on the way would
        // fail the comparison.
        const Value reply = ValueMap{{"w", 240}, {"seq", Value::int64(7)}, {"rgb", QByteArray(9, 'x')}};
        const Value details = ValueList{"d", 1};
        std::optional<MethodCall> seen;
        if (answer != QLatin1String("no handler")) {
            callee.setMethodCallHandler([&](const MethodCall& call, MethodResponder responder) {
                seen = call;
                // For "drop" none of the branches match, so the responder goes out of scope
                // unanswered, and that alone has to produce the caller's result.
                if (answer == QLatin1String("success"))
                    responder.success(reply);
                else if (answer == QLatin1String("error"))
                    responder.error(QStringLiteral("busy"), QStringLiteral("not now"), details);
                else if (answer == QLatin1String("not implemented"))
                    responder.notImplemented();
            });
        }
        std::optional<MethodResult> result;
        caller.invokeMethod(QStringLiteral("frame"), ValueMap{{"seq", Value::int64(6)}},
                            [&](const MethodResult& r) { result = r; });
        // QTRY_VERIFY runs the event loop while it waits. The call is only queued so far, and
        // without the loop neither the call nor its reply would be delivered.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(int(result->kind()), kind);
        // With no handler installed, seen stays empty, so the arguments are checked in the other
        // rows only. They have to arrive as int64 6, not int32 6.
        if (answer != QLatin1String("no handler")) {
            QVERIFY(seen);
            QCOMPARE(seen->method, QStringLiteral("frame"));
            QCOMPARE(seen->arguments, Value(ValueMap{{"seq", Value::int64(6)}}));
        }
        if (result->isSuccess())
            QCOMPARE(result->value(), reply);
        if (result->isError()) {
            QCOMPARE(result->errorCode(), QStringLiteral("busy"));
            QCOMPARE(result->errorMessage(), QStringLiteral("not now"));
            QCOMPARE(result->errorDetails(), details);
        }
    }

    void awaitableCall()
    {
        MessengerHub hub;
        MethodChannel app(hub.appEnd(), kChannel);
        MethodChannel host(hub.hostEnd(), kChannel);
        // The handler answers one method name only. For "nope" its responder is dropped, and the
        // awaiting coroutine must still resume, with not implemented, instead of hanging.
        host.setMethodCallHandler([](const MethodCall& call, MethodResponder responder) {
            if (call.method == QLatin1String("launchedHidden"))
                responder.success(false);
        });
        // The lambda is kept in a named local because its coroutine reads the captures through the
        // lambda object after each suspension, so that object must live until the coroutine has
        // finished.
        auto run = [&]() -> QCoro::Task<QList<MethodResult>> {
            QList<MethodResult> results;
            results << co_await app.call(QStringLiteral("launchedHidden"));
            results << co_await app.call(QStringLiteral("nope"), 1);
            co_return results;
        };
        // waitFor() spins an event loop until the task completes, which lets the hub deliver the
        // calls and replies the coroutine waits for.
        const QList<MethodResult> results = QCoro::waitFor(run());
        QCOMPARE(results.size(), 2);
        QVERIFY(results[0].isSuccess());
        QCOMPARE(results[0].value(), Value(false));
        QVERIFY(results[1].isNotImplemented());
    }

    void malformedCall()
    {
        MessengerHub hub;
        MethodChannel host(hub.hostEnd(), kChannel);
        bool reached = false;
        host.setMethodCallHandler([&](const MethodCall&, MethodResponder r) {
            reached = true;
            r.success();
        });
        std::optional<QByteArray> reply;
        // The bytes go in below the channel layer. 0x05 opens a string, whose length takes four
        // bytes, but only two follow, so no call can be read from them.
        hub.appEnd().send(kChannel, QByteArray("\x05\xff\xff", 3), [&](const QByteArray& r) { reply = r; });
        QTRY_VERIFY(reply.has_value());
        // The channel answers an unreadable call by itself, with an error reply; the handler must
        // not see it.
        QVERIFY(!reached);
        const auto result = decodeReply(*reply);
        QVERIFY(result && result->isError());
        QCOMPARE(result->errorCode(), QString::fromLatin1(kMalformedCall));
        QVERIFY(!result->errorMessage().isEmpty());
    }

    void malformedReply()
    {
        MessengerHub hub;
        // A raw handler stands in for the host's channel. Status 0 announces a success, but 0x09
        // is no known value type. The explicit length of 2 is needed because the literal starts
        // with a NUL.
        hub.hostEnd().setHandler(kChannel,
                                 [](const QByteArray&, Reply reply) { reply.send(QByteArray("\x00\x09", 2)); });
        MethodChannel app(hub.appEnd(), kChannel);
        std::optional<MethodResult> result;
        app.invokeMethod(QStringLiteral("screens"), {}, [&](const MethodResult& r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->isError());
        QCOMPARE(result->errorCode(), QString::fromLatin1(kMalformedReply));
    }

    // A handler may keep its responder and answer later; when it drops it
    // unanswered, the caller still hears (not implemented). A second answer
    // changes nothing.
    void laterAnswers()
    {
        MessengerHub hub;
        MethodChannel app(hub.appEnd(), kChannel);
        MethodChannel host(hub.hostEnd(), kChannel);
        QList<MethodResponder> kept;
        host.setMethodCallHandler([&](const MethodCall&, MethodResponder r) { kept << r; });
        std::optional<MethodResult> first, second;
        app.invokeMethod(QStringLiteral("a"), {}, [&](const MethodResult& r) { first = r; });
        app.invokeMethod(QStringLiteral("b"), {}, [&](const MethodResult& r) { second = r; });
        // Calls arrive in the order they were sent, so kept[0] belongs to "a" and kept[1] to "b";
        // the checks below rely on that.
        QTRY_COMPARE(kept.size(), 2);
        // Gives a premature answer time to arrive before the check that neither callback has run.
        QTest::qWait(20);
        QVERIFY(!first && !second);

        // The first answer settles the call. The error that follows it must be ignored, so the
        // caller gets 1.
        kept[0].success(1);
        kept[0].error(QStringLiteral("late"));
        QVERIFY(kept[0].answered());
        kept.removeLast(); // dropped unanswered
        QTRY_VERIFY(first && second);
        QVERIFY(first->isSuccess());
        QCOMPARE(first->value(), Value(1));
        QVERIFY(second->isNotImplemented());
        QTest::qWait(20); // no second callback arrives (it would overwrite `first`)
        QVERIFY(first->isSuccess());
    }

    // Even a send from the UI thread is delivered later, never inside send().
    void deliveryIsQueued()
    {
        MessengerHub hub;
        bool handled = false, replied = false;
        hub.appEnd().setHandler(kChannel, [&](const QByteArray&, Reply reply) {
            // The reply is queued just like the message, so its callback must not have run when
            // reply.send() returns. A failing QVERIFY leaves only this lambda, but the test is
            // still marked as failed.
            handled = true;
            reply.send(encodeSuccessReply(Value()));
            QVERIFY(!replied);
        });
        hub.hostEnd().send(kChannel, encodeMethodCall({QStringLiteral("quitting"), Value()}),
                           [&](const QByteArray&) { replied = true; });
        // No event loop has run since send(), so the handler could have been reached by now only
        // from inside send() itself.
        QVERIFY(!handled);
        QTRY_VERIFY(replied);
    }

    // The receiver gets its own copy of the bytes.
    void messagesAreCopied()
    {
        MessengerHub hub;
        QByteArray got;
        hub.appEnd().setHandler(kChannel, [&](const QByteArray& m, Reply) { got = m; });
        char buffer[] = "abc";
        // fromRawData() wraps the buffer without copying it. The buffer is changed before the
        // event loop delivers the message, so "abc" arrives only if the bytes were copied during
        // send(); a shared array would show "Xbc".
        hub.hostEnd().send(kChannel, QByteArray::fromRawData(buffer, 3));
        buffer[0] = 'X';
        QTRY_COMPARE(got, QByteArray("abc"));
    }

    void uiThreadOnly_data()
    {
        QTest::addColumn<bool>("useQThread");
        QTest::newRow("std::thread") << false;
        QTest::newRow("QThread") << true;
    }
    void uiThreadOnly()
    {
        // Calls are made from a foreign thread and some are answered from further threads, yet
        // handler and result callbacks must all run on the test thread. The sending thread runs no
        // event loop in either row.
        QFETCH(bool, useQThread);
        MessengerHub hub;
        MethodChannel host(hub.hostEnd(), kChannel);
        MethodChannel app(hub.appEnd(), kChannel);
        ThreadLog log;
        // Filled by the app handler and joined further down, both on the test thread, so it needs
        // no lock.
        std::vector<std::thread> answerers;
        app.setMethodCallHandler([&](const MethodCall& call, MethodResponder responder) {
            // Logged before the answer goes out, so the handler's own thread is recorded and not
            // that of the answering thread.
            log.note();
            // Half of the answers come from yet another thread.
            if (call.arguments.asInt() % 2)
                answerers.emplace_back([responder, v = call.arguments] { responder.success(v); });
            else
                responder.success(call.arguments);
        });
        constexpr int kCalls = 200;
        // The atomic counter and the locked list stay valid even if callbacks ran on several
        // threads, so such a fault surfaces in the thread check and not as a data race.
        std::atomic<int> replies{0};
        std::mutex resultsMutex;
        QList<std::int64_t> results;
        auto sendAll = [&] {
            for (int i = 0; i < kCalls; ++i)
                host.invokeMethod(QStringLiteral("n"), i, [&](const MethodResult& r) {
                    log.note();
                    std::lock_guard lock(resultsMutex);
                    results << r.value().asInt(-1);
                    // Counted after the append: once replies reads 200, the 200 results are in the
                    // list.
                    ++replies;
                });
        };
        // Waiting for the sender blocks the test thread, so the 200 calls pile up in the queue and
        // delivery starts only with the event loop in QTRY_COMPARE below.
        if (useQThread) {
            std::unique_ptr<QThread> thread(QThread::create(sendAll));
            thread->start();
            QVERIFY(thread->wait(10000));
        } else {
            std::thread thread(sendAll);
            thread.join();
        }
        QTRY_COMPARE(replies.load(), kCalls);
        // A std::thread destroyed while still joinable ends the process, so each one is joined.
        // The 200 replies are in, so these threads have already sent their answers.
        for (auto& t : answerers)
            t.join();
        QVERIFY(log.allOn(QThread::currentThread()));
        // Answers from separate threads may overtake one another, so the order of arrival is not
        // checked, only that each number from 0 to 199 came back once.
        std::sort(results.begin(), results.end());
        for (int i = 0; i < kCalls; ++i)
            QCOMPARE(results[i], std::int64_t(i));
    }

    // Events pushed from another thread arrive in order, on the UI thread,
    // and the end of the stream closes it.
    void eventsInOrder()
    {
        MessengerHub hub;
        EventChannel pcm(hub.hostEnd(), kPcm);
        std::thread audio;
        constexpr int kBlocks = 3000;
        pcm.setStreamHandler([&](const Value&, EventSink sink) {
            // The handler returns at once and the worker goes on pushing. It holds its own copy of
            // the sink, since the parameter ends with the handler's call.
            audio = std::thread([sink] {
                for (int i = 0; i < kBlocks; ++i) {
                    // Each block carries its number in the first two bytes, high byte first. Block
                    // 2999 is filled with 0xb7 and then gets 0x0b in front, which reads back as 11
                    // * 256 + 183 = 2999.
                    QByteArray block(2048, char(i & 0xff));
                    block[0] = char(i >> 8);
                    sink.success(block);
                }
                // The push after the end must be dropped; if it came through, seen would hold one
                // entry more than kBlocks.
                sink.endOfStream();
                sink.success(QByteArray("after the end"));
            });
        });
        EventStream stream(hub.appEnd(), kPcm);
        ThreadLog log;
        QList<int> seen;
        bool done = false;
        stream.listen(
            Value(),
            [&](const Value& v) {
                log.note();
                const QByteArray b = v.asBytes();
                // The casts matter where char is signed: 0xb7 would widen to a negative int and
                // its sign bits would overwrite the high byte in the OR.
                seen << ((static_cast<unsigned char>(b[0]) << 8) | static_cast<unsigned char>(b[1]));
            },
            [&](const MethodError& e) { QFAIL(qPrintable(e.code)); }, [&] { done = true; });
        // The end event is pushed after the blocks, so with delivery in order done turns true only
        // when they have been seen. The longer timeout allows for 3000 blocks of 2 KB.
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        audio.join();
        QTest::qWait(20);
        QCOMPARE(seen.size(), kBlocks);
        for (int i = 0; i < kBlocks; ++i)
            QCOMPARE(seen[i], ((i >> 8) << 8) | (i & 0xff));
        QVERIFY(log.allOn(QThread::currentThread()));
        // The end of the stream alone must finish the subscription; cancel() is not called here.
        QVERIFY(!stream.isListening());
    }

    void eventStreamSubscriptions()
    {
        // Follows one subscription from listen to cancel: the listen argument reaches the host,
        // the host's sink feeds the stream, and the cancel argument reaches the second callback.
        MessengerHub hub;
        EventChannel channel(hub.hostEnd(), kPcm);
        QList<EventSink> sinks;
        QList<Value> listenArgs, cancelArgs;
        channel.setStreamHandler(
            [&](const Value& a, EventSink s) {
                listenArgs << a;
                sinks << s;
            },
            [&](const Value& a) { cancelArgs << a; });
        EventStream stream(hub.appEnd(), kPcm);
        QList<Value> events;
        QList<MethodError> errors;
        stream.listen(
            ValueMap{{"rate", 44100}}, [&](const Value& v) { events << v; },
            [&](const MethodError& e) { errors << e; });
        QTRY_COMPARE(sinks.size(), 1);
        QCOMPARE(listenArgs.value(0), Value(ValueMap{{"rate", 44100}}));

        sinks[0].success(1);
        // An error event is not the end of the stream: the value pushed after it must still arrive
        // and the stream must still be listening.
        sinks[0].error(QStringLiteral("glitch"), QStringLiteral("once"));
        sinks[0].success(2);
        QTRY_COMPARE(events.size(), 2);
        QCOMPARE(events, (QList<Value>{1, 2}));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].code, QStringLiteral("glitch"));
        QVERIFY(stream.isListening());

        stream.cancel(QStringLiteral("bye"));
        QTRY_COMPARE(cancelArgs.size(), 1);
        QCOMPARE(cancelArgs[0], Value("bye"));
        // Cancelling turns the host's sink off, so the push below goes nowhere. The wait gives it
        // the chance to arrive wrongly before the count is checked again.
        QVERIFY(!sinks[0].isActive());
        sinks[0].success(3);
        QTest::qWait(20);
        QCOMPARE(events.size(), 2);
    }

    // A second listen without a cancel leaves the first subscription's
    // worker alone; only the new sink delivers.
    void secondListenReplacesSink()
    {
        MessengerHub hub;
        EventChannel channel(hub.hostEnd(), kPcm);
        QList<EventSink> sinks;
        int cancels = 0;
        channel.setStreamHandler([&](const Value&, EventSink s) { sinks << s; }, [&](const Value&) { ++cancels; });
        QList<Value> events;
        // A raw handler takes the stream's place on the app end, so what arrives there is exactly
        // what the sinks let through.
        hub.appEnd().setHandler(kPcm, [&](const QByteArray& m, Reply) {
            if (auto e = decodeEvent(m))
                events << e->value;
        });
        int answered = 0;
        auto listen = [&] {
            // Sends the message that starts a subscription by hand: a plain method call named
            // "listen" on the stream's channel name, which the host channel answers with success.
            // Two in a row give the missing cancel this test needs.
            hub.appEnd().send(kPcm, encodeMethodCall({QStringLiteral("listen"), Value()}), [&](const QByteArray& r) {
                auto result = decodeReply(r);
                QVERIFY(result && result->isSuccess());
                ++answered;
            });
        };
        listen();
        listen();
        QTRY_COMPARE(answered, 2);
        QCOMPARE(sinks.size(), 2);
        QCOMPARE(cancels, 0);
        // The old sink pushes first, so if it still delivered, "old" would be in the list ahead of
        // "new".
        sinks[0].success("old");
        sinks[1].success("new");
        QTRY_COMPARE(events.size(), 1);
        QTest::qWait(20);
        QCOMPARE(events, (QList<Value>{"new"}));
    }

    void streamFailures()
    {
        MessengerHub hub;
        // Nobody serves the channel.
        EventStream orphan(hub.appEnd(), QStringLiteral("nobody/home"));
        QList<MethodError> errors;
        // With no handler on the host end, the listen call is answered with not implemented, and
        // the stream hands that on as an error with the code kNotImplemented.
        orphan.listen(
            Value(), [](const Value&) {}, [&](const MethodError& e) { errors << e; });
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors[0].code, QString::fromLatin1(kNotImplemented));

        // An event that cannot be read.
        EventChannel channel(hub.hostEnd(), kPcm);
        // This handler does nothing but has to be there: without it the listen itself would fail
        // and add an error of its own.
        channel.setStreamHandler([](const Value&, EventSink) {});
        EventStream stream(hub.appEnd(), kPcm);
        QList<MethodError> streamErrors;
        stream.listen(
            Value(), [](const Value&) {}, [&](const MethodError& e) { streamErrors << e; });
        // 0x09 is no event status, so the message cannot be read. That is reported once, and the
        // subscription goes on.
        hub.hostEnd().send(kPcm, QByteArray("\x09", 1));
        QTRY_COMPARE(streamErrors.size(), 1);
        QCOMPARE(streamErrors[0].code, QString::fromLatin1(kMalformedEvent));
        QVERIFY(stream.isListening());

        // Other methods on an event channel are not implemented.
        std::optional<MethodResult> result;
        // The channel is a temporary that is gone at the end of this statement, before the reply
        // arrives; its callback must run all the same.
        MethodChannel(hub.appEnd(), kPcm).invokeMethod(QStringLiteral("pause"), {}, [&](const MethodResult& r) {
            result = r;
        });
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->isNotImplemented());
    }

    // A hub that goes away with messages and replies still queued drops them,
    // and a reply answered after it went is dropped as well.
    void hubGoesWithQueuedMessages()
    {
        // Counts handler runs and reply callbacks alike. The final 2 therefore means the handler
        // saw "a" and "b" and nothing else ran.
        int calls = 0;
        QList<Reply> kept;
        {
            MessengerHub hub;
            hub.appEnd().setHandler(kChannel, [&](const QByteArray&, Reply reply) {
                ++calls;
                kept << reply;
            });
            hub.hostEnd().send(kChannel, "a", [&](const QByteArray&) { ++calls; });
            hub.hostEnd().send(kChannel, "b", [&](const QByteArray&) { ++calls; });
            QTRY_COMPARE(calls, 2);
            kept[0].send(encodeSuccessReply(1)); // reply queued
            // No event loop runs between here and the end of the block, so the reply to "a" and
            // the message "c" are still waiting when the hub is destroyed.
            hub.hostEnd().send(kChannel, "c", [&](const QByteArray&) { ++calls; }); // message queued
        }
        // The reply to "b" is answered after its hub has gone, which must neither crash nor call
        // back.
        kept[1].send(encodeSuccessReply(2));
        kept.clear();
        QTest::qWait(20);
        QCOMPARE(calls, 2);
    }

    // An application object may outlive the engine (a coroutine that ends
    // after the window went): its stream and channel on the gone hub's end
    // send nothing and call nothing back.
    void endsOutliveTheirHub()
    {
        int called = 0;
        // The hub is on the heap so that it can be destroyed ahead of the stream and the channel
        // that use its end.
        auto hub = std::make_unique<MessengerHub>();
        // This reference is used again after hub.reset(), so the test relies on the end outliving
        // the hub object.
        Messenger& app = hub->appEnd();
        auto stream = std::make_unique<EventStream>(app, kChannel);
        // The listen message is still queued when the hub goes, as no event loop runs in between.
        stream->listen(
            Value(), [&](const Value&) { ++called; }, [&](const MethodError&) { ++called; });
        MethodChannel methods(app, QStringLiteral("late"));
        hub.reset();
        methods.invokeMethod(QStringLiteral("x"), Value(), [&](const MethodResult&) { ++called; });
        app.setHandler(kChannel, [&](const QByteArray&, Reply) { ++called; });
        stream.reset(); // cancels on the gone hub
        QTest::qWait(20);
        // Error callbacks count as well: a call on a gone hub is not even answered with not
        // implemented.
        QCOMPARE(called, 0);
    }
};

// Supplies a main() with a QCoreApplication, which gives the tests their event loop without a
// display. The .moc include is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestChannels)
#include "tst_channels.moc"
