#!/bin/sh
# The Windows installer under Wine, in a Wine prefix of its own: its licence page shows the
# program's licence and asks for no agreement; it installs silently with the licences, the
# Start-menu shortcut and the uninstall entry, which gives the size and that the program can be
# neither changed nor repaired, as numbers; the installed program shows its window on an
# Xvfb server of its own (Qt's windows platform), with its caption, size and controls; it
# adds, applies, exports C:\A.txt, saves C:\B.txt with Export to… and ends; the uninstaller
# then removes everything: the folder, the Start-menu entry and every key and value of the
# registry that names the program, and Qt's settings shared by the user's Qt programs are as
# they were before.
#   tests/windows_installer_test.sh INSTALLER VERSION LICENCE_PAGE_READER
set -eu
installer="$1"
version="$2"
page_reader="$3"

. "$(dirname "$0")/wine_session.sh"
. "$(dirname "$0")/installed_window.sh"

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
# Another Qt program of the user's has left its file dialog's folder in the shared settings.
shared_settings='HKCU\Software\QtProject\OrganizationDefaults\FileDialog'
"$wine" reg add "$shared_settings" /v lastVisited /d "file:///C:/users" /f >/dev/null 2>&1 \
    || fail "no value written into $shared_settings"
# The registry before anything was installed (Wine writes its files once it has ended).
/usr/lib/wine/wineserver -w
mkdir "$work/registry"
cp "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" "$work/registry/"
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
show_window "$inactive"
echo "the window shows, $size, with its controls"

click 612 16  # add
click 328 364 # Apply the change rule!
click 116 588 # Export
answer_box "after Export"
[ -f "$drive/A.txt" ] || fail "no C:\\A.txt"
lines="$(tr -cd '\n' <"$drive/A.txt" | wc -c)"
[ "$lines" -eq 100 ] || fail "C:\\A.txt has $lines lines, not 100"
head -n 1 "$drive/A.txt" | grep -q "$(printf '\r')$" || fail "lines do not end in CR LF"
echo "exported 100 lines to C:\\A.txt"
# Export to…, in Wine's own save dialog, whose name field has the keyboard's focus.
xdotool windowfocus --sync "$window" key ctrl+shift+s
dialog="$(timeout 30 xdotool search --sync --onlyvisible --name '^Export to' | head -n 1)" \
    || fail "no save dialog after Ctrl+Shift+S"
xdotool windowfocus --sync "$dialog" key End shift+Home type 'C:\B.txt'
xdotool key Return
answer_box "after Export to…"
cmp -s "$drive/A.txt" "$drive/B.txt" || fail "C:\\B.txt is not what Export wrote"
echo "saved C:\\B.txt with Export to…"
exit_window pimbrake.exe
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
python3 "$(dirname "$0")/wine_registry.py" "$work/registry" "$WINEPREFIX" >"$work/left" \
    || fail "left in the registry: $(cat "$work/left")"
echo "uninstalled: nothing of it left in the registry, and $shared_settings as it was"
echo "1 passed, 0 failed"
