#!/bin/sh
# pimbrake.exe --version and a wrong option under Wine, from the zip as a user unpacks it: the
# text goes where the output is redirected, and with no output at all (started from Explorer
# or a shortcut: no console, no file) it shows in a message box; the program makes no window of
# its own and ends with the status the text belongs to.
#   tests/windows_command_line_test.sh ZIP VERSION
set -eu
zip="$1"
version="$2"
wine=/usr/lib/wine/wine64
. "$(dirname "$0")/wine_session.sh"
. "$(dirname "$0")/program_end.sh"

python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work"
program="$(find "$work" -mindepth 2 -maxdepth 2 -name pimbrake.exe)"
"$wine" wineboot --init >/dev/null 2>&1 </dev/null

status=0
"$wine" "$program" --version </dev/null >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "--version ended with $status"
printf 'pimbrake %s\r\n' "$version" | cmp -s - "$work/out" || fail "--version wrote: $(cat -A "$work/out")"
# Every line of the help ends in CR LF, as a Windows reader of the file expects.
"$wine" "$program" --help </dev/null >"$work/out" 2>"$work/err" || fail "--help failed"
grep -q '^Usage:' "$work/out" || fail "--help wrote: $(cat "$work/out")"
[ "$(tr -cd '\n' <"$work/out" | wc -c)" -eq "$(grep -c "$(printf '\r')\$" "$work/out")" ] \
    || fail "--help ends lines in LF alone: $(cat -A "$work/out")"

status=0
"$wine" "$program" --bogus </dev/null >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown option ended with $status"
grep -q "^pimbrake: Unknown option 'bogus'\." "$work/err" || fail "--bogus said: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "--bogus wrote to the output: $(cat "$work/out")"

# No output and no console: a message box, and no window of the program's own.
"$wine" "$program" --version </dev/null >&- 2>&- &
program_pid=$!
box="$(timeout 60 xdotool search --sync --onlyvisible --name '^Pimbrake$' | head -n 1)"
[ -n "$box" ] || fail "--version without a console showed no message box"
xdotool search --onlyvisible --name '^Ostrelle$' >/dev/null && fail "--version opened the window"
xdotool windowfocus --sync "$box" key Return
wait_for_program_end "after its message box"
echo "1 passed, 0 failed"
