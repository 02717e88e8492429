#!/bin/sh
# Runs a command with an accessibility bus of its own, as a desktop with a screen reader has it:
# a private session bus, the accessibility bus (at-spi) started on it and switched on, so that
# the Qt programs the command starts report to it and tests/atspi_client.py can read them. It
# sets DBUS_SESSION_BUS_ADDRESS for the command, and XDG_RUNTIME_DIR when it is not set (the
# buses' sockets go there). Programs find the accessibility bus through the session bus, as on a
# desktop: AT_SPI_BUS_ADDRESS is unset, as Qt 6.4 never reports to a bus named there.
#   tests/atspi_session.sh COMMAND [ARGUMENT...]
# for instance: tests/with_xvfb.sh tests/atspi_session.sh /usr/bin/python3 my_test.py
set -eu
atspi_work="$(mktemp -d)"
session_bus_pid=""
launcher_pid=""
stop_buses() {
    # The launcher ends the accessibility bus and its registry with itself.
    [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null && wait "$launcher_pid" 2>/dev/null
    [ -n "$session_bus_pid" ] && kill "$session_bus_pid" 2>/dev/null
    rm -rf "$atspi_work"
}
trap stop_buses EXIT
trap 'exit 143' TERM INT

atspi_fail() {
    echo "FAIL: $*" >&2
    for log in "$atspi_work"/*.log; do
        [ -s "$log" ] && { echo "$log:" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    mkdir -m 700 "$atspi_work/runtime"
    export XDG_RUNTIME_DIR="$atspi_work/runtime"
fi

# A session bus of the command's own; the desktop's, if any, is never touched.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$atspi_work/session-bus" \
    --print-address=3 3>"$atspi_work/session-address" 2>"$atspi_work/session-bus.log" &
session_bus_pid=$!
for _ in $(seq 50); do
    [ -s "$atspi_work/session-address" ] && break
    sleep 0.1
done
[ -s "$atspi_work/session-address" ] || atspi_fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$atspi_work/session-address")"
export DBUS_SESSION_BUS_ADDRESS
unset AT_SPI_BUS_ADDRESS

/usr/libexec/at-spi-bus-launcher --launch-immediately 2>"$atspi_work/launcher.log" &
launcher_pid=$!
address=""
for _ in $(seq 100); do
    address="$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.a11y.Bus.GetAddress 2>/dev/null | sed -n "s/^('\(.*\)',)$/\1/p")" || true
    [ -n "$address" ] && break
    sleep 0.1
done
[ -n "$address" ] || atspi_fail "the accessibility bus did not start"

# Switched on as a screen reader switches it on: Qt reads these when it starts.
for property in IsEnabled ScreenReaderEnabled; do
    gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.freedesktop.DBus.Properties.Set org.a11y.Status "$property" '<true>' \
        >/dev/null || atspi_fail "the accessibility bus could not be switched on"
done

status=0
"$@" || status=$?
exit $status
