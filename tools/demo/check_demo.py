#!/usr/bin/env python3
"""Checks a demo run against its own timeline.

  check_demo.py wav <out folder> <sounds folder> [walker]
      demo.wav is silent wherever demo.csv has no sound; each sound that plays alone is in
      the recording at its start, as its file played at its frequency, volume and pan; and
      the walker (default "walker A") pans from left to right as it passes the camera.
  check_demo.py page <out folder> <dumped DOM>
      the page as a browser rendered it (chromium --dump-dom) holds one mark per sound of
      demo.csv with its data, a hover text and its place on the time axis, and one lane per
      character.

Exits 1 with a list of what is wrong.
"""
import array
import csv
import html.parser
import math
import os
import sys
import wave

RATE = 44100


def read_events(out):
    with open(os.path.join(out, "demo.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    for r in rows:
        for key in ("start_s", "duration_s", "volume", "pan", "frequency_hz"):
            r[key] = float(r[key])
    return rows


def read_wav(path):
    with wave.open(path, "rb") as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    return channels, width, rate, data


class Problems:
    def __init__(self):
        self.items = []

    def add(self, text):
        self.items.append(text)

    def finish(self, what):
        if self.items:
            print("%s: %d problem(s)" % (what, len(self.items)))
            for item in self.items[:40]:
                print("  " + item)
            sys.exit(1)
        print("%s: ok" % what)


def source_frames(path):
    """The sound file's samples as floats (mono or interleaved stereo) and its layout."""
    channels, width, rate, data = read_wav(path)
    if width != 2:
        raise ValueError("%s is not 16-bit" % path)
    return channels, [x / 32768.0 for x in data]


def expected_window(event, sounds, first, count):
    """What the renderer's rules say the recording holds for this event, frames first.."""
    channels, src = source_frames(os.path.join(sounds, event["title"] + ".wav"))
    frames = len(src) // channels
    vol, pan, rate = event["volume"], event["pan"], event["frequency_hz"]
    gains = (vol * min(1.0, 1.0 - pan), vol * min(1.0, 1.0 + pan))
    out = []
    for n in range(first, first + count):
        pos = (n / RATE - event["start_s"]) * rate
        i = int(math.floor(pos))
        if pos < 0 or i + 1 >= frames:
            out.append((0.0, 0.0))
            continue
        frac = pos - i
        pair = []
        for c in range(2):
            k = c if channels == 2 else 0
            a, b = src[i * channels + k], src[(i + 1) * channels + k]
            pair.append((a + (b - a) * frac) * gains[c])
        out.append(tuple(pair))
    return out


def correlation(xs, ys):
    sxy = sum(x * y for x, y in zip(xs, ys))
    sxx = sum(x * x for x in xs)
    syy = sum(y * y for y in ys)
    if sxx == 0 or syy == 0:
        return 0.0
    return sxy / math.sqrt(sxx * syy)


def check_wav(out, sounds, walker):
    p = Problems()
    events = read_events(out)
    sounds_only = [e for e in events if e["kind"] == "sound"]
    channels, width, rate, data = read_wav(os.path.join(out, "demo.wav"))
    if (channels, width, rate) != (2, 2, RATE):
        p.add("demo.wav is %d channels, %d bytes, %d Hz" % (channels, width, rate))
        p.finish("wav")
    frames = len(data) // 2
    left = [data[2 * i] / 32768.0 for i in range(frames)]
    right = [data[2 * i + 1] / 32768.0 for i in range(frames)]
    if not sounds_only:
        p.add("the timeline has no sounds")
        p.finish("wav")

    # Where the timeline says something plays (a frame of slack for rounding).
    covered = bytearray(frames)
    for e in sounds_only:
        a = max(0, int(e["start_s"] * RATE) - 2)
        b = min(frames, int(math.ceil((e["start_s"] + e["duration_s"]) * RATE)) + 2)
        covered[a:b] = b"\x01" * (b - a)
    loud_outside = [i for i in range(frames)
                    if not covered[i] and (abs(data[2 * i]) > 1 or abs(data[2 * i + 1]) > 1)]
    if loud_outside:
        p.add("%d frames hold sound where the timeline has none (first at %.3f s)"
              % (len(loud_outside), loud_outside[0] / RATE))
    if all(x == 0 for x in data):
        p.add("demo.wav is silent")

    # Each sound that plays alone, compared with its own file as the renderer plays it.
    def overlaps(e):
        return any(o is not e and o["start_s"] < e["start_s"] + e["duration_s"] and
                   e["start_s"] < o["start_s"] + o["duration_s"] for o in sounds_only)

    alone = [e for e in sounds_only if not overlaps(e)]
    if len(alone) < len(sounds_only) // 2:
        p.add("only %d of %d sounds play alone" % (len(alone), len(sounds_only)))
    for e in alone:
        first = int(math.ceil(e["start_s"] * RATE))
        count = min(int(e["duration_s"] * RATE), frames - first - 3)
        if count < 100:
            continue
        expected = expected_window(e, sounds, first, count)
        best = None
        for lag in (-2, -1, 0, 1, 2):
            got = [(left[first + lag + i], right[first + lag + i]) for i in range(count)]
            flat_got = [v for pair in got for v in pair]
            flat_exp = [v for pair in expected for v in pair]
            r = correlation(flat_got, flat_exp)
            if best is None or r > best[0]:
                best = (r, flat_got, flat_exp)
        r, got, exp = best
        energy_got = sum(x * x for x in got)
        energy_exp = sum(x * x for x in exp)
        ratio = math.sqrt(energy_got / energy_exp) if energy_exp > 0 else float("inf")
        if r < 0.98 or not 0.9 < ratio < 1.1:
            p.add("%.3f s %s %s: correlation %.3f, level ratio %.3f with its file"
                  % (e["start_s"], e["character"], e["title"], r, ratio))

    # The walker's balance, side by side energy in each of its sounds that plays alone.
    walk = [e for e in alone if e["character"] == walker]
    if len(walk) < 6:
        p.add("%s has only %d sounds that play alone" % (walker, len(walk)))
    else:
        balances = []
        for e in walk:
            a = int(math.ceil(e["start_s"] * RATE))
            b = min(frames, a + int(e["duration_s"] * RATE))
            el = sum(x * x for x in left[a:b])
            er = sum(x * x for x in right[a:b])
            balance = (er - el) / (er + el)
            balances.append(balance)
            if abs(e["pan"]) > 0.1 and (balance > 0) != (e["pan"] > 0):
                p.add("%.3f s: pan %.3f but balance %.3f" % (e["start_s"], e["pan"], balance))
        if balances[0] > -0.3:
            p.add("%s starts at balance %.3f, not on the left" % (walker, balances[0]))
        if balances[-1] < 0.3:
            p.add("%s ends at balance %.3f, not on the right" % (walker, balances[-1]))
        rising = sum(1 for x, y in zip(balances, balances[1:]) if y > x)
        if rising < len(balances) - 2:
            p.add("%s's balance does not move steadily to the right: %s"
                  % (walker, " ".join("%.2f" % b for b in balances)))
        print("%s balance by step: %s" % (walker, " ".join("%.2f" % b for b in balances)))
    p.finish("wav")


class DomMarks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.sounds, self.hosts, self.lanes, self.svg = [], [], [], None
        self.open_mark = None
        self.text = ""

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if tag == "svg" and a.get("id") == "chart":
            self.svg = a
        elif tag == "g" and "lane" in classes:
            self.lanes.append(a.get("data-character"))
        elif tag == "rect" and "sound" in classes:
            a["hover"] = ""
            self.sounds.append(a)
            self.open_mark = a
        elif tag == "rect" and "host-step" in classes:
            a["hover"] = ""
            self.hosts.append(a)
            self.open_mark = a
        elif tag == "title" and self.open_mark is not None:
            self.text = ""

    def handle_data(self, data):
        self.text += data

    def handle_endtag(self, tag):
        if tag == "title" and self.open_mark is not None:
            self.open_mark["hover"] = self.text
        elif tag == "rect":
            self.open_mark = None


def check_page(out, dom_path):
    p = Problems()
    events = read_events(out)
    with open(dom_path, encoding="utf-8") as f:
        dom = DomMarks()
        dom.feed(f.read())
    if dom.svg is None:
        p.add("the page has no chart: its script did not run")
        p.finish("page")
    pps = float(dom.svg["data-px-per-second"])
    left = float(dom.svg["data-left"])
    sounds = [(i, e) for i, e in enumerate(events) if e["kind"] == "sound"]
    hosts = [e for e in events if e["kind"] == "host"]
    if len(dom.sounds) != len(sounds):
        p.add("%d sound marks for %d sounds" % (len(dom.sounds), len(sounds)))
    if len(dom.hosts) != len(hosts):
        p.add("%d host-step marks for %d host steps" % (len(dom.hosts), len(hosts)))
    characters = sorted({e["character"] for e in events})
    if sorted(dom.lanes) != characters:
        p.add("lanes %s for characters %s" % (dom.lanes, characters))
    by_index = {int(m["data-index"]): m for m in dom.sounds}
    for i, e in sounds:
        m = by_index.get(i)
        if m is None:
            p.add("no mark for sound %d (%s at %.3f s)" % (i, e["title"], e["start_s"]))
            continue
        for key, want in (("data-character", e["character"]), ("data-category", e["category"]),
                          ("data-slot", e["slot"]), ("data-title", e["title"]),
                          ("data-ground", e["ground"])):
            if m.get(key) != want:
                p.add("sound %d: %s is %r, not %r" % (i, key, m.get(key), want))
        for key, want in (("data-volume", e["volume"]), ("data-pan", e["pan"])):
            if abs(float(m.get(key, "nan")) - want) > 1e-6 + 1e-5 * abs(want):
                p.add("sound %d: %s is %s, not %s" % (i, key, m.get(key), want))
        hover = m["hover"]
        for part in (e["category"], e["slot"], e["character"], "volume %.4f" % e["volume"],
                     "pan %.3f" % e["pan"]):
            if part not in hover:
                p.add("sound %d: the hover text %r lacks %r" % (i, hover, part))
        x = float(m["x"])
        if abs(x - (left + e["start_s"] * pps)) > 0.5:
            p.add("sound %d at x %.1f, not where %.3f s lies" % (i, x, e["start_s"]))
    p.finish("page")


def main(argv):
    if len(argv) >= 4 and argv[1] == "wav":
        check_wav(argv[2], argv[3], argv[4] if len(argv) > 4 else "walker A")
    elif len(argv) == 4 and argv[1] == "page":
        check_page(argv[2], argv[3])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
