#!/bin/sh
# Installs the Debian packages the build and the tests need, when any is missing.
#   scripts/install-deps.sh [MORE_PACKAGES...]
set -eu

# Further packages may be named on the command line.
packages="cmake ninja-build g++ qt6-base-dev libbenchmark-dev libgl-dev libxkbcommon-dev
xvfb xdotool x11-utils xauth time mawk $*"

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    run_as_root=""
else
    run_as_root="sudo"
fi
$run_as_root apt-get update -qq
DEBIAN_FRONTEND=noninteractive $run_as_root apt-get install -y -qq --no-install-recommends $missing
