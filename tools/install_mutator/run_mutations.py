#!/usr/bin/env python3
"""Runs the doctor on every damaged install of mutations.py, and the preview under Wine on one.

usage: run_mutations.py --doctor DOCTOR --win32 WIN32_BUILD --sounds PACK --scratch DIR
                        [--preview] [--module] [--wine-doctor] [--power] [--only NAME ...]
                        [--jobs N] [--keep]

The install is the demo's: the win32 build's demo_host.exe as the game's program, its
Tessaline.dll and rendering bass.dll, the demo's Tessaline.ini and data/surfaud.dat, and the
pack's sounds. Each mutation gets a fresh copy. A run fails on a hang, a crash, a sanitizer
report, output past its bound, a raw control byte in the output, or a verdict of the wrong
class. A mutation that awaits another branch's fix must fail, and fails the run once it
passes, so that its mark is removed when that branch lands. With --wine-doctor the rows
marked for it also run through doctor.exe under Wine, whose status must be the native one.
With --module the module's scenarios of the simulated host run under Wine too (Log=2 and
LiveReload=1, files changed under it). With --power each fault the runner guards is put back into the doctor in turn (a test-only
switch of the native build) and the rows that guard it must then fail. Exit status 0 when
every run is as the table says, 1 otherwise."""
import argparse
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import wave
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mutations import MUTATIONS, PREVIEW_DAMAGE, STATUS_NAMES, Install, Mutation  # noqa: E402

GAME_EXE = "demo_host.exe"
DOCTOR_SECONDS = 60  # 40,000 takes take the sanitizer doctor 10 s on a free machine
WINE_DOCTOR_SECONDS = 60
PREVIEW_SECONDS = 240
# A report that grows with one input file's size, or with files no pattern takes, is
# unbounded; two lines for each sound file of a full pack (840) still fit.
MAX_OUTPUT_BYTES = 512 * 1024
MAX_OUTPUT_LINES = 4000
# The doctor holds a full pack in about 100 MiB under the sanitizer; a file it reads whole
# whatever its size takes it past this.
MAX_DOCTOR_MEMORY = 384 * 1024 * 1024
SANITIZER = re.compile(rb"ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer")
# Anything below a space but the line break and the tab; DEL too; the C1 controls in UTF-8
# (U+0080..U+009F); the bidirectional overrides and isolates and the line and paragraph
# separators (U+202A..U+202E, U+2066..U+2069, U+2028, U+2029).
RAW_CONTROL = re.compile(
    rb"[\x00-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\xa8-\xae]|\xe2\x81[\xa6-\xa9]")
# The module's log is capped at 4 MiB; one line may pass it before the move.
LOG_CAP = (4 << 20) + 4096
# Each fault the runner guards, as the doctor's test-only switch names it, and the rows that
# must fail when it is put back.
POWER = {
    "raw-names": ("control characters in a name", "C1 control in a name",
                  "bidi override in a name", "no UTF-8 in a name"),
    "no-size-limit": ("huge sparse sound", "wav over 64 MiB", "surfaces of 500 MiB"),
    "blocking-open": ("fifo sound", "fifo ini", "fifo surfaces", "fifo game", "fifo bass"),
}
POWER_DOCTOR_SECONDS = 10  # a hang is all these rows wait for
# The faults whose rows only wait for that hang, using no processor while they wait: they run
# beside the others rather than in their turn.
POWER_WAITS = ("blocking-open",)
# The module in the simulated host under Wine, files changed under it while it runs, with
# Log=2 and LiveReload=1; each scenario lays out its own game folder and judges itself:
# the log's cap with its .1 a folder, the ini saved 100 times a second as editors save, a
# take over the size limit added while it runs.
MODULE_SCENARIOS = ("log_cap", "reload_half_saved_ini", "reload_oversized_take")
SCENARIO_SECONDS = 120


