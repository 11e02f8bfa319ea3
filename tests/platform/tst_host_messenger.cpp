/*
 * Exercises the messenger slot that setHostMessenger() fills and hostMessenger() reads. The same
 * channel call is made with the slot cleared and with one end of a MessengerHub installed. In the
 * second case a handler on the hub's other end answers, so call and result both cross the hub.
 */
#include "app/platform/host_messenger.h"
#include "engine/method_channel.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace lumavex;
using namespace lumavex::engine;

class TestHostMessenger : public QObject {
    Q_OBJECT
private slots:
    // Without a program, every call still comes back, as not implemented.
    void detachedEndAnswersNotImplemented()
    {
        setHostMessenger(nullptr);
        MethodChannel screen(hostMessenger(), QStringLiteral("lumavex/screen"));
        QVERIFY(QCoro::waitFor(screen.call(QStringLiteral("launchedHidden"))).isNotImplemented());
    }

    void installedEndReachesTheProgram()
    {
        MessengerHub hub;
        MethodChannel program(hub.hostEnd(), QStringLiteral("lumavex/screen"));
        program.setMethodCallHandler([](const MethodCall&, MethodResponder r) { r.success(true); });
        setHostMessenger(&hub.appEnd());
        QCOMPARE(&hostMessenger(), &hub.appEnd());
        {
            MethodChannel screen(hostMessenger(), QStringLiteral("lumavex/screen"));
            const MethodResult result = QCoro::waitFor(screen.call(QStringLiteral("launchedHidden")));
            QVERIFY(result.isSuccess());
            QCOMPARE(result.value().asBool(), true);
        }
        // The hub is a local of this test, so its end is taken out of the slot while the hub still
        // lives.
        setHostMessenger(nullptr);
        QVERIFY(&hostMessenger() != &hub.appEnd());
    }
};

QTEST_GUILESS_MAIN(TestHostMessenger)
#include "tst_host_messenger.moc"
