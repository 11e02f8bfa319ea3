/*
 * Plays a controller out of plain JSON fields: the route handlers read them when a request
 * arrives, so a field changed between two requests changes the second answer. A set goes the other
 * way and writes the query's keys into the same state that the next GET returns. Clearing the
 * routes leaves the fields alone, so serving again picks up where the state was. The counting
 * methods keep no tally but derive their results from the server's request log.
 */
#include "tests/support/fake_controller.h"

#include <QtGlobal>

#include <cstddef>
#include <string>

namespace lumavex::test {

Json jsonOf(std::string_view text)
{
    std::optional<Json> parsed = json::parse(text);
    // Malformed text is a mistake in the test itself, so the program ends here instead of
    // dereferencing an empty optional below.
    if (!parsed)
        qFatal("malformed JSON in a test: %.*s", int(text.size()), text.data());
    return *parsed;
}

FakeController::FakeController(const char* stateText, const QHostAddress& address, quint16 port)
    : state(jsonOf(stateText))
{
    listening = server.listen(address, port);
    if (!listening)
        qWarning("fake controller cannot listen at %s:%u", qPrintable(address.toString()), unsigned(port));
    // The routes are registered even when listening failed, so the test has to check `listening`
    // itself.
    serve();
}

void FakeController::identify(const QString& mac, const QString& customName, const QString& hostname)
{
    info["mac"] = mac.toStdString();
    // An empty name leaves an earlier custom_name or hostname in place rather than removing it.
    if (!customName.isEmpty())
        info["custom_name"] = customName.toStdString();
    if (!hostname.isEmpty())
        info["hostname"] = (hostname + QStringLiteral(".local")).toStdString();
}

void FakeController::setLights(const QStringList& names)
{
    // With one name or none the key goes away, and set() then writes to the top level of the
    // state.
    if (names.size() <= 1) {
        state.erase("lights");
        return;
    }
    Json list = Json::array();
    for (const QString& name : names) {
        Json e = Json::object();
        if (!name.isEmpty())
            e["name"] = name.toStdString();
        e["on"] = true;
        e["level"] = 200;
        list.push_back(e);
    }
    state["lights"] = list;
}

void FakeController::addPeer(const QString& name, const QString& ip, const QString& kind)
{
    Json p = Json::object();
    p["name"] = name.toStdString();
    p["ip"] = ip.toStdString();
    p["kind"] = kind.toStdString();
    peers.push_back(p);
}

void FakeController::answer(const QByteArray& path, const QByteArray& body, int status, int delayMs)
{
    FixtureReply reply = FixtureReply::json(body, status);
    reply.delayMs = delayMs;
    server.on("GET", path, reply);
}

QString FakeController::host() const
{
    return server.port() == 80 ? server.host().section(QLatin1Char(':'), 0, 0) : server.host();
}

int FakeController::gets(const QByteArray& path) const
{
    int n = 0;
    for (const LoggedRequest& r : server.requests())
        n += r.method == "GET" && r.path == path;
    return n;
}

int FakeController::posts() const
{
    int n = 0;
    for (const LoggedRequest& r : server.requests())
        n += r.method == "POST";
    return n;
}

QList<QByteArray> FakeController::sets() const
{
    QList<QByteArray> out;
    for (const LoggedRequest& r : server.requestsTo("/api/set"))
        out << r.query;
    return out;
}

QList<Json> FakeController::bodies(const QByteArray& path) const
{
    QList<Json> out;
    // A null takes the place of an unparsable body, so the indexes still match the requests to
    // that path.
    for (const LoggedRequest& r : server.requestsTo(path))
        out << json::parse(r.body).value_or(Json());
    return out;
}

void FakeController::serve()
{
    server.on("GET", "/api/info", [this](const LoggedRequest&) { return FixtureReply::json(json::dumpBytes(info)); });
    server.on("GET", "/api/state", [this](const LoggedRequest&) {
        FixtureReply r = FixtureReply::json(json::dumpBytes(state));
        r.delayMs = stateDelayMs;
        return r;
    });
    server.on("GET", "/api/peers", [this](const LoggedRequest&) {
        Json answer = Json::object();
        answer["peers"] = peers;
        return FixtureReply::json(json::dumpBytes(answer));
    });
    server.on("GET", "/api/homescenes",
              [this](const LoggedRequest&) { return FixtureReply::json(json::dumpBytes(homeScenes)); });
    server.on("POST", "/api/set", [this](const LoggedRequest& r) { return set(r); });
}

FixtureReply FakeController::set(const LoggedRequest& request)
{
    FixtureReply reply;
    // A refusal wins over `takeSets`, and neither of these first two branches touches the state.
    if (setStatus != 200) {
        reply = FixtureReply::json(R"({"error":"busy"})", setStatus);
    } else if (!takeSets) {
        reply = FixtureReply::json(json::dumpBytes(setAnswer.is_null() ? state : setAnswer));
    } else {
        // The light is found in a pass of its own, because `light=` may come after the keys meant
        // for it. An index that is 0, absent or past the list leaves the target at the top-level
        // state.
        int light = 0;
        for (const QByteArray& pair : request.query.split('&'))
            if (pair.startsWith("light="))
                light = pair.mid(6).toInt();
        Json* target = &state;
        if (Json* lights = state.contains("lights") ? &state["lights"] : nullptr;
            light > 0 && lights && lights->is_array() && std::size_t(light) < lights->size())
            target = &(*lights)[std::size_t(light)];
        // With two lights, `light=1&level=50&on=1` gives lights[1] the number 50 and a true "on",
        // and the answer is that entry alone.
        for (const QByteArray& pair : request.query.split('&')) {
            const QList<QByteArray> kv = pair.split('=');
            if (kv.size() != 2 || kv[0] == "light")
                continue;
            const std::string key = kv[0].toStdString();
            bool number = false;
            const int n = kv[1].toInt(&number);
            if (number)
                (*target)[key] = key == "on" ? Json(n != 0) : Json(n);
            else
                (*target)[key] = QByteArray::fromPercentEncoding(kv[1]).toStdString();
            if (key == "hue" || key == "sat")
                (*target)["mode"] = "hs";
            if (key == "mireds")
                (*target)["mode"] = "temp";
        }
        reply = FixtureReply::json(json::dumpBytes(*target));
    }
    reply.delayMs = setDelayMs;
    return reply;
}

} // namespace lumavex::test
