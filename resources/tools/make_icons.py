#!/usr/bin/env python3
"""Writes the add-on's icon sources, resources/icons/<name>.svg.

Each SVG's width and height are the icon's size at 100 %; the build renders a 1x and a
2x PNG from it. Run this after changing a drawing here and commit the SVGs:

    python3 resources/tools/make_icons.py
"""
import math
import os

BLUE = "#5087e5"
BLUE_DARK = "#3966bf"
BLUE_LIGHT = "#7cabf2"
BLUE_PALE = "#eaf1fd"
BLUE_SOFT = "#bcd3f7"
GREY_DARK = "#333333"
GREY = "#666666"
GREY_LIGHT = "#999999"
GREY_LINE = "#b3b3b3"
WHITE = "#ffffff"
ORANGE = "#fc8d45"
GREEN = "#56bb64"
RED = "#e5483f"
RED_DARK = "#c0302a"

ICONS = {}


def icon(name, w, h):
    def register(fn):
        ICONS[name] = (w, h, fn)
        return fn
    return register


def f(v):
    """Numbers without trailing zeros keep the SVGs short and stable."""
    s = "%.2f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def stroke(d, color, width, extra=""):
    return ('<path d="%s" fill="none" stroke="%s" stroke-width="%s" '
            'stroke-linecap="round" stroke-linejoin="round"%s/>' % (d, color, f(width), extra))


def fill(d, color, extra=""):
    return '<path d="%s" fill="%s"%s/>' % (d, color, extra)


def circle(cx, cy, r, fill_color="none", stroke_color=None, width=1):
    s = '<circle cx="%s" cy="%s" r="%s" fill="%s"' % (f(cx), f(cy), f(r), fill_color)
    if stroke_color:
        s += ' stroke="%s" stroke-width="%s"' % (stroke_color, f(width))
    return s + "/>"


def rect(x, y, w, h, rx=0, fill_color="none", stroke_color=None, width=1):
    s = '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"' % (
        f(x), f(y), f(w), f(h), f(rx), fill_color)
    if stroke_color:
        s += ' stroke="%s" stroke-width="%s"' % (stroke_color, f(width))
    return s + "/>"


def point(cx, cy, r, deg):
    a = math.radians(deg)
    return cx + r * math.cos(a), cy + r * math.sin(a)


def arc(cx, cy, r, a0, a1):
    """Arc path from angle a0 clockwise to a1 (degrees, screen coordinates)."""
    sweep = (a1 - a0) % 360
    x0, y0 = point(cx, cy, r, a0)
    x1, y1 = point(cx, cy, r, a1)
    large = 1 if sweep > 180 else 0
    return "M%s %s A%s %s 0 %d 1 %s %s" % (f(x0), f(y0), f(r), f(r), large, f(x1), f(y1))


def arc_ccw(cx, cy, r, a0, a1):
    """Arc path from angle a0 counter-clockwise to a1."""
    sweep = (a0 - a1) % 360
    x0, y0 = point(cx, cy, r, a0)
    x1, y1 = point(cx, cy, r, a1)
    large = 1 if sweep > 180 else 0
    return "M%s %s A%s %s 0 %d 0 %s %s" % (f(x0), f(y0), f(r), f(r), large, f(x1), f(y1))


def arrow_head(cx, cy, r, deg, clockwise, size, color):
    """Filled head at the end of an arc, pointing along its direction of travel."""
    a = math.radians(deg)
    ex, ey = cx + r * math.cos(a), cy + r * math.sin(a)
    tx, ty = -math.sin(a), math.cos(a)
    if not clockwise:
        tx, ty = -tx, -ty
    nx, ny = math.cos(a), math.sin(a)
    tip = (ex + tx * size, ey + ty * size)
    b1 = (ex + nx * size * 0.9 - tx * size * 0.15, ey + ny * size * 0.9 - ty * size * 0.15)
    b2 = (ex - nx * size * 0.9 - tx * size * 0.15, ey - ny * size * 0.9 - ty * size * 0.15)
    return fill("M%s %s L%s %s L%s %s Z" % (f(tip[0]), f(tip[1]), f(b1[0]), f(b1[1]),
                                           f(b2[0]), f(b2[1])), color,
                ' stroke="%s" stroke-width="%s" stroke-linejoin="round"' % (color, f(size * 0.25)))


