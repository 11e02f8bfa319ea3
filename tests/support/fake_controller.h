#pragma once
// A controller for the tests of the screens that drive one: a fixture HTTP
// server on 127.0.0.1 that answers its info, state, peers and home scenes
// from fields the test changes as it goes, takes a set into its state (or
// answers one as the test scripts), serves whatever else the test scripts
// (the extras, /json/info) and keeps the log of what it was asked.

#include "app/shared/json.h"
#include "tests/support/fixture_server.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <string_view>

namespace lumavex::test {

// JSON text the test writes; a malformed one stops the test program.
Json jsonOf(std::string_view text);

class FakeController {
public:
    // A light on at level 127, colour mode, no effect.
    static constexpr const char* kState = R"({"type":"rgb","on":true,"level":127,"mode":"hs","fx":"none"})";

    // Listens at a free port of 127.0.0.1, or at `address`:`port` (port 80
    // gives a host without a port, as a real controller has).
    explicit FakeController(const char* state = kState,
                            const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);

    // What /api/info names the controller by (a hostname without ".local").
    void identify(const QString& mac, const QString& customName = {}, const QString& hostname = {});
    // The lights its state lists (none for a single light), each on at level 200.
    void setLights(const QStringList& names);
    void addPeer(const QString& name, const QString& ip, const QString& kind);
    // A further GET answer (an extra's endpoint, /json/info), replacing an earlier one.
    void answer(const QByteArray& path, const QByteArray& body, int status = 200, int delayMs = 0);

    // Stops answering like a controller (every path 404, scripted answers
    // forgotten); comes back with the fields' answers.
    void goAway() { server.clearRoutes(); }
    void comeBack() { serve(); }

    // "127.0.0.1:port", or the address alone on port 80.
    QString host() const;
    int gets(const QByteArray& path) const;
    int states() const { return gets("/api/state"); }
    int infoRequests() const { return gets("/api/info"); }
    int posts() const;
    // The queries of the sets asked so far.
    QList<QByteArray> sets() const;
    // The bodies sent to a path, parsed (null where not JSON).
    QList<Json> bodies(const QByteArray& path) const;

    FixtureServer server;
    bool listening = false;
    Json info = Json::object(); // GET /api/info
    Json state; // GET /api/state
    Json peers = Json::array(); // GET /api/peers, as {"peers":[...]}
    Json homeScenes = Json::array(); // GET /api/homescenes
    int stateDelayMs = 0;

    // A set (POST /api/set) takes its keys into the state, or into the entry
    // of the light that `light=N` names, as a real controller does: numbers
    // as numbers ("on" as true or false), other values as text, hue and sat
    // switch to colour mode and mireds to white; it answers what it changed.
    // Without `takeSets` it changes nothing and answers `setAnswer` (when not
    // null) or the state. After `setDelayMs`; a `setStatus` other than 200
    // refuses it ({"error":"busy"}).
    bool takeSets = true;
    Json setAnswer;
    int setStatus = 200;
    int setDelayMs = 0;

private:
    void serve();
    FixtureReply set(const LoggedRequest& request);
};

} // namespace lumavex::test
