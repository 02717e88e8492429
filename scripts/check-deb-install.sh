#!/bin/sh
# Builds the Debian package, checks it with lintian and installs it on a brand-new Debian 12 root
# with apt-get; reads its manual pages with man there, starts the installed program under Xvfb
# far enough to see its window, then removes the package.
# Needs root (debootstrap, chroot) and the network to Debian's mirror; takes a few minutes.
#   scripts/check-deb-install.sh
set -eu
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "run this as root: it makes and enters a Debian root" >&2; exit 1; }

./pimbrake.sh package >/dev/null
deb="$(ls build-package/pimbrake_*.deb | head -n 1)"
echo "package: $deb ($(du -k "$deb" | cut -f1) KB)"
echo "depends: $(dpkg-deb -f "$deb" Depends)"
# Qt's Wayland platform comes with the package on a desktop that installs what it recommends.
recommends="$(dpkg-deb -f "$deb" Recommends)"
echo "recommends: $recommends"
[ "$recommends" = "qt6-wayland" ] || { echo "FAIL: the package does not recommend qt6-wayland" >&2; exit 1; }

scripts/install-deps.sh build-package/install.log debootstrap lintian
# Debian's own checks of a package: warnings are told, errors fail.
lintian_status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >build-package/lintian.log 2>&1 \
    || lintian_status=$?
grep -v "running with root privileges" build-package/lintian.log || true
[ "$lintian_status" -eq 0 ] || { echo "FAIL: lintian found errors"; exit 1; }
echo "lintian: no errors"
cache="${FRESH_CACHE:-/tmp/pimbrake-fresh}"
mkdir -p "$cache"
base="$cache/bookworm-minbase.tar"
if [ ! -s "$base" ]; then
    echo "Making a Debian 12 root (once) …"
    mirror="$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null)"
    tmp="$(mktemp -d "$cache/base.XXXX")"
    debootstrap --variant=minbase bookworm "$tmp" "${mirror:-http://deb.debian.org/debian}" \
        >"$cache/debootstrap.log" 2>&1 || { tail "$cache/debootstrap.log"; exit 1; }
    tar -C "$tmp" -cf "$base" .
    rm -rf "$tmp"
fi

root="$(mktemp -d "$cache/root.XXXX")"
cleanup() {
    for mount in dev/pts dev proc sys; do umount -l "$root/$mount" 2>/dev/null || true; done
    if grep -q " $root/" /proc/mounts; then
        echo "mounts remain under $root; it is kept" >&2
        return
    fi
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
cp "$deb" "$root/tmp/"

chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive deb="/tmp/$(basename "$deb")" /bin/sh -eu -c '
    apt-get -o APT::Sandbox::User=root update -qq 2>/dev/null
    echo "Installing the package with apt-get …"
    apt-get install -y -qq --no-install-recommends "$deb" >/tmp/install.log 2>&1 \
        || { tail -n 20 /tmp/install.log; exit 1; }
    apt-get install -y -qq --no-install-recommends xvfb xdotool >>/tmp/install.log 2>&1
    [ -x /usr/bin/pimbrake ] || { echo "FAIL: no /usr/bin/pimbrake"; exit 1; }
    [ "$(/usr/bin/pimbrake-cli "img{*}" -r 8..10 -d 2)" = "$(printf "img08\nimg09")" ] \
        || { echo "FAIL: /usr/bin/pimbrake-cli"; exit 1; }
    [ -f /usr/share/applications/org.pimbrake.Pimbrake.desktop ] || { echo "FAIL: no launcher"; exit 1; }
    for file in bash-completion/completions/pimbrake-cli zsh/vendor-completions/_pimbrake-cli \
        fish/vendor_completions.d/pimbrake-cli.fish bash-completion/completions/pimbrake \
        zsh/vendor-completions/_pimbrake fish/vendor_completions.d/pimbrake.fish; do
        [ -f "/usr/share/$file" ] || { echo "FAIL: no /usr/share/$file"; exit 1; }
    done
    # The manual pages, as man shows them once it is there.
    apt-get install -y -qq --no-install-recommends man-db >>/tmp/install.log 2>&1
    for page in pimbrake pimbrake-cli; do
        MANWIDTH=80 man "$page" 2>/tmp/man.log | grep -q "^EXIT STATUS$" \
            || { echo "FAIL: man $page"; cat /tmp/man.log; exit 1; }
    done
    echo "man shows pimbrake(1) and pimbrake-cli(1)"
    Xvfb :42 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null &
    xvfb=$!
    sleep 1
    DISPLAY=:42 XDG_RUNTIME_DIR=/tmp /usr/bin/pimbrake 2>/tmp/program.log &
    program=$!
    if DISPLAY=:42 timeout 20 xdotool search --sync --onlyvisible --name "^Ostrelle$" >/dev/null; then
        echo "the installed program shows its window"
        status=0
    else
        echo "FAIL: the installed program showed no window"; cat /tmp/program.log
        status=1
    fi
    kill "$program" "$xvfb" 2>/dev/null || true
    apt-get remove -y -qq pimbrake >>/tmp/install.log 2>&1
    [ ! -e /usr/bin/pimbrake ] || { echo "FAIL: the program stayed after removal"; exit 1; }
    echo "removed again"
    exit $status
'
