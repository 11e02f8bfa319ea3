#!/bin/sh
# Runs one test on a private Xvfb display with QT_QPA_PLATFORM=xcb and a
# window manager (openbox), with or without a tray host, and stops what it
# started when the test ends. Without a window manager a window that Qt first
# created hidden is never mapped by a later show(), and windows get no frame.
#
#   run_under_xvfb.sh [--trayer] -- COMMAND [ARGUMENTS...]
#
# When Xvfb, openbox (or, with --trayer, trayer) is missing, the test still
# runs, with LUMAVEX_TEST_NO_DISPLAY saying why, so that it can skip with that
# reason.
set -u

# The display and the test share a network namespace of their own (the
# application searches the LAN by multicast; see private_net.sh).
if [ "${LUMAVEX_PRIVATE_NET:-}" != 1 ] && command -v unshare >/dev/null 2>&1 && unshare -n true 2>/dev/null; then
  export LUMAVEX_PRIVATE_NET=1
  exec unshare -n sh -c 'ip link set lo up 2>/dev/null; exec "$@"' sh "$0" "$@"
fi

# No session bus: Qt then talks the X11 tray protocol to the tray host. The
# address is one where no bus can be, as in private_net.sh (which says why it
# is not left unset).
DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/lumavex-no-session-bus"
export DBUS_SESSION_BUS_ADDRESS

with_trayer=0
while [ $# -gt 0 ]; do
  case "$1" in
    --trayer) with_trayer=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done

missing=""
command -v Xvfb >/dev/null 2>&1 || missing="Xvfb is not installed (package xvfb)"
if [ -z "$missing" ]; then
  command -v openbox >/dev/null 2>&1 || missing="openbox is not installed (package openbox)"
fi
if [ -z "$missing" ] && [ "$with_trayer" = 1 ]; then
  command -v trayer >/dev/null 2>&1 || missing="trayer is not installed (package trayer)"
fi
if [ -n "$missing" ]; then
  LUMAVEX_TEST_NO_DISPLAY="$missing" QT_QPA_PLATFORM=offscreen "$@"
  exit $?
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/lumavex-xvfb.XXXXXX") || exit 1
xvfb_pid=""
wm_pid=""
trayer_pid=""
# Asks a service of ours to end, and ends it after 2 s: openbox now and then
# lets a first request pass unanswered.
stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  i=0
  while [ $i -lt 40 ]; do
    # A child that has ended stays a zombie (Z) until it is waited for.
    state=$(sed 's/.*) \(.\).*/\1/' "/proc/$1/stat" 2>/dev/null)
    { [ -z "$state" ] || [ "$state" = Z ]; } && break
    sleep 0.05
    i=$((i + 1))
  done
  [ $i -lt 40 ] || kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
cleanup() {
  stop "$trayer_pid"
  stop "$wm_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display number of its own, on the whole machine. Xvfb claims the number
# with a lock file in /tmp and ends at once when another server holds it, so
# the next number is tried. (With -displayfd it would take no lock, and every
# display in a network namespace of its own would be :0: the servers would
# share the socket file and the compiled keymap's file, and one would fail to
# start or stop answering.) With -noreset: a server resets when its last
# client leaves, and openbox, connecting right after the check below had
# left, was refused now and then.
xvfb_ready() {
  [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$number-lock")" = "$xvfb_pid" ] &&
    timeout 10 xprop -display ":$number" -root >/dev/null 2>&1
}
number=$((100 + $$ % 500))
tries=0
while :; do
  tries=$((tries + 1))
  Xvfb ":$number" -screen 0 1600x900x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
  xvfb_pid=$!
  # It is up once it holds the number's lock and a client gets an answer
  # from it (another server with the number would answer as well).
  up=0
  i=0
  while kill -0 "$xvfb_pid" 2>/dev/null && [ $i -lt 200 ]; do
    xvfb_ready && { up=1; break; }
    sleep 0.05
    i=$((i + 1))
  done
  [ $up = 1 ] && break
  stop "$xvfb_pid"
  xvfb_pid=""
  if [ $tries -ge 20 ] || ! grep -q 'already active\|server already running' "$work/xvfb.log"; then
    echo "run_under_xvfb: Xvfb did not start on :$number:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  number=$((number + 1))
done
DISPLAY=":$number"
export DISPLAY

# openbox with its default settings: the user's own configuration and
# session stay out of it.
mkdir -p "$work/wm"
env HOME="$work/wm" XDG_CONFIG_HOME="$work/wm" XDG_CACHE_HOME="$work/wm" XDG_DATA_HOME="$work/wm" \
  DBUS_SESSION_BUS_ADDRESS= openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
# It has claimed the screen once the root window names its check window.
i=0
while ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && [ $i -lt 100 ]; do
  kill -0 "$wm_pid" 2>/dev/null || break
  sleep 0.1
  i=$((i + 1))
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "run_under_xvfb: openbox did not start on $DISPLAY:" >&2
  cat "$work/openbox.log" >&2
  kill -0 "$xvfb_pid" 2>/dev/null || echo "run_under_xvfb: Xvfb has ended:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

if [ "$with_trayer" = 1 ]; then
  trayer --edge top --align right --widthtype request --height 32 --transparent false \
    >"$work/trayer.log" 2>&1 &
  trayer_pid=$!
  # The test itself waits for the tray to be claimed; give trayer its window.
  i=0
  while ! xwininfo -root -tree 2>/dev/null | grep -q '"panel"' && [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
  done
fi

# Under the sanitizers, two things differ on X11:
# - libxkbcommon-x11 copies the atom names xcb hands it with strndup, and they
#   are not NUL-terminated: the strict string checks would read past them;
# - Qt's xcb platform starts its D-Bus thread, which may still hold a message
#   when the process exits. Qt's libraries have no frame pointers, so only the
#   full unwinder gives stacks that the suppression (tests/support/lsan.supp)
#   can match.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0:fast_unwind_on_malloc=0"
  export ASAN_OPTIONS
fi
QT_QPA_PLATFORM=xcb "$@"
status=$?
exit $status
