// The firmware update banner's install: the confirmation, the install
// request, and the poll that follows the controller until it runs the newest
// version.

#include "app/control/update_banner.h"

#include "app/core/api.h"
#include "app/core/l10n.h"
#include "app/ui/dialog.h"
#include "app/ui/screen_guard.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace lumavex {

namespace {

// A member's value; null when absent.
Json updateInstallValue(const Json& map, std::string_view key)
{
    const Json* v = json::find(map, key);
    return v ? *v : Json();
}

} // namespace

QCoro::Task<> UpdateBannerState::_install()
{
    const Json* shown = shownMap();
    if (m_installing || !shown || !shown->is_object())
        co_return;
    const ui::ScreenGuard alive(this);
    const Json map = *shown;
    const QString host = m_banner->host;
    const QString v = updateText(map, "latest").value_or(QString());
    const auto t = [this](const char* key, const TrArgs& args = {}) {
        return lumavex::tr(m_banner, QString::fromLatin1(key), args).simplified();
    };
    ui::ConfirmTexts texts;
    texts.title = t("updateTo", {{QStringLiteral("v"), v}});
    texts.body = t("updateBody", {{QStringLiteral("mb"), updateMegabytes(map)}});
    texts.confirm = t("update");
    texts.cancel = t("cancel");
    // Installing removes nothing: Enter may say yes.
    texts.enterConfirms = true;
    m_installing = true;
    auto asking = ui::confirm(m_banner, texts);
    const bool yes = co_await std::move(asking);
    if (!alive)
        co_return;
    if (!yes) {
        m_installing = false;
        co_return;
    }
    // One poll at a time: the one of an earlier attempt ends here.
    stopPoll();
    m_underWay = false;
    const std::uint64_t seq = ++m_asked;
    auto posting = Extras::postWithStatus(host, QStringLiteral("/api/update?install=1"));
    const Extras::PostAnswer answer = co_await std::move(posting);
    if (!alive)
        co_return;
    m_installing = false;
    // The controller took the install (with or without a word on its state):
    // from now on its silence is the restart.
    if (answer.status == 200)
        m_underWay = true;
    // A failed install request is not reported: the poll shows what the
    // controller then says.
    if (answer.map)
        take(seq, *answer.map);
    else
        m_applied = std::max(m_applied, seq);
    startPoll();
}

void UpdateBannerState::startPoll()
{
    const QPointer<UpdateBannerState> self(this);
    pollTimer = m_clock.every(UpdateBanner::kPollEvery, [self] {
        if (!self)
            return;
        if (!self->shown()) {
            self->stopPoll();
            return;
        }
        self->pollOnce(++self->m_asked);
    });
}

void UpdateBannerState::stopPoll()
{
    pollTimer.reset();
}

QCoro::Task<> UpdateBannerState::pollOnce(std::uint64_t seq)
{
    const QPointer<UpdateBannerState> self(this);
    const QString host = m_banner->host;
    std::optional<Json> answer;
    try {
        auto asking = Api::getJson(host, QStringLiteral("/api/update"));
        answer = co_await std::move(asking);
    } catch (const std::exception&) {
        answer.reset(); // no answer: most likely restarting
    }
    // Late answers of a poll that has stopped change nothing.
    if (!self || !self->shown() || !self->pollTimer)
        co_return;
    self->take(seq, answer);
}

void UpdateBannerState::take(std::uint64_t seq, const std::optional<Json>& answer)
{
    // Polls overlap: an answer older than the one shown is dropped.
    if (seq < m_applied)
        return;
    if (answer) {
        m_applied = seq;
        polled = *answer;
        if (updateUnderWay(*answer)) {
            m_underWay = true;
        } else if (pollTimer && updateInstallValue(*answer, "current") == updateInstallValue(*answer, "latest")) {
            // The controller runs the newest version.
            stopPoll();
        }
    } else {
        // Only an install that the controller took, or that was seen under
        // way, is restarting; before that (the install request refused or
        // unanswered), a controller that does not answer leaves the banner
        // as it is.
        if (!m_underWay)
            return;
        m_applied = seq;
        Json restarting = polled && polled->is_object() ? *polled : Json::object();
        restarting["state"] = "done";
        polled = std::move(restarting);
    }
    build();
}

} // namespace lumavex
