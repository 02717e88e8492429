#!/bin/sh
# Gives a Wine prefix Wine's own fonts (Debian's fonts-wine: Tahoma, MS Sans Serif, …) in its
# C:\windows\Fonts, where Windows keeps them: this Wine does not read them from its own folder,
# and draws the window in a serif font of the host instead.
#   tests/wine_fonts.sh WINE_PREFIX
set -eu
fonts="$1/drive_c/windows/Fonts"
mkdir -p "$fonts"
for font in /usr/share/wine/fonts/*.ttf; do
    [ -e "$font" ] || { echo "Wine's fonts are missing: install fonts-wine" >&2; exit 1; }
    ln -sf "$font" "$fonts/"
done
