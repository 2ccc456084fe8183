#!/usr/bin/python3
"""Draws the four Wacom signing screens (RCDATA 135 to 138) as raw pixel files.

Each screen is written to the tablet unchanged: white background, three framed buttons where
the support's button areas lie (a column on the right for 135, a row along the bottom from six
sevenths of the height for the others). 1 bit per pixel: rows top to bottom, 8 pixels a byte,
most significant bit first, 1 for white. 16 bits per pixel: RGB 5-6-5, high byte first.
Run it again after changing a screen and commit the files it writes:

    /usr/bin/python3 resources/wacom_screens/generate_wacom_screens.py [output folder]
"""

import os
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
LIGHT_GREY = (214, 214, 214)
DARK_GREY = (64, 64, 64)


def column_buttons(w, h):
    c, r = 3 * w // 4, h // 3
    return [(c, 0, w, h - 2 * r), (c, h - 2 * r, w, h - r), (c, h - r, w, h)]


def row_buttons(w, h):
    t, b = w // 3, 6 * h // 7
    return [(0, b, w - 2 * t, h), (w - 2 * t, b, 2 * t, h), (w - t, b, 3 * t, h)]


def draw_screen(size, buttons, labels, colour):
    image = Image.new("RGB", size, WHITE)
    draw = ImageDraw.Draw(image)
    fill, line = (LIGHT_GREY, DARK_GREY) if colour else (WHITE, BLACK)
    for (left, top, right, bottom), label in zip(buttons, labels):
        # The frame lies inside the area, whose edges belong to no button.
        box = (left + 2, top + 2, right - 3, bottom - 3)
        draw.rounded_rectangle(box, radius=4, fill=fill, outline=line, width=2)
        height = bottom - top
        font = ImageFont.truetype(FONT, max(10, int(height * 0.45)))
        draw.text(((left + right) / 2, (top + bottom) / 2), label, fill=line, font=font, anchor="mm")
    return image


def one_bit(image):
    w, h = image.size
    grey = image.convert("L")
    out = bytearray()
    for y in range(h):
        for x0 in range(0, w, 8):
            byte = 0
            for bit in range(8):
                if grey.getpixel((x0 + bit, y)) >= 128:
                    byte |= 0x80 >> bit
            out.append(byte)
    return bytes(out)


def rgb565(image):
    w, h = image.size
    out = bytearray()
    for y in range(h):
        for x in range(w):
            r, g, b = image.getpixel((x, y))
            value = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
            out += bytes((value >> 8, value & 0xFF))
    return bytes(out)


SCREENS = [
    # id, size, buttons, labels, colour
    (135, (400, 100), column_buttons, ("OK", "Clear", "Cancel"), False),
    (136, (640, 480), row_buttons, ("OK", "Clear", "Cancel"), False),
    (137, (800, 480), row_buttons, ("OK", "Clear", "Cancel"), True),
    (138, (320, 200), row_buttons, ("OK", "Retry", "Cancel"), False),
]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for rid, size, layout, labels, colour in SCREENS:
        image = draw_screen(size, layout(*size), labels, colour)
        data = rgb565(image) if colour else one_bit(image)
        with open(os.path.join(folder, "wacom_%d.raw" % rid), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
