#pragma once
// Test gear for the app update check: the fixture server over https (the
// test authority of test::LocalCloud) standing in for the maker's site, and
// the check's client pointed at it. The version file's address stays what it
// is; the client sends every request to the fixture's origin instead, so the
// fixture's log shows the path asked for.

#include "app/core/cloud_config.h"
#include "app/home/app_update.h"
#include "app/shared/http.h"
#include "tests/support/fake_cloud.h"

#include <QUrl>

namespace lumavex::test {

class VersionSite {
public:
    // Whether the fixture could start; why() tells what was missing.
    bool start()
    {
        if (!m_local.available() || !m_local.start())
            return false;
        const QUrl origin(m_local.server().baseUrl());
        AppUpdate::newClient = [origin, this] {
            ++clients;
            return AppUpdate::Client([origin](http::Request request, std::chrono::milliseconds deadline) {
                QUrl to = request.url;
                to.setScheme(origin.scheme());
                to.setHost(origin.host());
                to.setPort(origin.port());
                request.url = to;
                request.tls = cloud_config::tls();
                return http::send(std::move(request), deadline);
            });
        };
        return true;
    }
    QString why() const { return m_local.why(); }
    FakeCloud& server() { return m_local.server(); }

    // The version file's answer.
    void serve(const FixtureReply& reply) { server().on("GET", "/app/version.json", reply); }
    void serve(const QString& version, const QString& url, int status = 200)
    {
        const Json file = {{"windows", {{"version", version.toStdString()}, {"url", url.toStdString()}}}};
        serve(FixtureReply::json(json::dumpBytes(file), status));
    }
    qsizetype asked() { return m_local.server().requestsTo("/app/version.json").size(); }

    // Clients made by checks.
    int clients = 0;

    // Back to the start of a run: no check answered, the plain client.
    static void reset()
    {
        AppUpdate::last.reset();
        AppUpdate::answered = false;
        AppUpdate::newClient = [] { return AppUpdate::Client(&http::send); };
        AppUpdate::setOpener({});
        setAppUpdateCheck(false);
    }

private:
    LocalCloud m_local;
};

} // namespace lumavex::test
