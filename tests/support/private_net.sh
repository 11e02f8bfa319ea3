#!/bin/sh
# Runs a test in a network namespace of its own with only loopback, so that a
# test which starts the real application (whose home screen searches the LAN
# by multicast) never multicasts on the machine's network. Without the right
# to make a namespace (not root), the test runs as it is.
set -u
# No session bus: a test that wants one starts its own. Left unset, libdbus
# would fork to start a bus (dbus-launch) from a process whose other threads
# may hold a lock at that moment, and under the sanitizers the forked child
# hangs on the allocator's lock, and with it whatever waits for the bus.
DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/lumavex-no-session-bus"
export DBUS_SESSION_BUS_ADDRESS
if [ "${LUMAVEX_PRIVATE_NET:-}" != 1 ] && command -v unshare >/dev/null 2>&1 && unshare -n true 2>/dev/null; then
  export LUMAVEX_PRIVATE_NET=1
  exec unshare -n sh -c 'ip link set lo up 2>/dev/null; exec "$@"' sh "$@"
fi
exec "$@"
