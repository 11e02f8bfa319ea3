#pragma once
// The firmware update banner at the top of a LAN light's control page: it
// offers newer firmware that the controller reports, asks before it starts
// the install, and then follows the controller once a second until it runs
// the newest version.
//
// Built from the controller's update answer (the page's extras); once an
// install was started, from its own answers instead, for as long as the
// banner stays on the page. One poll runs at a time; it stops with the
// banner. Overlapping polls: an answer older than one already shown, or one
// that arrives after the poll stopped, is dropped. A poll that gets no answer
// reads as the controller restarting, but only once the controller took this
// install request (200) or was seen downloading or installed; after a refused
// or failed request the banner stays as it was.

#include "app/control/extras.h"
#include "app/shared/clock.h"
#include "app/shared/json.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace lumavex {

class UpdateBannerState;

namespace ui {
class Card;
}

class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    // The poll's period; tests may shorten it.
    static inline std::chrono::milliseconds kPollEvery{1000};

    // `clock` null: Clock::system().
    UpdateBanner(QString host, JsonPtr update, Clock* clock = nullptr, QWidget* parent = nullptr);
    ~UpdateBanner() override;

    const QString host;
    const JsonPtr update; // the page's update answer, or null

    UpdateBannerState* state() const { return m_state; }

private:
    UpdateBannerState* m_state;
};

class UpdateBannerState : public QObject {
    Q_OBJECT
public:
    UpdateBannerState(UpdateBanner* banner, Clock& clock);
    ~UpdateBannerState() override;

    // The last answer of the install request or a poll, once an install was
    // started; shown instead of the page's answer.
    std::optional<Json> polled;
    std::unique_ptr<ClockTimer> pollTimer;

    // The answer shown: the polled one, else the page's (null for none).
    const Json* shownMap() const;
    // Whether an install was asked for (the dialog, the request, the poll).
    bool started() const { return m_installing || polled.has_value() || pollTimer; }
    // Whether that answer makes the banner show anything.
    bool visibleNow() const;
    // Confirmation, the install request, the start of the poll.
    QCoro::Task<> _install();
    // Updates the view from the answer shown.
    void build();
    // Stops the poll.
    void stopPoll();

private:
    void startPoll();
    QCoro::Task<> pollOnce(std::uint64_t seq);
    // Takes an answer (null: no answer) of request `seq` into the polled map.
    void take(std::uint64_t seq, const std::optional<Json>& answer);
    bool shown() const;

    UpdateBanner* m_banner;
    Clock& m_clock;
    std::uint64_t m_asked = 0; // requests started, install and polls
    std::uint64_t m_applied = 0; // the latest request whose outcome is shown
    bool m_underWay = false; // this install was taken (200), or seen downloading or done
    bool m_installing = false; // an install request is out
    ui::Card* m_card = nullptr;
    std::optional<Json> m_builtFrom; // the answer the view shows
};

// A version, note or code as text: a text as it is, a number as written;
// none for anything else.
std::optional<QString> updateText(const Json& map, std::string_view key);
// Whether an answer's "state" is "downloading" or "done".
bool updateUnderWay(const Json& map);
// Whether an update answer shows a banner: "available" true, or "state"
// "downloading" or "done".
bool updateVisible(const Json* map);
// The release notes for a text column of the table (0 English … 6 Korean):
// "notes" at the column's language code, else at "en"; "" for none.
QString updateNotes(const Json& map, int column);
// "size" in MB with one decimal ("1.5"); a missing size is 0.0.
QString updateMegabytes(const Json& map);
// "progress" as a percentage within 0..100; missing is 0.
int updateProgress(const Json& map);

// The banner for the page's update answer; null while it shows nothing.
QWidget* updateBanner(QWidget* context, const QString& host, const JsonPtr& update, Clock* clock);

} // namespace lumavex
