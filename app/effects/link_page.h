#pragma once
// The group editor: the linked strip that one controller leads, as segments
// in the order the strip runs along the wall, each with its dark gap and its
// direction. It searches the leader's peers for controllers that may join,
// joins the maker's own controllers as their buttons are pressed in wall
// order (WLED ones by a tap), and saves the whole group to the leader, which
// restarts to apply it.
//
// Members joined here hold their write token for the page's lifetime only;
// a member that did not end up in a saved group is released with it when the
// page closes (or when it is removed). Closed after a save it answers true.

#include "app/core/api_device.h"
#include "app/effects/link_api.h"
#include "app/shared/clock.h"
#include "app/shared/json.h"
#include "app/ui/page.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace lumavex {

class LinkPage;

namespace ui {
class Button;
class IconButton;
class Label;
class ReorderList;
class SegmentedControl;
class Spinner;
} // namespace ui

// What the editor reaches beyond itself; tests put in their own.
struct LinkServices {
    Clock* clock = nullptr; // Clock::system()

    LinkServices withDefaults() const;
};

class LinkPageState : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kMaxGap = 500;
    static constexpr std::chrono::milliseconds kCollectFor{62000};
    static constexpr std::chrono::milliseconds kCollectRound{1000};
    static constexpr int kSaveReads = 25;
    static constexpr std::chrono::milliseconds kSaveReadEvery{2000};
    // Peers asked in one search; a leader that reports more is cut short.
    static constexpr std::size_t kMaxPeers = 64;
    static constexpr int kFpsChoices[] = {25, 40, 50};

    // One segment of the group, in strip order.
    struct Seg {
        QString id; // group id, or "self" for the leader's own strip
        QString host; // "" for "self"
        QString name;
        std::int64_t len = 0;
        std::int64_t gap = 0;
        bool reverse = false;
        std::optional<QString> token; // only for a member joined on this page
        std::optional<bool> online; // from the leader's answer
        std::uint64_t key = 0; // the segment's identity on screen
    };

    LinkPageState(LinkPage* page, LinkServices services);
    ~LinkPageState() override;

    // The segments and the frame rate of the leader's answer, then `_start`.
    void initState();
    // collecting = false; releases the members that a save did not take.
    void dispose();
    void build();

    QCoro::Task<> _start();
    QCoro::Task<> _look();
    static bool _canJoin(const LinkCandidate& c);
    bool _inLayout(const LinkCandidate& c) const;
    QCoro::Task<> _collect();
    // Whether it made the candidate a member.
    QCoro::Task<bool> _join(LinkCandidate candidate, QString token);
    QWidget* _segTile(int index);
    QCoro::Task<> _remove(std::uint64_t key);
    QCoro::Task<> _save();
    std::int64_t _total() const;
    std::int64_t _max() const;

    // The gap a typed text gives: its whole number within 0..kMaxGap, 0 for
    // anything else.
    static std::int64_t gapOf(const QString& typed);
    // The save body of the segments as they are now.
    Json saveBody() const;
    // The segment with this identity, or null.
    Seg* segByKey(std::uint64_t key);
    // Drag results: the segment at `from` ends up at `to`.
    void move(int from, int to);
    LinkCandidate* candidateById(const QString& id);
    // Adds a candidate without a button (WLED) at the end.
    void addWled(const LinkCandidate& c);
    // Whether the collect button may start.
    bool mayCollect() const;
    bool maySave() const;

    std::vector<Seg> segments;
    std::optional<std::vector<LinkCandidate>> candidates;
    std::int64_t fps = 40;
    bool collecting = false;
    std::optional<QString> busyText;
    bool saved = false;
    std::optional<QString> leaderId;

    // The ids of the body that reached the leader.
    QSet<QString> savedIds;

private:
    bool shown() const;
    QWidget* context() const;
    std::uint64_t newKey() { return m_nextKey++; }
    void buildView();
    void buildSegments();
    void buildCandidates();
    void say(const QString& text);
    // Sends {"leader": ""} with the member's token, not awaited; failures
    // are ignored.
    static void release(QString host, QString token);

    struct WriteInFlight;

    LinkPage* m_page;
    LinkServices m_services;
    bool m_disposed = false;
    std::uint64_t m_nextKey = 1;
    // Each collect's number: a collect ended by "Done" does not go on when a
    // new one starts while it still waits.
    int m_collectRun = 0;
    // Set while a save's write is out.
    std::shared_ptr<WriteInFlight> m_write;

    // The view.
    ui::ReorderList* m_segList = nullptr;
    std::map<std::uint64_t, QPointer<QWidget>> m_tiles;
    std::map<std::uint64_t, std::function<void(int)>> m_tileSyncs;
    std::vector<std::uint64_t> m_shownKeys;
    ui::IconButton* m_refresh = nullptr;
    QWidget* m_candidateBox = nullptr;
    QVBoxLayout* m_candidateColumn = nullptr;
    QString m_candidateShape;
    std::vector<std::function<void()>> m_candidateSyncs;
    ui::Button* m_collect = nullptr;
    ui::SegmentedControl* m_fps = nullptr;
    ui::Label* m_total = nullptr;
    ui::Button* m_save = nullptr;
    QWidget* m_busy = nullptr;
    ui::Label* m_busyText = nullptr;
};

class LinkPage : public ui::Page {
    Q_OBJECT
public:
    LinkPage(DevicePtr device, Json link, LinkServices services = {}, QWidget* parent = nullptr);
    ~LinkPage() override;

    const DevicePtr device;
    const Json link;

    LinkPageState* state() const { return m_state; }

protected:
    void onDispose() override;

private:
    LinkPageState* m_state;
};

} // namespace lumavex
