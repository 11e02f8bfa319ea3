#!/bin/sh
# The real Windows program under wine, as a user meets it: started on an
# Xvfb display with a window manager (openbox) and a tray host (trayer), in a
# network namespace of its own (tests/support/run_under_xvfb.sh --trayer).
# tools/windows-check runs it with WINEPREFIX set to a private prefix.
#
#   program_under_wine.sh FOLDER STAND_IN PROBE [CONTROLLER_SIM]
#
# FOLDER is the program's folder (tools/windows-build), STAND_IN the
# stand-in application library (tests/host/app_module.cpp built for Windows),
# PROBE window_probe.exe, CONTROLLER_SIM the Linux fake controller
# (tools/controller_sim) for the main road; without it that check is skipped. One line per check, "program-check: ok NAME" or
# "program-check: FAILED NAME: why"; exit 0 when all passed, 77 when they
# could not run (said why), 1 otherwise. With LUMAVEX_PROGRAM_SCREENSHOT set
# to a file name, the display with the program's first window is saved there
# as a picture.
set -u
folder=$1
stand_in=$2
probe=$3
controller_sim=${4:-}

say() { echo "program-check: $*"; }
if [ -n "${LUMAVEX_TEST_NO_DISPLAY:-}" ]; then
  say "SKIPPED: $LUMAVEX_TEST_NO_DISPLAY"
  exit 77
fi
for tool in xdotool xwininfo import; do
  if ! command -v $tool >/dev/null 2>&1; then
    say "SKIPPED: $tool is not installed (run tools/setup)"
    exit 77
  fi
done

# The Windows program picks its own platform; the arguments are handed over
# from a UTF-8 locale; the program never asks the maker's site for updates.
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8 LUMAVEX_UNDER_TEST=1
work=$(mktemp -d "${TMPDIR:-/tmp}/lumavex-program.XXXXXX") || exit 1
started=""
cleanup() {
  for pid in $started; do kill "$pid" 2>/dev/null; done
  wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failed=0
ok() { say "ok      $1"; }
bad() {
  say "FAILED  $1: $2"
  failed=1
}
now_ms() { date +%s%3N; }

# Starts the program of folder $1 with the arguments after it; its stderr
# goes to $work/$run.err. Sets pid. (Variables set for one call are unset
# after it: sh may keep them.)
run=0
start() {
  dir=$1
  shift
  run=$((run + 1))
  : >"$work/$run.err"
  wine "$dir/LUMAVEX.exe" "$@" >"$work/$run.out" 2>"$work/$run.err" &
  pid=$!
  started="$started $pid"
}
# The visible top-level windows titled "LUMAVEX" as Windows reports them.
probe_windows() { wine "$probe" LUMAVEX 2>/dev/null | tr -d '\r'; }
# Waits up to $1 tenths of a second for the visible X window named "LUMAVEX";
# sets wid (empty when none came).
wait_window() {
  wid=""
  i=0
  while [ $i -lt "$1" ]; do
    wid=$(xdotool search --onlyvisible --name '^LUMAVEX$' 2>/dev/null | head -1)
    [ -n "$wid" ] && return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}
# Waits up to $2 tenths of a second for process $1 to end; sets status.
wait_exit() {
  i=0
  while kill -0 "$1" 2>/dev/null && [ $i -lt "$2" ]; do
    sleep 0.05
    i=$((i + 1))
  done
  if kill -0 "$1" 2>/dev/null; then
    status=""
    return 1
  fi
  wait "$1"
  status=$?
}
# Closes the window as a user does: Alt+F4, which openbox turns into the close
# request that reaches the program (WM_CLOSE).
close_window() { xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4 2>/dev/null; }
# The windows of wine's tray icons that the tray host (trayer) holds.
tray_icons() { xwininfo -root -tree 2>/dev/null | sed -n '/"panel": ("panel" "trayer")/,$p' | grep -c '("explorer.exe"'; }
# How many colours the picture of the window's client area has: a drawn
# window shows the application, not one flat colour.
colours_of() {
  import -window "$1" "$work/window.png" 2>/dev/null &&
    convert "$work/window.png" -format '%k' info: 2>/dev/null
}

# --- What the program file carries: its version (whose company and product
# names make the application support folder) and its icon, which the tray
# loads at the system's small-icon size.
resources=$(wine "$probe" --resources "$(winepath -w "$folder/LUMAVEX.exe" 2>/dev/null)" 2>/dev/null | tr -d '\r')
version=$(echo "$resources" | grep '^version ')
if [ "$version" = "version Lumavex|LUMAVEX|0.20.3+67" ]; then
  ok "the program's version resource names Lumavex, LUMAVEX and 0.20.3+67"
else
  bad "version resource" "the probe read '${version:-nothing}'"
fi
icon=$(echo "$resources" | grep '^icon ')
case "$icon" in
  "icon 101 "*)
    set -- $icon
    if [ "$3" = "$6" ] && [ "$4" = "$7" ]; then
      ok "the program's icon 101 loads at the small-icon size ($3 x $4)"
    else
      bad "icon resource" "icon 101 loads at $3 x $4, the small-icon size is $6 x $7"
    fi
    ;;
  *) bad "icon resource" "no icon 101 in the program (${icon:-nothing})" ;;
