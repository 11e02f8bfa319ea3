#!/bin/sh
# Times the own search against avahi-browse finding the same service, inside
# the test namespaces (run as root from the source folder, after a build):
#   tests/support/mdns_netns.sh sh tools/mdns_find/compare.sh [BUILD_DIR]
# Prints how long each took to its first report, in ms.
set -u
build=${1:-build/default}
type=_ravenlume-led._tcp
ms() { echo $(( $(date +%s%N) / 1000000 )); }
# ms until the first line of the command's output that matches the pattern.
first() {
    pat=$1; shift; t0=$(ms)
    timeout 4 "$@" 2>/dev/null | while read -r line; do
        case "$line" in $pat) echo "$(( $(ms) - t0 ))"; break ;; esac
    done
}
selfdir=$(dirname "${DBUS_SYSTEM_BUS_ADDRESS#unix:path=}")
DBUS_SYSTEM_BUS_ADDRESS=$LUMAVEX_NETNS_PEER_BUS avahi-publish -s Bench "$type" 80 >/dev/null 2>&1 &
publisher=$!
sleep 3

echo "mdnsFind, first report (it never caches):"
for i in 1 2 3 4 5; do "$build/bin/mdns_find" | head -1 | cut -d' ' -f2; done
echo "avahi-browse, daemon cache warm: first '+' line, first resolved '=' line, -t until all-for-now:"
for i in 1 2 3; do
    plus=$(first '+*' avahi-browse -p "$type")
    resolved=$(first '=*' avahi-browse -p -r "$type")
    t0=$(ms); avahi-browse -t -p "$type" >/dev/null; t1=$(ms)
    echo "$plus $resolved $((t1 - t0))"
done
echo "avahi-browse, daemon cache cold (this namespace's avahi-daemon restarted): first resolved line:"
avahi=$LUMAVEX_NETNS_SELF_AVAHI_PID
for i in 1 2 3; do
    kill "$avahi"
    while kill -0 "$avahi" 2>/dev/null; do sleep 0.05; done
    unshare -m sh -c "mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon &&
        exec avahi-daemon -f '$selfdir/avahi.conf' --no-drop-root --no-chroot --no-rlimits" >/dev/null 2>&1 &
    avahi=$!
    until dbus-send --system --print-reply=literal --dest=org.freedesktop.Avahi / \
        org.freedesktop.Avahi.Server.GetState 2>/dev/null | grep -q "int32 2"; do sleep 0.05; done
    first '=*' avahi-browse -p -r "$type"
done
kill "$avahi" "$publisher"
wait 2>/dev/null
