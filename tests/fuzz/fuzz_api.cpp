// The controller API client reading a controller's answers over HTTP, as the
// home screen and the light page call it. The input is one operation's name
// and the answers of its exchanges, cut by "\n----\n":
//   refresh  info answer, state answer    Api::refresh of a controller
//   state    state answer                 Api::state of lights 0 and 1
//   set      state answer                 Api::set for light 1
//   peers    peers answer                 Api::peers
//   scenes   home scenes answer           Api::homeScenes
//   unlock   unlock answer                Api::pollUnlock
//   cloud    cloud status answer          Api::cloudStatus
//   wled     WLED state answer            WledLight::refresh
// An answer may begin with a line "status NNN" for another status than 200.

#include "app/core/api.h"
#include "app/shared/http.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/task.h"

#include <QRegularExpression>

#include <cstdlib>

using namespace lumavex;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Every failure the client may throw; anything else escapes and is a find.
template<typename F>
void tolerate(F&& f)
{
    try {
        f();
    } catch (const ApiError&) {
    } catch (const http::Error&) {
    } catch (const json::TypeError&) {
    }
}

void refresh(const QString& host)
{
    auto device = std::make_shared<Device>(host);
    test::run(Api::refresh(device));
    if (!device->online)
        return;
    check(device->count >= 1 && device->count <= Api::kMaxLights);
    check(device->lights.size() <= std::size_t(Api::kMaxLights));
    static const QRegularExpression id(QStringLiteral("^rv-[0-9a-f]{12}$"));
    check(!device->id || id.match(*device->id).hasMatch());
    for (int light = 1; light < device->count; ++light) {
        Device further(host, light);
        further.follow(*device);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Exchange exchange(data, size);
    const QByteArray op = exchange.op();
    const QString host = exchange.host();

    if (op == "refresh") {
        exchange.serve({"/api/info", "/api/state"});
        refresh(host);
    } else if (op == "state") {
        exchange.serve({"/api/state"});
        for (int light : {0, 1})
            (void)test::run(Api::state(host, light));
    } else if (op == "set") {
        exchange.serve({"/api/set"});
        (void)test::run(Api::set(host, QStringLiteral("on=1"), 1));
    } else if (op == "peers") {
        exchange.serve({"/api/peers"});
        for (const Peer& peer : test::run(Api::peers(host)))
            check(peer.ip.isEmpty() || Api::isHost(peer.ip));
    } else if (op == "scenes") {
        exchange.serve({"/api/homescenes"});
        (void)test::run(Api::homeScenes(host));
    } else if (op == "unlock") {
        exchange.serve({"/api/unlock"});
        tolerate([&] { (void)test::run(Api::pollUnlock(host)); });
    } else if (op == "cloud") {
        exchange.serve({"/api/cloud"});
        (void)test::run(Api::cloudStatus(host));
    } else if (op == "wled") {
        exchange.serve({"/json/state"});
        auto light = std::make_shared<WledLight>();
        light->ip = host;
        test::run(WledLight::refresh(light));
    }
    return 0;
}
