// The running sync: one tick every 33 ms fetches the newest picture (or takes
// the pushed one), turns it into smoothed zone colours and sends them.

#include "app/sync/screen_sync.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace lumavex {

using engine::MethodResult;
using engine::Value;
using engine::ValueMap;
using std::chrono::milliseconds;

namespace {

milliseconds since(const std::optional<milliseconds>& at, milliseconds now)
{
    return at ? now - *at : milliseconds::max();
}

const Value* member(const ValueMap& map, const char* key)
{
    const auto it = map.find(QString::fromLatin1(key));
    return it == map.end() ? nullptr : &it->second;
}

// A frame answer as the program sends it. A map whose size, sequence number
// or pixels are of the wrong kind, or whose pixels do not fill w × h, holds no
// picture; its sequence number still counts when it can be read.
struct FrameAnswer {
    std::optional<std::int64_t> seq;
    std::optional<RgbPicture> picture;
    int rot = 0;
};

FrameAnswer readFrame(const Value& answer)
{
    FrameAnswer out;
    if (!answer.isMap())
        return out;
    const ValueMap& map = answer.asMap();
    const Value* w = member(map, channels::screen::kW);
    const Value* h = member(map, channels::screen::kH);
    const Value* s = member(map, channels::screen::kSeq);
    const Value* rgb = member(map, channels::screen::kRgb);
    const Value* rot = member(map, channels::screen::kRot);
    if (s && s->isInt())
        out.seq = s->asInt();
    if (!out.seq || !w || !w->isInt() || !h || !h->isInt() || !rgb || !rgb->isBytes())
        return out;
    const std::int64_t width = w->asInt();
    const std::int64_t height = h->asInt();
    // A picture of the program's is at most a few hundred pixels across; the
    // limit keeps the product far from overflowing.
    constexpr std::int64_t side = 1 << 15;
    if (width <= 0 || height <= 0 || width > side || height > side)
        return out;
    QByteArray bytes = rgb->asBytes();
    if (bytes.size() != width * height * 3)
        return out;
    out.rot = rot && rot->isInt() ? static_cast<int>(std::clamp<std::int64_t>(rot->asInt(), -1, 360)) : 0;
    out.picture = RgbPicture{static_cast<int>(width), static_cast<int>(height), std::move(bytes)};
    return out;
}

} // namespace

void ScreenSyncEngine::pushFrame(const QByteArray& rgb)
{
    if (!running || !external || rgb.size() != kPushedBytes)
        return;
    pendingFrame = Frame{kPushedWidth, kPushedHeight, rgb};
}

void ScreenSyncEngine::onTimer()
{
    _tick();
}

QCoro::Task<> ScreenSyncEngine::_tick()
{
    if (external) {
        tickExternal();
        co_return;
    }
    auto capturing = tickCapture();
    co_await std::move(capturing);
}

void ScreenSyncEngine::tickExternal()
{
    std::optional<Frame> frame = std::exchange(pendingFrame, std::nullopt);
    const milliseconds now = m_clock->now();
    if (frame) {
        takeColors(zoneColors(frame->rgb, frame->w, frame->h, zones, saturation), now);
        return;
    }
    withoutFrame(now);
}

QCoro::Task<> ScreenSyncEngine::tickCapture()
{
    // One question at a time: a slow program lowers the frame rate rather
    // than piling up requests.
    if (frameInFlight)
        co_return;
    QPointer<ScreenSyncEngine> self(this);
    const std::uint64_t run = m_run;
    frameInFlight = true;
    auto asking = channel().call(QLatin1String(channels::screen::kFrame),
                                 Value(ValueMap{{QLatin1String(channels::screen::kSeq), Value::int64(seq)}}));
    const MethodResult result = co_await std::move(asking);
    // An answer for an earlier run belongs to nobody: the run that asked has
    // ended, and the one now running has its own question out or none.
    if (!self || !running || run != m_run)
        co_return;
    frameInFlight = false;
    const milliseconds now = m_clock->now();

    const FrameAnswer frame = result.isSuccess() ? readFrame(result.value()) : FrameAnswer{};
    if (frame.seq)
        seq = *frame.seq;
    if (!frame.picture) {
        withoutFrame(now);
        if ((!lastColors || since(lastFrameAt, now) > timing.frameGap)
            && since(lastErrorPollAt, now) >= timing.errorPollEvery) {
            lastErrorPollAt = now;
            auto polling = channel().call(QLatin1String(channels::screen::kError));
            const MethodResult answer = co_await std::move(polling);
            if (!self || !running || run != m_run)
                co_return;
            if (answer.isSuccess() && answer.value().isString()) {
                const QString code = answer.value().asString();
                if (!code.isEmpty() && code != error) {
                    error = code;
                    emit changed();
                }
            }
        }
        co_return;
    }

    lastFrameAt = now;
    error.reset();
    const RgbPicture upright = rotateRgb(frame.picture->rgb, frame.picture->w, frame.picture->h, frame.rot);
    takeColors(zoneColors(upright.rgb, upright.w, upright.h, zones, saturation), now);
}

void ScreenSyncEngine::takeColors(const QByteArray& colors, milliseconds now)
{
    m_target = colors;
    const QByteArray out = _smoothed(colors);
    m_settled = out == colors;
    _send(out, now);
}

void ScreenSyncEngine::withoutFrame(milliseconds now)
{
    // A still picture: the colours go on easing toward it until they get
    // there, and only then are resent now and then.
    if (m_target && !m_settled && smoothState) {
        const QByteArray out = _smoothed(*m_target);
        m_settled = out == *m_target;
        _send(out, now);
        return;
    }
    if (lastColors && (lastSendFailed || since(lastSendAt, now) > timing.resendAfter))
        _send(*lastColors, now);
}

QByteArray ScreenSyncEngine::_smoothed(const QByteArray& colors)
{
    return smoothZoneColors(colors, smoothState, smoothMs);
}

void ScreenSyncEngine::_send(const QByteArray& colors, milliseconds now)
{
    const qsizetype n = qsizetype(std::max(pixels, placed())) * 3;
    QByteArray buffer(n, '\0');
    std::copy_n(colors.constData(), std::min(colors.size(), n), buffer.data());
    bool sent = true;
    if (sender) {
        try {
            sender->send(buffer);
        } catch (const std::exception& e) {
            sent = false;
            lastSendFailed = true;
            if (since(lastSendAt, now) >= timing.sendErrorAfter)
                sendError = QString::fromUtf8(e.what());
        }
    }
    if (sent) {
        lastSendAt = now;
        lastSendFailed = false;
        sendError.reset();
    }
    lastColors = colors;
    emit changed();
}

} // namespace lumavex
