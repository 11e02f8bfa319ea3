#pragma once
// A cloud session of its own over the fake cloud (test::LocalCloud) and a
// secret store in memory, signed in on demand with a fresh access token, for
// the tests of the screens that talk to the cloud.
// Header only: the tests that use it link app/core.
//
//     test::CloudSession cloud;
//     if (!cloud.start())
//         QSKIP(qPrintable(cloud.why()));
//     cloud.signIn();
//     cloud.server().on("GET", "/v1/me/voice", FixtureReply::json("{}"));

#include "app/core/cloud.h"
#include "app/shared/json.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/task.h"

#include <QDateTime>

namespace lumavex::test {

struct CloudSession {
    LocalCloud local;
    MemorySecretStore secrets;
    Cloud cloud{secrets};

    // False (with why()) when the fake cloud cannot run here.
    bool start()
    {
        if (!local.available() || !local.start())
            return false;
        server().on("POST", "/v1/auth/logout", FixtureReply::json("{}"));
        return true;
    }
    QString why() const { return local.why(); }
    FakeCloud& server() { return local.server(); }
    int asked(const QByteArray& path) { return int(server().requestsTo(path).size()); }

    // Signed in as `email`, with an access token that is not stale.
    void signIn(const QString& email = QStringLiteral("ann@example.com"))
    {
        secrets.values.insert(QStringLiteral("refresh"), QStringLiteral("r0"));
        secrets.values.insert(QStringLiteral("email"), email);
        run(cloud.load());
        // Also when the stored sign-in was read before.
        cloud.refresh = QStringLiteral("r0");
        cloud.email = email;
        cloud.access = QStringLiteral("tok");
        cloud.expiry = QDateTime::currentDateTimeUtc().addSecs(3600);
    }

    // The service's refusal: the status with {"detail": detail}.
    static FixtureReply refusal(int status, const QByteArray& detail)
    {
        Json body = Json::object();
        body["detail"] = detail.toStdString();
        return FixtureReply::json(json::dumpBytes(body), status);
    }
};

} // namespace lumavex::test
