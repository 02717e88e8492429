"""Prints how light the darkest pixel in a rectangle of an xwd screenshot is (the largest of its
red, green and blue: 0 for black, 255 for white), the screenshot read from standard input
(24-bit TrueColor, as Xvfb makes them). A button's label is black while it is enabled, grey
while it is disabled.

    xwd -silent -id WINDOW | python3 xwd_darkest.py LEFT TOP WIDTH HEIGHT
"""
import struct
import sys


def main():
    left, top, width, height = (int(v) for v in sys.argv[1:5])
    data = sys.stdin.buffer.read()
    if len(data) < 100:
        sys.exit("no screenshot on standard input")
    fields = struct.unpack(">25I", data[:100])
    header_size, shot_width, shot_height = fields[0], fields[4], fields[5]
    bits_per_pixel, bytes_per_line, colours = fields[11], fields[12], fields[19]
    if left < 0 or top < 0 or left + width > shot_width or top + height > shot_height:
        sys.exit(f"{width}x{height}+{left}+{top} is outside the {shot_width}x{shot_height} screenshot")
    pixels = header_size + 12 * colours
    step = bits_per_pixel // 8
    darkest = 255
    for y in range(top, top + height):
        row = pixels + y * bytes_per_line
        for x in range(left, left + width):
            at = row + x * step
            darkest = min(darkest, max(data[at:at + 3]))
    print(darkest)


main()