def cloud(x, y, s):
    """A cloud outline path in a box of 32 * s units whose top-left corner is (x, y)."""
    def p(px, py):
        return "%s %s" % (f(x + px * s), f(y + py * s))
    return ("M%s A%s %s 0 0 1 %s A%s %s 0 0 1 %s A%s %s 0 0 1 %s Z" % (
        p(9, 24), f(6 * s), f(6 * s), p(8.5, 12.05), f(8 * s), f(8 * s), p(23.3, 12.6),
        f(5.7 * s), f(5.7 * s), p(23.5, 24)))


def document(x, y, w, h, fold, r=1):
    """A page with a folded top-right corner; returns (outline, fold) paths."""
    outline = ("M%s %s H%s L%s %s V%s A%s %s 0 0 1 %s %s H%s A%s %s 0 0 1 %s %s V%s "
               "A%s %s 0 0 1 %s %s Z" % (
                   f(x + r), f(y), f(x + w - fold), f(x + w), f(y + fold), f(y + h - r),
                   f(r), f(r), f(x + w - r), f(y + h), f(x + r), f(r), f(r), f(x), f(y + h - r),
                   f(y + r), f(r), f(r), f(x + r), f(y)))
    corner = "M%s %s V%s H%s" % (f(x + w - fold), f(y), f(y + fold), f(x + w))
    return outline, corner


def wrench(cx, cy, length, head, width, color, angle=-45):
    """An open-end wrench: a handle ending in a ring whose gap faces away from it."""
    hx, hy = point(cx, cy, length / 2, angle)
    tx, ty = point(cx, cy, length / 2, angle + 180)
    rx, ry = point(hx, hy, head, angle)
    parts = [stroke("M%s %s L%s %s" % (f(tx), f(ty), f(hx), f(hy)), color, width)]
    parts.append(stroke(arc(rx, ry, head, angle + 55, angle - 55 + 360), color, width))
    return "".join(parts)


def check(d, color, width):
    return stroke(d, color, width)


# Title bar and dialogs --------------------------------------------------------------

@icon("minimize", 16, 16)
def _():
    return rect(4, 8, 8, 1.2, 0.4, GREY)


def close_icon(color):
    return stroke("M4.5 4.5 L11.5 11.5 M11.5 4.5 L4.5 11.5", color, 1.4)


icon("close-normal", 16, 16)(lambda: close_icon(GREY))
icon("close-hover", 16, 16)(lambda: close_icon(RED))
icon("close-click", 16, 16)(lambda: close_icon(RED_DARK))


def back_icon(color):
    return stroke("M9.5 3.5 L5 8 L9.5 12.5", color, 1.6)


# Same colours as the back button's text in its three states.
icon("back-normal", 16, 16)(lambda: back_icon("#424242"))
icon("back-hover", 16, 16)(lambda: back_icon("#3f78d5"))
icon("back-click", 16, 16)(lambda: back_icon("#6697e6"))


@icon("feedback", 16, 16)
def _():
    bubble = ("M4 2.5 H12 A2 2 0 0 1 14 4.5 V9.5 A2 2 0 0 1 12 11.5 H8.5 L5.5 14 V11.5 H4 "
              "A2 2 0 0 1 2 9.5 V4.5 A2 2 0 0 1 4 2.5 Z")
    dots = "".join(circle(x, 7, 0.9, GREY) for x in (5.5, 8, 10.5))
    return stroke(bubble, GREY, 1.2) + dots


@icon("down-arrow", 12, 12)
def _():
    return stroke("M3 4.5 L6 7.5 L9 4.5", GREY, 1.3)


@icon("dropdown", 16, 16)
def _():
    return stroke("M4.5 6.5 L8 10 L11.5 6.5", GREY_LIGHT, 1.4)


# Navigation column: white on the blue column -----------------------------------------

