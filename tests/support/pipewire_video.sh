#!/bin/sh
# Runs one test beside a private PipeWire with a live GStreamer test picture
# published as a video source (a camera as desktop programs list it), on a
# session bus of its own, and stops what it started when the test ends.
#
#   pipewire_video.sh FORMAT WIDTH HEIGHT -- COMMAND [ARGUMENTS...]
#
# FORMAT is a GStreamer raw video format (NV12, YUY2, …). With the source up,
# LUMAVEX_PIPEWIRE_VIDEO holds "FORMAT WIDTHxHEIGHT"; when something is
# missing the test still runs, with LUMAVEX_TEST_NO_VIDEO saying why, so that
# it can skip with that reason.
set -u

format=$1
width=$2
height=$3
shift 3
[ "${1:-}" = "--" ] && shift

missing=""
for tool in pipewire wireplumber pw-cli gst-launch-1.0 gst-inspect-1.0 dbus-run-session; do
  command -v "$tool" >/dev/null 2>&1 || missing="$tool is not installed"
done
if [ -z "$missing" ] && ! gst-inspect-1.0 pipewiresink >/dev/null 2>&1; then
  missing="GStreamer has no pipewiresink (package gstreamer1.0-pipewire)"
fi
if [ -n "$missing" ]; then
  LUMAVEX_TEST_NO_VIDEO="$missing" "$@"
  exit $?
fi

# Inside the private session bus.
if [ "${LUMAVEX_PIPEWIRE_BUS:-}" != 1 ]; then
  export LUMAVEX_PIPEWIRE_BUS=1
  exec dbus-run-session -- "$0" "$format" "$width" "$height" -- "$@" 2>&1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/lumavex-pipewire.XXXXXX") || exit 1
chmod 700 "$work"
export XDG_RUNTIME_DIR="$work"
export HOME="$work"
pw_pid=""
wp_pid=""
gst_pid=""
cleanup() {
  for pid in $gst_pid $wp_pid $pw_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

pipewire >"$work/pipewire.log" 2>&1 &
pw_pid=$!
i=0
while [ ! -S "$work/pipewire-0" ] && [ $i -lt 50 ]; do
  sleep 0.1
  i=$((i + 1))
done
wireplumber >"$work/wireplumber.log" 2>&1 &
wp_pid=$!
gst-launch-1.0 -q videotestsrc is-live=true \
  ! "video/x-raw,format=$format,width=$width,height=$height,framerate=30/1" \
  ! pipewiresink mode=provide "stream-properties=p,media.class=Video/Source" >"$work/gst.log" 2>&1 &
gst_pid=$!
i=0
while ! pw-cli ls Node 2>/dev/null | grep -q 'media.class = "Video/Source"' && [ $i -lt 100 ]; do
  sleep 0.1
  i=$((i + 1))
done
if pw-cli ls Node 2>/dev/null | grep -q 'media.class = "Video/Source"'; then
  LUMAVEX_PIPEWIRE_VIDEO="$format ${width}x$height" "$@"
else
  cat "$work"/*.log >&2
  LUMAVEX_TEST_NO_VIDEO="the PipeWire video source did not come up" "$@"
fi
status=$?
exit $status
