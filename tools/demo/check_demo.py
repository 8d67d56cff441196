#!/usr/bin/env python3
"""Checks a demo run against its own timeline.

  check_demo.py wav <out folder> <sounds folder> [walker]
      demo.wav is silent wherever demo.csv has no sound; each sound that plays alone is in
      the recording at its start, as its file played at its frequency, volume and pan; no
      bank plays one file twice in a row; and the walker (default "walker A") pans from left
      to right as it passes the camera.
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


def expected_sound(event, sounds, frames_total):
    """What the renderer's rules say the recording holds for this event: its first frame and
    its left and right samples from there on, for as long as it was heard."""
    channels, src = source_frames(os.path.join(sounds, event["title"] + ".wav"))
    frames = len(src) // channels
    vol, pan, rate = event["volume"], event["pan"], event["frequency_hz"]
    gains = (vol * min(1.0, 1.0 - pan), vol * min(1.0, 1.0 + pan))
    first = int(math.ceil(event["start_s"] * RATE))
    last = min(frames_total, int(math.ceil((event["start_s"] + event["duration_s"]) * RATE)))
    left, right = [], []
    for n in range(first, last):
        pos = (n / RATE - event["start_s"]) * rate
        i = int(math.floor(pos))
        if pos < 0 or i + 1 >= frames:
            left.append(0.0)
            right.append(0.0)
            continue
        frac = pos - i
        for c, side in ((0, left), (1, right)):
            k = c if channels == 2 else 0
            a, b = src[i * channels + k], src[(i + 1) * channels + k]
            side.append((a + (b - a) * frac) * gains[c])
    return first, left, right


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
    if all(x == 0 for x in data):
        p.add("demo.wav is silent")

    # Where the timeline says something plays (two frames of slack for rounding).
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

    # Every sound rebuilt from its own file as the renderer plays it, and all of them added
    # up: the recording must be that sum wherever a sound plays.
    rebuilt = [expected_sound(e, sounds, frames) for e in sounds_only]
    total_l, total_r = [0.0] * frames, [0.0] * frames
    for first, l, r in rebuilt:
        for i in range(len(l)):
            total_l[first + i] += l[i]
            total_r[first + i] += r[i]
    quiet = 0
    for e, (first, l, r) in zip(sounds_only, rebuilt):
        end = first + len(l)
        want = total_l[first:end] + total_r[first:end]
        got = left[first:end] + right[first:end]
        energy_want = sum(x * x for x in want)
        if len(want) < 100 or energy_want / len(want) < (2e-4) ** 2:
            quiet += 1  # a few quantisation steps: nothing to compare
            continue
        corr = correlation(got, want)
        ratio = math.sqrt(sum(x * x for x in got) / energy_want)
        if corr < 0.98 or not 0.9 < ratio < 1.1:
            p.add("%.3f s %s %s: correlation %.3f, level ratio %.3f with what should play"
                  % (e["start_s"], e["character"], e["title"], corr, ratio))
    print("%d sounds compared with their files, %d too quiet to compare"
          % (len(sounds_only) - quiet, quiet))

    # Several files per bank: the module never plays one file twice in a row from a bank.
    last = {}
    for e in sounds_only:
        bank = (e["category"], e["slot"])
        if last.get(bank) == e["title"]:
            p.add("%.3f s: %s played twice in a row" % (e["start_s"], e["title"]))
        last[bank] = e["title"]

    # The walker's own part of the recording (the others' rebuilt sounds taken away), side
    # against side, step by step.
    balances = []
    for e, (first, l, r) in zip(sounds_only, rebuilt):
        if e["character"] != walker:
            continue
        end = first + len(l)
        own_l = [left[first + i] - (total_l[first + i] - l[i]) for i in range(len(l))]
        own_r = [right[first + i] - (total_r[first + i] - r[i]) for i in range(len(r))]
        el, er = sum(x * x for x in own_l), sum(x * x for x in own_r)
        if len(l) < 100 or (el + er) / (2 * len(l)) < (1e-3) ** 2:
            continue  # too far away to measure a side
        balance = (er - el) / (er + el)
        balances.append(balance)
        if abs(e["pan"]) > 0.1 and (balance > 0) != (e["pan"] > 0):
            p.add("%.3f s: pan %.3f but balance %.3f" % (e["start_s"], e["pan"], balance))
    if len(balances) < 6:
        p.add("%s has only %d sounds loud enough to measure" % (walker, len(balances)))
    else:
        print("%s balance by step: %s" % (walker, " ".join("%.2f" % b for b in balances)))
        if balances[0] > -0.3:
            p.add("%s starts at balance %.3f, not on the left" % (walker, balances[0]))
        if balances[-1] < 0.3:
            p.add("%s ends at balance %.3f, not on the right" % (walker, balances[-1]))
        rising = sum(1 for x, y in zip(balances, balances[1:]) if y > x)
        if rising < len(balances) - 2:
            p.add("%s's balance does not move steadily to the right" % walker)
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