def stage_base(win32: Path, sounds: Path, base: Path) -> None:
    root = Path(__file__).resolve().parents[2]
    if base.exists():
        shutil.rmtree(base)
    (base / "data").mkdir(parents=True)
    for source, name in [
        (win32 / "bin" / GAME_EXE, GAME_EXE),
        (win32 / "bin" / "Tessaline.dll", "Tessaline.dll"),
        (win32 / "bin" / "render" / "bass.dll", "bass.dll"),
        (root / "tools" / "demo" / "Tessaline.ini", "Tessaline.ini"),
        (root / "tools" / "demo" / "surfaud.dat", "data/surfaud.dat"),
    ]:
        if not source.is_file():
            raise SystemExit(f"mutator: {source} is missing")
        shutil.copyfile(source, base / name)
    shutil.copytree(sounds, base / "sounds")


def copy_install(base: Path, root: Path) -> Install:
    """Every file hard-linked (Install replaces files, never writes through them): a full pack
    copied per mutation would cost more than the doctor's run on it."""
    if root.exists():
        shutil.rmtree(root)
    shutil.copytree(base, root, copy_function=os.link)
    return Install(root, GAME_EXE)


class Capture(threading.Thread):
    """Reads a stream to its end, keeping its first `keep` bytes and counting the rest."""

    def __init__(self, stream, keep: int):
        super().__init__(daemon=True)
        self.stream, self.keep = stream, keep
        self.data, self.total, self.lines = bytearray(), 0, 0
        self.start()

    def run(self):
        while chunk := self.stream.read(65536):
            self.total += len(chunk)
            self.lines += chunk.count(b"\n")
            if len(self.data) < self.keep:
                self.data += chunk[: self.keep - len(self.data)]


@dataclass
class Ran:
    status: Optional[int]  # None: it hung and was ended
    out: Capture
    err: Capture
    seconds: float
    peak_bytes: int  # its largest resident size


def wait_or_kill(process, seconds: float):
    """(exit status, or None after killing the process and all it started; its peak resident
    size in bytes). Reaped here, for the resource use of this one process."""
    deadline = time.monotonic() + seconds
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid != 0:
            process.returncode = os.waitstatus_to_exitcode(status)
            return process.returncode, usage.ru_maxrss * 1024
        if time.monotonic() > deadline:
            os.killpg(process.pid, signal.SIGKILL)
            _, _, usage = os.wait4(process.pid, 0)
            process.returncode = -signal.SIGKILL
            return None, usage.ru_maxrss * 1024
        time.sleep(0.02)


def run_bounded(command, cwd: Path, env, seconds: float, files=None) -> Ran:
    """With files, a pair of paths, the streams go through them: under Wine, the server a run
    starts keeps the streams it was given open after the program ends."""
    started = time.monotonic()
    spawn = dict(cwd=cwd, env=env, stdin=subprocess.DEVNULL, start_new_session=True)
    if files is None:
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   **spawn)
        out = Capture(process.stdout, MAX_OUTPUT_BYTES + 1)
        err = Capture(process.stderr, MAX_OUTPUT_BYTES + 1)
        status, peak = wait_or_kill(process, seconds)
        captures = [out, err]
        for capture in captures:
            capture.join()
            capture.stream.close()
    else:
        with open(files[0], "wb") as out, open(files[1], "wb") as err:
            process = subprocess.Popen(command, stdout=out, stderr=err, **spawn)
            status, peak = wait_or_kill(process, seconds)
        captures = []
        for path in files:
            with open(path, "rb") as stream:
                capture = Capture(stream, MAX_OUTPUT_BYTES + 1)
                capture.join()
            captures.append(capture)
    return Ran(status, *captures, time.monotonic() - started, peak)


