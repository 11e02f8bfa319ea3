#!/usr/bin/env python3
"""An independent reading of the music analysis for cross-checking: the same
rules written again with numpy's FFT in place of the app's own.

usage: music_reference.py PCM_FILE GAIN
PCM_FILE holds whole blocks of 1024 signed 16-bit little-endian samples; block
i is analysed at i * 1024 / 44100 s. Prints one JSON line per block.
Exits with 3 when numpy is not installed."""
import json
import math
import sys

try:
    import numpy as np
except ImportError:
    print("numpy is not installed for " + sys.executable, file=sys.stderr)
    sys.exit(3)

N = 1024
RATE = 44100


def half_up(x):
    return math.floor(x + 0.5)  # only used on positive values


def band_edges():
    e = [max(1, half_up(250 ** (i / 16) * 40 * 1024 / 44100)) for i in range(17)]
    for i in range(1, 17):
        if e[i] <= e[i - 1]:
            e[i] = e[i - 1] + 1
    return e


def main():
    path, gain = sys.argv[1], float(sys.argv[2])
    samples = np.fromfile(path, dtype="<i2")
    blocks = len(samples) // N
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(N) / (N - 1))
    edges = band_edges()
    clamp = lambda v: min(max(v, 0.0), 1.0)

    level_peak = bass_peak = mid_peak = treble_peak = all_peak = 0.001
    band_peaks = [0.001] * 16
    bass_avg = 0.0
    last_beat = None
    for b in range(blocks):
        x = samples[b * N:(b + 1) * N].astype(np.float64) / 32768.0
        mag = np.abs(np.fft.fft(x * window))
        rms = math.sqrt(float(np.dot(x, x)) / N)
        silent = rms < 0.002
        out = {"block": b, "edges": edges}

        level_peak = max(rms, level_peak * 0.997)
        out["level"] = 0.0 if silent else clamp(rms / level_peak * gain)

        bass_raw = float(np.mean(mag[1:4]))
        mid_raw = float(np.mean(mag[4:47]))
        treble_raw = float(np.mean(mag[47:186]))
        bass_peak = max(bass_raw, bass_peak * 0.997)
        mid_peak = max(mid_raw, mid_peak * 0.997)
        treble_peak = max(treble_raw, treble_peak * 0.997)
        bass = 0.0 if silent else clamp(bass_raw / bass_peak * gain)
        out["bass"] = bass
        out["mid"] = 0.0 if silent else clamp(mid_raw / mid_peak * gain)
        out["treble"] = 0.0 if silent else clamp(treble_raw / treble_peak * gain)

        raw = [float(np.mean(mag[edges[m]:edges[m + 1]])) for m in range(16)]
        all_peak = max(max(raw), all_peak * 0.997)
        bands_self, bands_floor = [], []
        for m in range(16):
            band_peaks[m] = max(raw[m], band_peaks[m] * 0.995)
            bands_self.append(0.0 if silent else clamp(raw[m] / band_peaks[m] * gain))
            ref = max(band_peaks[m], all_peak * 0.2)
            bands_floor.append(0.0 if silent else clamp(raw[m] / ref * gain))
        out["bands_self"] = bands_self
        out["bands_floor"] = bands_floor

        k = 2 + int(np.argmax(mag[2:edges[16]]))  # first of equal maxima
        out["peak_hz"] = 0.0 if silent else k * RATE / N
        out["peak_mag"] = 0.0 if silent else float(mag[k])

        now_ns = b * N * 10**9 // RATE
        ms_since = None if last_beat is None else (now_ns - last_beat) // 10**6
        beat = (not silent and bass_raw > bass_avg * (1.5 - (gain - 1) * 0.25)
                and bass > 0.35 and (ms_since is None or ms_since > 230))
        if beat:
            last_beat = now_ns
        out["beat"] = beat
        bass_avg = bass_avg * 0.93 + bass_raw * 0.07
        print(json.dumps(out))


main()
