"""Checks pixels of an xwd screenshot (24-bit TrueColor, as Xvfb makes them).

    python3 xwd_pixels.py FILE X,Y=RRGGBB ...

Prints the colours found; exits with 1 when one differs from the one expected.
"""
import struct
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    bits_per_pixel, bytes_per_line, colours = fields[11], fields[12], fields[19]
    byte_order = fields[7]  # 0: least significant byte first
    pixels = header_size + 12 * colours
    step = bits_per_pixel // 8
    failed = False
    for check in sys.argv[2:]:
        place, expected = check.split("=")
        x, y = (int(v) for v in place.split(","))
        if not (0 <= x < width and 0 <= y < height):
            print(f"{place} is outside the {width}x{height} screenshot")
            failed = True
            continue
        at = pixels + y * bytes_per_line + x * step
        raw = data[at:at + step]
        value = int.from_bytes(raw, "little" if byte_order == 0 else "big")
        found = f"{(value >> 16) & 255:02x}{(value >> 8) & 255:02x}{value & 255:02x}"
        print(f"{place}={found}")
        failed = failed or found != expected.lower()
    return 1 if failed else 0


sys.exit(main())
