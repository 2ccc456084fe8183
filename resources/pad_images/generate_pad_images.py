#!/usr/bin/python3
"""Draws the 34 pad-display images (RCDATA 101 to 134) as PNG files.

The layouts of the signing and selection screens rely only on the sizes; the pictures are
our own: buttons (cancel X, check mark, circular arrows), title bars, signing backgrounds
and check boxes. Group A pads have a monochrome display, so their buttons are one bit per
pixel. Run it again after changing a picture and commit the PNG files it writes:

    /usr/bin/python3 resources/pad_images/generate_pad_images.py [output folder]
"""

import math
import os
import sys

from PIL import Image, ImageDraw

ORANGE = (240, 132, 24)
GREY = (150, 150, 150)
DARK_GREY = (90, 90, 90)
TITLE_GREY = (200, 200, 200)
FIELD_FRAME = (120, 120, 120)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
SUPERSAMPLE = 4


def canvas(size):
    """A white RGB canvas drawn at a multiple of the final size, for smooth edges."""
    w, h = size
    image = Image.new("RGB", (w * SUPERSAMPLE, h * SUPERSAMPLE), WHITE)
    return image, ImageDraw.Draw(image)


def finish(image, size, one_bit):
    small = image.resize(size, Image.LANCZOS)
    if one_bit:
        return small.convert("L").point(lambda v: 255 if v >= 128 else 0).convert("1")
    return small


def thick_polyline(draw, points, width, colour):
    """Stroke with round caps and joints, which ImageDraw's line does not give at corners."""
    draw.line(points, fill=colour, width=width)
    r = width / 2
    for x, y in points:
        draw.ellipse((x - r, y - r, x + r, y + r), fill=colour)


def cancel_button(size, one_bit):
    image, draw = canvas((size, size))
    s = size * SUPERSAMPLE
    colour = BLACK if one_bit else ORANGE
    m, w = 0.24 * s, int(0.13 * s)
    thick_polyline(draw, [(m, m), (s - m, s - m)], w, colour)
    thick_polyline(draw, [(s - m, m), (m, s - m)], w, colour)
    return finish(image, (size, size), one_bit)


def ok_button(size, one_bit):
    image, draw = canvas((size, size))
    s = size * SUPERSAMPLE
    colour = BLACK if one_bit else ORANGE
    points = [(0.20 * s, 0.54 * s), (0.42 * s, 0.75 * s), (0.80 * s, 0.27 * s)]
    thick_polyline(draw, points, int(0.13 * s), colour)
    return finish(image, (size, size), one_bit)


def arrow_arc(draw, centre, radius, start, end, width, colour):
    """A clockwise arc from `start` to `end` degrees with an arrow head at its end."""
    cx, cy = centre
    box = (cx - radius, cy - radius, cx + radius, cy + radius)
    draw.arc(box, start, end, fill=colour, width=width)
    r_mid = radius - width / 2
    for angle in (start,):
        a = math.radians(angle)
        x, y = cx + r_mid * math.cos(a), cy + r_mid * math.sin(a)
        draw.ellipse((x - width / 2, y - width / 2, x + width / 2, y + width / 2), fill=colour)
    a = math.radians(end)
    px, py = cx + r_mid * math.cos(a), cy + r_mid * math.sin(a)
    tx, ty = -math.sin(a), math.cos(a)  # clockwise tangent (y grows downwards)
    nx, ny = math.cos(a), math.sin(a)
    half, length = 1.15 * width, 1.6 * width
    draw.polygon([
        (px + nx * half, py + ny * half),
        (px - nx * half, py - ny * half),
        (px + tx * length, py + ty * length),
    ], fill=colour)


