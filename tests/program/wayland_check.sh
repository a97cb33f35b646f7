#!/bin/sh
# The program in a pure Wayland session: a headless weston, no X server; the
# screen-reader check drives it there.
#   wayland_check.sh PROGRAM
set -eu
program=$1
here=$(dirname "$0")
runtime=$(mktemp -d /tmp/quenlo-wayland.XXXXXX)
chmod 700 "$runtime"
weston_pid=""
trap '[ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null; rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
unset DISPLAY QUENLO_TEST_DISPLAY
weston --backend=headless-backend.so --socket=quenlo-wayland --idle-time=0 >"$runtime/weston.log" 2>&1 &
weston_pid=$!
i=0
until [ -S "$runtime/quenlo-wayland" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then echo "weston did not start:" >&2; cat "$runtime/weston.log" >&2; exit 1; fi
    sleep 0.1
done
QUENLO_TEST_WAYLAND_DISPLAY=quenlo-wayland dbus-run-session -- /usr/bin/python3 "$here/atspi_check.py" "$program"
