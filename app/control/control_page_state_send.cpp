// Sending changes: throttled, one query out at a time, changes made while it
// is out sent together after its answer.

#include "app/control/control_page.h"

#include "app/core/api.h"
#include "app/core/cloud.h"
#include "app/ui/screen_guard.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <exception>

namespace lumavex {

namespace {

QString text(const SetValue& value)
{
    if (const int* n = std::get_if<int>(&value))
        return QString::number(*n);
    return std::get<QString>(value);
}

void enter(PendingChanges& pending, const QString& key, QString value)
{
    for (auto& [k, v] : pending) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    pending.emplace_back(key, std::move(value));
}

} // namespace

void ControlPageState::_set(const SetChanges& changes, std::chrono::milliseconds delay)
{
    for (const auto& [key, value] : changes)
        enter(pending, key, text(value));
    holdUntil = m_services.clock->now() + kHold;
    if (delay.count() != 0) {
        // Throttling, not debouncing: a running timer keeps its time.
        if (!sendTimer) {
            const QPointer<ControlPageState> self(this);
            sendTimer = m_services.clock->after(delay, [self] {
                if (!self)
                    return;
                self->sendTimer.reset();
                self->_flush();
            });
        }
        return;
    }
    sendTimer.reset();
    _flush();
}

QString ControlPageState::query(const PendingChanges& changes)
{
    QStringList pairs;
    for (const auto& [key, value] : changes)
        pairs << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    return pairs.join('&');
}

Json ControlPageState::command(const QString& query, int light)
{
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
    Json out = Json::object();
    for (const QString& pair : query.split('&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf('=');
        const QString key = QUrl::fromPercentEncoding(pair.left(eq < 0 ? pair.size() : eq).toUtf8());
        const QString value = eq < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
        bool ok = false;
        const qint64 n = integer.match(value).hasMatch() ? value.toLongLong(&ok) : 0;
        if (ok)
            out[stdstr(key)] = n;
        else
            out[stdstr(key)] = stdstr(value);
    }
    if (light > 0)
        out["light"] = light;
    return out;
}

QCoro::Task<std::optional<LightState>> ControlPageState::sendRemote(Target target, QString query)
{
    try {
        auto send = target.cloud->command(target.remoteId.value_or(QString()), command(query, target.light));
        const Json answer = co_await std::move(send);
        co_return LightState::tryOf(answer, target.light);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<LightState>> ControlPageState::_setRemote(QString query)
{
    auto send = sendRemote(Target{_host(), _light(), m_page->remoteId, m_services.cloud}, std::move(query));
    co_return co_await std::move(send);
}

QCoro::Task<> ControlPageState::_flush()
{
    // Only the sender and the copied target are used once a query is out:
    // the page may be closed and gone by the time it answers.
    const std::shared_ptr<Sender> sender = m_sender;
    if (sender->pending.empty() || sender->inFlight)
        co_return;
    const ui::ScreenGuard alive(this);
    const Target target{_host(), _light(), m_page->remoteId, m_services.cloud};
    ControlPageState* const self = this;
    for (;;) {
        const QString q = query(sender->pending);
        sender->pending.clear();
        sender->inFlight = true;
        std::optional<LightState> answer;
        if (target.remoteId) {
            auto send = sendRemote(target, q);
            answer = co_await std::move(send);
        } else {
            auto send = Api::set(target.host, q, target.light);
            answer = co_await std::move(send);
        }
        sender->inFlight = false;
        // Changes made meanwhile go out at once; this answer is then older
        // than what the page shows.
        if (!sender->pending.empty())
            continue;
        // A failed send changes nothing: the next poll shows the light again.
        if (alive && answer) {
            self->state = *answer;
            self->redraw();
        }
        co_return;
    }
}

} // namespace lumavex