@icon("backupcenter", 20, 20)
def _():
    shield = "M10 2 L16.5 4.6 V9.6 C16.5 13.4 13.9 16.5 10 18 C6.1 16.5 3.5 13.4 3.5 9.6 V4.6 Z"
    return stroke(shield, WHITE, 1.6) + check("M7 10 L9.2 12.2 L13.2 7.9", WHITE, 1.6)


@icon("localbackup-normal", 32, 32)
def _():
    screen = rect(4, 5, 24, 17, 2, "none", WHITE, 2)
    stand = stroke("M16 22 V26.5 M11 27 H21", WHITE, 2)
    history = stroke(arc(16, 13.5, 4.6, 215, 160), WHITE, 1.8)
    head = arrow_head(16, 13.5, 4.6, 160, True, 2.2, WHITE)
    hands = stroke("M16 11.2 V13.7 L17.7 14.8", WHITE, 1.5)
    return screen + stand + history + head + hands


@icon("cloudbackup-normal", 32, 32)
def _():
    return (stroke(cloud(0, 1, 1), WHITE, 2) +
            stroke("M16 22 V14.5 M12.8 17.6 L16 14.4 L19.2 17.6", WHITE, 2))


@icon("repairdoc-normal", 32, 32)
def _():
    outline, corner = document(6, 3, 20, 26, 5.5)
    return (stroke(outline, WHITE, 2) + stroke(corner, WHITE, 1.6) +
            wrench(14.5, 20.5, 11.3, 3, 2.2, WHITE))


@icon("recover-normal", 32, 32)
def _():
    ring = stroke(arc_ccw(16, 16, 11, 330, 40), WHITE, 2)
    head = arrow_head(16, 16, 11, 40, False, 3, WHITE)
    outline, corner = document(11.5, 9.5, 9, 12, 3, 0.8)
    return ring + head + stroke(outline, WHITE, 1.7) + stroke(corner, WHITE, 1.3)


# Local backup page ---------------------------------------------------------------------

@icon("search-normal", 16, 16)
def _():
    return circle(7, 7, 4.6, "none", GREY_LIGHT, 1.5) + stroke("M10.5 10.5 L13.8 13.8", GREY_LIGHT, 1.8)


def closetip(color):
    return stroke("M3 3 L9 9 M9 3 L3 9", color, 1.3)


icon("closetip-normal", 12, 12)(lambda: closetip(GREY_LIGHT))
icon("closetip-hover", 12, 12)(lambda: closetip(GREY))
icon("closetip-click", 12, 12)(lambda: closetip(GREY_DARK))


@icon("search-empty", 160, 120)
def _():
    parts = ['<ellipse cx="80" cy="108" rx="58" ry="6" fill="#f2f2f2"/>']
    outline, corner = document(44, 16, 60, 80, 14, 4)
    parts.append(fill(outline, WHITE, ' stroke="#d9d9d9" stroke-width="2" stroke-linejoin="round"'))
    parts.append(stroke(corner, "#d9d9d9", 2))
    for y, w in ((36, 34), (48, 40), (60, 26), (72, 32)):
        parts.append(rect(54, y, w, 4, 2, "#e6e6e6"))
    parts.append(circle(100, 70, 19, "#ffffff", BLUE_LIGHT, 6).replace(
        '"#ffffff"', '"#ffffff" fill-opacity="0.7"'))
    parts.append(stroke("M114 84 L128 98", BLUE, 8))
    for cx, cy, r in ((28, 44, 3), (134, 28, 4), (126, 48, 2), (36, 24, 2)):
        parts.append(circle(cx, cy, r, "#dbe6f9"))
    return "".join(parts)


def filetype(color, glyph):
    outline, _ = document(2.5, 1, 11.5, 14, 4)
    corner = fill("M10 1 V4 A1 1 0 0 0 11 5 H14 Z", WHITE, ' fill-opacity="0.55"')
    return fill(outline, color) + corner + glyph


icon("filetype-ovix", 16, 16)(lambda: filetype(
    "#4a7fe0", "".join(rect(5, y, w, 1.3, 0.5, WHITE) for y, w in ((7, 6.5), (9.5, 6.5), (12, 4.2)))))
