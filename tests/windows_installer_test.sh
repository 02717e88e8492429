#!/bin/sh
# The Windows installer under Wine, in a Wine prefix of its own: its licence page shows the
# program's licence and asks for no agreement; it installs silently with the licences, the
# Start-menu shortcut and the uninstall entry, which gives the size and that the program can be
# neither changed nor repaired, as numbers; the installed program shows its window on an
# Xvfb server of its own (Qt's windows platform), with its caption, size and controls; it
# adds, applies, exports C:\A.txt and ends; the uninstaller then removes everything.
#   tests/windows_installer_test.sh INSTALLER VERSION LICENCE_PAGE_READER
set -eu
installer="$1"
version="$2"
page_reader="$3"
wine=/usr/lib/wine/wine64
# The window as Wine frames it without a window manager: a client area fixed in twips (659 x 608
# pixels at 96 dots per inch) in a border of 4 pixels under a caption bar of 20. A few pixels of
# it, X,Y=RRGGBB: the caption bar; the list's frame and inside; the Apply button's frame, face
# and the window around it.
expected_size="667x632"
client_left=4
client_top=20
pixels="300,10=808080 12,170=aeaeae 304,170=ffffff 104,368=f5f5f5 104,372=aeaeae
104,384=ffffff 104,396=aeaeae"

. "$(dirname "$0")/wine_session.sh"

# The installer's own version information, as its file's properties show it.
x86_64-w64-mingw32-windres -i "$installer" -O rc >"$work/installer.rc" 2>&1 \
    || fail "the installer has no resources: $(cat "$work/installer.rc")"
for value in "\"ProductName\", \"Pimbrake\"" "\"ProductVersion\", \"$version\"" \
    "\"CompanyName\", \"Pimbrake developers\"" \
    "\"LegalCopyright\", \"Copyright (c) 2026 The Pimbrake developers\""; do
    grep -qF "VALUE $value" "$work/installer.rc" || fail "the installer's version has no $value"
done

"$wine" wineboot --init >/dev/null 2>&1 </dev/null
sh "$(dirname "$0")/wine_fonts.sh" "$WINEPREFIX"
# The licence page, read by a program of the Windows build that also ends the installer.
"$wine" "$installer" </dev/null >"$work/pages.log" 2>&1 &
installer_pid=$!
"$wine" "$page_reader" </dev/null >"$work/page" 2>"$work/page.log" \
    || fail "the licence page was not read: $(cat "$work/page.log")"
wait "$installer_pid" || true
/usr/lib/wine/wineserver -w
printf 'button: &Next >\n' >"$work/expected"
cat "$(dirname "$0")/../LICENSE" >>"$work/expected"
# The page's box ends its lines its own way and keeps no empty ones: lines are compared.
tr -s '\r\n' '\n\n' <"$work/page" >"$work/page.lf"
[ "$(cat "$work/page.lf")" = "$(tr -s '\n' <"$work/expected")" ] \
    || fail "the licence page shows $(head -c 300 "$work/page.lf")"
echo "the licence page shows the licence, with Next"
"$wine" "$installer" /S </dev/null >"$work/install.log" 2>&1 || fail "the installer failed"
/usr/lib/wine/wineserver -w
# Wine's user is an administrator: the install is for all users, in Program Files.
drive="$WINEPREFIX/drive_c"
folder="$drive/Program Files/Pimbrake"
for file in pimbrake.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
    Uninstall.exe; do
    [ -f "$folder/$file" ] || fail "the installer put no $file in $folder"
done
sh "$(dirname "$0")/windows_licences_check.sh" "$folder" "$version" || fail "the licences are not all installed"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Pimbrake"
[ -f "$menu/Pimbrake.lnk" ] || fail "no Start-menu shortcut"
grep -q "\"DisplayName\"=\"Pimbrake $version\"" "$WINEPREFIX/system.reg" \
    || fail "no uninstall entry for Pimbrake $version"
# Settings, Apps reads the size and NoModify and NoRepair as numbers: the size in KB of what was
# installed, within the rounding of each file.
python3 - "$WINEPREFIX/system.reg" "$(du -sk --apparent-size "$folder" | cut -f1)" <<'PY' \
    || fail "the uninstall entry's numbers are wrong"
