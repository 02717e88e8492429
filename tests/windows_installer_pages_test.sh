#!/bin/sh
# The Windows installer as a user goes through it, under Wine on an Xvfb server of its own, with
# real keys: Return on each page to Finish, where "Run Pimbrake" is ticked and Space unticks it.
# Left unticked, nothing runs once the installer has ended; ticked again, the installed program
# starts, shows its window with its title and ends with Exit, leaving no process behind.
#   tests/windows_installer_pages_test.sh INSTALLER PAGE_TEXTS
set -eu
installer="$1"
page_texts="$2"

. "$(dirname "$0")/wine_session.sh"
. "$(dirname "$0")/installed_window.sh"

# Waits until the installer's page shows a line (as PAGE_TEXTS prints it), for up to two
# minutes: installing the files under load takes a while.
wait_for_page() {
    for _ in $(seq 600); do
        { "$wine" "$page_texts" 2>/dev/null || true; } | tr -d '\r' >"$work/page"
        grep -qxF "$1" "$work/page" && return 0
        sleep 0.2
    done
    fail "the installer did not show '$1'; it shows: $(cat "$work/page")"
}
# A key pressed in the installer's window, which without a window manager takes the keyboard's
# focus only when given it.
press() {
    setup="$(xdotool search --onlyvisible --name '^Pimbrake Setup' | head -n 1)" \
        || fail "no installer window to press $1 in"
    xdotool windowfocus --sync "$setup" key "$1"
}
# Goes through the pages with Return, at Finish leaving "Run Pimbrake" ticked (yes) or not (no).
install_through_pages() {
    "$wine" "$installer" </dev/null >"$work/installer.log" 2>&1 &
    installer_pid=$!
    wait_for_page "text: Welcome to Pimbrake Setup"
    press Return
    wait_for_page "text: License Agreement"
    press Return
    wait_for_page "text: Choose Install Location"
    press Return
    wait_for_page "text: Choose Start Menu Folder"
    press Return
    wait_for_page "text: Completing Pimbrake Setup"
    grep -qxF "check box [x]: &Run Pimbrake" "$work/page" \
        || fail "the Finish page offers no ticked 'Run Pimbrake': $(cat "$work/page")"
    press space
    wait_for_page "check box [ ]: &Run Pimbrake"
    if [ "$1" = yes ]; then
        press space
        wait_for_page "check box [x]: &Run Pimbrake"
    fi
    press Return
    for _ in $(seq 300); do
        kill -0 "$installer_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$installer_pid" 2>/dev/null && fail "the installer did not end after Finish"
    wait "$installer_pid" || fail "the installer failed: $(cat "$work/installer.log")"
}
uninstall() {
    "$wine" "C:\\Program Files\\Pimbrake\\Uninstall.exe" /S </dev/null \
        >>"$work/installer.log" 2>&1 || fail "the uninstaller failed"
    prefix_ends "uninstalling"
}

"$wine" wineboot --init >/dev/null 2>&1 </dev/null
sh "$(dirname "$0")/wine_fonts.sh" "$WINEPREFIX"

install_through_pages no
[ -f "$WINEPREFIX/drive_c/Program Files/Pimbrake/pimbrake.exe" ] || fail "nothing was installed"
prefix_ends "Finish with 'Run Pimbrake' unticked"
xdotool search --onlyvisible --name '^Ostrelle$' >/dev/null 2>&1 \
    && fail "the program's window shows with 'Run Pimbrake' unticked"
echo "installed with the keys; unticked, nothing runs after Finish"
uninstall

install_through_pages yes
# The installer, whose window had the focus, gives it to the program it starts.
show_window "$active"
title="$(xdotool getwindowname "$window")"
[ "$title" = "Ostrelle" ] || fail "the window's title is $title"
echo "installed again; ticked, Finish starts the program: its window shows, $size"
exit_window pimbrake.exe
prefix_ends "Exit"
echo "Exit ended it, and nothing of Wine is left running"
uninstall
echo "1 passed, 0 failed"