def output_faults(out: Capture, err: Capture, text: bytes, shows) -> list:
    """What is wrong with a run's output whatever its verdict."""
    faults = []
    for name, capture in [("output", out), ("error output", err)]:
        if capture.total > MAX_OUTPUT_BYTES or capture.lines > MAX_OUTPUT_LINES:
            faults.append(f"{name} unbounded: {capture.total} bytes in {capture.lines} lines")
    raw = RAW_CONTROL.search(text)
    if raw:
        faults.append(f"raw control byte 0x{raw.group()[0]:02X} in the output"
                      if len(raw.group()) == 1 else
                      f"raw control character {raw.group().decode()!a} in the output")
    try:
        text.decode("utf-8")
    except UnicodeDecodeError as e:
        faults.append(f"bytes that are no UTF-8 in the output: {text[e.start:e.end + 3]!r}")
    for pattern in shows:
        if not re.search(pattern.encode(), text):
            faults.append(f"the report does not show /{pattern}/")
    return faults


def crash_faults(status, err: Capture) -> list:
    """Faults no awaited fix excuses."""
    faults = []
    if status is not None and status < 0:
        faults.append(f"killed by signal {-status}")
    report = SANITIZER.search(err.data)
    if report:
        line = err.data[report.start():].split(b"\n", 1)[0].decode(errors="replace")
        faults.append(f"sanitizer report: {line}")
    return faults


def judge(mutation, status, faults, hard, names=STATUS_NAMES) -> tuple:
    """(passed as the table says, the line for the report)."""
    expected = "/".join(f"{s} {names.get(s, '')}".strip() for s in mutation.expect)
    got = "hang" if status is None else f"{status} {names.get(status, '')}".strip()
    head = f"{mutation.name:<36} expected {expected:<16} got {got:<16}"
    awaits = ", ".join(mutation.awaits)
    if hard:
        return False, f"{head} FAILED: {'; '.join(hard + faults)}"
    if not mutation.awaits:
        return (not faults, head + ("ok" if not faults else f"FAILED: {'; '.join(faults)}"))
    if faults:
        return True, f"{head} expected failure (awaits {awaits}): {'; '.join(faults)}"
    return False, f"{head} FAILED: passes now; remove its mark awaiting {awaits}"


def sanitizer_env():
    env = dict(os.environ)
    # A small quarantine: freed blocks the sanitizer keeps for a while would otherwise count
    # as the doctor's own memory (256 MiB by default), and the memory bound is the doctor's.
    env["ASAN_OPTIONS"] = ("detect_leaks=1:abort_on_error=0:quarantine_size_mb=32:" +
                           env.get("ASAN_OPTIONS", ""))
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1:" + env.get("UBSAN_OPTIONS", "")
    return env


def folder_name(mutation) -> str:
    # Lower case: a folder name in a path must not pass for a word of the report (FIFO).
    return re.sub(r"[^a-z0-9]+", "-", mutation.name.lower()).strip("-")


def hidden_faults(text: bytes, hides) -> list:
    return [f"the report shows /{p}/" for p in hides if re.search(p.encode(), text)]


