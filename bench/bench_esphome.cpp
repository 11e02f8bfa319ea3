// One refresh of an ESPHome node over loopback, as the home screen's cycle
// runs it on the UI thread: a node whose burst holds 10,000 entities (far
// more than a node has; the reader keeps the first few hundred), and a
// stream of 1 MiB sent in 1 KiB pieces whose lines are long (just under the
// line reader's cap), so a reader that scanned its buffer again for every
// piece would show it. Aim: each well under 50 ms.

#include "app/core/api_esphome.h"
#include "tests/support/fixture_server.h"
#include "tests/support/task.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

using namespace lumavex;

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_esphome";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

QByteArray stateEvent(int n, const QByteArray& value)
{
    return "event: state\ndata: {\"id\":\"sensor/e" + QByteArray::number(n) + "\",\"state\":\"" + value + "\"}\n\n";
}

void runRefreshes(benchmark::State& state, const QList<QByteArray>& pieces)
{
    app();
    test::FixtureServer server;
    if (!server.listen()) {
        state.SkipWithError("no loopback server");
        return;
    }
    test::FixtureReply reply;
    reply.header("Content-Type", "text/event-stream");
    qint64 bytes = 0;
    for (const QByteArray& piece : pieces) {
        reply.pieces.append(qMakePair(0, piece));
        bytes += piece.size();
    }
    server.on("GET", "/events", reply);
    for (auto _ : state) {
        auto node = std::make_shared<EspHomeDevice>(server.host(), QStringLiteral("node"));
        test::run(EspHomeDevice::refresh(node));
        if (!node->online || node->states.isEmpty()) {
            state.SkipWithError("the read failed");
            return;
        }
        benchmark::DoNotOptimize(node->states.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_RefreshTenThousandEntities(benchmark::State& state)
{
    QByteArray body = "event: ping\ndata: {\"title\":\"Node\"}\n\n";
    for (int i = 0; i < 10'000; ++i)
        body += stateEvent(i, QByteArray::number(i));
    runRefreshes(state, {body});
}
BENCHMARK(BM_RefreshTenThousandEntities)->Unit(benchmark::kMillisecond);

void BM_OneMiBStreamInKiBPieces(benchmark::State& state)
{
    QByteArray body;
    int n = 0;
    while (body.size() < 1024 * 1024 - 64 * 1024)
        body += stateEvent(n++, QByteArray(60 * 1024, 'v'));
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < body.size(); at += 1024)
        pieces << body.mid(at, 1024);
    runRefreshes(state, pieces);
}
BENCHMARK(BM_OneMiBStreamInKiBPieces)->Unit(benchmark::kMillisecond);

} // namespace
