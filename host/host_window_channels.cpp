// The program's side of the three named channels (engine/app_channels.h).

#include "host/autostart.h"
#include "host/channel_args.h"
#include "host/host_window.h"

#include <algorithm>
#include <limits>

namespace lumavex {

namespace {

namespace ch = channels::screen;

// A 64-bit integer narrowed without wrapping: 2^32 + 1 frames a second must
// not read as 1.
int saturate32(std::int64_t v)
{
    // Clamping is done in 64 bits and the cast comes last, so 2^32 + 1 gives 2147483647. Casting
    // first would already have lost the high bits.
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The sequence number crosses as a signed 64-bit value and returns as the argument of kFrame,
// where it is cast back to unsigned, so the round trip keeps its bits.
engine::Value frameMap(const ScreenCapture::Frame& frame)
{
    return engine::ValueMap{
        {QLatin1String(ch::kW), engine::Value::int32(frame.width)},
        {QLatin1String(ch::kH), engine::Value::int32(frame.height)},
        {QLatin1String(ch::kRot), engine::Value::int32(frame.rotation)},
        {QLatin1String(ch::kSeq), engine::Value::int64(static_cast<std::int64_t>(frame.seq))},
        {QLatin1String(ch::kRgb), frame.rgb},
    };
}

// Monitors and capture devices share one flat list, monitors first. Both kinds carry id, size and
// primary; kName and kCapture are set for capture devices alone, so a reader must accept entries
// without them.
engine::Value screenList(ScreenCapture& capture)
{
    engine::ValueList list;
    for (const os::DisplayEntry& d : capture.ListMonitors()) {
        list.push_back(engine::ValueMap{
            {QLatin1String(ch::kId), d.name},
            {QLatin1String(ch::kW), engine::Value::int32(d.width)},
            {QLatin1String(ch::kH), engine::Value::int32(d.height)},
            {QLatin1String(ch::kPrimary), d.primary},
        });
    }
    for (const os::CaptureDeviceEntry& c : capture.ListCaptureDevices()) {
        // The prefix marks the id as a capture device's link rather than a display name. The size
        // is not known from the listing, so it is given as 0 × 0.
        list.push_back(engine::ValueMap{
            {QLatin1String(ch::kId), QLatin1String(ScreenCapture::kCapturePrefix) + c.symbolicLink},
            {QLatin1String(ch::kName), c.friendlyName},
            {QLatin1String(ch::kW), engine::Value::int32(0)},
            {QLatin1String(ch::kH), engine::Value::int32(0)},
            {QLatin1String(ch::kPrimary), false},
            {QLatin1String(ch::kCapture), true},
        });
    }
    return list;
}

} // namespace

// Each branch must answer the responder exactly once. Start and stop answer without a value
// whatever the capture does; its error text is asked for separately with kError.
void HostWindow::HandleScreenCall(const engine::MethodCall& call, const engine::MethodResponder& responder)
{
    const QString& method = call.method;
    const engine::Value& args = call.arguments;
    if (method == QLatin1String(ch::kStart)) {
        m_screenCapture.Start(saturate32(ArgInt(args, QLatin1String(ch::kFps), 30)),
                              ArgString(args, QLatin1String(ch::kScreen)));
        responder.success();
    } else if (method == QLatin1String(ch::kScreens)) {
        responder.success(screenList(m_screenCapture));
    } else if (method == QLatin1String(ch::kStop)) {
        m_screenCapture.Stop();
        responder.success();
    } else if (method == QLatin1String(ch::kFrame)) {
        // A missing number counts as 0. Having no frame to give is a normal outcome, answered as
        // success without a value, so the caller must tell it from a frame map.
        const auto seq = static_cast<std::uint64_t>(ArgInt(args, QLatin1String(ch::kSeq), 0));
        if (const std::optional<ScreenCapture::Frame> frame = m_screenCapture.TakeFrame(seq))
            responder.success(frameMap(*frame));
        else
            responder.success();
    } else if (method == QLatin1String(ch::kError)) {
        responder.success(m_screenCapture.LastError());
    } else if (method == QLatin1String(ch::kHideOnClose)) {
        // Slot 1 belongs to the music side and slot 0 to any other or missing name, so one side's
        // wish to hide on close does not overwrite the other's.
        const bool music = ArgString(args, QLatin1String(ch::kWho)) == QLatin1String(ch::kWhoMusic);
        m_hideOnCloseFlags[music ? 1 : 0] = ArgBool(args, QLatin1String(ch::kOn));
        responder.success();
    } else if (method == QLatin1String(ch::kTray)) {
        HandleTrayCall(args);
        responder.success();
    } else if (method == QLatin1String(ch::kLaunchedHidden)) {
        responder.success(m_project.launchedHidden);
    } else if (method == QLatin1String(ch::kShow)) {
        // The same call is made when a second start of the program wakes this one.
        ShowAndRaise(WindowHandle());
        responder.success();
    } else if (method == QLatin1String(ch::kAutostart)) {
        responder.success(IsAutostartSet());
    } else if (method == QLatin1String(ch::kSetAutostart)) {
        responder.success(WriteAutostart(ArgBool(args, QLatin1String(ch::kOn))));
    } else {
        responder.notImplemented();
    }
}

// The texts live in members, so a call may bring just some of them: with only kQuit given, the
// menu is set again with the old open label and the new quit label.
void HostWindow::HandleTrayCall(const engine::Value& args)
{
    // Only the texts that came non-empty replace the old ones.
    if (QString open = ArgString(args, QLatin1String(ch::kOpen)); !open.isEmpty())
        m_openLabel = std::move(open);
    if (QString quit = ArgString(args, QLatin1String(ch::kQuit)); !quit.isEmpty())
        m_quitLabel = std::move(quit);
    if (QString tip = ArgString(args, QLatin1String(ch::kTip)); !tip.isEmpty())
        m_trayTip = std::move(tip);
    // The labels are handed over even while no icon is shown. The tip goes to the icon only when
    // it is shown; otherwise it just stays in m_trayTip.
    m_tray->setMenuLabels(m_openLabel, m_quitLabel);
    if (m_trayShown)
        m_tray->modify(trayTipField(m_trayTip));
}

// Neither method touches the audio capture, which starts with OnPcmListen and stops with
// OnPcmCancel.
void HostWindow::HandleMicCall(const engine::MethodCall& call, const engine::MethodResponder& responder)
{
    if (call.method == QLatin1String(channels::mic::kPermission))
        responder.success(true);
    else if (call.method == QLatin1String(channels::mic::kKeepScreenOn))
        responder.success(); // the value is not looked at
    else
        responder.notImplemented();
}

void HostWindow::OnPcmListen(engine::EventSink sink)
{
    // A newer listen replaces the sink; a capture that runs keeps running.
    m_pcmSink = std::move(sink);
    // The sink is stored before the start, so it is in place when the first block arrives. The
    // callback holds a bare `this`, so the window must outlive the running capture.
    m_audioCapture.Start([this](QByteArray block) { PushPcmChunk(std::move(block)); });
}

void HostWindow::OnPcmCancel()
{
    // The capture stops first, so the source of blocks is told to end before the sink goes and the
    // queue is emptied. In the other order a late block could be queued after the clearing.
    m_audioCapture.Stop();
    m_pcmSink.reset();
    std::lock_guard lock(m_pcmMutex);
    m_pcmQueue.clear();
}

} // namespace lumavex
