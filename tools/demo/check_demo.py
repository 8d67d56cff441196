#!/usr/bin/env python3
"""Checks a demo run against its own timeline.

  check_demo.py wav <out folder> <sounds folder> [walker] [name]
      demo.wav (or <name>.wav with <name>.csv) is silent wherever demo.csv has no sound; each sound that plays alone is in
      the recording at its start, as its file played at its frequency, volume and pan; no
      bank plays one file twice in a row; and the walker (default "walker A"; "-" for none)
      pans from left to right as it passes the camera.
  check_demo.py page <out folder> <dumped DOM>
      the page as a browser rendered it (chromium --dump-dom) holds one mark per sound of
      demo.csv with its data, a hover text and its place on the time axis, one lane per
      character, the recording's player and a playhead; and the page's own check (see
      check-page.sh) found that a click on a mark seeks there and the playhead follows.
  check_demo.py odd <run-demo.sh> <win32 build folder> <out folder> <sounds folder>
      the short scene plays on a copy of the odd pack that demo_odd_pack wrote, with a FIFO,
      a 700 MiB file and a name with control characters added: the run succeeds, its
      summary (in the console and in the page) names every file it could not use and why,
      escaped, the banks that fall back to concrete and those that stay silent, and the
      recording matches its timeline.
  check_demo.py ground <run-demo.sh> <win32 build folder> <out folder> <sounds folder> NAME...
      each ground's audition plays every bank the game plays there at least twice (the hard
      landing once) and nothing else, its summary lists the takes bank by bank and the banks
      never played, and its recording matches its timeline; an unknown ground is refused.
  check_demo.py off <run-demo.sh> <win32 build folder> <out folder> <odd sounds folder>
      the same without concrete's run_l files: the scene plays, the summary says that the
      module stays off, and every step goes to the host's own routine.

Exits 1 with a list of what is wrong.
"""
import array
import csv
import html
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import wave

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common",
                                "report"))
import page_dom  # noqa: E402

RATE = 44100


def read_events(out, name="demo"):
    with open(os.path.join(out, name + ".csv"), newline="") as f:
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


def ogg_frames(stream):
    """An Ogg Vorbis stream decoded by Debian's libsndfile (the oracle of the preview's own
    decoder), mixed down to one channel, and its rate."""
    import ctypes
    import tempfile

    class Info(ctypes.Structure):
        _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int),
                    ("channels", ctypes.c_int), ("format", ctypes.c_int),
                    ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]

    lib = ctypes.CDLL("libsndfile.so.1")
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Info)]
    lib.sf_readf_float.restype = ctypes.c_int64
    lib.sf_readf_float.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    lib.sf_close.argtypes = [ctypes.c_void_p]
    with tempfile.NamedTemporaryFile(suffix=".ogg") as f:
        f.write(stream)
        f.flush()
        info = Info()
        handle = lib.sf_open(f.name.encode(), 0x10, ctypes.byref(info))  # SFM_READ
        if not handle:
            raise ValueError("libsndfile cannot read the Ogg stream")
        values = (ctypes.c_float * (info.frames * info.channels))()
        got = lib.sf_readf_float(handle, values, info.frames)
        lib.sf_close(handle)
    n = info.channels
    return info.samplerate, [sum(values[k * n:(k + 1) * n]) / n for k in range(got)]


