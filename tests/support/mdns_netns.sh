#!/bin/sh
# Runs a command inside a private pair of network namespaces, so that tests
# can multicast without a packet reaching the machine's own network:
#
#   self (the command runs here)                  peer
#   SELF_IF  10.200.0.1/24   <-- veth -->   PEER_IF  10.200.0.2/24
#   SELF_IF2 10.202.0.1/24   <-- veth -->   PEER_IF2 10.201.0.2/24
#
# The second pair is a link whose two ends lie in different subnets: what the
# peer sends over it comes from an off-link sender. Each namespace runs its
# own dbus-daemon and an avahi-daemon on the first pair only; neither touches
# the machine's own system bus.
#
# The command finds in its environment:
#   LUMAVEX_NETNS_SELF, LUMAVEX_NETNS_PEER        the namespace names
#   LUMAVEX_NETNS_SELF_IF, LUMAVEX_NETNS_SELF_IF2 its interfaces
#   LUMAVEX_NETNS_PEER_IF, LUMAVEX_NETNS_PEER_IF2 the peer's interfaces
#   DBUS_SYSTEM_BUS_ADDRESS                       its own bus, with its avahi
#   LUMAVEX_NETNS_PEER_BUS                        the peer's bus (for avahi-publish)
#   LUMAVEX_NETNS_SELF_AVAHI_PID                  its avahi-daemon (a test may stop it)
#
# Usage: mdns_netns.sh COMMAND [ARGS...]
# Exits 77 with a line saying why when the namespaces cannot be made; else
# with the command's exit status. Everything it made is removed on exit.
set -u

SKIP=77
skip() {
    echo "SKIP: $*"
    exit $SKIP
}

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
for tool in ip unshare dbus-daemon dbus-send avahi-daemon; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

# Namespaces of runs that were killed before they could clean up (a SIGKILL
# leaves no trap to run): their names carry the PID of a script that is gone.
for ns in $(ip netns list 2>/dev/null | sed -n 's/^\(lmx[0-9][0-9]*[sp]\)\( .*\)\{0,1\}$/\1/p'); do
    pid=$(echo "$ns" | sed 's/^lmx\([0-9]*\)[sp]$/\1/')
    if ! kill -0 "$pid" 2>/dev/null; then
        ip netns del "$ns" 2>/dev/null
        rm -rf "${TMPDIR:-/tmp}/lumavex-netns.$pid"
    fi
done

tag="lmx$$"
SELF="${tag}s"
PEER="${tag}p"
SELF_IF="${tag}s1"
SELF_IF2="${tag}s2"
PEER_IF="${tag}p1"
PEER_IF2="${tag}p2"
work="${TMPDIR:-/tmp}/lumavex-netns.$$"
rm -rf "$work"
mkdir -m 700 "$work" || skip "no temporary folder"
pids=""