esac

manifest=$(echo "$resources" | grep '^manifest')
if [ "$manifest" = "manifest win10 permonitorv2 longpaths asinvoker" ]; then
  ok "the program carries its application manifest (Windows 10 and 11, per-monitor DPI v2, long paths, as invoker)"
else
  bad "manifest" "the probe read '${manifest:-nothing}'"
fi

# --- A plain start: the window, after the first frame, where and as large as
# it should be; then closing it runs the quit sequence and ends the program.
launched_ms=$(now_ms)
start "$folder"
first=$pid
if wait_window 600; then
  # Wine's own start is in it, and the poll looks every 100 ms: a rough figure.
  say "note    the window was on the screen $(($(now_ms) - launched_ms)) ms after wine was started"
  colours=$(colours_of "$wid")
  if [ "${colours:-0}" -gt 16 ]; then
    ok "the window titled LUMAVEX shows the application's first frame ($colours colours)"
  else
    bad "first frame" "the window shows ${colours:-no} colours: nothing drawn"
  fi
  # The window manager may still be moving it into its frame.
  geometry=""
  i=0
  while [ $i -lt 30 ]; do
    geometry=$(probe_windows)
    [ "$geometry" = "window 10 10 1280 720 dpi 96" ] && break
    sleep 0.1
    i=$((i + 1))
  done
  if [ "$geometry" = "window 10 10 1280 720 dpi 96" ]; then
    ok "the window is at 10, 10 with an outer size of 1280 x 720 at 96 DPI"
  else
    bad "geometry" "Windows reports '$geometry', not 'window 10 10 1280 720 dpi 96'"
  fi
  # Wine has no DNS-SD browse of the system's: the program says so on its
  # standard error (a GUI program's too), and searches by itself.
  i=0
  while ! grep -q '^lumavex.plugin.dnssd: .*DNS-SD browse' "$work/$run.err" && [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  if grep -q '^lumavex.plugin.dnssd: .*DNS-SD browse' "$work/$run.err"; then
    ok "the failed DNS-SD browse is said on the standard error stream"
  else
    bad "DNS-SD" "nothing on stderr about the system's DNS-SD browse"
    sed 's/^/    /' "$work/$run.err"
  fi
  # A screenshot of the whole display for whoever looks at the run.
  import -window root "$work/screen.png" 2>/dev/null &&
    [ -n "${LUMAVEX_PROGRAM_SCREENSHOT:-}" ] && cp "$work/screen.png" "$LUMAVEX_PROGRAM_SCREENSHOT"
  close_window "$wid"
  closed=$(now_ms)
  if wait_exit "$first" 50; then
    took=$(($(now_ms) - closed))
    if [ "$status" = 0 ] && [ "$took" -le 1500 ]; then
      ok "closing the window ends the program in $took ms (exit code 0)"
    else
      bad "quit" "the program ended $took ms after the close with exit code $status"
    fi
  else
    bad "quit" "the program still runs 5 s after its window was closed"
  fi
else
  bad "window" "no window titled LUMAVEX within 60 s"
  sed 's/^/    /' "$work/$run.err"
fi
wineserver -w

# --- Started with --tray: no window, an icon in the notification area; a
# second start exits at once and brings the first one's window up.
icons_before=$(tray_icons)
start "$folder" --tray
first=$pid
i=0
while [ "$(tray_icons)" -le "$icons_before" ] && [ $i -lt 600 ]; do
  sleep 0.1
  i=$((i + 1))
done
if [ "$(tray_icons)" -gt "$icons_before" ]; then
  # The application has had time for its first frame, which shows no window.
  sleep 3
  if wait_window 1; then
    bad "tray" "started with --tray, the program shows its window"
  else
    ok "started with --tray, the program adds its icon to the notification area and shows no window"
  fi
  run_before=$run
  start "$folder"
  second=$pid
  if wait_exit "$second" 200 && [ "$status" = 0 ]; then
    ok "a second start exits at once (exit code 0)"
    if wait_window 100; then
      ok "the second start brings up the first one's window"
      # Shown from the tray for the first time, it has its size too.
      sleep 0.5
      geometry=$(probe_windows)
      if [ "$geometry" = "window 10 10 1280 720 dpi 96" ]; then
        ok "the window brought up from the tray is at 10, 10 with an outer size of 1280 x 720"
      else
        bad "geometry from the tray" "Windows reports '$geometry', not 'window 10 10 1280 720 dpi 96'"
      fi
      close_window "$wid"
    else
      bad "wake" "the first instance's window did not appear after the second start"
    fi
  else
    bad "second start" "the second start did not end within 10 s with exit code 0 (status ${status:-running})"
    sed 's/^/    /' "$work/$((run_before + 1)).err"
  fi
else
  bad "tray" "no icon came to the notification area within 60 s"
  sed 's/^/    /' "$work/$run.err"
fi
wait_exit "$first" 100 || kill "$first" 2>/dev/null
wineserver -k >/dev/null 2>&1
wineserver -w

# --- The arguments as the application gets them: a copy of the program with
# the stand-in application, which writes them on stderr in hex.
mkdir -p "$work/stand-in"
cp -r "$folder/." "$work/stand-in/"
cp "$stand_in" "$work/stand-in/data/app.dll"
LUMAVEX_TEST_APP_TRACE=1 start "$work/stand-in" "ü" "日本" "a b"
unset LUMAVEX_TEST_APP_TRACE LUMAVEX_TEST_APP_SCRIPT
i=0
while ! grep -q '^app: argv' "$work/$run.err" && [ $i -lt 600 ]; do
  sleep 0.1
  i=$((i + 1))
done
# ü, 日本 and "a b" in UTF-8.
expected="app: argv c3bc e697a5e69cac 612062"
got=$(grep '^app: argv' "$work/$run.err" | tr -d '\r')
if [ "$got" = "$expected" ]; then
  ok "the arguments reach the application as UTF-8 (ü, 日本, \"a b\")"
else
  bad "arguments" "the application got '${got:-nothing}', not '$expected'"
  sed 's/^/    /' "$work/$run.err"
fi
# The screen channel crosses both ways: the application asked whether the
# program started hidden, and closing asks it "quitting" before the end.
# (The window comes after the first frame, which a busy machine delays as
# much as any other start's.)
first=$pid
if wait_window 600; then
  close_window "$wid"
  wait_exit "$first" 100 || kill "$first" 2>/dev/null
fi
if grep -q '^app: launchedHidden false' "$work/$run.err" && grep -q '^app: quitting' "$work/$run.err"; then
  ok "the screen channel answers launchedHidden and carries quitting to the application"
else
  bad "screen channel" "the application saw no launchedHidden answer or no quitting"
  sed 's/^/    /' "$work/$run.err"
fi
wineserver -k >/dev/null 2>&1
wineserver -w

# --- The session ends (log off): the quit sequence runs to its end, the
# application asked "quitting" and shut down, before WM_ENDSESSION returns
# (Windows ends the process then); the program ends with exit code 0.
LUMAVEX_TEST_APP_TRACE=1 start "$work/stand-in"
unset LUMAVEX_TEST_APP_TRACE
first=$pid
if wait_window 600; then
  answer=$(wine "$probe" --end-session LUMAVEX 2>/dev/null | tr -d '\r')
  # Read at once: what the application said before the probe's send returned.
  said=$(grep -c '^app: quitting\|^app: shut down' "$work/$run.err")
  status=""
  wait_exit "$first" 100 || kill "$first" 2>/dev/null
  if [ "$said" = 2 ] && [ "$status" = 0 ] && echo "$answer" | grep -q '^queryendsession 1$'; then
    ok "at the session's end the application is asked \"quitting\" and shut down before WM_ENDSESSION returns ($(echo "$answer" | sed -n 's/^endsession //p') ms), and the program ends with code 0"
  else
    bad "session end" "the probe said '$(echo $answer)'; quitting and shut down said: $said of 2; exit status ${status:-running}"
    sed 's/^/    /' "$work/$run.err"
  fi
else
  bad "session end" "the program showed no window"
  kill "$first" 2>/dev/null
fi
wineserver -k >/dev/null 2>&1
wineserver -w

# --- The application support folder: the roaming application data, then the
# company and product names of the version resource.
support="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Lumavex/LUMAVEX"

# A settings file that cannot be read is kept aside, and the program starts.
rm -rf "$support"
mkdir -p "$support"
printf '{"manual_hosts": [' >"$support/settings.json"
start "$folder"
first=$pid
if wait_window 600; then
  aside=$(ls "$support" | grep '^settings\.json\.unreadable-' | head -1)
  if [ -n "$aside" ] && [ "$(cat "$support/$aside")" = '{"manual_hosts": [' ]; then
    ok "an unreadable settings file is kept aside ($aside) and the program starts"
  else
    bad "unreadable settings" "the file was not kept aside in $support: $(ls "$support" | tr '\n' ' ')"
  fi
  close_window "$wid"
else
  bad "unreadable settings" "the program showed no window"
  sed 's/^/    /' "$work/$run.err"
fi
wait_exit "$first" 100 || kill "$first" 2>/dev/null
wineserver -w

# Holds the file $1 for $2 ms as a scanner does (nobody may open it) in the
# background; sets holder once it is held.
hold_file() {
  : >"$work/hold.out"
  wine "$probe" --hold "$(winepath -w "$1" 2>/dev/null)" "$2" >"$work/hold.out" 2>/dev/null &
  holder=$!
  i=0
  while ! grep -q '^held' "$work/hold.out" && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
  done
}

# A settings file that another program holds at the start is not a damaged
# one: it is left as it is, the program starts, and says so.
rm -rf "$support"
mkdir -p "$support"
settings='{"manual_hosts": ["10.9.8.7"]}'
printf '%s' "$settings" >"$support/settings.json"
hold_file "$support/settings.json" 10000
start "$folder"
first=$pid
if ! grep -q '^held' "$work/hold.out"; then
  bad "held settings" "the file could not be held: $(cat "$work/hold.out")"
elif wait_window 600; then
  if [ "$(cat "$support/settings.json")" = "$settings" ] && ! ls "$support" | grep -q unreadable &&
    grep -q 'settings\.json cannot be opened' "$work/$run.err"; then
    ok "a settings file that another program holds at the start is left as it is, and the program says so"
  else
    bad "held settings" "in $support: $(ls "$support" | tr '\n' ' '); settings.json: '$(cat "$support/settings.json" 2>/dev/null)'"
    sed 's/^/    /' "$work/$run.err"
  fi
  close_window "$wid"
else
  bad "held settings" "the program showed no window"
  sed 's/^/    /' "$work/$run.err"
fi
wait_exit "$first" 100 || kill "$first" 2>/dev/null
kill "$holder" 2>/dev/null
wineserver -k >/dev/null 2>&1
wineserver -w
rm -rf "$support"
mkdir -p "$support"

# Starts the stand-in with the app script $1 and waits, at most 60 s, for
# its line "app: secret ...", left in $secret_said ($first is the process).
secret_step() {
  LUMAVEX_TEST_APP_TRACE=1 LUMAVEX_TEST_APP_SCRIPT="$1" start "$work/stand-in"
  unset LUMAVEX_TEST_APP_TRACE LUMAVEX_TEST_APP_SCRIPT
  first=$pid
  i=0
  while ! grep -q '^app: secret' "$work/$run.err" && [ $i -lt 600 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  secret_said=$(grep '^app: secret' "$work/$run.err" | tr -d '\r')
}

# A refresh token written through the secret-store channel is sealed in the
# file (its clear text is in no file of the prefix) and read back after a
# restart.
token="rt-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
secret_step "secret-write:$token"
written=$secret_said
wait_window 10 && close_window "$wid"
wait_exit "$first" 100 || kill "$first" 2>/dev/null
wineserver -w
if [ "$written" != "app: secret written" ]; then
  bad "secret store" "writing the token answered '${written:-nothing}'"
  sed 's/^/    /' "$work/$run.err"
elif [ ! -s "$support/secrets.dat" ]; then
  bad "secret store" "no sealed file $support/secrets.dat"
elif grep -rlaF "$token" "$WINEPREFIX" >/dev/null 2>&1; then
  bad "secret store" "the token's clear text is in $(grep -rlaF "$token" "$WINEPREFIX" | head -1)"
else
  secret_step "secret-read"
  read_back=$secret_said
  expected="app: secret $(printf '%s' "$token" | od -An -tx1 | tr -d ' \n')"
  if [ "$read_back" = "$expected" ]; then
    ok "a refresh token written through the secret store is sealed in secrets.dat and read back after a restart"
  else
    bad "secret store" "after a restart the read answered '${read_back:-nothing}', not '$expected'"
    sed 's/^/    /' "$work/$run.err"
  fi
  wait_window 10 && close_window "$wid"
  wait_exit "$first" 100 || kill "$first" 2>/dev/null
fi
wineserver -k >/dev/null 2>&1
wineserver -w

# A secrets.dat that another program holds is no damaged one: a write fails
# and leaves it as it is (nothing kept aside); once it is let go the token
# is there as before, and the user still signed in.
if [ -s "$support/secrets.dat" ]; then
  cp "$support/secrets.dat" "$work/secrets.before"
  hold_file "$support/secrets.dat" 15000
  secret_step "secret-write:other"
  written=$secret_said
  wait_window 10 && close_window "$wid"
  wait_exit "$first" 100 || kill "$first" 2>/dev/null
  kill "$holder" 2>/dev/null
  wineserver -w
  case "$written" in
    "app: secret error "*)
      if cmp -s "$support/secrets.dat" "$work/secrets.before" && ! ls "$support" | grep -q '^secrets\.dat\.'; then
        secret_step "secret-read"
        read_back=$secret_said
        if [ "$read_back" = "app: secret $(printf '%s' "$token" | od -An -tx1 | tr -d ' \n')" ]; then
          ok "a write while another program holds secrets.dat fails and leaves it as it is; the token is there after"
        else
          bad "held secrets" "after the hold the read answered '${read_back:-nothing}'"
        fi
        wait_window 10 && close_window "$wid"
        wait_exit "$first" 100 || kill "$first" 2>/dev/null
      else
        bad "held secrets" "secrets.dat was changed or moved: $(ls "$support" | tr '\n' ' ')"
      fi
      ;;
    *)
      bad "held secrets" "the write while the file was held answered '${written:-nothing}'"
      sed 's/^/    /' "$work/$run.err"
      ;;
  esac
  wineserver -k >/dev/null 2>&1
  wineserver -w
