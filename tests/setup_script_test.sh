#!/bin/sh
# The setup script as a newcomer meets it: without a desktop session "run" says so in one line
# before installing or building anything; without root and sudo the installer names what is
# missing and the command that installs it, and stops.
#   tests/setup_script_test.sh SOURCE_DIR
set -eu
source_dir="$1"
# In /tmp, not TMPDIR: the user the installer runs as below must reach it (pam_tmpdir gives
# root a private TMPDIR).
work="$(mktemp -d /tmp/pimbrake-setup-test.XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$source_dir/pimbrake.sh" run >"$work/out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "run without a desktop session succeeded"
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "run without a desktop session printed: $(cat "$work/out")"
grep -q "desktop session" "$work/out" || fail "run without a desktop session printed: $(cat "$work/out")"

as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && $as_nobody true 2>/dev/null; then
    # As a user who is not root, with a PATH that has no sudo. That user may not be able to read
    # the checkout (a clone in /root, a private folder): the installer is run from a copy.
    mkdir "$work/bin"
    for tool in sh dpkg-query grep id dirname mkdir tail; do
        ln -s "$(command -v "$tool")" "$work/bin/$tool"
    done
    cp "$source_dir/scripts/install-deps.sh" "$work/install-deps.sh"
    chmod 755 "$work" "$work/bin"
    chmod 644 "$work/install-deps.sh"
    status=0
    $as_nobody env PATH="$work/bin" \
        sh "$work/install-deps.sh" "$work/install.log" dash no-such-package-pimbrake \
        >"$work/out" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "the installer succeeded without root and sudo"
    grep -q "missing: no-such-package-pimbrake$" "$work/out" || fail "$(cat "$work/out")"
    grep -q "apt-get install --no-install-recommends no-such-package-pimbrake$" "$work/out" \
        || fail "$(cat "$work/out")"
    if grep -q "sudo: not found" "$work/out"; then fail "it tried sudo"; fi
else
    echo "skipped: the installer's check without root and sudo needs root, to become another user"
fi
echo "1 passed, 0 failed"
