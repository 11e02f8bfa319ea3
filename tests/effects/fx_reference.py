#!/usr/bin/env python3
"""A second, independent strip renderer, written only from the rules the app's
renderer follows, used to check the app's frames byte for byte.

Standard library only. Python integers do not overflow and `//` floors, so
every division here goes through tdiv (truncation toward zero) and every value
the rules keep to 32 bits is masked explicitly.

    fx_reference.py render [--leds N] [--frames F] [--dt 25[,16,...]]
                           [--color rrggbb] (--template KEY | RECIPE.json | -)
        prints every frame's bytes as one line of lower-case hex
    fx_reference.py golden [--cases FILE]
        prints "name sha256" for every template and every case
    fx_reference.py check GOLDEN [--cases FILE]
        compares those hashes with a file; exit status 1 on any difference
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


def tmod(a, b):
    # remainder in 0..b-1 for b > 0
    return a % b


SINE = [math.floor(128 + 127.5 * math.sin(2 * math.pi * i / 256)) for i in range(256)]

TYPES = ["fill", "rainbow", "blocks", "comet", "wave", "sparkle", "fire", "breathe", "noise"]
BLENDS = ["over", "add", "mask", "max"]


# ---------------------------------------------------------------- recipe JSON

class RecipeError(Exception):
    pass


def _num(obj, key, default):
    v = obj.get(key)
    if v is None:
        return default
    if isinstance(v, bool) or not isinstance(v, (int, float)):
        raise RecipeError(key)
    return int(v)  # int() truncates toward zero


def _text(obj, key):
    v = obj.get(key)
    if v is None:
        return None
    if not isinstance(v, str):
        raise RecipeError(key)
    return v


def read_layer(obj):
    if not isinstance(obj, dict):
        raise RecipeError("layer")
    t = _text(obj, "type")
    if t is None:
        t = "fill"
    c = _text(obj, "color")
    b = _text(obj, "blend")
    layer = {
        "type": t,
        "color": "current" if c is None else c,
        "blend": ("mask" if t == "breathe" else "over") if b is None else b,
        "speed": _num(obj, "speed", 0),
        "size": _num(obj, "size", 50),
        "amount": _num(obj, "amount", 50),
        "fade": _num(obj, "fade", 50),
        "opacity": _num(obj, "opacity", 100),
        "from": 0,
        "to": 100,
        "mirror": obj.get("mirror") is True,
        "bounce": obj.get("bounce") is True,
        "on": obj.get("on") is not False,
    }
    r = obj.get("range")
    if r is not None:
        if not isinstance(r, list) or len(r) < 2:
            raise RecipeError("range")
        for v in r[:2]:
            if isinstance(v, bool) or not isinstance(v, (int, float)):
                raise RecipeError("range")
        layer["from"] = int(r[0])
        layer["to"] = int(r[1])
    return layer


def read_recipe(obj):
    palette = obj.get("palette")
    if palette is None:
        palette = []
    if not isinstance(palette, list) or not all(isinstance(p, str) for p in palette):
        raise RecipeError("palette")
    layers = obj.get("layers")
    if layers is None:
        layers = []
    if not isinstance(layers, list):
        raise RecipeError("layers")
    return {"palette": list(palette), "layers": [read_layer(l) for l in layers]}


# ---------------------------------------------------------------- templates
# Bottom layer first; a field a layer does not give keeps the layer default.

def L(type_, color=None, **kw):
    d = {"type": type_}
    if color is not None:
        d["color"] = color
    d.update(kw)
    return d


TEMPLATES = [
    ("sunset_sea", ["#ff5e3a", "#ff9a3c", "#2a6fdb", "#0b1d51"], [
        L("fill", "palette", speed=12),
        L("wave", "#ffffff", size=35, amount=80, speed=-30, blend="add", opacity=35),
        L("sparkle", "#ffffff", amount=6, fade=40, blend="add")]),
    ("ocean", ["#003a6e", "#0070c0", "#00a6d6", "#003a6e"], [
        L("fill", "palette", speed=10),
        L("wave", "#ffffff", size=25, amount=70, speed=20, blend="add", opacity=30),
        L("wave", "#ffffff", size=60, amount=45, speed=-12, blend="mask")]),
    ("aurora", ["#00ff90", "#00a0ff", "#8000ff", "#00ff90"], [
        L("fill", "palette", speed=10),
        L("wave", "#ffffff", size=40, amount=85, speed=18, blend="mask"),
        L("wave", "#ffffff", size=70, amount=40, speed=-11, blend="mask")]),
    ("clouds", [], [
        L("fill", "#2a6fdb"),
        L("noise", "#ffffff", size=40, amount=60, fade=0, speed=10, blend="add", opacity=70)]),
    ("lava", ["#1a0000", "#8b0000", "#ff4500", "#ffb000"], [
        L("noise", "palette", size=55, amount=45, speed=12)]),
    ("campfire", [], [
        L("fire", "rainbow", speed=55, amount=60, fade=45, mirror=True)]),
    ("starry_night", [], [
        L("fill", "#020414"),
        L("sparkle", "#ffffff", amount=12, fade=20, blend="add"),
        L("sparkle", "#8fb4ff", amount=6, fade=10, blend="add")]),
    ("rainy_night", [], [
        L("fill", "#04101e"),
        L("comet", "#7aa6d8", amount=100, size=10, speed=-38, blend="add", opacity=70),
        L("sparkle", "#ffffff", amount=4, fade=80, blend="add")]),
    ("forest", ["#0b3d0b", "#2e7d32", "#9ccc65", "#0b3d0b"], [
        L("fill", "palette", speed=6),
        L("wave", "#fff3b0", size=40, amount=60, speed=10, blend="add", opacity=25)]),
    ("spring_festival", ["#c00000", "#ff3000", "#ffb000", "#c00000"], [
        L("fill", "palette", speed=20),
        L("sparkle", "#ffd060", amount=20, fade=45, blend="add")]),
    ("mid_autumn", ["#ff8c00", "#ffd166", "#ff8c00"], [
        L("blocks", "palette", size=20, fade=60, speed=4),
        L("breathe", speed=15, fade=60)]),
    ("christmas", ["#d01010", "#10a020"], [
        L("blocks", "palette", size=10, fade=30, speed=8),
        L("sparkle", "#ffffff", amount=15, fade=50, blend="add")]),
    ("halloween", ["#ff6a00", "#6a00ff"], [
        L("blocks", "palette", size=15, fade=40, speed=10),
        L("sparkle", "#ff2a00", amount=10, fade=70, blend="add")]),
    ("canada_day", ["#d80621", "#ffffff"], [
        L("blocks", "palette", size=20, fade=15, speed=8),
        L("comet", "#ffffff", amount=20, size=10, speed=50, blend="add", opacity=70)]),
    ("valentine", ["#ff2d6f", "#ff9ab8", "#c2185b", "#ff2d6f"], [
        L("fill", "palette", speed=15),
        L("breathe", speed=25, fade=40)]),
    ("new_year", [], [
        L("comet", "rainbow", amount=20, size=40, speed=42, mirror=True),
        L("sparkle", "#ffd060", amount=35, fade=70, blend="add")]),
    ("stairs", [], [
        L("fill", "#3a2410"),
        L("comet", "#ffd8a0", amount=0, size=12, speed=28, blend="add")]),
    ("reading", [], [
        L("fill", "#ffdcae")]),
    ("party", [], [
        L("rainbow", amount=20, speed=40),
        L("wave", size=25, amount=90, speed=-60, blend="mask"),
        L("sparkle", "#ffffff", amount=25, fade=80, blend="add")]),
    ("team", ["#0033a0", "#ffffff"], [
        L("blocks", "palette", size=25, fade=20, speed=6),
        L("comet", "#ffffff", amount=20, size=15, speed=45, blend="add", opacity=80)]),
    ("warning", [], [
        L("wave", "#ff8000", size=50, amount=100, speed=25)]),
    ("calm", [], [
        L("fill", "#ff9a4d"),
        L("breathe", speed=12, fade=15)]),
]


def template(key):
    for k, palette, layers in TEMPLATES:
        if k == key:
            obj = {"layers": [dict(l) for l in layers]}
            if palette:
                obj["palette"] = list(palette)
            return read_recipe(obj)
    raise KeyError(key)


# ---------------------------------------------------------------- renderer

def hex_colour(text):
    rest = text[1:]
    try:
        if not rest or not all(ch in "0123456789abcdefABCDEF" for ch in rest):
            raise ValueError
        v = int(rest, 16)
    except ValueError:
        v = 0
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255)


def mix1(x, y, f):
    return x + tdiv((y - x) * f + (128 if y > x else -128), 256)


def mix(x, y, f):
    return tuple(mix1(x[k], y[k], f) for k in range(3))


def scale(o, a):
    return tuple((c * (a + 1)) >> 8 for c in o)


def hue_rgb(h):
    x = h * 6
    sector = x >> 16
    f = (x >> 8) & 255
    g = 255 - f
    return [(255, f, 0), (g, 255, 0), (0, 255, f), (0, g, 255), (f, 0, 255), (255, 0, g)][sector]


def hash8(v):
    v &= M32
    v ^= v >> 16
    v = (v * 0x7FEB352D) & M32
    v ^= v >> 15
    v = (v * 0x846CA68B) & M32
    v ^= v >> 16
    return v & 255


def smooth(f):
    return tdiv(f * f * (765 - 2 * f), 255 * 255)


def vnoise(x, y, px, py, sd):
    xi = tmod(x >> 8, px)
    yi = tmod(y >> 8, py)
    xi1 = tmod(xi + 1, px)
    yi1 = tmod(yi + 1, py)
    sx = smooth(x & 255)
    sy = smooth(y & 255)

    def H(a, b):
        return hash8((sd + a + b * 7919) & M32)

    top = mix1(H(xi, yi), H(xi1, yi), sx)
    bottom = mix1(H(xi, yi1), H(xi1, yi1), sx)
    return mix1(top, bottom, sy)


BLACK = (0, 0, 0)
WHITE = (255, 255, 255)


class Engine:
    def __init__(self, recipe, count):
        self.count = count
        self.seed = 2654435769
        self.out = bytearray(3 * count)
        self.layers = []
        self.palette = []
        self.state = []
        self.phase = []
        self.fire_acc = []
        self.update(recipe)

    @staticmethod
    def _compile(l):
        c = l["color"]
        if c.startswith("#"):
            mode = 0
        elif c == "palette":
            mode = 1
        elif c == "current":
            mode = 2
        elif c == "rainbow":
            mode = 3
        else:
            mode = 2
        d = dict(l)
        d["typeno"] = TYPES.index(l["type"]) if l["type"] in TYPES else -1
        d["blendno"] = BLENDS.index(l["blend"]) if l["blend"] in BLENDS else -1
        d["mode"] = mode
        d["fixed"] = hex_colour(c) if mode == 0 else (0, 0, 0)
        return d

    def update(self, recipe):
        new = [self._compile(l) for l in recipe["layers"][:4]]
        match = len(new) == len(self.layers) and all(
            a["typeno"] == b["typeno"] and a["mirror"] == b["mirror"] for a, b in zip(new, self.layers))
        self.layers = new
        self.palette = [hex_colour(p) for p in recipe["palette"][:8]]
        if match:
            return
        self.state = []
        self.phase = []
        self.fire_acc = []
        for l in self.layers:
            if l["typeno"] == 5:
                self.state.append(bytearray(2 * self.count))
            elif l["typeno"] == 6:
                self.state.append(bytearray(64))
            else:
                self.state.append(None)
            self.phase.append(0)
            self.fire_acc.append(0)

    def rnd(self):
        x = self.seed
        x ^= (x << 13) & M32
        x ^= x >> 17
        x ^= (x << 5) & M32
        self.seed = x
        return x

    # colours --------------------------------------------------------------
    def palette_at(self, pos, wrap):
        P = len(self.palette)
        if P == 0:
            return WHITE
        if P == 1:
            return self.palette[0]
        k = P if wrap else P - 1
        x = pos * k
        i0 = tmod(x >> 16, P)
        i1 = tmod((x >> 16) + 1, P)
        return mix(self.palette[i0], self.palette[i1], (x >> 8) & 255)

    def colour_at(self, l, pos, C):
        m = l["mode"]
        if m == 0:
            return l["fixed"]
        if m == 1:
            return self.palette_at(pos, l["speed"] != 0)
        if m == 2:
            return C
        return hue_rgb(pos)

    def heat_rgb(self, l, heat, C):
        if l["mode"] == 1 and len(self.palette) >= 2:
            return self.palette_at(heat * 257, False)
        if l["mode"] in (0, 2):
            base = l["fixed"] if l["mode"] == 0 else C
            if heat < 170:
                return mix(BLACK, base, tdiv(heat * 255, 170) & 255)
            return mix(base, WHITE, ((heat - 170) * 3) & 255)
        if heat < 85:
            return ((heat * 3) & 255, 0, 0)
        if heat < 170:
            return (255, ((heat - 85) * 3) & 255, 0)
        return (255, 255, ((heat - 170) * 3) & 255)

    # stateful layers --------------------------------------------------------
    def sparkle_update(self, i, m, dt):
        l = self.layers[i]
        b = self.state[i]
        d = tdiv(dt * 255, 3000 - 29 * l["fade"]) + 1
        thr = l["amount"] * dt * 5
        for j in range(m):
            b[2 * j] = b[2 * j] - d if b[2 * j] > d else 0
            self.rnd()
            if self.seed % 1000000 < thr:
                b[2 * j] = 255
                self.rnd()
                b[2 * j + 1] = self.seed & 255

    @staticmethod
    def fire_n(l):
        return tdiv((100 - l["size"]) * 48, 99) + 16

    def fire_advance(self, i, dt):
        l = self.layers[i]
        s = l["speed"]
        self.fire_acc[i] = (self.fire_acc[i] + dt * tdiv(abs(s) * 60, 50)) & M32
        N = self.fire_n(l)
        steps = 0
        while steps < 4 and self.fire_acc[i] >= 1000:
            self.fire_cells_step(l, self.state[i], N)
            self.fire_acc[i] -= 1000
            steps += 1
        if self.fire_acc[i] >= 1000:
            self.fire_acc[i] = 0

    def fire_cells_step(self, l, c, N):
        cool = (tdiv(l["fade"] * 80, 100) + 20) * 10
        chance = tdiv(l["amount"] * 150, 100) + 50
        for k in range(N):
            self.rnd()
            r = self.seed % (tdiv(cool, N) + 3)
            c[k] = c[k] - r if c[k] > r else 0
        for k in range(N - 1, 1, -1):
            c[k] = tdiv(c[k - 1] + 2 * c[k - 2], 3) & 255
        x = self.rnd()
        if (x & 255) < chance:
            j = self.rnd() % min(N, 7)
            y = self.rnd()
            c[j] = min(255, c[j] + 160 + (y % 96))

    # drawing ----------------------------------------------------------------
    def draw(self, i, t, u, C):
        l = self.layers[i]
        p = self.phase[i]
        p16 = p >> 16
        ty = l["typeno"]
        mode = l["mode"]
        if ty == 0:
            pos = (t + p16) & 65535 if mode in (1, 3) else t
            return self.colour_at(l, pos, C), 255
        if ty == 1:
            k = tdiv(l["amount"], 20) + 1
            return hue_rgb((t * k + p16) & 65535), 255
        if ty == 2:
            if mode == 1:
                K = len(self.palette)
            elif mode == 3:
                K = 6
            else:
                K = 2
            q = max(tdiv(100, l["size"]), 1)
            D = tdiv(K + q - 1, K)
            g = (((t + p16) & 65535) * K * D) & M32
            b = g >> 16
            f = g & 65535
            X = []
            for k in (0, 1):
                v = tmod(b + k, K)
                if mode == 1:
                    X.append(self.palette[v])
                elif mode == 3:
                    X.append(hue_rgb(tdiv(v * 65536, K) & 65535))
                elif v == 0:
                    X.append(l["fixed"] if mode == 0 else C)
                else:
                    X.append(BLACK)
            e = tdiv(l["fade"] * 65536, 100)
            if e != 0 and f > 65535 - e:
                o = mix(X[0], X[1], tdiv((f - (65535 - e)) * 255, e) & 255)
            else:
                o = X[0]
            return o, 255
        if ty == 3:
            H = tdiv(l["amount"], 20) + 1
            T = tdiv(l["size"] * 65536, 100)
            fwd = l["speed"] >= 0
            best, best_pos, best_k = 0, 0, 0
            for k in range(H):
                h = (tdiv(k * 65536, H) + p16) & 65535
                if l["bounce"]:
                    first = h < 32768
                    hp = (2 * h if first else 2 * (65535 - h)) & 65535
                    d = hp - t if first == fwd else t - hp
                    if d < 0:
                        continue
                else:
                    hp = h
                    d = (h - t) & 65535 if fwd else (t - h) & 65535
                if d < T:
                    v = tdiv(d * 255, T)
                    br = tdiv((255 - v) * (255 - v), 255)
                    if br > best:
                        best, best_pos, best_k = br, hp, k
            if best == 0:
                return BLACK, 0
            if mode == 1:
                o = self.palette[tmod(best_k, len(self.palette))]
            else:
                o = self.colour_at(l, best_pos, C)
            return scale(o, best), best
        if ty == 4:
            k = max(tdiv(100, l["size"]), 1)
            w = SINE[((t * k - p16) & 65535) >> 8]
            a = (255 - tdiv(l["amount"] * (255 - w), 100)) & 255
            return scale(self.colour_at(l, t, C), a), a
        if ty == 5:
            st = self.state[i]
            b = st[2 * u]
            a = (b * (b + 1)) >> 8
            if a == 0:
                return BLACK, 0
            h = st[2 * u + 1]
            if mode == 1:
                o = self.palette[tmod(h, len(self.palette))]
            elif mode == 3:
                o = hue_rgb((h << 8) & 65535)
            else:
                o = self.colour_at(l, t, C)
            return scale(o, a), a
        if ty == 6:
            cells = self.state[i]
            pos = 65535 - t if l["speed"] < 0 else t
            N = self.fire_n(l)
            h = (pos * (N - 1)) >> 8
            c = h >> 8
            heat = mix1(cells[c], cells[c + 1], h & 255) if c + 1 < N else cells[c]
            o = self.heat_rgb(l, heat, C)
            return o, max(o)
        if ty == 7:
            lo = tdiv(l["fade"] * 255, 100) & 255
            w = SINE[p16 >> 8]
            k = (lo + tdiv((255 - lo) * w, 255)) & 255
            return scale(self.colour_at(l, p16, C), k), 255
        if ty == 8:
            g = tdiv(100 - l["size"], 5) + 2
            x = (((t * g) >> 8) + ((p * g) >> 24)) & M32
            y = p >> 22
            sd = (i * 1000003) & M32
            k1 = vnoise(x, y, g, 4, sd)
            k2 = vnoise((2 * x) & M32, 2 * y, 2 * g, 8, (sd + 77777) & M32)
            v = tdiv((tdiv(2 * k1 + k2, 3) - 128) * (l["amount"] + 25), 25) + 128
            v = max(0, min(255, v))
            if mode == 1:
                return self.palette_at(v * 257, False), 255
            if mode == 3:
                return hue_rgb((v << 8) & 65535), 255
            lo = tdiv(l["fade"] * 255, 100) & 255
            a = (lo + tdiv((255 - lo) * v, 255)) & 255
            return scale(self.colour_at(l, t, C), a), a
        raise AssertionError("type")

    def blend(self, led, l, o, a, op):
        e = op + 1
        bl = l["blendno"]
        base = 3 * led
        if bl == 2:
            k = ((255 - op) + tdiv(op * max(o), 255)) & 255
        for c in range(3):
            px = self.out[base + c]
            oc = o[c]
            if bl == 1:
                v = min(255, px + ((oc * e) >> 8))
            elif bl == 2:
                v = (px * (k + 1)) >> 8
            elif bl == 3:
                v = max(px, (oc * e) >> 8)
            else:
                v = min(255, ((oc * e) >> 8) + ((px * (256 - ((a * e) >> 8))) >> 8))
            self.out[base + c] = v

    def render(self, C, dt):
        for k in range(len(self.out)):
            self.out[k] = 0
        for i, l in enumerate(self.layers):
            s = l["speed"]
            self.phase[i] = (self.phase[i] + dt * s * abs(s) * 859) & M32
            if not l["on"] or l["typeno"] == -1:
                continue
            lo = tdiv(self.count * l["from"], 100)
            hi = tdiv(self.count * l["to"], 100)
            if hi <= lo:
                continue
            n = hi - lo
            m = tdiv(n + 1, 2) if l["mirror"] else n
            if l["typeno"] == 5:
                self.sparkle_update(i, m, dt)
            elif l["typeno"] == 6:
                self.fire_advance(i, dt)
            step = tdiv(16777216, n)
            op = tdiv(l["opacity"] * 255, 100)
            for j in range(n):
                t = (j * step + tdiv(step, 2)) >> 8
                u = j
                if l["mirror"]:
                    t = (t - 32768) * 2 if t >= 32768 else (32767 - t) * 2
                    u = tdiv((m - 1) * t, 65535)
                o, a = self.draw(i, t, u, C)
                self.blend(lo + j, l, o, a, op)


# ---------------------------------------------------------------- runs

def run(recipe, leds, colour, frames, dts, then=None):
    """Yields every frame's bytes."""
    eng = Engine(recipe, leds)
    for f in range(frames):
        if then is not None and f == then["at"]:
            eng.update(read_recipe(then["recipe"]))
        eng.render(colour, dts[f % len(dts)])
        yield bytes(eng.out)