fi

# Where the application support folder cannot be made (a file stands in its
# place), the secret store keeps its values in memory for the run, and says so.
rm -rf "$(dirname "$support")"
printf 'not a folder' >"$(dirname "$support")"
secret_step "secret-write:$token"
written=$secret_said
if [ "$written" = "app: secret written" ] && grep -q '^lumavex.plugin.secretstore: .*in memory' "$work/$run.err"; then
  ok "without an application support folder the secret store keeps the token in memory and says so"
else
  bad "secret store in memory" "writing answered '${written:-nothing}'"
  sed 's/^/    /' "$work/$run.err"
fi
wait_window 10 && close_window "$wid"
wait_exit "$first" 100 || kill "$first" 2>/dev/null
rm -f "$(dirname "$support")"
wineserver -k >/dev/null 2>&1
wineserver -w

# Started without APPDATA (by a program that gives it an environment of its
# own), the program still keeps its files in the roaming application data,
# not in the local one.
local_data="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Local/Lumavex"
rm -rf "$support" "$local_data"
: >"$work/noappdata.err"
wine "$probe" --start-without APPDATA "$(winepath -w "$folder/LUMAVEX.exe" 2>/dev/null)" \
  >/dev/null 2>"$work/noappdata.err" &
first=$!
started="$started $first"
if wait_window 600; then
  if [ -d "$support" ] && [ ! -e "$local_data" ]; then
    ok "started without APPDATA, the program keeps its files in the roaming application data"
  else
    bad "no APPDATA" "the support folder is not $support ($(ls -d "$local_data" 2>/dev/null || echo 'nor in the local data'))"
  fi
  close_window "$wid"