def source_frames(path):
    """The sound file's samples mixed down to one channel as floats, and its rate: RIFF/WAVE
    integer PCM (8 to 32 bit) or float (32, 64 bit), plain or extensible header, and Ogg
    Vorbis, bare or as a WAVE's data."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"OggS":
        return ogg_frames(data)
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s is not a RIFF/WAVE file" % path)
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data) and (fmt is None or body is None):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if tag == b"fmt ":
            fmt = data[pos + 8:pos + 8 + size]
        elif tag == b"data":
            body = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    if body[:4] == b"OggS":
        return ogg_frames(body)
    code, channels, rate = struct.unpack_from("<HHI", fmt, 0)
    bits = struct.unpack_from("<H", fmt, 14)[0]
    if code == 0xFFFE:
        code = struct.unpack_from("<H", fmt, 24)[0]
    width = bits // 8
    count = len(body) // (width * channels) * channels
    if code == 3:
        values = struct.unpack("<%d%s" % (count, "f" if bits == 32 else "d"),
                               body[:count * width])
    elif bits == 8:
        values = [(b - 128) / 128.0 for b in body[:count]]
    else:
        scale = float(1 << (bits - 1))
        values = [int.from_bytes(body[k * width:(k + 1) * width], "little", signed=True) / scale
                  for k in range(count)]
    mono = [sum(values[k:k + channels]) / channels for k in range(0, count, channels)]
    return rate, mono


def expected_sound(event, sounds, frames_total):
    """What the renderer's rules say the recording holds for this event: its first frame and
    its left and right samples from there on, for as long as it was heard."""
    _, src = source_frames(os.path.join(sounds, event["file"]))
    frames = len(src)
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
        value = src[i] + (src[i + 1] - src[i]) * (pos - i)
        left.append(value * gains[0])
        right.append(value * gains[1])
    return first, left, right


def correlation(xs, ys):
    sxy = sum(x * y for x, y in zip(xs, ys))
    sxx = sum(x * x for x in xs)
    syy = sum(y * y for y in ys)
    if sxx == 0 or syy == 0:
        return 0.0
    return sxy / math.sqrt(sxx * syy)


def listening_gain_db(out, name):
    """The gain the page says the recording was written with."""
    with open(os.path.join(out, name + ".html"), encoding="utf-8") as f:
        found = re.search(r'data-listening-gain-db="([-+0-9.eE]+)"', f.read())
    return float(found.group(1)) if found else None


# The recording's loudest value, 16-bit, where the listening gain puts it (-1 dBFS).
LISTENING_PEAK = round(32767 * 10 ** (-1 / 20.0))


def check_wav(out, sounds, walker, p=None, name="demo"):
    p = p or Problems()
    events = read_events(out, name)
    sounds_only = [e for e in events if e["kind"] == "sound"]
    channels, width, rate, data = read_wav(os.path.join(out, name + ".wav"))
    if (channels, width, rate) != (2, 2, RATE):
        p.add("demo.wav is %d channels, %d bytes, %d Hz" % (channels, width, rate))
        p.finish("wav")
    gain_db = listening_gain_db(out, name)
    if gain_db is None:
        p.add("the page does not give the recording's listening gain")
        p.finish("wav")
    # Compared in the game's own levels: the one gain taken back out.
    scale = 32768.0 * 10 ** (gain_db / 20.0)
    frames = len(data) // 2
    left = [data[2 * i] / scale for i in range(frames)]
    right = [data[2 * i + 1] / scale for i in range(frames)]
    if not sounds_only:
        p.add("the timeline has no sounds")
        p.finish("wav")
    if all(x == 0 for x in data):
        p.add("demo.wav is silent")
    elif abs(max(abs(x) for x in data) - LISTENING_PEAK) > 1:
        p.add("the recording peaks at %d, not at -1 dBFS (%d)"
              % (max(abs(x) for x in data), LISTENING_PEAK))
    print("listening gain %+.2f dB" % gain_db)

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
    # up: the recording must be that sum wherever a sound plays. A sound the renderer
    # cannot decode (MP3) is silent, with nothing to rebuild.
    unnamed = [e for e in sounds_only if not e["file"]]
    if unnamed:
        p.add("%d sounds name no file (first at %.3f s)" % (len(unnamed), unnamed[0]["start_s"]))
    sounds_only = [e for e in sounds_only if e["file"] and e["duration_s"] > 0]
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
                  % (e["start_s"], e["character"], e["file"], corr, ratio))
    print("%d sounds compared with their files, %d too quiet to compare"
          % (len(sounds_only) - quiet, quiet))

    # Several files per bank: the module never plays one file twice in a row from a bank
    # (a bank of which only one file was ever heard may have only the one).
    heard = {}
    for e in sounds_only:
        heard.setdefault((e["category"], e["slot"]), set()).add(e["file"])
    last = {}
    for e in sounds_only:
        bank = (e["category"], e["slot"])
        if len(heard[bank]) > 1 and last.get(bank) == e["file"]:
            p.add("%.3f s: %s played twice in a row" % (e["start_s"], e["file"]))
        last[bank] = e["file"]
    if walker == "-":
        p.finish("wav")
        return

    # The walker's own part of the recording (the others' rebuilt sounds taken away), side
    # against side, step by step; a step more than 32 dB under the recording's loudest
    # sample is too far away to measure a side (wherever the pack's level puts them both).
    loudest = max(max(abs(x) for x in left), max(abs(x) for x in right))
    measurable = loudest * 10 ** (-32 / 20.0)
    balances = []
    for e, (first, l, r) in zip(sounds_only, rebuilt):
        if e["character"] != walker:
            continue
        end = first + len(l)
        own_l = [left[first + i] - (total_l[first + i] - l[i]) for i in range(len(l))]
        own_r = [right[first + i] - (total_r[first + i] - r[i]) for i in range(len(r))]
        el, er = sum(x * x for x in own_l), sum(x * x for x in own_r)
        if len(l) < 100 or (el + er) / (2 * len(l)) < measurable ** 2:
            continue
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


class DomMarks:
    """What the page check reads off the dumped DOM."""

    def __init__(self, dom):
        def by_id(tag, id_):
            e = dom.by_id(id_)
            return e if e is not None and e.tag == tag else None

        def attrs(tag, id_):
            e = by_id(tag, id_)
            return dict(e.attrs) if e is not None else None
        self.svg = attrs("svg", "chart")
        self.player = attrs("audio", "player")
        self.playhead = attrs("line", "playhead")
        check = by_id("pre", "page-check")
        self.check = check.text() if check is not None else ""
        summary = by_id("pre", "summary")
        self.summary = summary.text() if summary is not None else None
        self.lanes = [e.get("data-character") for e in dom.iter("g") if e.has_class("lane")]
        self.sounds, self.hosts = [], []
        for e in dom.iter("rect"):
            marks = (self.sounds if e.has_class("sound") else
                     self.hosts if e.has_class("host-step") else None)
            if marks is None:
                continue
            mark = dict(e.attrs)
            title = next(e.iter("title"), None)
            mark["hover"] = title.text() if title is not None else ""
            marks.append(mark)


def check_player(p, dom, events, recording):
    """The page's player holds the recording, and what page_check.js saw when it clicked a
    mark and played from there."""
    if dom.player is None or dom.player.get("src") != recording:
        p.add("the page has no player of %s" % recording)
    if dom.playhead is None:
        p.add("the page has no playhead")
    if not dom.check:
        p.add("the page's check left no result")
        return
    result = json.loads(dom.check)
    if result.get("error"):
        p.add("page check: %s" % result["error"])
        return
    seek, playing = result["seek"], result["playing"]
    end = max(e["start_s"] + e["duration_s"] for e in events)
    if not end - 0.01 < seek["duration"] < end + 0.5:
        p.add("the player's recording lasts %.3f s, the timeline %.3f s" % (seek["duration"], end))
    if abs(seek["player"] - seek["mark"]) > 0.01 or abs(seek["playhead"] - seek["mark"]) > 0.01:
        p.add("a click on the mark at %.3f s put the player at %.3f s and the playhead at %.3f s"
              % (seek["mark"], seek["player"], seek["playhead"]))
    if playing["player"] - playing["from"] < 0.4:
        p.add("the player did not play: %.3f s to %.3f s" % (playing["from"], playing["player"]))
    elif (playing["playhead"] - playing["from"] < 0.2 or
          abs(playing["playhead"] - playing["player"]) > 0.3):
        p.add("while playing to %.3f s the playhead stood at %.3f s"
              % (playing["player"], playing["playhead"]))


def check_page(out, dom_path, name="demo"):
    p = Problems()
    events = read_events(out, name)
    dom = DomMarks(page_dom.read_dom(dom_path))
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
            p.add("no mark for sound %d (%s at %.3f s)" % (i, e["file"], e["start_s"]))
            continue
        for key, want in (("data-character", e["character"]), ("data-category", e["category"]),
                          ("data-slot", e["slot"]), ("data-file", e["file"]),
                          ("data-ground", e["ground"])):
            if m.get(key) != want:
                p.add("sound %d: %s is %r, not %r" % (i, key, m.get(key), want))
        for key, want in (("data-volume", e["volume"]), ("data-pan", e["pan"])):
            if abs(float(m.get(key, "nan")) - want) > 1e-6 + 1e-5 * abs(want):
                p.add("sound %d: %s is %s, not %s" % (i, key, m.get(key), want))
        hover = m["hover"]
        for part in (e["category"], e["slot"], e["file"], e["character"],
                     "volume %.4f" % e["volume"],
                     "pan %.3f" % e["pan"]):
            if part not in hover:
                p.add("sound %d: the hover text %r lacks %r" % (i, hover, part))
        x = float(m["x"])
        if abs(x - (left + e["start_s"] * pps)) > 0.5:
            p.add("sound %d at x %.1f, not where %.3f s lies" % (i, x, e["start_s"]))
    check_player(p, dom, events, name + ".wav")
    check_page_summary(p, dom.summary, listening_gain_db(out, name))
    p.finish("page")


def check_page_summary(p, summary, gain_db):
    """The page carries the summary, and its gain line gives the gain the page was written
    with."""
    if not summary:
        p.add("the page carries no summary")
        return
    found = re.search(r"([-+][0-9.]+) dB for listening: the game plays this ([0-9.]+) dB "
                      r"(quieter|louder) at Volume=", summary)
    if not found:
        p.add("the page's summary does not state the listening gain")
    elif gain_db is None or abs(float(found.group(1)) - gain_db) > 0.051:
        p.add("the summary says %s dB for listening, the page %s" % (found.group(1), gain_db))


# What the summary must say of the pack demo_odd_pack writes.
ODD_SUMMARY = [
    "sound files: 21 found, 14 taken by the audio library, 2 refused, 5 skipped",
    "concrete/jump_01.wav: no decoder for this format",
    "concrete/land_01.wav: truncated",
    "concrete/land_02.wav: empty file",
    "metal/walk_l_01.wav: a folder",
    "concrete/sprint_r_01.wav: MP3, which the preview cannot decode",
    "grass: run_r, sprint_l, sprint_r, land ",
    "no file of their own: dirt, glass, gravel, metal, metal_grate, mud, rubber, sand, tile,"
    " water, wood",
    "jump on every ground",
    "damage land: hard landings add no sound of their own",
    # What check_odd adds to its copy of the pack: never opened for reading, named escaped.
    "tile/walk_l_01.wav: not a regular file (a pipe or a device)",
    "mud/walk_l_01.wav: too large: 700.0 MiB, over the 64 MiB that the module reads",
    "sand/walk_l_\\x1b[2J\\x0aRED.wav: cannot be opened",
]
ODD_UNUSABLE = {"concrete/jump_01.wav", "concrete/land_01.wav", "concrete/land_02.wav"}
ODD_UNHEARD = {"concrete/sprint_r_01.wav"}
ODD_OGG = "grass/walk_r_01.wav"  # heard in the recording, compared with libsndfile's decoding


def run_scene(p, script, build, out, pack, what, scene="short"):
    """A scene (the short one, or a ground's name) on the pack; its output, or None (with the
    problem noted)."""
    run = subprocess.run(["sh", script, build, out, pack, scene], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(run.stdout)
    if run.returncode != 0:
        p.add("the scene failed on the %s (exit %d)" % (what, run.returncode))
        p.finish(what)
    return run


def page_summary(out, name="demo"):
    """The summary the page carries, as text, its wrapped lines joined."""
    with open(os.path.join(out, name + ".html"), encoding="utf-8") as f:
        found = re.search(r'<pre id="summary">(.*?)</pre>', f.read(), re.S)
    if not found:
        return ""
    return " ".join(line.strip() for line in html.unescape(found.group(1)).splitlines())


def catalog(build):
    """The module's grounds and slots as the build wrote them from its catalog."""
    with open(os.path.join(build, "package", "catalog.json"), encoding="utf-8") as f:
        return json.load(f)