def retry_button(size, one_bit):
    image, draw = canvas((size, size))
    s = size * SUPERSAMPLE
    width = int(0.11 * s)
    radius = 0.34 * s
    centre = (s / 2, s / 2)
    arrow_arc(draw, centre, radius, 195, 320, width, BLACK if one_bit else ORANGE)
    arrow_arc(draw, centre, radius, 15, 140, width, BLACK if one_bit else GREY)
    return finish(image, (size, size), one_bit)


def hatched_bar(draw, width, height, scale):
    """Diagonal black hatching, as a monochrome display shows a title bar."""
    step = 6 * scale
    line = max(1, scale)
    for x in range(-height, width, step):
        draw.line([(x, height), (x + height, 0)], fill=BLACK, width=line)
    draw.rectangle((0, height - 2 * scale, width, height), fill=BLACK)


def grey_bar(draw, width, height, scale):
    draw.rectangle((0, 0, width, height), fill=TITLE_GREY)
    draw.rectangle((0, height - 2 * scale, width, height), fill=DARK_GREY)


def title_bar(size, hatched):
    image, draw = canvas(size)
    w, h = size[0] * SUPERSAMPLE, size[1] * SUPERSAMPLE
    (hatched_bar if hatched else grey_bar)(draw, w, h, SUPERSAMPLE)
    return finish(image, size, False)


def pen(draw, tip, length, width, body, cone):
    """A pen lying up and to the right with its tip at `tip`."""
    dx, dy = math.cos(math.radians(-50)), math.sin(math.radians(-50))
    nx, ny = -dy, dx
    tx, ty = tip
    cone_len = 0.22 * length
    bx, by = tx + dx * cone_len, ty + dy * cone_len
    ex, ey = bx + dx * (length - cone_len), by + dy * (length - cone_len)
    hw = width / 2
    draw.polygon([(tx, ty), (bx + nx * hw, by + ny * hw), (bx - nx * hw, by - ny * hw)], fill=cone)
    draw.polygon([(bx + nx * hw, by + ny * hw), (ex + nx * hw, ey + ny * hw),
                  (ex - nx * hw, ey - ny * hw), (bx - nx * hw, by - ny * hw)], fill=body)
    tip_len = 0.35 * cone_len
    draw.polygon([(tx, ty), (tx + dx * tip_len + nx * hw * 0.35, ty + dy * tip_len + ny * hw * 0.35),
                  (tx + dx * tip_len - nx * hw * 0.35, ty + dy * tip_len - ny * hw * 0.35)], fill=BLACK)


def signature_line(draw, x0, x1, y, scale, colour):
    draw.line([(x0, y), (x1, y)], fill=colour, width=2 * scale)
    c = 10 * scale
    cx, cy = x0 + c, y - 1.6 * c
    draw.line([(cx - c / 2, cy - c / 2), (cx + c / 2, cy + c / 2)], fill=colour, width=2 * scale)
    draw.line([(cx + c / 2, cy - c / 2), (cx - c / 2, cy + c / 2)], fill=colour, width=2 * scale)


