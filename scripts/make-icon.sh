#!/bin/sh
# Makes the Windows icon from the program's SVG icon: PNG images of the sizes Windows asks for,
# in window/data/icon/ (the Windows program's window icon, which needs no SVG renderer), and
# the same in one .ico, window/data/org.pimbrake.Pimbrake.ico (the executable's icon). Run it
# again when the SVG changes.
#   scripts/make-icon.sh      (needs rsvg-convert, from librsvg2-bin, and python3)
set -eu
cd "$(dirname "$0")/.."
svg=window/data/org.pimbrake.Pimbrake.svg
ico=window/data/org.pimbrake.Pimbrake.ico
work=window/data/icon
mkdir -p "$work"
for size in 16 20 24 32 40 48 64 256; do
    rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" "$svg"
done
python3 - "$ico" "$work"/16.png "$work"/20.png "$work"/24.png "$work"/32.png "$work"/40.png \
    "$work"/48.png "$work"/64.png "$work"/256.png <<'PY'
import struct, sys
out, pngs = sys.argv[1], sys.argv[2:]
images = [open(p, "rb").read() for p in pngs]
header = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
entries = b""
for data in images:
    width, height = struct.unpack(">II", data[16:24])
    # 0 stands for 256 in the directory.
    entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(out, "wb") as f:
    f.write(header + entries + b"".join(images))
PY
echo "$ico"
