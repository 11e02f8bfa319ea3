#!/bin/sh
# Runs one test inside a private D-Bus session bus, with HOME and the XDG
# folders in a private folder that is removed afterwards:
#
#   secret_service_session.sh COMMAND...
#       with gnome-keyring as the Secret Service, its login keyring unlocked
#   secret_service_session.sh --no-secret-service COMMAND...
#       with a bus on which no Secret Service runs or can be started
#
# The test learns which from LUMAVEX_SECRET_SESSION ("keyring" or "bare");
# when the session cannot be made, it runs without it and
# LUMAVEX_SECRET_SESSION_SKIP says why, so that it can skip.
set -u

if [ "${1:-}" = "--inside" ]; then
  # Inside the bus: start the keyring, wait until it owns its name, run.
  shift
  printf '%s' "lumavex-test-keyring" |
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  up=no
  i=0
  while [ $i -lt 100 ]; do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
       grep -q "boolean true"; then
      up=yes
      break
    fi
    sleep 0.1
    i=$((i + 1))
  done
  if [ $up = no ]; then
    export LUMAVEX_SECRET_SESSION_SKIP="gnome-keyring-daemon did not start on the private bus"
    unset LUMAVEX_SECRET_SESSION
  fi
  "$@"
  rc=$?
  kill "$keyring" 2>/dev/null
  wait "$keyring" 2>/dev/null
  exit $rc
fi

mode=keyring
if [ "${1:-}" = "--no-secret-service" ]; then
  mode=bare
  shift
fi

missing=""
for tool in dbus-run-session dbus-send; do
  command -v $tool >/dev/null 2>&1 || missing="$missing $tool"
done
if [ $mode = keyring ]; then
  command -v gnome-keyring-daemon >/dev/null 2>&1 || missing="$missing gnome-keyring-daemon"
fi
if [ -n "$missing" ]; then
  LUMAVEX_SECRET_SESSION_SKIP="not installed:$missing" exec "$@"
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/lumavex-secrets.XXXXXX") || exit 1
chmod 700 "$dir"
mkdir -m 700 "$dir/home" "$dir/run"
trap 'rm -rf "$dir"' EXIT
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
export XDG_DATA_HOME="$dir/home/.local/share" XDG_CONFIG_HOME="$dir/home/.config"
export XDG_CACHE_HOME="$dir/home/.cache" XDG_STATE_HOME="$dir/home/.local/state"
export LUMAVEX_SECRET_SESSION=$mode
unset DBUS_SESSION_BUS_ADDRESS

if [ $mode = bare ]; then
  # A session bus without any service folder: nothing can be started on it.
  cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-run-session --config-file="$dir/bus.conf" -- "$@"
else
  dbus-run-session -- "$0" --inside "$@"
fi
