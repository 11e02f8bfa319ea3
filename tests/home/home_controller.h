#pragma once
// A controller for the home screen's tests: a fixture HTTP server on
// 127.0.0.1 that answers info, state, peers and home scenes from fields the
// test changes as it goes, and, once asked to, takes a set into its state
// or refuses it with the status the test picks.

#include "app/shared/json.h"
#include "tests/support/fixture_server.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <cstddef>
#include <string_view>

namespace lumavex::test {

class HomeController {
public:
    explicit HomeController(const QString& mac, const QString& customName = {}, const QString& hostname = {})
    {
        info = Json::object();
        info["mac"] = mac.toStdString();
        if (!customName.isEmpty())
            info["custom_name"] = customName.toStdString();
        if (!hostname.isEmpty())
            info["hostname"] = (hostname + ".local").toStdString();
        state = *json::parse(std::string_view(R"({"type":"rgb","on":true,"level":127,"mode":"hs","fx":"none"})"));
        peers = Json::array();
        if (!server.listen())
            qFatal("fixture controller cannot listen");
        serve();
    }

    QString host() const { return server.host(); }
    int infoRequests() const { return gets("/api/info"); }
    int gets(const QByteArray& path) const { return int(server.requestsTo(path).size()); }
    // The queries of the sets asked so far.
    QList<QByteArray> sets() const
    {
        QList<QByteArray> out;
        for (const auto& r : server.requestsTo("/api/set"))
            out << r.query;
        return out;
    }
    int posts() const
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.method == "POST";
        return n;
    }

    // The controller's lights as its state lists them (none for a single
    // light), each on at level 200.
    void setLights(const QStringList& names)
    {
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
    void addPeer(const QString& name, const QString& ip, const QString& kind)
    {
        Json p = Json::object();
        p["name"] = name.toStdString();
        p["ip"] = ip.toStdString();
        p["kind"] = kind.toStdString();
        peers.push_back(p);
    }

    // From now on a set changes the state (or the listed light's entry) and
    // answers it, or is refused with `setStatus`; both after `setDelayMs`.
    // Without this the controller has no set endpoint (404).
    void takeSets()
    {
        m_takesSets = true;
        server.on("POST", "/api/set", [this](const LoggedRequest& r) { return set(r); });
    }

    // Stops answering like a controller (every path 404).
    void goAway() { server.clearRoutes(); }
    void comeBack() { serve(); }

    FixtureServer server;
    Json info;
    Json state;
    Json peers;
    int setStatus = 200;
    int setDelayMs = 0;

private:
    void serve()
    {
        server.on("GET", "/api/info",
                  [this](const LoggedRequest&) { return FixtureReply::json(json::dumpBytes(info)); });
        server.on("GET", "/api/state",
                  [this](const LoggedRequest&) { return FixtureReply::json(json::dumpBytes(state)); });
        server.on("GET", "/api/peers", [this](const LoggedRequest&) {
            Json answer = Json::object();
            answer["peers"] = peers;
            return FixtureReply::json(json::dumpBytes(answer));
        });
        server.on("GET", "/api/homescenes", FixtureReply::json("[]"));
        if (m_takesSets)
            takeSets();
    }

    FixtureReply set(const LoggedRequest& r)
    {
        if (setStatus != 200) {
            FixtureReply refused = FixtureReply::json(R"({"error":"busy"})", setStatus);
            refused.delayMs = setDelayMs;
            return refused;
        }
        const QUrlQuery q(QString::fromLatin1(r.query));
        const int light = q.queryItemValue(QStringLiteral("light")).toInt();
        Json& target = light > 0 ? state["lights"][std::size_t(light)] : state;
        if (q.hasQueryItem(QStringLiteral("on")))
            target["on"] = q.queryItemValue(QStringLiteral("on")) == QLatin1String("1");
        if (q.hasQueryItem(QStringLiteral("level")))
            target["level"] = q.queryItemValue(QStringLiteral("level")).toInt();
        FixtureReply answer = FixtureReply::json(json::dumpBytes(target));
        answer.delayMs = setDelayMs;
        return answer;
    }

    bool m_takesSets = false;
};

} // namespace lumavex::test
