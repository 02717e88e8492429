#!/bin/sh
# Installs the Debian packages that are missing, quietly: apt's own output goes to a log file.
#   scripts/install-deps.sh LOG_FILE PACKAGE...
# Prints one line when something is installed; on a failure, the log's last lines and its path.
# Without root and without sudo, says which packages are missing and how to install them.
set -eu
log="$1"
shift

missing=""
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0
missing="${missing# }"

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "These Debian packages are missing: $missing"
    echo "Install them as root, then run this command again:"
    echo "    apt-get install --no-install-recommends $missing"
    exit 1
fi

mkdir -p "$(dirname "$log")"
: >"$log"
fail() {
    echo "$1; the last lines of $log:" >&2
    tail -n 20 "$log" >&2
    echo "The whole log: $log" >&2
    exit 1
}

export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update >>"$log" 2>&1 || fail "Reading the package lists failed"
# A dry run tells how much is coming, dependencies included.
plan="$($as_root apt-get install --no-install-recommends --assume-no $missing 2>&1 || true)"
echo "$plan" >>"$log"
count="$(echo "$plan" | sed -n 's/.* \([0-9][0-9]*\) newly installed.*/\1/p' | head -n 1)"
size="$(echo "$plan" | sed -n 's/^Need to get \([0-9.,]* [kMG]*B\).*/\1/p' | head -n 1)"
case "$count" in
1) what="1 package" ;;
"") what="the missing packages" ;;
*) what="$count packages" ;;
esac
echo "Installing $what${size:+ (about $size to download)} …"
$as_root apt-get install -y --no-install-recommends $missing >>"$log" 2>&1 \
    || fail "Installing the packages failed"
