// The cloud service's answers as the signed-in session reads them, through
// the real request routine over the loopback server. The input is one
// operation's name, then its answer (which may begin with "status NNN"),
// cut by "\n----\n"; "homes" takes the answer's entity tag as a third piece.
//   lights light command homes members invite createHome voice accept
//   login renew bindCode call

#include "app/core/api_device.h"
#include "app/core/cloud.h"
#include "app/core/places.h"
#include "app/platform/secret_store.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/task.h"

#include <cstdlib>
#include <map>

using namespace lumavex;

namespace {

// Keeps secrets in a plain map, and no method awaits anything. Each input builds its own store, so
// whatever a session writes there is gone before the next input.
class MemoryStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto it = values.find(key);
        // A missing key gives nullopt, which stays distinct from a key stored with an empty
        // string.
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        values[key] = value;
        co_return;
    }
    QCoro::Task<> delete_(QString key) override
    {
        values.erase(key);
        co_return;
    }
    std::map<QString, QString> values;
};

// Results are thrown away because only a crash or an escaping exception matters here.
void readLights(const std::vector<CloudLight>& controllers)
{
    for (const CloudLight& light : CloudLight::expand(controllers)) {
        (void)light.full();
        (void)light.own();
        (void)light.lightCount();
        (void)light.lightName();
    }
}

// Runs the one operation named by op; an unknown name does nothing. Exceptions pass through to the
// caller, which decides which of them are acceptable.
void run(const QByteArray& op, const QList<QByteArray>& pieces, Cloud& cloud)
{
    if (op == "lights") {
        readLights(test::run(cloud.lights()));
    } else if (op == "light") {
        // The braces make a one-element vector, so a single light takes the same path through
        // expand() as a whole list.
        readLights({test::run(cloud.light(QStringLiteral("rv-a1b2c3d4e5f6")))});
    } else if (op == "command") {
        Json command = Json::object();
        command["on"] = true;
        const Json state = test::run(cloud.command(QStringLiteral("rv-a1b2c3d4e5f6"), command));
        (void)LightState::tryOf(state, 0);
    } else if (op == "homes") {
        // value(2) is empty when the input has fewer than three pieces, and an empty tag is passed
        // as nullopt: "homes", "{}" asks without a tag, while "homes", "{}", "abc" passes "abc".
        const QByteArray etag = pieces.value(2).trimmed();
        const auto homes =
            test::run(cloud.homes(etag.isEmpty() ? std::nullopt : std::optional(qstr(etag.toStdString()))));
        if (!homes)
            return;
        // The try sits inside the loop so that one malformed home does not keep the homes after it
        // from being read.
        if (const Json* list = json::find(homes->answer, "homes"); list && list->is_array())
            for (const Json& home : *list)
                try {
                    (void)Place::fromCloud(home);
                } catch (const json::TypeError&) {
                }
    } else if (op == "members") {
        (void)test::run(cloud.members(7));
    } else if (op == "invite") {
        (void)test::run(cloud.invite(7));
    } else if (op == "createHome") {
        (void)test::run(cloud.createHome(QStringLiteral("Home")));
    } else if (op == "voice") {
        (void)test::run(cloud.voice());
    } else if (op == "accept") {
        (void)test::run(cloud.acceptInvite(QStringLiteral(" AB-12 ")));
    } else if (op == "login") {
        test::run(cloud.login(QStringLiteral("a@b.c"), QStringLiteral("secret")));
        // A login that returns without throwing must leave both values set; one that throws skips
        // this check.
        if (!cloud.access || !cloud.refresh)
            std::abort();
    } else if (op == "renew") {
        // The caller has set an access value, so it is dropped here to make _token() start without
        // one.
        cloud.access.reset();
        (void)test::run(cloud._token());
    } else if (op == "bindCode") {
        (void)test::run(cloud.bindCode(7));
    } else if (op == "call") {
        (void)test::run(cloud._call("GET", QStringLiteral("/v1/me")));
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
    const QList<QByteArray>& pieces = exchange.pieces();
    fuzz::Reply reply = exchange.answer(1);
    if (pieces.size() > 2) {
        // The entity tag goes back as the answer's header too, on one line.
        QByteArray tag = pieces.value(2).trimmed();
        // trimmed() clears only the ends. A line break inside the tag would split the header line
        // the loopback server writes, so "a\nb" becomes "a b".
        tag.replace('\r', ' ').replace('\n', ' ');
        reply.headers.append({"ETag", tag});
    }
    exchange.serveEverywhere(std::move(reply));

    MemoryStore store;
    // The store must hold this value before load() runs.
    store.values[QStringLiteral("refresh")] = QStringLiteral("r1");
    Cloud cloud(store);
    test::run(cloud.load());
    cloud.access = QStringLiteral("a1");
    cloud.expiry = QDateTime::currentDateTimeUtc().addSecs(3600);
    // These three types are accepted outcomes of a bad answer. Anything else leaves the function
    // and libFuzzer reports it.
    try {
        run(exchange.op(), pieces, cloud);
    } catch (const CloudError&) {
    } catch (const CloudFormatError&) {
    } catch (const json::TypeError&) {
    }
    return 0;
}