icon("filetype-prezl", 16, 16)(lambda: filetype(
    "#e8743b", fill("M8.3 10 V7 A3 3 0 1 1 5.3 10 Z", WHITE) +
    fill("M7.6 9.3 H5.1 A2.5 2.5 0 0 1 7.6 6.8 Z", WHITE, ' fill-opacity="0.8"')))
icon("filetype-grix", 16, 16)(lambda: filetype(
    "#35a35a", rect(5, 7, 6.5, 5.6, 0.5, "none", WHITE, 1.1) +
    stroke("M8.25 7 V12.6 M5 9.8 H11.5", WHITE, 1)))
icon("filetype-pdf", 16, 16)(lambda: filetype(
    "#e0443e", stroke("M6.3 13 V7 H8.5 A1.8 1.8 0 0 1 8.5 10.6 H6.3", WHITE, 1.4)))


@icon("checkbox-square-uncheck", 16, 16)
def _():
    return rect(1.5, 1.5, 13, 13, 2, WHITE, GREY_LINE, 1)


@icon("checkbox-square-check", 16, 16)
def _():
    return rect(1.5, 1.5, 13, 13, 2, BLUE, BLUE, 1) + check("M4.6 8.2 L7 10.6 L11.5 5.8", WHITE, 1.6)


@icon("expand", 16, 16)
def _():
    return fill("M6 4.5 L11 8 L6 11.5 Z", GREY_LIGHT, ' stroke="%s" stroke-width="1" stroke-linejoin="round"' % GREY_LIGHT)


@icon("collapse", 16, 16)
def _():
    return fill("M4.5 6 L11.5 6 L8 11 Z", GREY_LIGHT, ' stroke="%s" stroke-width="1" stroke-linejoin="round"' % GREY_LIGHT)


@icon("delete", 16, 16)
def _():
    return stroke("M2.8 4.5 H13.2 M6.3 4.3 V2.8 H9.7 V4.3 M4.4 4.5 L5.1 13.3 A0.8 0.8 0 0 0 5.9 14 "
                  "H10.1 A0.8 0.8 0 0 0 10.9 13.3 L11.6 4.5 M6.9 7 V11.3 M9.1 7 V11.3", GREY, 1.2)


@icon("opendoc", 16, 16)
def _():
    return stroke("M12.5 9 V12.5 A1 1 0 0 1 11.5 13.5 H3.5 A1 1 0 0 1 2.5 12.5 V4.5 "
                  "A1 1 0 0 1 3.5 3.5 H7 M9.5 2.5 H13.5 V6.5 M13.5 2.5 L7.8 8.2", BLUE, 1.3)


# Home page -----------------------------------------------------------------------------

@icon("autobackup", 48, 48)
def _():
    outline, corner = document(12, 9, 19, 25, 6, 1.5)
    parts = [circle(24, 24, 24, BLUE_PALE),
             fill(outline, WHITE, ' stroke="%s" stroke-width="1.8" stroke-linejoin="round"' % BLUE),
             stroke(corner, BLUE, 1.5)]
    for y, w in ((18, 10), (22.5, 10), (27, 6)):
        parts.append(rect(16, y, w, 1.6, 0.8, BLUE_SOFT))
    parts.append(circle(32, 32, 9, BLUE))
    parts.append(stroke(arc(32, 32, 4.6, 200, 140), WHITE, 1.8))
    parts.append(arrow_head(32, 32, 4.6, 140, True, 2.2, WHITE))
    return "".join(parts)


@icon("cloudsync", 48, 48)
def _():
    return (circle(24, 24, 24, BLUE_PALE) +
            fill(cloud(4, 5, 1.25), BLUE) +
            stroke(arc(24, 24.5, 5.5, 200, 330), WHITE, 1.8) +
            arrow_head(24, 24.5, 5.5, 330, True, 2.3, WHITE) +
            stroke(arc(24, 24.5, 5.5, 20, 150), WHITE, 1.8) +
            arrow_head(24, 24.5, 5.5, 150, True, 2.3, WHITE))


@icon("checkbox-uncheck", 20, 12)
def _():
    return rect(0.5, 0.5, 19, 11, 5.5, "#d4d4d4") + circle(6, 6, 4.3, WHITE)