else
  bad "no APPDATA" "the program showed no window"
  sed 's/^/    /' "$work/noappdata.err"
fi
wait_exit "$first" 100 || kill "$first" 2>/dev/null
wineserver -k >/dev/null 2>&1
wineserver -w

# --- The main road: a settings file naming a controller on 127.0.0.1 (the
# fake one, in this network namespace); the home screen lists it, a click
# opens its control page, and moving the brightness slider sends throttled
# "/api/set" requests. Places in the window are those of its client area at
# 96 DPI.
if [ -z "$controller_sim" ] || [ ! -x "$controller_sim" ]; then
  say "SKIPPED the main road: no fake controller (build tools/controller_sim in build/default)"
else
  port=18777
  "$controller_sim" --port $port --log >"$work/sim.log" 2>&1 &
  sim=$!
  started="$started $sim"
  rm -rf "$support"
  mkdir -p "$support"
  printf '{"manual_hosts": ["127.0.0.1:%s"]}' $port >"$support/settings.json"
  start "$folder"
  first=$pid
  # The first light card's place, and the page's background beside it.
  pixel() { convert "$work/window.png" -format "%[pixel:p{$1,$2}]" info: 2>/dev/null; }
  listed=""
  if wait_window 600; then
    i=0
    while [ $i -lt 40 ]; do
      if import -window "$wid" "$work/window.png" 2>/dev/null && [ "$(pixel 46 197)" != "$(pixel 900 197)" ] &&
        grep -q '^request GET /api/state' "$work/sim.log"; then
        listed=1
        break
      fi
      sleep 0.25
      i=$((i + 1))
    done
  fi
  if [ -z "$listed" ]; then
    bad "main road" "the home screen shows no card for the controller at 127.0.0.1:$port within 10 s"
    sed 's/^/    /' "$work/$run.err"
  else
    ok "the home screen lists the controller named in the settings file"
    xdotool mousemove --window "$wid" 100 150 click 1
    # The control page reads the controller's extras when it opens.
    i=0
    while ! grep -q '^request GET /api/features' "$work/sim.log" && [ $i -lt 100 ]; do
      sleep 0.1
      i=$((i + 1))
    done
    if ! grep -q '^request GET /api/features' "$work/sim.log"; then
      bad "main road" "a click on the card opened no control page"
    else
      ok "a click on the card opens the light's control page"
      sleep 1.5
      before=$(grep -c '^request POST /api/set' "$work/sim.log")
      # Drag the brightness slider's handle (71 %) down to about a fifth, in
      # forty steps as fast as the pointer goes.
      xdotool mousemove --window "$wid" 848 307 mousedown 1
      x=848
      moves=0
      while [ $x -gt 300 ]; do
        x=$((x - 14))
        xdotool mousemove --window "$wid" $x 307
        moves=$((moves + 1))
      done
      xdotool mouseup 1
      sleep 1.5
      sets=$(($(grep -c '^request POST /api/set' "$work/sim.log") - before))
      last=$(grep '^request POST /api/set' "$work/sim.log" | tail -1)
      level=$(echo "$last" | sed -n 's/.*level=\([0-9]*\).*/\1/p')
      if [ "$sets" -ge 1 ] && [ "$sets" -lt "$moves" ] && [ -n "$level" ] && [ "$level" -lt 100 ]; then
        ok "dragging the brightness slider over $moves moves sends $sets throttled /api/set requests (the last: level=$level)"
      else
        bad "main road" "the drag sent $sets /api/set requests, the last '$last'"
      fi
    fi
    close_window "$wid"
  fi
  wait_exit "$first" 100 || kill "$first" 2>/dev/null
  kill "$sim" 2>/dev/null
fi
wineserver -k >/dev/null 2>&1

exit $failed
