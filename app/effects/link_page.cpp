// The group editor's state and work: opening from the leader's answer, the
// search for candidates, collecting members by their buttons, joining,
// removing, saving, and releasing on close.

#include "app/effects/link_page.h"

#include "app/core/api.h"
#include "app/core/l10n.h"
#include "app/shared/clock_sleep.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"

#include <algorithm>
#include <array>
#include <exception>

namespace lumavex {

namespace {

// The counterpart of the leader id sent by _join: an empty one releases the member.
Json releaseBody()
{
    Json body = Json::object();
    body["leader"] = "";
    return body;
}

// The arguments are taken by value because they must live in the coroutine's own frame: most
// callers do not wait for it, and the page may be gone before the write ends. Failures are
// dropped, so a release is an attempt, not a guarantee.
QCoro::Task<> releaseQuietly(QString host, QString token)
{
    try {
        auto writing =
            LinkApi::post(std::move(host), QStringLiteral("/api/link/member"), std::move(token), releaseBody());
        co_await std::move(writing);
    } catch (...) {
    }
}

QString selfName(const Device& d)
{
    if (d.customName)
        return *d.customName;
    if (d.hostname)
        return *d.hostname;
    return d.host;
}

} // namespace

// What a save's write needs to know of a page closed while it was out.
struct LinkPageState::WriteInFlight {
    // Set by dispose and read by _save once its write has ended. Both reach it through a shared
    // pointer, since the page state may be deleted in between.
    bool closed = false;
    // The members holding a token when the page closed: id, host, token.
    std::vector<std::array<QString, 3>> members;
};

LinkServices LinkServices::withDefaults() const
{
    LinkServices s = *this;
    if (!s.clock)
        s.clock = &Clock::system();
    return s;
}

// ----- page -----

LinkPage::LinkPage(DevicePtr device, Json link, LinkServices services, QWidget* parent)
    : ui::Page(parent),
      device(std::move(device)),
      link(link.is_object() ? std::move(link) : Json::object()),
      m_state(nullptr)
{
    setObjectName(QStringLiteral("LinkPage"));
    setTitle(lumavex::tr(this, QStringLiteral("lkTitle")));
    m_state = new LinkPageState(this, services);
    // Separate from the constructor: it already calls build() and starts the first requests, so it
    // runs once m_state points to the finished object.
    m_state->initState();
}

LinkPage::~LinkPage() = default;

void LinkPage::onDispose()
{
    m_state->dispose();
}

// ----- state -----

LinkPageState::LinkPageState(LinkPage* page, LinkServices services)
    : QObject(page),
      m_page(page),
      m_services(services.withDefaults())
{
}

LinkPageState::~LinkPageState() = default;

bool LinkPageState::shown() const
{
    // The flag covers the time between dispose and deletion, when the objects still exist but must
    // no longer be used.
    return !m_disposed && ui::ScreenGuard(m_page).shown();
}

QWidget* LinkPageState::context() const
{
    return m_page;
}

void LinkPageState::say(const QString& text)
{
    ui::showSnackBar(m_page, text);
}

void LinkPageState::release(QString host, QString token)
{
    // The task is not awaited; it has started and runs on by itself, which lets dispose call this
    // without waiting.
    releaseQuietly(std::move(host), std::move(token));
}

void LinkPageState::initState()
{
    const LinkAnswer a = LinkAnswer::of(m_page->link);
    fps = a.fps;
    const QString name = selfName(*m_page->device);
    // Without a group the leader is the first and sole segment: an answer with 120 pixels and no
    // segments opens as one row of length 120.
    if (a.segments.empty()) {
        Seg self;
        self.id = QStringLiteral("self");
        self.name = name;
        self.len = a.pixels;
        self.key = newKey();
        segments.push_back(std::move(self));
    }
    for (const LinkSegment& entry : a.segments) {
        Seg s;
        s.id = entry.id;
        s.host = entry.host.value_or(QString());
        if (entry.id == QLatin1String("self")) {
            s.name = name;
            // The leader's length comes from the answer's own pixel count; the "len" of its entry
            // is not used.
            s.len = a.pixels;
        } else {
            // The host stands in for the name until _start has read the member's own.
            s.name = s.host;
            s.len = entry.len.value_or(1);
            s.online = entry.online;
        }
        s.gap = entry.gap.value_or(0);
        s.reverse = entry.reverse;
        // Rows are later found by this key, which stays with a segment when the list is reordered.
        s.key = newKey();
        segments.push_back(std::move(s));
    }
    build();
    // Last, because it walks the segments filled in above. It runs to its first wait and carries
    // on from the event loop.
    _start();
}

void LinkPageState::dispose()
{
    // Set first, so that work resumed later finds the page no longer shown; clearing `collecting`
    // ends the polling loop.
    m_disposed = true;
    collecting = false;
    // While a write is out nobody knows yet whether these members belong to the group, so their
    // hosts and tokens are copied out for _save to decide.
    if (m_write) {
        // The save's write decides who stays: it releases them once it ends.
        m_write->closed = true;
        for (const Seg& s : segments)
            if (s.token)
                m_write->members.push_back({s.id, s.host, *s.token});
        return;
    }
    // Before a save every member holding a token is released. After one, those in the saved group
    // stay: with A and B joined but just A saved, B alone is released. Segments without a token
    // were not claimed here and are left as they are.
    for (const Seg& s : segments)
        if (s.token && (!saved || !savedIds.contains(s.id)))
            release(s.host, *s.token);
}

std::int64_t LinkPageState::_total() const
{
    std::int64_t total = 0;
    // Saturating, because the lengths come from other devices: a huge one must end up over the
    // limit in maySave, not wrap to a negative total that would pass it. A gap of 10 and 60 LEDs,
    // then no gap and 30 LEDs, make 100.
    for (const Seg& s : segments)
        total = saturatingAdd(total, saturatingAdd(s.gap, s.len));
    return total;
}

std::int64_t LinkPageState::_max() const
{
    return LinkAnswer::of(m_page->link).max;
}

std::int64_t LinkPageState::gapOf(const QString& typed)
{
    bool ok = false;
    const qlonglong n = typed.trimmed().toLongLong(&ok);
    // Text that is no number gives 0, and so does one beyond 64 bits, since the conversion fails
    // before the clamp. "-5" converts but is clamped to 0.
    if (!ok)
        return 0;
    return std::clamp<std::int64_t>(n, 0, kMaxGap);
}

bool LinkPageState::_canJoin(const LinkCandidate& c)
{
    // Other brands are not asked for a role, so there is nothing to exclude them by. An own
    // controller is refused if it lacks the group endpoint or leads a group; one that is already a
    // member may be taken.
    if (!c.ownBrand)
        return true;
    return c.role != QLatin1String("old") && c.role != QLatin1String("leader");
}

bool LinkPageState::_inLayout(const LinkCandidate& c) const
{
    return std::any_of(segments.begin(), segments.end(), [&c](const Seg& s) { return s.id == c.id; });
}

LinkPageState::Seg* LinkPageState::segByKey(std::uint64_t key)
{
    // The pointer goes into the vector, so it holds until the list next changes: look it up again
    // after each wait.
    for (Seg& s : segments)
        if (s.key == key)
            return &s;
    return nullptr;
}

LinkCandidate* LinkPageState::candidateById(const QString& id)
{
    if (!candidates)
        return nullptr;
    for (LinkCandidate& c : *candidates)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool LinkPageState::mayCollect() const
{
    // Without the leader's id a member could not be told whom it follows.
    if (!leaderId || busyText || !candidates)
        return false;
    // The same filter as in _collect, so collecting is offered exactly when it would find a
    // target.
    return std::any_of(candidates->begin(), candidates->end(),
                       [this](const LinkCandidate& c) { return c.ownBrand && _canJoin(c) && !_inLayout(c); });
}

bool LinkPageState::maySave() const
{
    // A total equal to the limit is still allowed.
    return segments.size() >= 2 && _total() <= _max() && leaderId.has_value();
}

void LinkPageState::move(int from, int to)
{
    const int n = int(segments.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to)
        return;
    Seg moving = std::move(segments[std::size_t(from)]);
    // `to` is the position after the removal: moving 0 to 2 in A, B, C leaves B, C, and inserting
    // at 2 gives B, C, A.
    segments.erase(segments.begin() + from);
    segments.insert(segments.begin() + to, std::move(moving));
}

void LinkPageState::addWled(const LinkCandidate& c)
{
    if (_inLayout(c))
        return;
    // Nothing is written to the device and the segment gets no token, so neither _remove nor
    // dispose has anything to release for it.
    Seg s;
    s.id = c.id;
    s.host = c.host;
    s.name = c.name;
    s.len = c.leds;
    s.key = newKey();
    segments.push_back(std::move(s));
    build();
}

Json LinkPageState::saveBody() const
{
    Json list = Json::array();
    for (const Seg& s : segments) {
        Json entry = Json::object();
        entry["id"] = stdstr(s.id);
        // The leader's own entry carries no host or length, just its id, gap and direction.
        if (s.id != QLatin1String("self")) {
            entry["host"] = stdstr(s.host);
            entry["len"] = s.len;
        }
        entry["gap"] = s.gap;
        entry["reverse"] = s.reverse;
        list.push_back(std::move(entry));
    }
    Json body = Json::object();
    body["fps"] = fps;
    body["segments"] = std::move(list);
    return body;
}

// ----- opening and the search -----

QCoro::Task<> LinkPageState::_start()
{
    const ui::ScreenGuard alive(this);
    const DevicePtr device = m_page->device;
    leaderId = device->controllerId();
    if (!leaderId) {
        std::optional<QString> id;
        try {
            auto reading = Api::getJson(device->host, QStringLiteral("/api/info"));
            const Json info = co_await std::move(reading);
            // Only a MAC of twelve hex digits names the leader; anything else
            // leaves saving off.
            if (const auto mac = json::getString(info, "mac"))
                id = Device::idFromMac(qstr(*mac));
        } catch (const std::exception&) {
        }
        // The id is read into a local first, because `this` may be gone after the wait; members
        // are touched only once the guard has answered.
        if (!alive)
            co_return;
        leaderId = id;
        build();
    }
    for (const Seg& s : segments) {
        if (s.id == QLatin1String("self") || s.host.isEmpty())
            continue;
        // A lambda without captures that takes everything as parameters: those are copied into the
        // coroutine's frame, while captures would vanish with the lambda object at the end of the
        // statement. The pointer turns null if the state is deleted.
        [](QPointer<LinkPageState> self, std::uint64_t key, QString host) -> QCoro::Task<> {
            auto asking = LinkApi::info(host);
            const std::optional<LinkCandidate> c = co_await std::move(asking);
            if (!c || !self || !self->shown())
                co_return;
            // Looked up afresh, since the segment may have been moved or removed while the answer
            // was on its way.
            if (Seg* s = self->segByKey(key)) {
                s->name = c->name;
                self->build();
            }
        }(this, s.key, s.host);
    }
    // The search comes after the leader's id is known, because it uses that id to leave the leader
    // out.
    auto looking = _look();
    co_await std::move(looking);
}

QCoro::Task<> LinkPageState::_look()
{
    const ui::ScreenGuard alive(this);
    const QString leaderHost = m_page->device->host;
    // No value means that a search is running, unlike an empty list, which means that nothing was
    // found. Until it is filled, collecting is off.
    candidates.reset();
    build();

    auto listing = Api::peers(leaderHost);
    std::vector<Peer> peers = co_await std::move(listing);
    if (!alive)
        co_return;
    if (peers.size() > kMaxPeers)
        peers.resize(kMaxPeers);

    // Each request starts as its task is made, so they run side by side; awaiting them in turn
    // keeps the order of the peers. The loop uses locals alone, so one guard check after it is
    // enough.
    std::vector<QCoro::Task<std::optional<LinkCandidate>>> asking;
    for (const Peer& p : peers)
        if (p.ip != leaderHost)
            asking.push_back(LinkApi::info(p.ip));
    std::vector<LinkCandidate> found;
    for (auto& task : asking) {
        std::optional<LinkCandidate> c = co_await std::move(task);
        if (c)
            found.push_back(std::move(*c));
    }
    if (!alive)
        co_return;
    const std::optional<QString> self = leaderId;
    // The leader may also be listed under another address, which the comparison of addresses above
    // does not catch.
    std::erase_if(found, [&self](const LinkCandidate& c) { return self && c.id == *self; });

    std::vector<QCoro::Task<QString>> roles;
    for (const LinkCandidate& c : found) {
        if (!c.ownBrand)
            continue;
        roles.push_back([](QString host) -> QCoro::Task<QString> {
            try {
                auto reading = Api::getJson(host, QStringLiteral("/api/link"));
                const Json answer = co_await std::move(reading);
                const auto role = json::getString(answer, "role");
                co_return role ? qstr(*role) : QStringLiteral("none");
            } catch (const std::exception&) {
                // Any failure counts as "old", a lost connection included, and keeps the
                // controller from being joined.
                co_return QStringLiteral("old");
            }
        }(c.host));
    }
    // `roles` has entries for own controllers alone, so it needs its own index: for own, other,
    // own the first takes roles[0], the second is passed over and the third takes roles[1].
    std::size_t next = 0;
    for (LinkCandidate& c : found) {
        if (c.ownBrand)
            c.role = co_await std::move(roles[next++]);
    }
    if (!alive)
        co_return;
    std::stable_sort(found.begin(), found.end(),
                     [](const LinkCandidate& a, const LinkCandidate& b) { return a.name < b.name; });
    // Published after the roles are in, so that _canJoin does not judge a controller by its
    // default role.
    candidates = std::move(found);
    build();
}

// ----- collecting, joining, removing -----

QCoro::Task<> LinkPageState::_collect()
{
    const ui::ScreenGuard alive(this);
    if (!leaderId || !candidates)
        co_return;
    // Copies, because a new search may replace the candidates during the waits below. The marks
    // are therefore set by id.
    std::vector<LinkCandidate> targets;
    for (const LinkCandidate& c : *candidates)
        if (c.ownBrand && _canJoin(c) && !_inLayout(c))
            targets.push_back(c);
    if (targets.empty())
        co_return;
    // Tells this run from later ones: `collecting` alone cannot, as a newer collect sets it to
    // true again.
    const int run = ++m_collectRun;
    collecting = true;
    // The marks belong to the newest collect: one that was ended ("Done")
    // and followed by another leaves them to it.
    const auto setPending = [this, run](const QString& id, bool pending) {
        if (run != m_collectRun)
            return;
        if (LinkCandidate* c = candidateById(id))
            c->pending = pending;
    };
    for (const LinkCandidate& t : targets)
        setPending(t.id, true);
    build();

    // All controllers are asked to wait for their button at once. A failed request is passed over
    // here, and its controller is still polled.
    std::vector<QCoro::Task<>> asking;
    for (const LinkCandidate& t : targets) {
        asking.push_back([](QString host) -> QCoro::Task<> {
            try {
                auto request = Api::requestUnlock(host);
                co_await std::move(request);
            } catch (const std::exception&) {
            }
        }(t.host));
    }
    for (auto& task : asking)
        co_await std::move(task);
    if (!alive)
        co_return;

    Clock& clock = *m_services.clock;
    // The time starts when the requests have ended, so a slow controller does not shorten it for
    // the others.
    const auto deadline = clock.now() + kCollectFor;
    // The guard has to be asked first: the other two conditions read members of an object that may
    // be gone.
    const auto going = [&] { return alive && collecting && run == m_collectRun; };
    while (going() && clock.now() < deadline && !targets.empty()) {
        auto waiting = sleepOn(clock, kCollectRound);
        co_await std::move(waiting);
        if (!going())
            break;

        std::vector<QCoro::Task<std::optional<QString>>> polls;
        for (const LinkCandidate& t : targets) {
            polls.push_back([](QString host) -> QCoro::Task<std::optional<QString>> {
                try {
                    auto polling = Api::pollUnlock(host);
                    co_return co_await std::move(polling);
                } catch (const std::exception&) {
                    co_return QString(); // still waiting, as far as anyone knows
                }
            }(t.host));
        }
        // Kept in the order of `targets`, so that results[i] belongs to targets[i].
        std::vector<std::optional<QString>> results;
        for (auto& task : polls)
            results.push_back(co_await std::move(task));
        if (!alive)
            co_return;

        std::vector<LinkCandidate> waitingFor;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const std::optional<QString>& r = results[i];
            bool pending = true;
            if (!r) {
                // A token that arrives after the collect has ended is not used, because going() is
                // asked again for each target. Joins run one after another, and a target is
                // dropped after its join whether or not that worked.
                pending = false; // the controller stopped waiting
            } else if (!r->isEmpty() && going()) {
                auto joining = _join(targets[i], *r);
                co_await std::move(joining);
                if (!alive)
                    co_return;
                pending = false;
            }
            setPending(targets[i].id, pending);
            if (pending)
                waitingFor.push_back(targets[i]);
        }
        targets = std::move(waitingFor);
        build();
    }
    // The clean-up of a collect that is no longer the current one is left
    // out: the current one's marks and state are its own.
    if (!alive || run != m_collectRun)
        co_return;
    // These are the targets left when the time ran out or the user ended the collect.
    for (const LinkCandidate& t : targets)
        setPending(t.id, false);
    collecting = false;
    build();
}

QCoro::Task<bool> LinkPageState::_join(LinkCandidate candidate, QString token)
{
    const ui::ScreenGuard alive(this);
    // Read before the wait, so the error path does not depend on the page for it.
    const std::int64_t max = _max();
    // Other brands are not told about a leader; they skip the write and are just added to the
    // list.
    if (candidate.ownBrand) {
        Json body = Json::object();
        body["leader"] = leaderId ? Json(stdstr(*leaderId)) : Json();
        body["host"] = stdstr(m_page->device->host);
        try {
            auto writing = LinkApi::post(candidate.host, QStringLiteral("/api/link/member"), token, std::move(body));
            co_await std::move(writing);
        } catch (const std::exception& e) {
            if (alive)
                say(lumavex::tr(context(), QStringLiteral("lkErr"),
                                {{QStringLiteral("e"), _linkErr(context(), e, max)}}));
            co_return false;
        }
    }
    if (!alive) {
        // It follows the leader now, but no one is left to keep or save it.
        release(candidate.host, token);
        co_return true;
    }
    Seg s;
    s.id = candidate.id;
    s.host = candidate.host;
    s.name = candidate.name;
    s.len = candidate.leds;
    // Kept so that _remove or dispose can release the member later.
    s.token = token;
    s.key = newKey();
    segments.push_back(std::move(s));
    build();
    co_return true;
}

QCoro::Task<> LinkPageState::_remove(std::uint64_t key)
{
    const auto at = std::find_if(segments.begin(), segments.end(), [key](const Seg& s) { return s.key == key; });
    if (at == segments.end() || at->id == QLatin1String("self"))
        co_return;
    // A copy, because erasing invalidates the iterator and the host and token are needed
    // afterwards.
    const Seg gone = *at;
    segments.erase(at);
    build();
    // The row is gone before the release is tried, and a failed release does not bring it back.
    if (gone.token) {
        auto releasing = releaseQuietly(gone.host, *gone.token);
        co_await std::move(releasing);
    }
}

// ----- saving -----

QCoro::Task<> LinkPageState::_save()
{
    const ui::ScreenGuard alive(this);
    const std::int64_t max = _max();
    if (segments.size() < 2) {
        say(lumavex::tr(context(), QStringLiteral("lkNeedTwo")));
        co_return;
    }
    // Ends a running collect before the leader's own button is asked for; together with busyText
    // it also keeps a new one from being offered.
    collecting = false;
    busyText = lumavex::tr(context(), QStringLiteral("lkPressLeader"));
    build();
    const QString host = m_page->device->host;
    // Carried out of the catch blocks so that it is reported in one place, after the guard has
    // been checked.
    std::exception_ptr failure;
    try {
        auto pressing = LinkApi::press(
            host, [alive] { return alive.shown(); }, m_services.clock);
        const std::optional<QString> token = co_await std::move(pressing);
        if (!alive)
            co_return;
        if (!token) {
            say(lumavex::tr(context(), QStringLiteral("remoteNoPress")));
        } else {
            // Body and ids are taken without a wait between them, so `ids` names exactly the
            // segments sent, even if the list changes while the write is out.
            const Json body = saveBody();
            QSet<QString> ids;
            for (const Seg& s : segments)
                ids.insert(s.id);
            const auto write = std::make_shared<WriteInFlight>();
            // From here dispose releases nobody itself and leaves its members in this record. The
            // local pointer keeps the record alive when the page is deleted.
            m_write = write;
            bool written = false;
            try {
                auto writing = LinkApi::post(host, QStringLiteral("/api/link"), *token, body);
                co_await std::move(writing);
                written = true;
            } catch (...) {
                // Caught here and not by the outer block, because the members of a closed page
                // have to be released after a failed write too.
                failure = std::current_exception();
            }
            // Has to come before any use of a member. A failed write releases all the recorded
            // members; a successful one releases those it did not name, such as one that joined
            // after the body was made.
            if (write->closed) {
                // The page closed while the write was out; `this` is gone.
                for (const auto& [id, memberHost, memberToken] : write->members)
                    if (!written || !ids.contains(id))
                        releaseQuietly(memberHost, memberToken);
                co_return;
            }
            // Nothing waits between here and setting savedIds, so dispose cannot run while neither
            // the record nor the saved ids protect the new group.
            m_write.reset();
            if (written) {
                saved = true;
                savedIds = ids;
                busyText = lumavex::tr(context(), QStringLiteral("lkRestarting"));
                build();
                Clock& clock = *m_services.clock;
                // The controller needs time to come back, so each round waits before it reads, and
                // failed reads just use up a round. Running out of rounds still counts as saved,
                // since the write itself was accepted.
                for (int i = 0; i < kSaveReads && alive; ++i) {
                    auto waiting = sleepOn(clock, kSaveReadEvery);
                    co_await std::move(waiting);
                    if (!alive)
                        co_return;
                    try {
                        auto reading = Api::getJson(host, QStringLiteral("/api/link"));
                        const Json answer = co_await std::move(reading);
                        const LinkAnswer a = LinkAnswer::of(answer);
                        if (a.role == QLatin1String("leader") && a.total > 0)
                            break;
                    } catch (const std::exception&) {
                    }
                }
                if (!alive)
                    co_return;
                say(lumavex::tr(context(), QStringLiteral("lkSaved")));
                busyText.reset();
                // The dispose that follows releases members holding a token that are not among the
                // saved ids.
                m_page->pop(true);
                co_return;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // Reached when no press came or something failed. The page stays open with its segments and
    // tokens, so the user can try to save again.
    if (failure)
        say(lumavex::tr(context(), QStringLiteral("lkErr"),
                        {{QStringLiteral("e"), _linkErr(context(), failure, max)}}));
    busyText.reset();
    build();
}

} // namespace lumavex
