#pragma once
// A clock that stands still until `advance` moves it. Each timer that falls
// due meanwhile fires in time order, and the event loop runs after each so
// that the work it started can go on. Its wall clock starts where the test
// sets it and moves on with `advance`.

#include "app/shared/clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace lumavex::test {

class ManualClock : public Clock {
public:
    std::chrono::milliseconds at{0};
    // The wall-clock time when `at` is 0.
    QDateTime wallAtStart = QDateTime::currentDateTime();

    std::chrono::milliseconds now() const override { return at; }
    QDateTime localTime() const override { return wallAtStart.addMSecs(at.count()); }
    std::unique_ptr<ClockTimer> every(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        return add(interval, true, std::move(tick));
    }
    std::unique_ptr<ClockTimer> after(std::chrono::milliseconds delay, std::function<void()> done) override
    {
        return add(delay, false, std::move(done));
    }

    void advance(std::chrono::milliseconds by)
    {
        const auto end = at + by;
        for (;;) {
            std::erase_if(m_entries, [](const auto& e) { return !e->alive; });
            auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
                return a->due != b->due ? a->due < b->due : a->seq < b->seq;
            });
            if (next == m_entries.end() || (*next)->due > end)
                break;
            std::shared_ptr<Entry> e = *next;
            at = e->due;
            if (e->periodic)
                e->due += e->interval;
            else
                e->alive = false;
            const auto fire = e->fire;
            fire();
            settle();
        }
        at = end;
        settle();
    }

    // One-shot timers still running (the poll not counted).
    int pendingOnce() const
    {
        return int(
            std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->alive && !e->periodic; }));
    }
    int running() const
    {
        return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->alive; }));
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval;
        bool periodic;
        std::function<void()> fire;
        bool alive = true;
        quint64 seq;
    };
    class Handle : public ClockTimer {
    public:
        explicit Handle(std::weak_ptr<Entry> e) : m_entry(std::move(e)) {}
        ~Handle() override
        {
            if (auto e = m_entry.lock())
                e->alive = false;
        }

    private:
        std::weak_ptr<Entry> m_entry;
    };

    std::unique_ptr<ClockTimer> add(std::chrono::milliseconds in, bool periodic, std::function<void()> fire)
    {
        auto e = std::make_shared<Entry>(Entry{at + in, in, periodic, std::move(fire), true, m_seq++});
        m_entries.push_back(e);
        return std::make_unique<Handle>(e);
    }

    std::vector<std::shared_ptr<Entry>> m_entries;
    quint64 m_seq = 0;
};

} // namespace lumavex::test