import re, sys
registry, installed = open(sys.argv[1], encoding="utf-8", errors="replace").read(), int(sys.argv[2])
entry = registry.split("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Pimbrake]")[1]
entry = entry.split("\n[")[0]
values = dict(re.findall(r'^"(\w+)"=(.*)$', entry, re.M))
for name in ("NoModify", "NoRepair"):
    if values.get(name) != "dword:00000001":
        sys.exit(f"{name} is {values.get(name)}")
size = values.get("EstimatedSize", "")
if not size.startswith("dword:") or abs(int(size[6:], 16) - installed) > 64:
    sys.exit(f"EstimatedSize is {size}, the folder {installed} KB")
PY
echo "installed in C:\\Program Files\\Pimbrake, with its Start-menu shortcut"

"$wine" "C:\\Program Files\\Pimbrake\\pimbrake.exe" </dev/null >"$work/program.log" 2>&1 &
program_pid=$!
window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Ostrelle$' | head -n 1)" \
    || fail "the window did not appear"
size="$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
[ "$size" = "$expected_size" ] || fail "the window is $size, not $expected_size"
# A few pixels of a screenshot: the controls are drawn (Qt's widgets have no X windows). The
# window may show before it is painted: screenshots are taken until it is, or for 30 seconds.
drawn=""
for _ in $(seq 100); do
    xwd -silent -id "$window" >"$work/window.xwd"
    # shellcheck disable=SC2086 # the pixels are words
    if python3 "$(dirname "$0")/xwd_pixels.py" "$work/window.xwd" $pixels >"$work/pixels"; then
        drawn=1
        break
    fi
    sleep 0.3
done
[ -n "$drawn" ] || fail "the screenshot has not the controls' colours: $(cat "$work/pixels")"
echo "the window shows, $size, with its controls"

# Positions in the client area, as in the Linux real-window test.
click() {
    xdotool mousemove --window "$window" $(($1 + client_left)) $(($2 + client_top)) click 1
    sleep 0.5
}
click 612 16  # add
click 328 364 # Apply the change rule!
click 116 588 # Export
box="$(timeout 20 xdotool search --sync --onlyvisible --name '^Pimbrake$' | head -n 1)" \
    || fail "no message after Export"
# Without a window manager the box takes the keyboard's focus only when given it.
xdotool windowfocus --sync "$box" key Return
# What follows waits for conditions; the bounds only end a test that hangs.
gone=""
for _ in $(seq 300); do
    xdotool search --onlyvisible --name '^Pimbrake$' >/dev/null 2>&1 || { gone=1; break; }
    sleep 0.1
done
[ -n "$gone" ] || fail "the message box did not close"
[ -f "$drive/A.txt" ] || fail "no C:\\A.txt"
lines="$(tr -cd '\n' <"$drive/A.txt" | wc -c)"
[ "$lines" -eq 100 ] || fail "C:\\A.txt has $lines lines, not 100"
head -n 1 "$drive/A.txt" | grep -q "$(printf '\r')$" || fail "lines do not end in CR LF"
echo "exported 100 lines to C:\\A.txt"
click 176 588 # Exit
# Under load Wine may lose a click that comes while the box is still closing: a user clicks
# again, and so does the test, every ten seconds.
for tick in $(seq 600); do
    kill -0 "$program_pid" 2>/dev/null || break
    if [ $((tick % 100)) -eq 0 ]; then click 176 588 || true; fi
    sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end after Exit"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"

"$wine" "C:\\Program Files\\Pimbrake\\Uninstall.exe" /S </dev/null >>"$work/install.log" 2>&1 \
    || fail "the uninstaller failed"
# The uninstaller goes on from a copy of itself: it is done when Wine is.
/usr/lib/wine/wineserver -w
[ ! -e "$folder" ] || fail "the uninstaller left $(ls "$folder")"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu folder"
! grep -q "Uninstall\\\\\\\\Pimbrake\\]" "$WINEPREFIX/system.reg" \
    || fail "the uninstall entry stayed"
grep -qF "[Software\\\\Pimbrake developers" "$WINEPREFIX/system.reg" \
    && fail "the uninstaller left the key Software\\Pimbrake developers"
echo "uninstalled"
echo "1 passed, 0 failed"