def check_ground(script, build, out, pack, *grounds):
    """Each ground's audition: every bank the game plays there heard twice from that ground's
    own takes, the hard landing once, nothing else; the summary lists the takes bank by bank
    and names the banks the game never plays (water: all but the jump); the recording matches
    its timeline. Then an unknown ground is refused with the list of grounds."""
    p = Problems()
    known = catalog(build)
    slots = known["slots"]
    host_plays = [g["name"] for g in known["grounds"] if g["role"] == "host plays"]
    for ground in grounds:
        run = run_scene(p, script, build, out, pack, "audition of " + ground, ground)
        summary = " ".join(line.strip() for line in run.stdout.splitlines())
        sounds = [e for e in read_events(out) if e["kind"] == "sound"]
        heard = {}
        for e in sounds:
            heard[(e["category"], e["slot"])] = heard.get((e["category"], e["slot"]), 0) + 1
        playable = ["jump"] if ground in host_plays else slots
        want = {(ground, slot): 2 for slot in playable}
        if ground not in host_plays:
            want[("damage", "land")] = 1
        for bank, least in sorted(want.items()):
            if heard.get(bank, 0) < least:
                p.add("%s: %s %s heard %d times" % (ground, bank[0], bank[1], heard.get(bank, 0)))
            if heard.get(bank, 0) and "%s: %d sound" % (
                    "damage land" if bank[0] == "damage" else bank[1], heard[bank]) not in summary:
                p.add("%s: the summary does not list the takes of %s %s" % (ground, *bank))
        for bank in heard:
            if bank not in want:
                p.add("%s: %s %s played in its audition" % (ground, *bank))
        if len({e["ground"] for e in read_events(out)}) != 1:
            p.add("%s: the audition plays on more than one surface" % ground)
        if ground == "water":
            never = ("never played by the game on water: walk_l, walk_r, run_l, run_r, sprint_l, "
                     "sprint_r, land, damage land (in water")
            if never not in summary:
                p.add("water: the summary does not name the banks the game never plays")
        for line in ("%s, bank by bank" % ground, "dB for listening"):
            if line not in page_summary(out):
                p.add("%s: the page's summary lacks %r" % (ground, line))
        check_wav(out, os.path.join(build, "demo", "game-" + os.path.basename(out), "sounds"),
                  "-", p)
    refused = subprocess.run(["sh", script, build, out, pack, "stone"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    names = [g["name"] for g in known["grounds"]]
    if refused.returncode == 0 or "the grounds are " + ", ".join(names) not in refused.stdout:
        p.add("an unknown ground was not refused with the list of grounds: %r" % refused.stdout)
    p.finish("ground audition")


def check_off(script, build, out, odd_pack):
    """The odd pack without concrete's run_l files: the module stays off, the scene still
    plays, and every step goes to the host's own routine."""
    p = Problems()
    pack = os.path.abspath(out) + "-pack"
    shutil.rmtree(pack, ignore_errors=True)
    shutil.copytree(odd_pack, pack, symlinks=True)
    for name in os.listdir(os.path.join(pack, "concrete")):
        if name.startswith("run_l_"):
            os.remove(os.path.join(pack, "concrete", name))
    run = run_scene(p, script, build, out, pack, "pack without concrete run_l")
    if "the module stays off: no concrete run_l sound" not in run.stdout:
        p.add("the summary does not say that the module stays off")
    if "banks that stay silent" in run.stdout:
        p.add("the summary lists silent banks though the host plays every sound")
    events = read_events(out)
    sounds = [e for e in events if e["kind"] == "sound"]
    hosts = [e for e in events if e["kind"] == "host"]
    if sounds:
        p.add("%d sounds played from a module that is off" % len(sounds))
    if len(hosts) < 10:
        p.add("only %d steps went to the host" % len(hosts))
    p.finish("module off")


def add_hostile_files(pack):
    """A FIFO named like a sound (reading it would block), a 700 MiB file (a raw session left
    in a bank) and a name that would clear a terminal, in banks the short scene never plays."""
    for folder in ("tile", "mud", "sand"):
        os.makedirs(os.path.join(pack, folder), exist_ok=True)
    os.mkfifo(os.path.join(pack, "tile", "walk_l_01.wav"))
    large = os.path.join(pack, "mud", "walk_l_01.wav")
    shutil.copy(os.path.join(pack, "grass", "walk_l_01.wav"), large)
    os.truncate(large, 700 << 20)
    shutil.copy(os.path.join(pack, "grass", "walk_l_01.wav"),
                os.path.join(pack, "sand", "walk_l_\x1b[2J\nRED.wav"))


def check_odd(script, build, out, odd_pack):
    p = Problems()
    pack = os.path.abspath(out) + "-pack"
    shutil.rmtree(pack, ignore_errors=True)
    shutil.copytree(odd_pack, pack, symlinks=True)
    add_hostile_files(pack)
    run = run_scene(p, script, build, out, pack, "odd pack")
    if "\x1b" in run.stdout:
        p.add("a control character reached the console")
    # Wrapped lines are joined back, so that a listed item may span two lines.
    summary = " ".join(line.strip() for line in run.stdout.splitlines())
    for want in ODD_SUMMARY:
        if want not in summary:
            p.add("the summary does not say %r" % want)
    events = [e for e in read_events(out) if e["kind"] == "sound"]
    if not events:
        p.add("nothing played")
    for e in events:
        if e["file"] in ODD_UNUSABLE:
            p.add("%.3f s: %s played, but it cannot be" % (e["start_s"], e["file"]))
        if (e["duration_s"] == 0) != (e["file"] in ODD_UNHEARD):
            p.add("%.3f s: %s lasts %.3f s" % (e["start_s"], e["file"], e["duration_s"]))
        if e["category"] == "grass" and e["slot"] not in ("walk_l", "walk_r", "run_l"):
            p.add("%.3f s: grass %s has no file of its own" % (e["start_s"], e["slot"]))
        if e["slot"] == "jump":
            p.add("%.3f s: a jump played, but no jump file is usable" % e["start_s"])
    in_page = page_summary(out)
    for want in ODD_SUMMARY:
        if want not in in_page:
            p.add("the page's summary does not say %r" % want)
    if not any(e["file"] == ODD_OGG and e["duration_s"] > 0.2 for e in events):
        p.add("the Ogg take %s was not heard" % ODD_OGG)
    formats = {e["file"] for e in events}
    print("files heard: %s" % ", ".join(sorted(formats)))
    game = os.path.join(build, "demo", "game-" + os.path.basename(os.path.abspath(out)))
    check_wav(out, os.path.join(game, "sounds"), "-", p)


def main(argv):
    if 4 <= len(argv) <= 6 and argv[1] == "wav":
        check_wav(argv[2], argv[3], argv[4] if len(argv) > 4 else "walker A",
                  name=argv[5] if len(argv) > 5 else "demo")
    elif len(argv) == 6 and argv[1] == "odd":
        check_odd(*argv[2:])
    elif len(argv) >= 7 and argv[1] == "ground":
        check_ground(*argv[2:])
    elif len(argv) == 6 and argv[1] == "off":
        check_off(*argv[2:])
    elif len(argv) in (4, 5) and argv[1] == "page":
        check_page(argv[2], argv[3], argv[4] if len(argv) > 4 else "demo")
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
