#!/bin/sh
# pimbrake-cli.exe under Wine, from the zip as a user unpacks it, where its output goes: to a
# console (Wine makes one for a program started on a terminal) it writes text, so that the
# console shows é whatever its code page (437 here, as on an English Windows); to a file, the
# bytes of the ANSI code page (1252); into a pipe that its reader closes, it ends at once and
# quietly.
#   tests/windows_console_test.sh ZIP
set -eu
zip="$1"
work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
# The code pages of an English Windows, and a terminal that shows UTF-8.
export LC_ALL=C.UTF-8
wine=/usr/lib/wine/wine64
cleanup() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work"
program="$(find "$work" -mindepth 2 -maxdepth 2 -name pimbrake-cli.exe)"
"$wine" wineboot --init >/dev/null 2>&1 </dev/null

# On a terminal: the console writes what the program wrote to it as UTF-8. A letter outside
# code page 1252 shows too, and standard error is text as well.
on_terminal() {
    python3 - "$@" <<'PY'
import os, pty, re, select, sys

pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
shown = b""
while select.select([fd], [], [], 60)[0]:
    try:
        read = os.read(fd, 65536)
    except OSError:  # the terminal's other end is gone
        break
    if not read:
        break
    shown += read
os.waitpid(pid, 0)
# Wine's console moves the cursor over a space in a longer write: the text without its moves.
shown = re.sub(rb"\x1b\[K\x1b\[1C", b" ", shown)
sys.stdout.buffer.write(re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown))
PY
}
on_terminal "$wine" "$program" 'café-{*}' 'αβ' -r 0..2 >"$work/terminal"
for said in "café-0" "café-1" "αβ"; do
    grep -qF "$said" "$work/terminal" || fail "the console shows $(cat -v "$work/terminal"), no $said"
done
grep -qF "have no form" "$work/terminal" && fail "the console says characters were replaced"
on_terminal "$wine" "$program" --templates 'no-café.txt' >"$work/terminal"
grep -qF "cannot read no-café.txt" "$work/terminal" \
    || fail "standard error on the console shows $(cat -v "$work/terminal")"
echo "the console shows é, α and β as they are, on standard output and standard error"

"$wine" "$program" 'café-{*}' -r 0..1 </dev/null >"$work/file" 2>"$work/err" || fail "failed: $(cat "$work/err")"
printf 'caf\351-0\r\n' | cmp -s - "$work/file" || fail "the file holds $(od -c "$work/file")"
echo "a file gets the bytes of code page 1252"

# The reader closes the pipe after three lines: the program ends at once, quietly, with the
# status a closed pipe gives.
status="$(
    exec 3>&1
    {
        ended=0
        "$wine" "$program" 'x{*}' -r 0..100000000 </dev/null 2>"$work/err" || ended=$?
        echo "$ended" >&3
    } | head -n 3 >"$work/head"
)"
[ "$(cat "$work/head")" = "$(printf 'x0\r\nx1\r\nx2\r')" ] || fail "head read $(od -c "$work/head")"
[ ! -s "$work/err" ] || fail "a closed pipe said: $(cat "$work/err")"
[ "$status" -eq 141 ] || fail "a closed pipe ended the program with $status"
echo "a closed pipe ends it quietly"
echo "1 passed, 0 failed"
