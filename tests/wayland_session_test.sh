#!/bin/sh
# The program on Qt's Wayland platform in a weston session of its own, driven through the
# accessibility bus (tests/wayland_session_test.py says what it checks).
#   tests/wayland_session_test.sh PROGRAM DESKTOP_FILE
set -eu
tests="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM INT
mkdir "$work/home"
export HOME="$work/home"
# The C locale, whatever the session's.
export LC_ALL=C.UTF-8
unset LANGUAGE
sh "$tests/with_weston.sh" sh "$tests/atspi_session.sh" /usr/bin/python3 \
    "$tests/wayland_session_test.py" headless "$@"
sh "$tests/with_weston.sh" --input sh "$tests/atspi_session.sh" /usr/bin/python3 \
    "$tests/wayland_session_test.py" input "$@"
