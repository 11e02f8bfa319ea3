// controller_sim: a fake LED controller on 127.0.0.1 that answers the local
// API with a state that changes by itself, so the program can be tried
// without hardware. Add it in LUMAVEX by its address (127.0.0.1:PORT).
//
//   controller_sim [--port N] [--lights N] [--name TEXT] [--mac AA:BB:CC:DD:EE:FF] [--log]
//
// With --log it prints each request it answers, "request METHOD PATH QUERY".

#include "app/shared/json.h"
#include "tests/support/fixture_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>

using namespace lumavex;
using test::FixtureReply;
using test::FixtureServer;
using test::LoggedRequest;

namespace {

// Answers HTTP requests from one state held in memory, which changes both by request and by a
// timer. main fills it from the options and a JSON literal, then registers handlers that refer to
// it; it lives in main until the event loop ends, so those references stay valid. A set request
// changes the state first and then gets the same kind of answer as a state request. The timer
// moves the hue only while the mode is "hs", so the last colour or temperature set decides whether
// the light drifts.
struct Sim {
    QString name;
    QString mac;
    int lights = 1;
    Json state;
    int tick = 0;

    // Every light repeats the controller's shared values and differs only in its name, counted
    // from 1: index 0 is "light1".
    Json lightEntry(int i) const
    {
        Json e = Json::object();
        e["name"] = "light" + std::to_string(i + 1);
        // Each key named here must be in the start state in main, since this const method cannot
        // add a missing one.
        for (const char* k : {"on", "level", "type", "mode", "fx", "hue", "sat", "mireds"})
            e[k] = state[k];
        return e;
    }

    // Works on a copy, so the list never enters the stored state. One light gives no "lights" key
    // at all; three give light1 to light3.
    Json answer() const
    {
        Json s = state;
        if (lights > 1) {
            Json list = Json::array();
            for (int i = 0; i < lights; ++i)
                list.push_back(lightEntry(i));
            s["lights"] = list;
        }
        return s;
    }

    // Takes the pairs in the order of the query, so a later one wins: "hue=40&mireds=300" stores
    // both and ends in mode "temp". Unknown keys are passed over, and toInt makes 0 of text that
    // is not a number.
    void apply(const QByteArray& query)
    {
        const QUrlQuery q(QString::fromUtf8(query));
        for (const auto& [key, value] : q.queryItems()) {
            const std::string k = key.toStdString();
            if (k == "on")
                state["on"] = value == "1";
            else if (k == "level" || k == "hue" || k == "sat" || k == "mireds" || k == "speed")
                state[k] = value.toInt();
            else if (k == "fx" || k == "pal")
                state[k] = value.toStdString();
            // Separate from the chain above because the same key has already been stored there;
            // this second step only switches the mode to match.
            if (k == "hue" || k == "sat")
                state["mode"] = "hs";
            if (k == "mireds")
                state["mode"] = "temp";
        }
    }
};

FixtureReply jsonReply(const Json& j)
{
    return FixtureReply::json(json::dumpBytes(j));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.setApplicationDescription("A fake LED controller on 127.0.0.1 for trying LUMAVEX without hardware.");
    args.addHelpOption();
    args.addOption({"port", "Port to listen on (0 = any free port).", "N", "0"});
    args.addOption({"lights", "Number of lights of the controller.", "N", "1"});
    args.addOption({"name", "The controller's custom name.", "TEXT", "Simulated strip"});
    args.addOption({"mac", "The controller's MAC address.", "MAC", "02:00:00:00:00:01"});
    args.addOption({"log", "Print each request answered."});
    // Ends the program by itself for --help or an unknown option.
    args.process(app);

    Sim sim;
    sim.name = args.value("name");
    sim.mac = args.value("mac");
    // Text that is not a number reads as 0, so "abc", 0 and -2 all give one light.
    sim.lights = std::max(1, args.value("lights").toInt());
    // The result is used without a check, so the literal must stay valid JSON. It must also keep
    // the keys lightEntry copies and a whole number as the hue, which the timer reads as an int.
    sim.state = *json::parse(std::string_view(R"({"type":"rgbcct","on":true,"level":180,"hue":20,"sat":200,
        "mireds":250,"speed":50,"min_mireds":153,"max_mireds":370,"mode":"hs","fx":"none",
        "fx_list":["none","rainbow","fire","breathe"],"fx_lib":"fire","pal":"own","pal_list":"ocean,lava"})"));

    FixtureServer server;
    if (!server.listen(static_cast<quint16>(args.value("port").toUInt()))) {
        std::fprintf(stderr, "controller_sim: cannot listen on port %s\n", qPrintable(args.value("port")));
        return 1;
    }

    server.on("GET", "/api/info", [&sim](const LoggedRequest&) {
        Json info;
        info["hostname"] = "ledcontroller-5131.local";
        info["mac"] = sim.mac.toStdString();
        info["custom_name"] = sim.name.toStdString();
        info["product"] = "Simulated controller";
        // Moves with the timer's ticks: -48 at tick 0, -54 at tick 6, then -48 again.
        info["rssi"] = -48 - (sim.tick % 7);
        info["ssid"] = "simulated";
        return jsonReply(info);
    });
    server.on("GET", "/api/state", [&sim](const LoggedRequest&) { return jsonReply(sim.answer()); });
    server.on("POST", "/api/set", [&sim](const LoggedRequest& r) {
        sim.apply(r.query);
        return jsonReply(sim.answer());
    });
    server.on("GET", "/api/peers", FixtureReply::json(R"({"peers":[]})"));
    server.on("GET", "/api/homescenes", FixtureReply::json("[]"));

    // The state drifts by itself, as if someone used the controller's button.
    QTimer drift;
    QObject::connect(&drift, &QTimer::timeout, [&sim] {
        // Counted in every mode, so the signal strength keeps changing even when the hue stands
        // still.
        ++sim.tick;
        if (sim.state["mode"] == "hs")
            sim.state["hue"] = (sim.state["hue"].get<int>() + 3) % 255;
    });
    drift.start(2000);

    if (args.isSet("log"))
        QObject::connect(&server, &FixtureServer::requestReceived, [](const LoggedRequest& r) {
            std::printf("request %s %s %s\n", r.method.constData(), r.path.constData(), r.query.constData());
            std::fflush(stdout);
        });

    std::printf("controller_sim: listening on %s\n", qPrintable(server.host()));
    // Flushed at once, as a script reading through a pipe needs this line to learn which port was
    // chosen when 0 was asked for.
    std::fflush(stdout);
    return app.exec();
}
