#pragma once
// The channels between the program (host/) and the application (app/) that
// are neither the engine's own nor a plugin's: their names, their methods and
// the keys of their arguments and answers. Both sides take the names from
// here. Values are in the engine's standard codec; a method nobody handles
// answers "not implemented".
//
// Method channel "lumavex/screen" (screen::kChannel)
//   Called by the application:
//   "start"          {"fps": int, "screen": monitor id} -> null. Starts (or
//                    restarts) the capture of that screen.
//   "screens"        -> [{"id", "w", "h", "primary"} per monitor, then
//                    {"id", "name", "w": 0, "h": 0, "primary": false,
//                    "capture": true} per capture device].
//   "stop"           -> null. Stops the capture.
//   "frame"          {"seq": int64, the newest one seen} -> null when nothing
//                    newer was captured, else {"w", "h", "rot", "seq", "rgb":
//                    w × h × 3 bytes}.
//   "error"          -> the capture's last error text (empty when none).
//   "hideOnClose"    {"on": bool, "who": "music" or another requester} -> null.
//                    While any requester asks it, closing the window hides it.
//   "tray"           {"open", "quit", "tip": text} -> null. The tray menu's
//                    texts; an empty or missing one keeps the old one.
//   "launchedHidden" -> bool: the program was started to the tray.
//   "show"           -> null. Restores and raises the window.
//   "autostart"      -> bool: the program starts with the system.
//   "setAutostart"   {"on": bool} -> bool: whether that took.
//   Called by the program:
//   "quitting"       -> null once the application's quit work has run.
//
// Method channel "ravenlume/mic" (mic::kChannel)
//   "permission"     -> bool: the application may record.
//   "keepScreenOn"   bool -> null.
//
// Event channel "ravenlume/mic/pcm" (mic::kPcmChannel, listen with null)
//   Each event is one captured block of PCM as bytes (host/audio_capture.h).

namespace lumavex::channels {

namespace screen {

inline constexpr char kChannel[] = "lumavex/screen";

// Methods the application calls.
inline constexpr char kStart[] = "start";
inline constexpr char kScreens[] = "screens";
inline constexpr char kStop[] = "stop";
inline constexpr char kFrame[] = "frame";
inline constexpr char kError[] = "error";
inline constexpr char kHideOnClose[] = "hideOnClose";
inline constexpr char kTray[] = "tray";
inline constexpr char kLaunchedHidden[] = "launchedHidden";
inline constexpr char kShow[] = "show";
inline constexpr char kAutostart[] = "autostart";
inline constexpr char kSetAutostart[] = "setAutostart";
// The method the program calls.
inline constexpr char kQuitting[] = "quitting";

// Keys of "start".
inline constexpr char kFps[] = "fps";
inline constexpr char kScreen[] = "screen";
// Keys of a frame (and "seq" of its request) and of a "screens" entry.
inline constexpr char kSeq[] = "seq";
inline constexpr char kW[] = "w";
inline constexpr char kH[] = "h";
inline constexpr char kRot[] = "rot";
inline constexpr char kRgb[] = "rgb";
inline constexpr char kId[] = "id";
inline constexpr char kName[] = "name";
inline constexpr char kPrimary[] = "primary";
inline constexpr char kCapture[] = "capture";
// Keys of "hideOnClose" ("on" also of "setAutostart") and its requesters:
// the music page's own flag, every other one shared.
inline constexpr char kOn[] = "on";
inline constexpr char kWho[] = "who";
inline constexpr char kWhoMusic[] = "music";
inline constexpr char kWhoScreen[] = "screen";
// Keys of "tray".
inline constexpr char kOpen[] = "open";
inline constexpr char kQuit[] = "quit";
inline constexpr char kTip[] = "tip";

} // namespace screen

namespace mic {

inline constexpr char kChannel[] = "ravenlume/mic";
inline constexpr char kPcmChannel[] = "ravenlume/mic/pcm";

inline constexpr char kPermission[] = "permission";
inline constexpr char kKeepScreenOn[] = "keepScreenOn";

} // namespace mic

} // namespace lumavex::channels
