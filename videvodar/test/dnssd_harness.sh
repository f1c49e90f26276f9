#!/usr/bin/env bash
# Runs a command inside a network namespace of its own with a private D-Bus
# system bus and an mDNS daemon that sees only one end of a veth pair, so
# service discovery never touches the machine's own interfaces. Everything is
# torn down afterwards, also when the command fails or the script is stopped.
#
#   dnssd_harness.sh command [arguments...]
#
# The command gets DBUS_SYSTEM_BUS_ADDRESS (the private bus),
# HALVANE_DNSSD_NETNS (the namespace), HALVANE_DNSSD_DIR (a temporary folder
# of its own) and HALVANE_DNSSD_HOST (the daemon's host name). The exit status
# is the command's; 99 when the harness itself could not be set up.
set -u

fail() {
    echo "dnssd_harness: $*" >&2
    exit 99
}

[ $# -ge 1 ] || fail "usage: $0 command [arguments...]"
[ "$(id -u)" = 0 ] || fail "network namespaces need root"
for tool in ip mount dbus-daemon avahi-daemon avahi-browse avahi-publish; do
    command -v "$tool" >/dev/null 2>&1 || fail "missing tool '$tool' (see scripts/debian-packages.txt)"
done

dir=$(mktemp -d /tmp/halvane-dnssd.XXXXXX) || fail "cannot make a temporary folder"
ns="hvdnssd-$$-${dir##*.}"
host="hvdnssd-${dir##*.}"
host=$(echo "$host" | tr 'A-Z' 'a-z')
bus_pid=
avahi_pid=
ns_made=

teardown() {
    local pid
    for pid in $avahi_pid $bus_pid; do
        kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    # Anything else the command left running in the namespace goes too.
    if [ -n "$ns_made" ]; then
        for pid in $(ip netns pids "$ns" 2>/dev/null); do
            kill -KILL "$pid" 2>/dev/null
        done
        ip netns del "$ns" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap teardown EXIT
trap 'exit 98' INT TERM HUP

ip netns add "$ns" || fail "cannot add network namespace $ns"
ns_made=1
ip -n "$ns" link set lo up &&
    ip -n "$ns" link add vA type veth peer name vB &&
    ip -n "$ns" addr add 10.213.0.1/24 dev vA &&
    ip -n "$ns" addr add 10.213.0.2/24 dev vB &&
    ip -n "$ns" link set vA up &&
    ip -n "$ns" link set vB up || fail "cannot set up the veth pair"

# A system bus of our own: everything allowed, only this test's processes can
# reach its socket.
cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
mkfifo "$dir/bus.ready" || fail "cannot make a fifo"
ip netns exec "$ns" dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile \
    --print-address=3 3>"$dir/bus.ready" 2>"$dir/dbus.log" &
bus_pid=$!
address=
read -r -t 30 address <"$dir/bus.ready"
[ -n "$address" ] || fail "the private D-Bus daemon did not start: $(cat "$dir/dbus.log")"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus_socket"

cat >"$dir/avahi-daemon.conf" <<EOF
[server]
host-name=$host
use-ipv4=yes
use-ipv6=no
allow-interfaces=vA
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000

[wide-area]
enable-wide-area=no

[publish]
publish-hinfo=no
publish-workstation=no
publish-domain=no

[reflector]
enable-reflector=no
EOF
# The daemon's pid file and socket live under /run; a tmpfs over /run in the
# namespace's own mount table keeps them apart from any other daemon.
ip netns exec "$ns" sh -c 'mount -t tmpfs halvane-dnssd /run && mkdir -p /run/avahi-daemon &&
    exec avahi-daemon -f "$1" --no-drop-root --no-chroot --no-proc-title --no-rlimits' \
    avahi "$dir/avahi-daemon.conf" >"$dir/avahi.log" 2>&1 &
avahi_pid=$!
ready=
for _ in $(seq 1 600); do
    if grep -q "Server startup complete" "$dir/avahi.log" 2>/dev/null; then
        ready=1
        break
    fi
    kill -0 "$avahi_pid" 2>/dev/null || break
    sleep 0.05
done
[ -n "$ready" ] || fail "avahi-daemon did not start: $(cat "$dir/avahi.log")"

# In the background, so a signal to the harness is acted on at once.
HALVANE_DNSSD_NETNS="$ns" HALVANE_DNSSD_DIR="$dir" HALVANE_DNSSD_HOST="$host" AVAHI_COMPAT_NOWARN=1 \
    ip netns exec "$ns" "$@" &
wait $!
exit $?