def wine_env(win32: Path) -> dict:
    return dict(os.environ, WINEPREFIX=str(win32 / "wineprefix"), WINEARCH="win32",
                WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")


def windows_path(path: Path) -> str:
    return "Z:" + str(path).replace("/", "\\")


def run_wine_doctor(mutation, win32: Path, folder: Path, native_status, runs: Path) -> list:
    """doctor.exe on the same damaged install: its faults, a status other than the native
    doctor's among them."""
    doctor = win32 / "bin" / "doctor.exe"
    command = ["wine", str(doctor), "--module-dir", windows_path(folder), "--host-dir",
               windows_path(folder), *mutation.args]
    name = folder_name(mutation)
    ran = run_bounded(command, folder, wine_env(win32), WINE_DOCTOR_SECONDS,
                      (runs / f"{name}.wine.out", runs / f"{name}.wine.err"))
    for capture in (ran.out, ran.err):
        capture.data = capture.data.replace(b"\r\n", b"\n")  # Wine's console line ends
    text = bytes(ran.out.data + ran.err.data)
    # The doctor.exe runs in a Windows console whose code page is no UTF-8: only what drives
    # a terminal counts there, and the names it prints are the system's code page.
    shows = mutation.shows if mutation.wine_shows is None else mutation.wine_shows
    faults = [f for f in output_faults(ran.out, ran.err, text, shows) if "no UTF-8" not in f]
    faults += hidden_faults(text, mutation.hides)
    if ran.status is None:
        faults.insert(0, f"doctor.exe: no verdict within {WINE_DOCTOR_SECONDS} s")
    elif ran.status != native_status:
        faults.insert(0, f"doctor.exe: status {ran.status}, the native doctor's {native_status}")
    return [f if f.startswith("doctor.exe") else "doctor.exe: " + f for f in faults]


def restore_modes(root: Path) -> None:
    """Undoes what a row denied, so that its folder can be removed."""
    for folder, dirs, files in os.walk(root):
        for d in dirs:
            os.chmod(os.path.join(folder, d), 0o755)
        for f in files:
            path = os.path.join(folder, f)
            if not os.path.islink(path):
                os.chmod(path, 0o644)


def as_user_prefix():
    """What runs a command as nobody, when this process is root (whom permissions do not
    stop); [] when not root; None when there is no way to."""
    if os.geteuid() != 0:
        return []
    try:
        import pwd
        pwd.getpwnam("nobody")
    except (ImportError, KeyError):
        return None
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return None
    return [setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def run_doctor(mutation, doctor: Path, base: Path, runs: Path, keep: bool, win32=None,
               fault: str = "", seconds: float = DOCTOR_SECONDS) -> tuple:
    root = runs / (folder_name(mutation) + (f"-{fault}" if fault else ""))
    prefix = as_user_prefix() if mutation.as_user else []
    if prefix is None:
        return True, f"{mutation.name:<36} skipped: run as root, whom permissions do not stop"
    install = copy_install(base, root)
    try:
        mutation.apply(install)
    except Exception as e:  # a table entry that no longer fits the install
        return False, f"{mutation.name:<36} FAILED: the damage could not be done: {e!r}"
    sub = mutation.folder(root) if callable(mutation.folder) else mutation.folder
    folder = root / sub if sub else root
    command = [*prefix, str(doctor), "--module-dir", str(folder), "--host-dir", str(folder),
               *mutation.args]
    env = sanitizer_env()
    if fault:
        env["TESSALINE_TEST_FAULT"] = fault
    ran = run_bounded(command, root, env, seconds)
    status, out, err = ran.status, ran.out, ran.err
    (runs / f"{root.name}.out").write_bytes(bytes(out.data))
    (runs / f"{root.name}.err").write_bytes(bytes(err.data))
    hard = crash_faults(status, err)
    text = bytes(out.data + err.data)
    faults = output_faults(out, err, text, mutation.shows) + hidden_faults(text, mutation.hides)
    if status is None:
        faults.insert(0, f"no verdict within {seconds:g} s")
    elif status not in mutation.expect:
        faults.insert(0, "wrong verdict class")
    if ran.peak_bytes > MAX_DOCTOR_MEMORY:
        faults.append(f"memory unbounded: {ran.peak_bytes >> 20} MiB at its peak")
    if win32 is not None and mutation.wine and status is not None:
        faults += run_wine_doctor(mutation, win32, folder, status, runs)
    passed, line = judge(mutation, status, faults, hard)
    if mutation.as_user:
        restore_modes(root)
    if not keep and not hard and not faults:
        shutil.rmtree(root)
    return passed, f"{line} ({ran.seconds:.1f} s, {ran.peak_bytes >> 20} MiB)"


def power_mutation(mutation, fault: str) -> Mutation:
    """The row as it must come out with the fault put back: failing."""
    return Mutation(f"{mutation.name} [{fault}]", mutation.does, mutation.apply, mutation.expect,
                    mutation.shows, mutation.args, (f"the {fault} fault",), mutation.hides,
                    mutation.folder, mutation.as_user)


def power_jobs(pool, waits, doctor: Path, base: Path, runs: Path, keep: bool) -> list:
    """Every row that guards a fault, run with that fault put back: each must fail. Rows that
    only wait for a hang go to the pool `waits`, the others to `pool`."""
    by_name = {m.name: m for m in MUTATIONS}
    return [(waits if fault in POWER_WAITS else pool).submit(
                run_doctor, power_mutation(by_name[name], fault), doctor, base, runs, keep, None,
                fault, POWER_DOCTOR_SECONDS)
            for fault, names in POWER.items() for name in names]


def recording_faults(path: Path, summary: bytes) -> list:
    """The recording is there, as long as the summary says, and not silence."""
    said = re.search(rb"\n  recording: ([\d.]+) s,", summary)
    if not said:
        return ["no recording line in the summary"]
    try:
        with wave.open(str(path), "rb") as w:
            seconds = w.getnframes() / w.getframerate()
            frames = w.readframes(w.getnframes())
    except (OSError, EOFError, wave.Error) as e:
        return [f"no readable recording: {e}"]
    faults = []
    if abs(seconds - float(said.group(1))) > 0.1:
        faults.append(f"the recording lasts {seconds:.1f} s, the summary says {said.group(1)} s")
    if not frames.strip(b"\0"):
        faults.append("the recording is silence")
    return faults


def log_faults(root: Path) -> list:
    """The module's log of the preview's run with Log=2 and LiveReload=1, begun over an earlier
    start's log past the cap whose .1 is a folder: there, within its cap, saying why, naming
    the sound file over the size limit as not read, with a line per sound."""
    log = root / "Tessaline.log"
    if not log.is_file():
        return ["no Tessaline.log with Log=2"]
    data = log.read_bytes()
    faults = []
    if len(data) > LOG_CAP:
        faults.append(f"Tessaline.log is {len(data)} bytes, past its cap")
    if not re.search(rb"file not read \(\d+ bytes: over the 64 MiB a sound file may have\): "
                     rb"concrete.walk_l_01\.wav", data):
        faults.append("the log does not say the 700 MiB walk_l_01.wav was not read")
    if b"an earlier start's line" in data[:4096] and not re.search(rb"cannot be replaced", data):
        faults.append("the earlier start's log is still there and the log does not say why")
    if not re.search(rb"walk_l_0[5-8]\.wav", data):
        faults.append("the log names no take that played")
    raw = RAW_CONTROL.search(data.replace(b"\r\n", b"\n"))
    if raw:
        faults.append(f"raw control character in the log: {raw.group()!r}")
    return faults


def run_scenario(win32: Path, scenario: str, runs: Path) -> tuple:
    """One module row: the simulated host's scenario, its exit status its verdict (0 held,
    1 failed, 2 could not run)."""
    mutation = Mutation(f"module: {scenario}", "", lambda i: None, (0,))
    folder = runs / f"module-{scenario}"
    folder.mkdir()
    command = ["wine", str(win32 / "bin" / "sim_host.exe"), scenario]
    ran = run_bounded(command, folder, wine_env(win32), SCENARIO_SECONDS,
                      (runs / f"module-{scenario}.out", runs / f"module-{scenario}.err"))
    for capture in (ran.out, ran.err):
        # Wine's console line ends, after the CRLF of the module's log it prints.
        capture.data = bytearray(re.sub(rb"\r+\n", b"\n", bytes(capture.data)))
    text = bytes(ran.out.data + ran.err.data)
    faults = output_faults(ran.out, ran.err, text, ())
    if ran.status is None:
        faults.insert(0, f"no end within {SCENARIO_SECONDS} s")
    elif ran.status != 0:
        last = text.decode(errors="replace").strip().split("\n")[-1]
        faults.insert(0, f"exit status {ran.status} after {last[-160:]!r}")
    passed, line = judge(mutation, ran.status, faults, crash_faults(ran.status, ran.err),
                         {0: "held", 1: "failed", 2: "could not run"})
    return passed, f"{line} ({ran.seconds:.1f} s)"


def run_preview(win32: Path, base: Path, runs: Path) -> tuple:
    """The preview as the demo runs it, in the damaged install's own folder, under Wine."""
    mutation = PREVIEW_DAMAGE
    root = runs / "preview"
    install = copy_install(base, root)
    mutation.apply(install)
    env = wine_env(win32)
    if not (win32 / "wineprefix" / ".tessaline-prefix-ready").exists():
        subprocess.run(["sh", str(Path(__file__).resolve().parents[2] / "cmake" /
                                  "wine-server.sh"), "prepare"], env=env, check=True)
    command = ["wine", str(root / GAME_EXE), "--scene", "short"]
    ran = run_bounded(command, root, env, PREVIEW_SECONDS,
                      (runs / "preview.out", runs / "preview.err"))
    status, out, err = ran.status, ran.out, ran.err
    for capture in (out, err):
        capture.data = capture.data.replace(b"\r\n", b"\n")  # Wine's console line ends
    text = bytes(out.data + err.data)
    faults = output_faults(out, err, text, (r"concrete/walk_l_01\.wav: ",))
    if status is None:
        faults.insert(0, f"no end within {PREVIEW_SECONDS} s")
    elif status != 0:
        last = text.decode(errors="replace").strip().split("\n")[-1]
        faults.insert(0, f"exit status {status} after {last[-120:]!r}")
    if b"Tessaline demo: " not in text:
        faults.append("no summary")
    faults += recording_faults(root / "demo.wav", text)
    faults += log_faults(root)
    passed, line = judge(mutation, status, faults, crash_faults(status, err), {0: "played"})
    return passed, f"{line} ({ran.seconds:.1f} s)"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--doctor", type=Path, required=True, help="the native (ASan) doctor")
    parser.add_argument("--win32", type=Path, required=True, help="the win32 build folder")
    parser.add_argument("--sounds", type=Path, required=True, help="the pack's sounds folder")
    parser.add_argument("--scratch", type=Path, required=True, help="a folder for the installs")
    parser.add_argument("--preview", action="store_true", help="also the preview under Wine")
    parser.add_argument("--module", action="store_true",
                        help="also the module's scenarios in the simulated host under Wine")
    parser.add_argument("--wine-doctor", action="store_true",
                        help="also doctor.exe under Wine on the rows marked for it")
    parser.add_argument("--power", action="store_true",
                        help="also each guarded fault put back: its rows must fail")
    parser.add_argument("--only", nargs="+", help="only the mutations of these names")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("JOBS", 2)))
    parser.add_argument("--keep", action="store_true", help="keep every install, not only failed")
    args = parser.parse_args()

    chosen = [m for m in MUTATIONS if not args.only or m.name in args.only]
    if args.only and len(chosen) != len(args.only):
        known = {m.name for m in MUTATIONS}
        raise SystemExit(f"mutator: no mutation {sorted(set(args.only) - known)}")
    scratch = args.scratch.resolve()
    base, runs = scratch / "base", scratch / "runs"
    stage_base(args.win32.resolve(), args.sounds.resolve(), base)
    if runs.exists():
        shutil.rmtree(runs)
    runs.mkdir()

    started = time.monotonic()
    results = []
    waiting_rows = sum(len(POWER[f]) for f in POWER_WAITS)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool, \
            concurrent.futures.ThreadPoolExecutor(max_workers=waiting_rows) as waits:
        # The preview first: it plays its scene in real time while the doctors run.
        jobs = [pool.submit(run_preview, args.win32.resolve(), base, runs)] if args.preview else []
        if args.module:
            jobs += [pool.submit(run_scenario, args.win32.resolve(), name, runs)
                     for name in MODULE_SCENARIOS]
        win32 = args.win32.resolve() if args.wine_doctor else None
        jobs += [pool.submit(run_doctor, m, args.doctor.resolve(), base, runs, args.keep, win32)
                 for m in chosen]
        if args.power:
            jobs += power_jobs(pool, waits, args.doctor.resolve(), base, runs, args.keep)
        for job in jobs:
            passed, line = job.result()
            print(line, flush=True)
            results.append(passed)
    failed = results.count(False)
    print(f"mutator: {len(results) - failed} passed, {failed} failed "
          f"({time.monotonic() - started:.0f} s; the reports are in {runs})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