def golden(cases_file):
    colour = (255, 128, 0)
    results = []
    for key, _, _ in TEMPLATES:
        h = hashlib.sha256()
        for frame in run(template(key), 60, colour, 200, [25]):
            h.update(frame)
        results.append(("template:" + key, h.hexdigest()))
    if cases_file:
        with open(cases_file, encoding="utf-8") as f:
            cases = json.load(f)
        for case in cases:
            h = hashlib.sha256()
            c = hex_colour("#" + case.get("color", "ff8000"))
            for frame in run(read_recipe(case["recipe"]), case.get("leds", 60), c,
                             case.get("frames", 200), case.get("dt", [25]), case.get("then")):
                h.update(frame)
            results.append(("case:" + case["name"], h.hexdigest()))
    return results


def main(argv):
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    r = sub.add_parser("render")
    r.add_argument("--leds", type=int, default=60)
    r.add_argument("--frames", type=int, default=200)
    r.add_argument("--dt", default="25")
    r.add_argument("--color", default="ff8000")
    r.add_argument("--template")
    r.add_argument("recipe", nargs="?")
    g = sub.add_parser("golden")
    g.add_argument("--cases")
    c = sub.add_parser("check")
    c.add_argument("golden_file")
    c.add_argument("--cases")
    args = ap.parse_args(argv)

    if args.cmd == "render":
        if args.template:
            recipe = template(args.template)
        else:
            text = sys.stdin.read() if args.recipe in (None, "-") else open(args.recipe, encoding="utf-8").read()
            recipe = read_recipe(json.loads(text))
        dts = [int(x) for x in args.dt.split(",")]
        for frame in run(recipe, args.leds, hex_colour("#" + args.color), args.frames, dts):
            print(frame.hex())
        return 0
    results = golden(args.cases)
    if args.cmd == "golden":
        for name, h in results:
            print(name, h)
        return 0
    expected = {}
    with open(args.golden_file, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                name, h = line.split()
                expected[name] = h
    bad = 0
    for name, h in results:
        if expected.get(name) != h:
            print("MISMATCH", name, "reference", h, "file", expected.get(name))
            bad += 1
    missing = set(expected) - {n for n, _ in results}
    for name in sorted(missing):
        print("MISSING from the reference run:", name)
        bad += 1
    if not bad:
        print("reference renderer: all %d hashes agree" % len(results))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
