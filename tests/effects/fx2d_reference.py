#!/usr/bin/env python3
"""A second, independent implementation of the wall geometry and the 2D
renderer, written only from the rules the app follows, used to check the
app's coordinates and frames byte for byte.

Standard library only. Python integers do not overflow and `//` floors, so
every division here goes through tdiv (truncation toward zero) and every value
the rules keep to 8, 16 or 32 bits is masked explicitly.

    fx2d_reference.py coords --pixels N LAYOUT
        prints the coordinate map and one line per LED
    fx2d_reference.py render --mode NAME --pixels N [--frames F]
                             [--speed S[,S...]] [--color rrggbb] [--text T] LAYOUT
        prints every frame's bytes as one line of lower-case hex
    fx2d_reference.py golden --cases FILE
        prints "case:name sha256" for every case
    fx2d_reference.py check GOLDEN --cases FILE
        compares those hashes with a file; exit status 1 on any difference

LAYOUT is a file name, "-" for standard input, or JSON text starting with "{".
"""

import argparse
import hashlib
import json
import math
import sys

M32 = 0xFFFFFFFF


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


SINE = [math.floor(128 + 127.5 * math.sin(2 * math.pi * i / 256)) for i in range(256)]


def S(i):
    return SINE[i & 255]


# ------------------------------------------------------------- layout JSON

TYPES = ["line", "matrix", "panels", "ring"]
CORNERS = ["tl", "tr", "bl", "br"]


class FormatError(Exception):
    pass


