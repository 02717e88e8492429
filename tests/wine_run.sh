#!/bin/sh
# Runs a Windows program of the cross build under Wine, in a Wine prefix of the build's own:
# the emulator CTest puts in front of every Windows test program.
#   tests/wine_run.sh WINE_PREFIX QT_PREFIX PROGRAM [ARGUMENT...]
# Wine keeps QT_* variables from the program unless they are given as WINEQT_*, and QtTest
# writes to the Windows debug channel instead of standard error unless told otherwise.
set -eu
WINEPREFIX="$1"
qt="$2"
shift 2
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
# No downloads of Mono or Gecko, which no test needs.
export WINEDLLOVERRIDES="mscoree=;mshtml="
wine=/usr/lib/wine/wine64

windows_path() {
    printf 'Z:%s' "$1" | tr / '\\'
}
runtime="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
WINEPATH="$(windows_path "$qt/bin");$(windows_path "$runtime");$(windows_path /usr/x86_64-w64-mingw32/lib)"
export WINEPATH

for name in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
    eval "export WINE$name=\"\$$name\""
done
export WINEQT_FORCE_STDERR_LOGGING=1
export WINEQT_PLUGIN_PATH="$(windows_path "$qt/plugins")"
# The offscreen platform reads font files from a folder: the same DejaVu as on Linux.
export WINEQT_QPA_FONTDIR="$(windows_path /usr/share/fonts/truetype/dejavu)"
# The code page Wine gives the programs comes from the locale: 1252, which the tests expect,
# unless a test asks for another locale's (ja_JP.UTF-8: 932).
export LC_ALL="${PIMBRAKE_WINE_LOCALE:-C.UTF-8}"

# The prefix is made once; a lock keeps two programs from making it at the same time.
mkdir -p "$WINEPREFIX"
(
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$wine" wineboot --init >/dev/null 2>&1 </dev/null
    fi
    sh "$(dirname "$0")/wine_fonts.sh" "$WINEPREFIX"
) 9>"$WINEPREFIX/.pimbrake-made.lock"
# The output goes through a file: Wine's own processes (wineserver, services.exe, …) stay a few
# seconds after the program, and CTest would wait for them while they hold its pipe.
/usr/lib/wine/wineserver -p5 </dev/null >/dev/null 2>&1 || true
output="$(mktemp)"
trap 'rm -f "$output"' EXIT
status=0
"$wine" "$@" </dev/null >"$output" 2>&1 || status=$?
cat "$output"
exit $status
