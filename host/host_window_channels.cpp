// The program's side of the three named channels.

#include "host/autostart.h"
#include "host/channel_args.h"
#include "host/host_window.h"

#include <algorithm>
#include <limits>

namespace lumavex {

namespace {

// A 64-bit integer narrowed without wrapping: 2^32 + 1 frames a second must
// not read as 1.
int saturate32(std::int64_t v)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

engine::Value frameMap(const ScreenCapture::Frame& frame)
{
    return engine::ValueMap{
        {QStringLiteral("w"), engine::Value::int32(frame.width)},
        {QStringLiteral("h"), engine::Value::int32(frame.height)},
        {QStringLiteral("rot"), engine::Value::int32(frame.rotation)},
        {QStringLiteral("seq"), engine::Value::int64(static_cast<std::int64_t>(frame.seq))},
        {QStringLiteral("rgb"), frame.rgb},
    };
}

engine::Value screenList(ScreenCapture& capture)
{
    engine::ValueList list;
    for (const os::DisplayEntry& d : capture.ListMonitors()) {
        list.push_back(engine::ValueMap{
            {QStringLiteral("id"), d.name},
            {QStringLiteral("w"), engine::Value::int32(d.width)},
            {QStringLiteral("h"), engine::Value::int32(d.height)},
            {QStringLiteral("primary"), d.primary},
        });
    }
    for (const os::CaptureDeviceEntry& c : capture.ListCaptureDevices()) {
        list.push_back(engine::ValueMap{
            {QStringLiteral("id"), QLatin1String(ScreenCapture::kCapturePrefix) + c.symbolicLink},
            {QStringLiteral("name"), c.friendlyName},
            {QStringLiteral("w"), engine::Value::int32(0)},
            {QStringLiteral("h"), engine::Value::int32(0)},
            {QStringLiteral("primary"), false},
            {QStringLiteral("capture"), true},
        });
    }
    return list;
}

} // namespace

void HostWindow::HandleScreenCall(const engine::MethodCall& call, const engine::MethodResponder& responder)
{
    const QString& method = call.method;
    const engine::Value& args = call.arguments;
    if (method == QLatin1String("start")) {
        m_screenCapture.Start(saturate32(ArgInt(args, QStringLiteral("fps"), 30)),
                              ArgString(args, QStringLiteral("screen")));
        responder.success();
    } else if (method == QLatin1String("screens")) {
        responder.success(screenList(m_screenCapture));
    } else if (method == QLatin1String("stop")) {
        m_screenCapture.Stop();
        responder.success();
    } else if (method == QLatin1String("frame")) {
        const auto seq = static_cast<std::uint64_t>(ArgInt(args, QStringLiteral("seq"), 0));
        if (const std::optional<ScreenCapture::Frame> frame = m_screenCapture.TakeFrame(seq))
            responder.success(frameMap(*frame));
        else
            responder.success();
    } else if (method == QLatin1String("error")) {
        responder.success(m_screenCapture.LastError());
    } else if (method == QLatin1String("hideOnClose")) {
        const bool music = ArgString(args, QStringLiteral("who")) == QLatin1String("music");
        m_hideOnCloseFlags[music ? 1 : 0] = ArgBool(args, QStringLiteral("on"));
        responder.success();
    } else if (method == QLatin1String("tray")) {
        HandleTrayCall(args);
        responder.success();
    } else if (method == QLatin1String("launchedHidden")) {
        responder.success(m_project.launchedHidden);
    } else if (method == QLatin1String("show")) {
        ShowAndRaise(WindowHandle());
        responder.success();
    } else if (method == QLatin1String("autostart")) {
        responder.success(IsAutostartSet());
    } else if (method == QLatin1String("setAutostart")) {
        responder.success(WriteAutostart(ArgBool(args, QStringLiteral("on"))));
    } else {
        responder.notImplemented();
    }
}

void HostWindow::HandleTrayCall(const engine::Value& args)
{
    // Only the texts that came non-empty replace the old ones.
    if (QString open = ArgString(args, QStringLiteral("open")); !open.isEmpty())
        m_openLabel = std::move(open);
    if (QString quit = ArgString(args, QStringLiteral("quit")); !quit.isEmpty())
        m_quitLabel = std::move(quit);
    if (QString tip = ArgString(args, QStringLiteral("tip")); !tip.isEmpty())
        m_trayTip = std::move(tip);
    m_tray->setMenuLabels(m_openLabel, m_quitLabel);
    if (m_trayShown)
        m_tray->modify(trayTipField(m_trayTip));
}

void HostWindow::HandleMicCall(const engine::MethodCall& call, const engine::MethodResponder& responder)
{
    if (call.method == QLatin1String("permission"))
        responder.success(true);
    else if (call.method == QLatin1String("keepScreenOn"))
        responder.success(); // the value is not looked at
    else
        responder.notImplemented();
}

void HostWindow::OnPcmListen(engine::EventSink sink)
{
    // A newer listen replaces the sink; a capture that runs keeps running.
    m_pcmSink = std::move(sink);
    m_audioCapture.Start([this](QByteArray block) { PushPcmChunk(std::move(block)); });
}

void HostWindow::OnPcmCancel()
{
    m_audioCapture.Stop();
    m_pcmSink.reset();
    std::lock_guard lock(m_pcmMutex);
    m_pcmQueue.clear();
}

} // namespace lumavex