cleanup() {
    status=$?
    trap - EXIT INT TERM HUP
    # avahi says goodbye on the link before it goes: give it a moment.
    for pid in $pids; do kill -TERM "$pid" 2>/dev/null; done
    for pid in $pids; do
        n=0
        while kill -0 "$pid" 2>/dev/null && [ $n -lt 30 ]; do sleep 0.1; n=$((n + 1)); done
        kill -KILL "$pid" 2>/dev/null
    done
    ip netns del "$SELF" 2>/dev/null
    ip netns del "$PEER" 2>/dev/null
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

ip netns add "$SELF" 2>"$work/err" || skip "ip netns add failed: $(cat "$work/err")"
ip netns add "$PEER" || skip "ip netns add failed"

setup_links() {
    ip -n "$SELF" link set lo up &&
    ip -n "$PEER" link set lo up &&
    ip -n "$SELF" link add "$SELF_IF" type veth peer name "$PEER_IF" netns "$PEER" &&
    ip -n "$SELF" link add "$SELF_IF2" type veth peer name "$PEER_IF2" netns "$PEER" &&
    ip -n "$SELF" addr add 10.200.0.1/24 dev "$SELF_IF" &&
    ip -n "$SELF" addr add 10.202.0.1/24 dev "$SELF_IF2" &&
    ip -n "$PEER" addr add 10.200.0.2/24 dev "$PEER_IF" &&
    ip -n "$PEER" addr add 10.201.0.2/24 dev "$PEER_IF2" &&
    ip -n "$SELF" link set "$SELF_IF" up &&
    ip -n "$SELF" link set "$SELF_IF2" up &&
    ip -n "$PEER" link set "$PEER_IF" up &&
    ip -n "$PEER" link set "$PEER_IF2" up &&
    # A group join without a named interface needs a route for the group.
    ip -n "$SELF" route add 224.0.0.0/4 dev "$SELF_IF" &&
    # So the peer can answer over the second link.
    ip -n "$PEER" route add 10.202.0.0/24 dev "$PEER_IF2" &&
    # Off-link senders must reach the test, not be filtered by the kernel.
    ip netns exec "$SELF" sh -c 'for f in /proc/sys/net/ipv4/conf/*/rp_filter; do echo 0 >"$f"; done'
}
setup_links 2>"$work/err" || skip "could not set up the veth links: $(cat "$work/err")"

# One private system bus and one avahi-daemon per namespace.
start_side() {
    side=$1 ns=$2 ifname=$3
    dir="$work/$side"
    mkdir -p "$dir"
    cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
EOF
    cat >"$dir/avahi.conf" <<EOF
[server]
host-name=lmx-$side-$$
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=$ifname
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000

[wide-area]
enable-wide-area=no

[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
publish-domain=no

[reflector]
enable-reflector=no
EOF
    dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile --nosyslog >"$dir/dbus.log" 2>&1 &
    pids="$! $pids"
    n=0
    while [ ! -S "$dir/bus" ] && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
    [ -S "$dir/bus" ] || return 1
    # A private /run keeps avahi's pid file and socket apart from the machine's.
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus" ip netns exec "$ns" unshare -m sh -c \
        "mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon &&
         exec avahi-daemon -f '$dir/avahi.conf' --no-drop-root --no-chroot --no-rlimits --no-proc-title" \
        >"$dir/avahi.log" 2>&1 &
    avahi_pid=$!
    pids="$avahi_pid $pids"
    # Running once the server state is 2 (its host name is established).
    n=0
    while [ $n -lt 100 ]; do
        state=$(dbus-send --bus="unix:path=$dir/bus" --print-reply=literal --reply-timeout=1000 \
            --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetState 2>/dev/null)
        case "$state" in *"int32 2"*) return 0 ;; esac
        sleep 0.1
        n=$((n + 1))
    done
    return 1
}

start_side self "$SELF" "$SELF_IF" || { cat "$work/self/"*.log; skip "avahi-daemon did not start in $SELF"; }
self_avahi=$avahi_pid
start_side peer "$PEER" "$PEER_IF" || { cat "$work/peer/"*.log; skip "avahi-daemon did not start in $PEER"; }

export LUMAVEX_NETNS_SELF="$SELF" LUMAVEX_NETNS_PEER="$PEER"
export LUMAVEX_NETNS_SELF_IF="$SELF_IF" LUMAVEX_NETNS_SELF_IF2="$SELF_IF2"
export LUMAVEX_NETNS_PEER_IF="$PEER_IF" LUMAVEX_NETNS_PEER_IF2="$PEER_IF2"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/self/bus"
export LUMAVEX_NETNS_PEER_BUS="unix:path=$work/peer/bus"
export LUMAVEX_NETNS_SELF_AVAHI_PID="$self_avahi"
unset DBUS_SESSION_BUS_ADDRESS

# Ended by the script itself before CTest's own limit would kill it
# outright, so that the cleanup above still runs.
timeout --kill-after=5 "${LUMAVEX_NETNS_TIMEOUT:-150}" ip netns exec "$SELF" "$@"
