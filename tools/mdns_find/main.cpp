// mdns_find: one own multicast search for the controllers, as the home
// screen runs it; prints "HOST MS" for every host as it answers (MS counted
// from the search's start), then "done MS". With the argument "listen" it
// keeps the mDNS listener running instead and prints every response heard.

#include "app/core/lan_scan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using namespace lumavex;

namespace {

void report(const QString& host, const QElapsedTimer& clock)
{
    std::printf("%s %lld\n", qPrintable(host), static_cast<long long>(clock.elapsed()));
    std::fflush(stdout);
}

QCoro::Task<> find(QCoreApplication& app)
{
    QElapsedTimer clock;
    clock.start();
    const QSet<QString> hosts = co_await mdnsFind([&](const QString& host) { report(host, clock); });
    std::printf("done %lld (%lld hosts)\n", static_cast<long long>(clock.elapsed()),
                static_cast<long long>(hosts.size()));
    app.exit(hosts.isEmpty() ? 1 : 0);
}

QCoro::Task<> listen(QCoreApplication& app, std::unique_ptr<MdnsListener>& keep, QElapsedTimer& clock)
{
    clock.start();
    keep = co_await MdnsListener::start([&clock](const QString& host) { report(host, clock); });
    if (!keep) {
        std::fprintf(stderr, "mdns_find: cannot listen on port 5353\n");
        app.exit(2);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<MdnsListener> listener;
    QElapsedTimer clock;
    const bool listening = app.arguments().value(1) == QLatin1String("listen");
    QTimer::singleShot(0, &app, [&] {
        if (listening)
            listen(app, listener, clock);
        else
            find(app);
    });
    return app.exec();
}
