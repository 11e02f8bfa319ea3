#pragma once
// A controller that speaks the group endpoints, on a fixture server: its
// info (/json/info), its group answer (/api/link, 404 when it has none), its
// peers, press-to-unlock with a button the test presses, and the group
// writes, logged with their tokens.
// Header only; it needs app/shared's JSON (link app/shared where used).

#include "app/shared/json.h"
#include "tests/support/fixture_server.h"

#include <QList>
#include <QString>

#include <optional>
#include <string>

namespace lumavex::test {

class LinkController {
public:
    // What GET /api/unlock answers next.
    enum class Button {
        Waiting, // {"pending": true}
        Pressed, // {"token": token}
        GaveUp, // {"pending": false}
        Failing, // status 500
    };

    FixtureServer server;
    Json info = Json::object();
    std::optional<Json> link; // nothing: 404
    Json peers = Json::array();
    Button button = Button::Waiting;
    QString token;
    bool unlockFails = false; // POST /api/unlock drops the connection
    FixtureReply memberReply = FixtureReply::json("{}");
    FixtureReply linkWriteReply = FixtureReply::json("{}");
    FixtureReply testReply = FixtureReply::json("{}");

    // An own-brand controller unless `brand` says otherwise; `mac` as the
    // info's "mac" (twelve hex digits unless the test wants another).
    LinkController(const std::string& name, const std::string& mac, const std::string& brand = "LUMAVEX", int leds = 60)
    {
        server.listen();
        token = QStringLiteral("tok-") + QString::fromStdString(name);
        info["name"] = name;
        info["mac"] = mac;
        info["brand"] = brand;
        info["leds"] = Json::object({{"count", leds}});
        server.on("GET", "/json/info", [this](const LoggedRequest&) { return reply(info); });
        server.on("GET", "/api/link", [this](const LoggedRequest&) {
            return link ? reply(*link) : FixtureReply::json(R"({"code":"not_found"})", 404);
        });
        server.on("GET", "/api/peers", [this](const LoggedRequest&) {
            return reply(Json::object({{"peers", peers}}));
        });
        server.on("POST", "/api/unlock", [this](const LoggedRequest&) {
            FixtureReply r = FixtureReply::json("{}");
            r.drop = unlockFails;
            return r;
        });
        server.on("GET", "/api/unlock", [this](const LoggedRequest&) {
            switch (button) {
            case Button::Pressed: return reply(Json::object({{"token", token.toStdString()}}));
            case Button::GaveUp: return FixtureReply::json(R"({"pending":false})");
            case Button::Failing: return FixtureReply::json("oops", 500);
            case Button::Waiting: break;
            }
            return FixtureReply::json(R"({"pending":true})");
        });
        server.on("POST", "/api/link", [this](const LoggedRequest&) { return linkWriteReply; });
        server.on("POST", "/api/link/member", [this](const LoggedRequest&) { return memberReply; });
        server.on("POST", "/api/link/test", [this](const LoggedRequest&) { return testReply; });
    }

    QString host() const { return server.host(); }
    // The group id the editor gives it.
    QString id() const
    {
        const bool own = info.value("brand", "") == "LUMAVEX";
        return (own ? QStringLiteral("rv-") : QStringLiteral("wl-"))
            + QString::fromStdString(info.value("mac", "")).toLower();
    }
    // An entry for another controller's peer list.
    Json asPeer(const char* kind = "") const
    {
        return Json::object({{"name", info.value("name", "")}, {"ip", host().toStdString()}, {"kind", kind}});
    }

    int count(const QByteArray& method, const QByteArray& path) const
    {
        int n = 0;
        for (const LoggedRequest& r : server.requestsTo(path))
            n += r.method == method;
        return n;
    }
    int unlockRequests() const { return count("POST", "/api/unlock"); }
    int polls() const { return count("GET", "/api/unlock"); }
    // The POSTs to `path` in order.
    QList<LoggedRequest> writes(const QByteArray& path) const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest& r : server.requestsTo(path))
            if (r.method == "POST")
                out << r;
        return out;
    }
    // Their bodies as compact JSON text.
    QStringList bodies(const QByteArray& path) const
    {
        QStringList out;
        for (const LoggedRequest& r : writes(path))
            out << QString::fromUtf8(r.body);
        return out;
    }

private:
    static FixtureReply reply(const Json& body) { return FixtureReply::json(json::dumpBytes(body)); }
};

} // namespace lumavex::test