@icon("checkbox-check", 20, 12)
def _():
    return rect(0.5, 0.5, 19, 11, 5.5, BLUE) + circle(14, 6, 4.3, WHITE)


@icon("tick", 16, 16)
def _():
    return circle(8, 8, 7, BLUE) + check("M4.8 8.2 L7.1 10.5 L11.3 6", WHITE, 1.6)


# Settings page -------------------------------------------------------------------------

icon("radio-uncheck-normal", 12, 12)(lambda: circle(6, 6, 5.5, WHITE, GREY_LINE, 1))
icon("radio-uncheck-hover-click", 12, 12)(lambda: circle(6, 6, 5.5, WHITE, BLUE_LIGHT, 1))
icon("radio-check-normal", 12, 12)(lambda: circle(6, 6, 5.5, WHITE, BLUE, 1) + circle(6, 6, 2.8, BLUE))
icon("radio-check-hover-click", 12, 12)(
    lambda: circle(6, 6, 5.5, WHITE, BLUE_DARK, 1) + circle(6, 6, 2.8, BLUE_DARK))


def help_icon(color):
    return (circle(8, 8, 6.5, WHITE, color, 1.2) +
            stroke("M6.2 6.4 A1.9 1.9 0 1 1 8.9 8.1 C8.3 8.5 8 8.9 8 9.7", color, 1.3) +
            circle(8, 11.7, 0.85, color))


icon("btn_help_normal", 16, 16)(lambda: help_icon(GREY_LINE))
icon("btn_help_hover", 16, 16)(lambda: help_icon(BLUE))


# Account widget ------------------------------------------------------------------------

@icon("unloggin", 20, 20)
def _():
    return (rect(0, 0, 20, 20, 0, "#d3dced") + circle(10, 8, 3.6, WHITE) +
            fill("M3.5 20 C3.8 15 6.8 12.9 10 12.9 C13.2 12.9 16.2 15 16.5 20 Z", WHITE))


@icon("usercenter", 16, 16)
def _():
    return (circle(8, 5.5, 2.8, "none", GREY, 1.2) +
            stroke("M3 14 C3.4 10.9 5.5 9.6 8 9.6 C10.5 9.6 12.6 10.9 13 14", GREY, 1.2))


@icon("logout", 16, 16)
def _():
    return stroke(arc(8, 8.8, 5.4, -55, 235), GREY, 1.3) + stroke("M8 2.2 V8", GREY, 1.3)


# Crash recovery ------------------------------------------------------------------------

@icon("warning", 48, 48)
def _():
    return (fill("M24 6 L44 40 H4 Z", ORANGE,
                 ' stroke="%s" stroke-width="5" stroke-linejoin="round"' % ORANGE) +
            rect(21.8, 16, 4.4, 14, 2.2, WHITE) + circle(24, 35, 2.4, WHITE))


@icon("complete", 48, 48)
def _():
    return circle(24, 24, 22, GREEN) + check("M14 24.5 L21 31.5 L34.5 17.5", WHITE, 4)


# Cloud backup page and upload dialog ---------------------------------------------------

@icon("manualbackup", 100, 100)
def _():
    outline, corner = document(28, 36, 32, 42, 9, 2.5)
    parts = [circle(50, 50, 48, BLUE_PALE),
             fill(cloud(16, 4, 2.1), BLUE_SOFT),
             fill(outline, WHITE, ' stroke="%s" stroke-width="2.5" stroke-linejoin="round"' % BLUE),
             stroke(corner, BLUE, 2)]
    for y, w in ((52, 18), (59, 18), (66, 11)):
        parts.append(rect(34, y, w, 3, 1.5, BLUE_SOFT))
    parts.append(circle(66, 68, 14, BLUE))
    parts.append(stroke("M66 76 V61 M60 67 L66 61 L72 67", WHITE, 3))
    return "".join(parts)


@icon("cloudsync2", 100, 100)
def _():
    parts = [circle(50, 50, 48, BLUE_PALE),
             fill(cloud(10, 10, 2.5), BLUE)]
    for a0, a1 in ((200, 330), (20, 150)):
        parts.append(stroke(arc(50, 51, 11, a0, a1), WHITE, 3.2))
        parts.append(arrow_head(50, 51, 11, a1, True, 4, WHITE))
    parts.append(rect(22, 74, 20, 13, 2, WHITE, BLUE, 2))
    parts.append(stroke("M18 89.5 H46", BLUE, 2))
    parts.append(rect(62, 71, 11, 18, 2, WHITE, BLUE, 2))
    parts.append(circle(67.5, 85.5, 1, BLUE))
    return "".join(parts)


