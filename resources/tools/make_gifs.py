#!/usr/bin/python3
"""Writes the add-on's animated GIFs into resources/icons/ (committed; the build only
copies them into the resource file). Needs Pillow (Debian: python3-pil):

    /usr/bin/python3 resources/tools/make_gifs.py
"""
import math
import os

from PIL import Image, ImageDraw

SS = 4  # frames are drawn this much larger and scaled down, for smooth edges

BLUE = (0x50, 0x87, 0xe5)
BLUE_LIGHT = (0x7c, 0xab, 0xf2)
BLUE_PALE = (0xea, 0xf1, 0xfd)
BLUE_TRACK = (0xdc, 0xe7, 0xfa)
BLUE_SOFT = (0xbc, 0xd3, 0xf7)
WHITE = (255, 255, 255)

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")


def canvas(w, h, bg):
    im = Image.new("RGBA", (w * SS, h * SS), bg)
    return im, ImageDraw.Draw(im)


def s(*v):
    return [x * SS for x in v]


def box(cx, cy, r):
    return s(cx - r, cy - r, cx + r, cy + r)


def down(im, w, h):
    return im.resize((w, h), Image.LANCZOS)


def shared_palette(frames, transparent_key=None):
    """One palette for all frames, so that colours do not flicker between frames."""
    w, h = frames[0].size
    strip = Image.new("RGB", (w, h * len(frames)))
    for i, fr in enumerate(frames):
        strip.paste(fr, (0, i * h))
    colours = 255 if transparent_key else 256
    pal = strip.quantize(colors=colours, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    key_index = None
    if transparent_key:
        entries = pal.getpalette()[:colours * 3]
        entries += list(transparent_key)
        key_index = colours
        entries += [0] * (768 - len(entries))
        pal.putpalette(entries)
    return pal, key_index


def save(name, frames, duration, transparent_key=None):
    pal, key = shared_palette(frames, transparent_key)
    out = []
    for fr in frames:
        q = fr.quantize(palette=pal, dither=Image.Dither.NONE)
        if transparent_key:
            # quantize never picks the key by nearness alone, so put it back by mask.
            px = q.load()
            src = fr.load()
            for y in range(fr.height):
                for x in range(fr.width):
                    if src[x, y] == transparent_key:
                        px[x, y] = key
        out.append(q)
    extra = {"transparency": key, "disposal": 2} if transparent_key else {}
    out[0].save(os.path.join(OUT, name + ".gif"), save_all=True, append_images=out[1:],
                duration=duration, loop=0, optimize=False, **extra)


def loading():
    """16 x 16 turning arc for the dark, translucent "please wait" strip."""
    n = 12
    key = (255, 0, 255)
    behind = (110, 110, 110)  # roughly what the translucent strip shows over a white page
    frames = []
    for k in range(n):
        im, d = canvas(16, 16, (0, 0, 0, 0))
        d.ellipse(box(8, 8, 5.6), outline=WHITE + (100,), width=2 * SS)
        start = k * 360 / n - 90
        d.arc(box(8, 8, 5.6), start, start + 100, fill=WHITE + (255,), width=2 * SS)
        small = down(im, 16, 16)
        rgb = Image.new("RGB", small.size)
        sp, dp = small.load(), rgb.load()
        for y in range(16):
            for x in range(16):
                r, g, b, a = sp[x, y]
                if a < 40:
                    dp[x, y] = key
                else:
                    t = a / 255.0
                    dp[x, y] = tuple(int(c * t + bc * (1 - t)) for c, bc in zip((r, g, b), behind))
        frames.append(rgb)
    save("loading", frames, 80, key)


def shield(d, cx, cy, w, h, colour):
    pts = [(cx, cy - h / 2), (cx + w / 2, cy - h / 2 + h * 0.16), (cx + w / 2, cy + h * 0.02)]
    # the lower half curves to the tip; approximated by a fan of points
    for i in range(1, 12):
        t = i / 12.0
        x = cx + w / 2 * math.cos(t * math.pi / 2)
        y = cy + h * 0.02 + (h / 2 - h * 0.02) * math.sin(t * math.pi / 2)
        pts.append((x, y))
    pts.append((cx, cy + h / 2))
    left = [(2 * cx - x, y) for x, y in reversed(pts[1:-1])]
    d.polygon([(x * SS, y * SS) for x, y in pts + left], fill=colour)


def localbackup(scale=1, name="localbackup"):
    """The home page's picture: a shield with a tick inside a turning ring. Drawn at the
    scale asked for; white is transparent, so that no lighter or darker square shows behind it."""
    size, n = 170, 24
    c = size / 2
    px = size * scale
    key = (255, 0, 255)
    frames = []
    for k in range(n):
        im, d = canvas(px, px, WHITE + (255,))
        z = lambda *v: [x * scale for x in v]
        zb = lambda cx, cy, r: box(cx * scale, cy * scale, r * scale)
        d.ellipse(zb(c, c, 66), fill=BLUE_PALE)
        d.ellipse(zb(c, c, 78), outline=BLUE_TRACK, width=4 * SS * scale)
        start = -60 + k * 360 / n
        d.arc(zb(c, c, 78), start, start + 100, fill=BLUE_LIGHT, width=4 * SS * scale)
        hx = c + 78 * math.cos(math.radians(start + 100))
        hy = c + 78 * math.sin(math.radians(start + 100))
        d.ellipse(zb(hx, hy, 5), fill=BLUE)
        shield(d, c * scale, (c + 2) * scale, 70 * scale, 84 * scale, BLUE)
        # a document inside the shield, with a tick
        d.rounded_rectangle(s(*z(c - 15, c - 22, c + 15, c + 20)), radius=3 * SS * scale, fill=WHITE)
        d.polygon([(x * SS * scale, y * SS * scale)
                   for x, y in ((c + 5, c - 22), (c + 15, c - 12), (c + 15, c - 22))], fill=BLUE_SOFT)
        for y, w in ((c - 12, 16), (c - 5, 20), (c + 2, 12)):
            d.rounded_rectangle(s(*z(c - 10, y, c - 10 + w, y + 3)), radius=1.5 * SS * scale, fill=BLUE_SOFT)
        d.line(s(*z(c - 6, c + 11, c - 1, c + 16, c + 9, c + 6)), fill=BLUE, width=4 * SS * scale, joint="curve")
        frame = down(im, px, px).convert("RGB")
        pixels = frame.load()
        for y in range(px):
            for x in range(px):
                if pixels[x, y] == WHITE:
                    pixels[x, y] = key
        frames.append(frame)
    save(name, frames, 50, key)


def uploadprogress():
    """Upload animation under the percentage, which sits centred at (249, 59)."""
    w, h, n = 320, 110, 20
    cx, cy = 249, 59
    frames = []
    for k in range(n):
        im, d = canvas(w, h, WHITE + (255,))
        # the document being sent
        d.rounded_rectangle(s(44, 28, 84, 90), radius=4 * SS, fill=WHITE, outline=BLUE, width=3 * SS)
        d.polygon([(x * SS, y * SS) for x, y in ((72, 28), (84, 40), (84, 28))], fill=BLUE_SOFT)
        for y, lw in ((46, 24), (55, 24), (64, 16)):
            d.rounded_rectangle(s(52, y, 52 + lw, y + 4), radius=2 * SS, fill=BLUE_SOFT)
        # dots travelling towards the circle
        step = 16
        for i in range(8):
            x = 100 + i * step + (k * step / n)
            if x > 205:
                continue
            fade = 1 - abs((x - 150) / 60.0)
            col = tuple(int(a + (b - a) * max(0.0, fade)) for a, b in zip(BLUE_SOFT, BLUE))
            d.ellipse(box(x, cy, 3), fill=col)
        d.ellipse(box(cx, cy, 37), outline=BLUE_TRACK, width=5 * SS)
        start = -90 + k * 360 / n
        d.arc(box(cx, cy, 37), start, start + 110, fill=BLUE_LIGHT, width=5 * SS)
        d.ellipse(box(cx, cy, 29), fill=BLUE)
        frames.append(down(im, w, h).convert("RGB"))
    save("uploadprogress", frames, 60)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    loading()
    localbackup()
    uploadprogress()
    print("wrote loading.gif, localbackup.gif, uploadprogress.gif to",
          os.path.normpath(OUT))