def is_num(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def trunc_int(v):
    if not is_num(v):
        raise FormatError("not a number")
    r = int(v)  # truncates toward zero
    if not (-(1 << 63) <= r < (1 << 63)):
        raise FormatError("outside the integer range")
    return r


def read_trunc(obj, key, default):
    v = obj.get(key)
    if v is None:
        return default
    return trunc_int(v)


def enum_of(v, names, default):
    if isinstance(v, str) and v in names:
        return v
    return default


def pitch_of(v):
    if not is_num(v):
        return 100
    if isinstance(v, int):
        return trunc_int(v * 10)
    x = v * 10.0
    r = math.floor(abs(x))
    if abs(x) - r >= 0.5:
        r += 1
    return trunc_int(r if x >= 0 else -r)


def read_layout(obj):
    if not isinstance(obj, dict):
        obj = {}
    p = obj.get("panels")
    if not isinstance(p, dict):
        p = {}
    pitch = obj.get("pitch")
    if not isinstance(pitch, list):
        pitch = []
    lay = {
        "type": enum_of(obj.get("type"), TYPES, "line"),
        "w": read_trunc(obj, "w", 16),
        "h": read_trunc(obj, "h", 16),
        "cols": obj.get("cols") is True,
        "snake": obj.get("snake") is not False,
        "start": enum_of(obj.get("start"), CORNERS, "tl"),
        "pitchX": pitch_of(pitch[0]) if len(pitch) >= 1 else 100,
        "pitchY": pitch_of(pitch[1]) if len(pitch) >= 2 else 100,
        "pw": read_trunc(p, "across", 1),
        "ph": read_trunc(p, "down", 1),
        "pcols": p.get("cols") is True,
        "psnake": p.get("snake") is True,
        "pstart": enum_of(p.get("start"), CORNERS, "tl"),
        "pturn": p.get("turn") is True,
        "rings": [],
        "skip": [],
    }
    rings = obj.get("rings")
    if rings is not None:
        if not isinstance(rings, list):
            raise FormatError("rings")
        lay["rings"] = [trunc_int(r) for r in rings]
    skip = obj.get("skip")
    if skip is not None:
        if not isinstance(skip, list):
            raise FormatError("skip")
        for run in skip:
            if isinstance(run, list) and len(run) == 2:
                lay["skip"].append((trunc_int(run[0]), trunc_int(run[1])))
    return lay


def cells_of(l):
    t = l["type"]
    if t == "matrix":
        return l["w"] * l["h"]
    if t == "panels":
        return (l["w"] * l["pw"]) * (l["h"] * l["ph"])
    if t == "ring":
        return sum(l["rings"])
    return 0


def size_of(l):
    t = l["type"]
    if t == "matrix":
        return l["w"], l["h"]
    if t == "panels":
        return l["w"] * l["pw"], l["h"] * l["ph"]
    return 0, 0


# ------------------------------------------------------------- coordinates

def grid_pos(n, w, h, cols, snake, start):
    if not cols:
        y = tdiv(n, w)
        x = n % w
        if snake and y % 2 == 1:
            x = w - 1 - x
    else:
        x = tdiv(n, h)
        y = n % h
        if snake and x % 2 == 1:
            y = h - 1 - y
    if start in ("tr", "br"):
        x = w - 1 - x
    if start in ("bl", "br"):
        y = h - 1 - y
    return x, y


def cell_of(l, j):
    if l["type"] == "matrix":
        return grid_pos(j, l["w"], l["h"], l["cols"], l["snake"], l["start"])
    P = l["w"] * l["h"]
    p = tdiv(j, P)
    px, py = grid_pos(p, l["pw"], l["ph"], l["pcols"], l["psnake"], l["pstart"])
    cx, cy = grid_pos(j % P, l["w"], l["h"], l["cols"], l["snake"], l["start"])
    if l["pturn"] and p % 2 == 1:
        cx = l["w"] - 1 - cx
        cy = l["h"] - 1 - cy
    return px * l["w"] + cx, py * l["h"] + cy


def ring_pos(l, j):
    rings = l["rings"]
    R = len(rings)
    r = 0
    while r < R - 1 and j >= rings[r]:
        j -= rings[r]
        r += 1
    n = rings[r]
    radius = 0 if n == 1 else tdiv((R - r) * 127, R)
    a = tdiv(j * 256, n) & 255
    x = (127 + tdiv(radius * (S(a) - 128), 128)) & 255
    y = (127 - tdiv(radius * (S((a + 64) % 256) - 128), 128)) & 255
    return x, y


class Coords:
    def __init__(self, l, pixels):
        self.pixels = pixels
        self.placed = 0
        self.xy = [0] * (2 * pixels)
        W, H = size_of(l)
        C = cells_of(l)
        EX = (W - 1) * l["pitchX"] if W >= 2 else 0
        EY = (H - 1) * l["pitchY"] if H >= 2 else 0
        E = max(EX, EY)
        self.isGrid = l["type"] in ("matrix", "panels")
        if E != 0:
            self.scaleX = tdiv(l["pitchX"] * 65024 + tdiv(E, 2), E) & 0xFFFF
            self.scaleY = tdiv(l["pitchY"] * 65024 + tdiv(E, 2), E) & 0xFFFF
        else:
            self.scaleX = self.scaleY = 0
        runs = l["skip"]
        j = 0
        k = 0
        lo_x = lo_y = 255
        hi_x = hi_y = 0
        for i in range(pixels):
            while k < len(runs) and i >= runs[k][0] + runs[k][1]:
                k += 1
            if k < len(runs) and i >= runs[k][0]:
                self.xy[2 * i] = 255
                self.xy[2 * i + 1] = 0
                continue
            if j >= C or l["type"] == "line":
                self.xy[2 * i] = 255
                self.xy[2 * i + 1] = 0
                j += 1
                continue
            if l["type"] == "ring":
                x, y = ring_pos(l, j)
            else:
                x, y = cell_of(l, j)
            self.xy[2 * i] = x & 255
            self.xy[2 * i + 1] = y & 255
            j += 1
            self.placed += 1
            X, Y = self.pos(i)
            lo_x = min(lo_x, X)
            hi_x = max(hi_x, X)
            lo_y = min(lo_y, Y)
            hi_y = max(hi_y, Y)
        if self.placed == 0:
            lo_x = lo_y = 0
        self.maxX = hi_x
        self.maxY = hi_y
        self.centreX = tdiv(lo_x + hi_x, 2)
        self.centreY = tdiv(lo_y + hi_y, 2)
        if l["type"] == "ring":
            self.gridW = self.gridH = 24
        else:
            self.gridW = W if W != 0 else 1
            self.gridH = H if H != 0 else 1

    def pos(self, i):
        x, y = self.xy[2 * i], self.xy[2 * i + 1]
        if self.isGrid:
            return (x * self.scaleX + 128) >> 8, (y * self.scaleY + 128) >> 8
        return x, y

    def dist(self, x, y):
        return isqrt((x - self.centreX) ** 2 + (y - self.centreY) ** 2)

    def describe(self):
        lines = ["map pixels=%d placed=%d grid=%dx%d scale=%d,%d max=%d,%d centre=%d,%d %s" % (
            self.pixels, self.placed, self.gridW, self.gridH, self.scaleX, self.scaleY, self.maxX, self.maxY,
            self.centreX, self.centreY, "grid" if self.isGrid else "positions")]
        for i in range(self.pixels):
            x, y = self.xy[2 * i], self.xy[2 * i + 1]
            lines.append("%d -" % i if x == 255 else "%d %d %d" % (i, x, y))
        return "\n".join(lines) + "\n"


def isqrt(n):
    b = 1 << 30
    while b > n:
        b >>= 2
    r = 0
    while b != 0:
        if n >= r + b:
            n -= r + b
            r = (r >> 1) + b
        else:
            r >>= 1
        b >>= 2
    return r


# --------------------------------------------------------------- renderer

MODES = ["rainbow2d", "ripple2d", "plasma", "lava2d", "radar", "fire2d", "rain", "fireworks", "stars", "text"]

RAINBOW = [[255, 0, 0], [255, 255, 0], [0, 255, 0], [0, 255, 255], [0, 0, 255], [255, 0, 255]]
LAVA = [[20, 0, 0], [180, 10, 0], [255, 90, 0], [255, 200, 40]]
FIRE = [[0, 0, 0], [160, 0, 0], [255, 80, 0], [255, 200, 0], [255, 255, 180]]
RAIN = [[0, 0, 0], [0, 90, 10], [0, 255, 60], [200, 255, 200]]

ATAN = [0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 25, 26, 27, 28, 29,
        29, 30, 31, 31, 32]

FONT_ROWS = """
00 00 00 00 00|00 00 5F 00 00|00 07 00 07 00|14 7F 14 7F 14|24 2A 7F 2A 12
23 13 08 64 62|36 49 55 22 50|00 05 03 00 00|00 1C 22 41 00|00 41 22 1C 00
08 2A 1C 2A 08|08 08 3E 08 08|00 50 30 00 00|08 08 08 08 08|00 60 60 00 00
20 10 08 04 02|3E 51 49 45 3E|00 42 7F 40 00|42 61 51 49 46|21 41 45 4B 31
18 14 12 7F 10|27 45 45 45 39|3C 4A 49 49 30|01 71 09 05 03|36 49 49 49 36
06 49 49 29 1E|00 36 36 00 00|00 56 36 00 00|08 14 22 41 00|14 14 14 14 14
00 41 22 14 08|02 01 51 09 06|32 49 79 41 3E|7E 11 11 11 7E|7F 49 49 49 36
3E 41 41 41 22|7F 41 41 22 1C|7F 49 49 49 41|7F 09 09 09 01|3E 41 49 49 7A
7F 08 08 08 7F|00 41 7F 41 00|20 40 41 3F 01|7F 08 14 22 41|7F 40 40 40 40
7F 02 0C 02 7F|7F 04 08 10 7F|3E 41 41 41 3E|7F 09 09 09 06|3E 41 51 21 5E
7F 09 19 29 46|46 49 49 49 31|01 01 7F 01 01|3F 40 40 40 3F|1F 20 40 20 1F
3F 40 38 40 3F|63 14 08 14 63|07 08 70 08 07|61 51 49 45 43|00 7F 41 41 00
02 04 08 10 20|00 41 41 7F 00|04 02 01 02 04|40 40 40 40 40|00 01 02 04 00
20 54 54 54 78|7F 48 44 44 38|38 44 44 44 20|38 44 44 48 7F|38 54 54 54 18
08 7E 09 01 02|0C 52 52 52 3E|7F 08 04 04 78|00 44 7D 40 00|20 40 44 3D 00
7F 10 28 44 00|00 41 7F 40 00|7C 04 18 04 78|7C 08 04 04 78|38 44 44 44 38
7C 14 14 14 08|08 14 14 18 7C|7C 08 04 04 08|48 54 54 54 20|04 3F 44 40 20
3C 40 40 20 7C|1C 20 40 20 1C|3C 40 30 40 3C|44 28 10 28 44|0C 50 50 50 3C
44 64 54 4C 44|00 08 36 41 00|00 00 7F 00 00|00 41 36 08 00|08 04 08 10 08
"""
FONT = [int(b, 16) for b in FONT_ROWS.replace("|", " ").split()]
assert len(FONT) == 95 * 5


def atan8(dx, dy):
    ax, ay = abs(dx), abs(dy)
    if ax == 0 and ay == 0:
        return 0
    if ay >= ax:
        t = ATAN[tdiv(32 * ax, ay)]
    else:
        t = 64 - ATAN[tdiv(32 * ay, ax)]
    if dx >= 0 and dy > 0:
        return 128 - t
    if dx >= 0:
        return t
    if dy > 0:
        return 128 + t
    return (256 - t) & 255


def own_palette(mode, colour):
    name = MODES[mode] if 0 <= mode < len(MODES) else ""
    if name == "lava2d":
        return LAVA
    if name == "fire2d":
        return FIRE
    if name == "rain":
        return RAIN
    if name in ("stars", "text"):
        return [list(colour)]
    return RAINBOW


def mix(a, b, f):
    return (a + tdiv((b - a) * f + (128 if b > a else -128), 256)) & 255


def pal_at(pal, v, wrap):
    n = len(pal)
    if n == 1:
        return list(pal[0])
    vi = v & 255
    m = n if wrap else n - 1
    s = vi * m
    i = s >> 8
    f = s & 255
    a = pal[i % n]
    b = pal[(i + 1) % n]
    return [mix(a[c], b[c], f) for c in range(3)]


def lowbias32(v):
    v &= M32
    v ^= v >> 16
    v = (v * 0x7FEB352D) & M32
    v ^= v >> 15
    v = (v * 0x846CA68B) & M32
    v ^= v >> 16
    return v


def noise2(x, y):
    xi, yi = x >> 8, y >> 8
    fx, fy = x & 255, y & 255
    sx = tdiv(fx * fx * (765 - 2 * fx), 255 * 255)
    sy = tdiv(fy * fy * (765 - 2 * fy), 255 * 255)

    def h(a, b):
        return lowbias32(((a * 73856093) & M32) ^ ((b * 19349663) & M32)) & 255

    nw = h(xi, yi)
    ne = h((xi + 1) & M32, yi)
    sw = h(xi, (yi + 1) & M32)
    se = h((xi + 1) & M32, (yi + 1) & M32)
    return mix(mix(nw, ne, sx), mix(sw, se, sx), sy)


def s16(v):
    return ((v + 32768) & 65535) - 32768


class Particle:
    __slots__ = ("x", "y", "vx", "vy", "life", "hue")

    def __init__(self):
        self.x = self.y = self.vx = self.vy = self.life = self.hue = 0


class Fx2d:
    def __init__(self, mode, coords):
        self.mode = mode
        self.c = coords
        self.time = 0
        self.stepAcc = 0
        self.seed = 1234
        self.particles = [Particle() for _ in range(32)]
        self.out = [0] * (3 * coords.pixels)
        self.pal = RAINBOW
        self.full_launches = 0  # launches that found every slot busy (for the tests' notes)
        W, H = coords.gridW, coords.gridH
        G = W * H
        self.W, self.H, self.G = W, H, G
        name = MODES[mode] if 0 <= mode < len(MODES) else ""
        self.state = None
        if name == "fire2d":
            self.state = [0] * G
        elif name == "rain":
            self.state = [0] * (G + 3 * W)
            for i in range(W):
                self.rain_restart(i)
        elif name == "fireworks":
            self.state = [0] * (3 * G)
        elif name == "stars":
            self.state = [0] * (2 * G)

    def rnd(self):
        s = self.seed
        s ^= (s << 13) & M32
        s ^= s >> 17
        s ^= (s << 5) & M32
        self.seed = s
        return s

    # rain drops: position low byte, high byte, speed after the G intensities
    def rain_pos(self, i):
        at = self.G + 3 * i
        return s16(self.state[at] | (self.state[at + 1] << 8))

    def rain_set(self, i, p):
        at = self.G + 3 * i
        p &= 0xFFFF
        self.state[at] = p & 255
        self.state[at + 1] = p >> 8

    def rain_restart(self, i):
        self.rain_set(i, -(self.rnd() % (16 * self.H + 16)))
        self.state[self.G + 3 * i + 2] = 4 + self.rnd() % 9

    def render(self, colour, speed, text):
        self.pal = own_palette(self.mode, colour)
        self.time = (self.time + speed * 33) & M32
        if 5 <= self.mode <= 8:
            self.stepAcc = (self.stepAcc + speed * 33) & M32
            n = 0
            while n < 4 and self.stepAcc >= 1000:
                self.stepAcc -= 1000
                n += 1
                [self.fire_step, self.rain_step, self.fireworks_step, self.stars_step][self.mode - 5]()
            if n == 4:
                self.stepAcc = 0
        self.text = text
        c = self.c
        for i in range(c.pixels):
            x, y = c.xy[2 * i], c.xy[2 * i + 1]
            if x == 255 or not (0 <= self.mode <= 9):
                col = [0, 0, 0]
            elif self.mode <= 4:
                X, Y = c.pos(i)
                col = self.pos_px(X, Y)
            else:
                if c.isGrid:
                    cx, cy = x, y
                else:
                    cx = tdiv(x * (c.gridW - 1) + tdiv(c.maxX, 2), c.maxX) if c.maxX != 0 else 0
                    cy = tdiv(y * (c.gridH - 1) + tdiv(c.maxY, 2), c.maxY) if c.maxY != 0 else 0
                col = self.grid_px(cx, cy)
            self.out[3 * i] = col[0] & 255
            self.out[3 * i + 1] = col[1] & 255
            self.out[3 * i + 2] = col[2] & 255

    def pos_px(self, X, Y):
        T = self.time
        c = self.c
        d = c.dist(X, Y)
        cX, cY = c.centreX, c.centreY
        m = self.mode
        if m == 0:
            a = (T >> 14) & 255
            p = ((X - cX) * (S(a + 64) - 128) + (Y - cY) * (S(a) - 128) + 65536) >> 7
            return pal_at(self.pal, (p + (T >> 10)) & 255, True)
        if m == 1:
            w = S(4 * d - (T >> 8))
            k = (w * w >> 8) + 1
            base = pal_at(self.pal, (d + (T >> 11)) & 255, True)
            return [ch * k >> 8 for ch in base]
        if m == 2:
            v = (S(2 * X + (T >> 9)) + S(3 * Y - (T >> 10)) + S(X + Y + (T >> 11)) + S(2 * d + (T >> 9))) >> 2
            return pal_at(self.pal, (v + (T >> 10)) & 255, True)
        if m == 3:
            nx = (tdiv(X * 256, 48) + (T >> 8)) & M32
            ny = (tdiv(Y * 256, 48) + (T >> 9)) & M32
            na = noise2(nx, ny)
            nb = noise2((2 * nx + 5000 - (T >> 8)) & M32, (2 * ny + 9000) & M32)
            v = tdiv((tdiv(2 * na + nb, 3) - 40) * 255, 175)
            v = max(0, min(255, v))
            return pal_at(self.pal, v, False)
        a = atan8(X - cX, Y - cY)
        l = ((T >> 9) - a) & 255
        mm = 255 - tdiv(l * 255, 96) if l < 96 else 0
        k = (mm * mm >> 8) + 1
        base = pal_at(self.pal, (2 * d + (T >> 11)) & 255, True)
        return [ch * k >> 8 for ch in base]

    def grid_px(self, cx, cy):
        off = cy * self.W + cx
        G = self.G
        m = self.mode
        st = self.state
        if m == 5 or m == 6:
            return pal_at(self.pal, st[off], False)
        if m == 7:
            return [st[3 * off], st[3 * off + 1], st[3 * off + 2]]
        if m == 8:
            base = pal_at(self.pal, st[G + off], True)
            return [ch * (st[off] + 1) >> 8 for ch in base]
        # text
        units = (self.text or "LUMAVEX").encode("utf-16-le")
        codes = [units[k] | (units[k + 1] << 8) for k in range(0, len(units), 2)][:32]
        wide = 6 * len(codes)
        s = tdiv(self.time, 6250) % (wide + self.W)
        col = cx + s - self.W
        row = cy - tdiv(self.H - 7, 2)
        if 0 <= col < wide and col % 6 < 5 and 0 <= row <= 6:
            ch = codes[tdiv(col, 6)]
            if 32 <= ch <= 126 and (FONT[(ch - 32) * 5 + col % 6] >> row) & 1:
                return pal_at(self.pal, (4 * col) & 255, True)
        return [0, 0, 0]

    def fire_step(self):
        W, H = self.W, self.H
        heat = self.state
        for i in range(len(heat)):
            d = self.rnd() % (tdiv(600, H) + 11)
            heat[i] = heat[i] - d if heat[i] > d else 0
        for i in range(H - 1):
            for j in range(W):
                jl = j - 1 if j > 0 else j
                jr = j + 1 if j < W - 1 else j
                i2 = i + 2 if i + 2 < H else i + 1
                heat[i * W + j] = tdiv(heat[(i + 1) * W + jl] + heat[(i + 1) * W + j] + heat[(i + 1) * W + jr]
                                       + heat[i2 * W + j], 4)
        for j in range(W):
            if (self.rnd() & 255) < 80:
                heat[(H - 1) * W + j] = 180 + self.rnd() % 76

    def rain_step(self):
        W, H, G = self.W, self.H, self.G
        st = self.state
        for k in range(G):
            b = st[k]
            st[k] = b - (b >> 3) - (1 if b > 0 else 0)
        for i in range(W):
            p = self.rain_pos(i) + st[G + 3 * i + 2]
            if (p >> 4) < H + 4:
                self.rain_set(i, p)
                if p >= 0 and (p >> 4) < H:
                    st[(p >> 4) * W + i] = 255
            else:
                self.rain_restart(i)

    def stars_step(self):
        G = self.G
        st = self.state
        for k in range(G):
            b = st[k]
            st[k] = b - (b >> 4) - (1 if b > 0 else 0)
        for _ in range(tdiv(G, 64) + 1):
            if (self.rnd() & 255) < 64:
                p = self.rnd() % G
                st[p] = 255
                st[G + p] = self.rnd() & 255

    def fireworks_step(self):
        W, H = self.W, self.H
        st = self.state
        for k in range(len(st)):
            b = st[k]
            st[k] = b - (b >> 2) - (1 if b > 0 else 0)
        ps = self.particles
        if not any(p.life != 0 and p.hue == 255 for p in ps):
            if (self.rnd() & 255) < 8:
                free = [p for p in ps if p.life == 0]
                if free:
                    h = tdiv(64 * H * (40 + self.rnd() % 35), 100)
                    c = self.rnd() % W
                    r = free[0]
                    r.x = c * 64 + 32
                    r.y = (H - 1) * 64 + 32
                    r.vx = 0
                    r.vy = s16(-isqrt(4 * h))
                    r.life = 255
                    r.hue = 255
                else:
                    self.full_launches += 1
        for p in ps:
            if p.life == 0:
                continue
            p.x = s16(p.x + p.vx)
            p.y = s16(p.y + p.vy)
            p.vy = s16(p.vy + 2)
            if p.hue == 255 and p.vy >= 0:
                m = 24 + self.rnd() % 24
                t = self.rnd() & 255
                p.life = 0
                made = 0
                for q in ps:
                    if made >= 20:
                        break
                    if q.life != 0:
                        continue
                    a = tdiv(made * 256, 20) & 255
                    q.x, q.y = p.x, p.y
                    q.vx = s16(tdiv(m * (S(a) - 128), 128))
                    q.vy = s16(tdiv(m * (S(a + 64) - 128), 128))
                    q.life = 30 + self.rnd() % 20
                    q.hue = min(t + 3 * made, 254)
                    made += 1
                continue
            rocket = p.hue == 255
            if not rocket:
                p.vx = s16(p.vx - tdiv(p.vx, 16))
                p.life -= 1
            cx, cy = p.x >> 6, p.y >> 6
            if p.x < 0 or cx >= W or cy >= H:
                p.life = 0
                continue
            if cy < 0:
                continue
            if rocket:
                col = [255, 200, 120]
            else:
                k = min(tdiv(p.life * 255, 40), 255) + 1
                col = [ch * k >> 8 for ch in pal_at(self.pal, p.hue, True)]
            o = 3 * (cy * W + cx)
            for ch in range(3):
                st[o + ch] = max(st[o + ch], col[ch])


# ------------------------------------------------------------------- runs

def load_layout(arg):
    if arg.startswith("{"):
        return json.loads(arg)
    if arg == "-":
        return json.load(sys.stdin)
    with open(arg, encoding="utf-8") as f:
        return json.load(f)


def parse_colour(text):
    v = int(text, 16)
    return [(v >> 16) & 255, (v >> 8) & 255, v & 255]


def frames(case):
    """Yields every frame's bytes of one case."""
    coords = Coords(read_layout(case["layout"]), case["pixels"])
    fx = Fx2d(MODES.index(case["mode"]), coords)
    speeds = case.get("speed", [50])
    colour = parse_colour(case.get("color", "ff8000"))
    text = case.get("text", "")
    for f in range(case.get("frames", 300)):
        fx.render(colour, speeds[f % len(speeds)], text)
        yield bytes(fx.out)
    case["_full_launches"] = fx.full_launches


def case_hash(case):
    h = hashlib.sha256()
    for frame in frames(case):
        h.update(frame)
    return h.hexdigest()


def golden(cases):
    out = []
    for case in cases:
        out.append(("case:" + case["name"], case_hash(case)))
    return out


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    c = sub.add_parser("coords")
    c.add_argument("--pixels", type=int, required=True)
    c.add_argument("layout")
    r = sub.add_parser("render")
    r.add_argument("--mode", required=True)
    r.add_argument("--pixels", type=int, required=True)
    r.add_argument("--frames", type=int, default=300)
    r.add_argument("--speed", default="50")
    r.add_argument("--color", default="ff8000")
    r.add_argument("--text", default="")
    r.add_argument("layout")
    g = sub.add_parser("golden")
    g.add_argument("--cases", required=True)
    k = sub.add_parser("check")
    k.add_argument("golden")
    k.add_argument("--cases", required=True)
    a = ap.parse_args()

    if a.cmd == "coords":
        sys.stdout.write(Coords(read_layout(load_layout(a.layout)), a.pixels).describe())
        return 0
    if a.cmd == "render":
        case = {"layout": load_layout(a.layout), "pixels": a.pixels, "mode": a.mode, "frames": a.frames,
                "speed": [int(s) for s in a.speed.split(",")], "color": a.color, "text": a.text}
        for frame in frames(case):
            sys.stdout.write(frame.hex() + "\n")
        return 0
    with open(a.cases, encoding="utf-8") as f:
        cases = json.load(f)
    if a.cmd == "golden":
        for name, digest in golden(cases):
            print(name, digest)
        full = [c["name"] for c in cases if c.get("_full_launches")]
        sys.stderr.write("cases with a launch while every slot was busy: %s\n" % (", ".join(full) or "none"))
        return 0
    expected = {}
    with open(a.golden, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and not line.startswith("#"):
                expected[parts[0]] = parts[1]
    bad = 0
    got = golden(cases)
    for name, digest in got:
        if expected.get(name) != digest:
            print("differs:", name, digest, "expected", expected.get(name))
            bad += 1
    missing = set(expected) - {n for n, _ in got}
    for name in sorted(missing):
        print("no case for golden line:", name)
        bad += 1
    if not bad:
        print("2D reference: all %d hashes agree" % len(got))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