@icon("continuebackup", 16, 16)
def _():
    return circle(8, 8, 6.4, "none", BLUE, 1.2) + stroke("M8 5 V11 M5 8 H11", BLUE, 1.3)


def upload_summary(badge):
    # The percentage is drawn over the badge at (184..224, 26..46) and the file count
    # under the cloud at (40..166, 128..150); both stay clear of dark shapes.
    outline, corner = document(79, 46, 40, 52, 11, 3)
    parts = ['<ellipse cx="99" cy="128" rx="70" ry="10" fill="#f5f8fe"/>',
             fill(cloud(10, -15, 5.6), BLUE_PALE, ' stroke="%s" stroke-width="2"' % BLUE_SOFT),
             fill(outline, WHITE, ' stroke="%s" stroke-width="2.5" stroke-linejoin="round"' % BLUE),
             stroke(corner, BLUE, 2)]
    for y, w in ((64, 22), (72, 22), (80, 14)):
        parts.append(rect(86, y, w, 3, 1.5, BLUE_SOFT))
    parts += badge
    parts.append(circle(204, 36, 21, WHITE, BLUE, 2))
    return "".join(parts)


@icon("uploadfilefinish", 230, 150)
def _():
    return upload_summary([circle(118, 94, 14, GREEN),
                           check("M111 94.5 L116.3 99.6 L125 90.2", WHITE, 3)])


# Some files were not stored.
@icon("uploadfilepartial", 230, 150)
def _():
    return upload_summary([circle(118, 94, 14, ORANGE),
                           rect(116.2, 85, 3.6, 11, 1.8, WHITE), circle(118, 101, 2, WHITE)])


# The user stopped the upload.
@icon("uploadfilecancel", 230, 150)
def _():
    return upload_summary([circle(118, 94, 14, GREY_LIGHT),
                           stroke("M112.5 88.5 L123.5 99.5 M123.5 88.5 L112.5 99.5", WHITE, 3)])


# Document repair page ------------------------------------------------------------------

@icon("repairdoc", 100, 100)
def _():
    outline, corner = document(26, 18, 36, 50, 10, 3)
    parts = [circle(50, 50, 48, BLUE_PALE),
             fill(outline, WHITE, ' stroke="%s" stroke-width="2.5" stroke-linejoin="round"' % BLUE),
             stroke(corner, BLUE, 2)]
    for y, w in ((34, 22), (42, 22), (50, 14)):
        parts.append(rect(32, y, w, 3, 1.5, BLUE_SOFT))
    parts.append(circle(64, 66, 17, BLUE))
    parts.append(wrench(64, 66, 16, 4.4, 3.4, WHITE))
    return "".join(parts)


@icon("fyndra", 100, 100)
def _():
    parts = [circle(50, 50, 48, BLUE_PALE),
             rect(22, 50, 56, 26, 5, WHITE, BLUE, 2.5),
             stroke("M22 64 H78", BLUE, 2),
             circle(68, 70, 2.2, BLUE), circle(60, 70, 2.2, BLUE_SOFT),
             stroke(arc_ccw(50, 36, 13, 340, 200), BLUE, 3.5),
             arrow_head(50, 36, 13, 200, False, 4.5, BLUE),
             stroke("M50 30 V37 L55 40", BLUE, 3)]
    return "".join(parts)


def svg(w, h, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '%s\n</svg>\n' % (w, h, w, h, body))


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")
    os.makedirs(out, exist_ok=True)
    for name, (w, h, fn) in sorted(ICONS.items()):
        with open(os.path.join(out, name + ".svg"), "w", encoding="utf-8") as fh:
            fh.write(svg(w, h, fn()))
    print("wrote %d icons to %s" % (len(ICONS), os.path.normpath(out)))


if __name__ == "__main__":
    main()