def colour_background(size, title_height, custom_text_top):
    """Grey title bar, framed signing field, signature line and an orange pen.

    The line and its mark stay above `custom_text_top`, where the default layout shows the page's
    custom text, so that the text is never struck through.
    """
    image, draw = canvas(size)
    k = SUPERSAMPLE
    w, h = size[0] * k, size[1] * k
    grey_bar(draw, w, title_height * k, k)
    margin = max(8, size[0] // 40) * k
    top = title_height * k + margin
    draw.rectangle((margin, top, w - margin, h - margin), outline=FIELD_FRAME, width=2 * k)
    line_y = min(h - margin - (h - margin - top) // 4, (custom_text_top - 24) * k)
    x0, x1 = 2 * margin, w - 2 * margin
    signature_line(draw, x0, x1, line_y, k, DARK_GREY)
    pen_length = (line_y - top) * 0.7
    pen(draw, (x1 - pen_length * 0.75, line_y - 4 * k), pen_length, pen_length * 0.14, ORANGE, (236, 206, 160))
    return finish(image, size, False)


def monochrome_background(size, title_height, field_name_bottom, custom_text_top):
    """Hatched title bar, signature line and a pen, in black on white.

    The line and its mark lie between the default layout's two texts: below the field name,
    where the signer signs, and above the custom text.
    """
    image, draw = canvas(size)
    k = SUPERSAMPLE
    w, h = size[0] * k, size[1] * k
    hatched_bar(draw, w, title_height * k, k)
    line_y = (custom_text_top - 10) * k
    x0, x1 = 16 * k, w - 16 * k
    signature_line(draw, x0, x1, line_y, k, BLACK)
    tip_y = line_y - 3 * k
    # The pen's highest corner stays a few pixels below the field name.
    pen_length = (tip_y - (field_name_bottom + 5) * k) / 0.82
    pen(draw, (x1 - pen_length * 0.75, tip_y), pen_length, pen_length * 0.16, BLACK, BLACK)
    return finish(image, size, False)


def grey_strip(size):
    image, draw = canvas(size)
    w, h = size[0] * SUPERSAMPLE, size[1] * SUPERSAMPLE
    draw.rectangle((0, 0, w, h), fill=TITLE_GREY)
    draw.rectangle((0, h - 2 * SUPERSAMPLE, w, h), fill=DARK_GREY)
    return finish(image, size, False)


def check_box(size, checked, x_colour=BLACK):
    """Drawn pixel by pixel: at 10 and 20 pixels smoothing would only blur the frame."""
    image = Image.new("RGB", (size, size), WHITE)
    draw = ImageDraw.Draw(image)
    frame = 1 if size <= 10 else 2
    for i in range(frame):
        draw.rectangle((i, i, size - 1 - i, size - 1 - i), outline=BLACK)
    if checked:
        inset = frame + max(1, size // 8)
        width = 1 if size <= 10 else max(2, size // 10)
        a, b = inset, size - 1 - inset
        draw.line([(a, a), (b, b)], fill=x_colour, width=width)
        draw.line([(b, a), (a, b)], fill=x_colour, width=width)
    return image


def all_images():
    """id -> image, after the table of the pad-display images."""
    cancel_b, ok_b, retry_b = cancel_button(48, False), ok_button(48, False), retry_button(48, False)
    # The default layout's custom text starts at y 350 on groups B and C, at 640 on D.
    background = lambda size, custom_text_top: colour_background(size, 56, custom_text_top)
    return {
        101: cancel_button(80, False), 102: cancel_b, 103: cancel_button(36, True),
        116: cancel_b, 120: cancel_b,
        104: ok_button(80, False), 105: ok_b, 106: ok_button(36, True),
        114: ok_b, 118: ok_b,
        107: retry_button(80, False), 108: retry_b, 109: retry_button(36, True),
        115: retry_b, 119: retry_b,
        # Group A's default texts: the field name ends at y 61, the custom text starts at 110.
        111: monochrome_background((320, 160), 40, 61, 110),
        110: background((640, 480), 350), 113: background((800, 480), 350), 117: background((1280, 800), 640),
        112: grey_strip((768, 100)),
        121: title_bar((320, 40), True), 122: title_bar((640, 56), False),
        123: title_bar((800, 56), False), 124: title_bar((1280, 56), False),
        125: check_box(10, True), 126: check_box(20, True), 127: check_box(20, True),
        128: check_box(20, True), 129: check_box(36, True, ORANGE),
        130: check_box(10, False), 131: check_box(20, False), 132: check_box(20, False),
        133: check_box(20, False), 134: check_box(36, False),
    }


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    images = all_images()
    assert sorted(images) == list(range(101, 135))
    for image_id, image in sorted(images.items()):
        # Fixed compression and no time stamps, so that a rerun gives the same bytes.
        image.save(os.path.join(out, f"pad_{image_id}.png"), optimize=True)


if __name__ == "__main__":
    main()
