"""The mutation runner's own checks: each fault it exists to catch is caught, a clean run is not
flagged, and damaging a copy never reaches the shared install it is linked to."""
import os
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_mutations as r  # noqa: E402
from mutations import Install, Mutation, silent_wav, wav  # noqa: E402


class Stream:
    def __init__(self, data: bytes):
        self.data = data

    def read(self, n):
        chunk, self.data = self.data[:n], self.data[n:]
        return chunk


def capture(data: bytes) -> r.Capture:
    c = r.Capture(Stream(data), r.MAX_OUTPUT_BYTES + 1)
    c.join()
    return c


class OutputChecks(unittest.TestCase):
    def test_output_faults(self):
        many_lines = b"skipped line\n" * (r.MAX_OUTPUT_LINES + 1)
        cases = [  # (stdout, stderr, pattern shown, fault expected)
            (b"Verdict: the module will work.\n\tnote\n", b"", ("will work",), None),
            (b"walk_l_\x1b[2J.wav\n", b"", (), "raw control byte 0x1B"),
            (b"a\x7f\n", b"", (), "raw control byte 0x7F"),
            (b"a\rb\n", b"", (), "raw control byte 0x0D"),
            (b"", b"doctor: \x07\n", (), "raw control byte 0x07"),
            (many_lines, b"", (), "output unbounded"),
            (b"x" * (r.MAX_OUTPUT_BYTES + 1), b"", (), "output unbounded"),
            (b"", many_lines, (), "error output unbounded"),
            (b"Verdict: the module will work.\n", b"", ("work", "damaged"), "show /damaged"),
            # Beyond C0: C1 controls, bidirectional overrides and isolates, no UTF-8.
            (b"walk_l_\xc2\x9b2J.wav\n", b"", (), "raw control character '\\x9b'"),
            (b"walk_l_\xe2\x80\xaevaw.wav\n", b"", (), "raw control character '\\u202e'"),
            (b"\xe2\x81\xa6x\n", b"", (), "raw control character '\\u2066'"),
            (b"walk_l_\xff.wav\n", b"", (), "no UTF-8"),
            (b"gr\xc3\xa4s \xe2\x80\x94 \\u{009b}\n", b"", (), None),  # plain UTF-8, escapes
        ]
        for out, err, shows, fault in cases:
            with self.subTest(out=out[:30], err=err[:30]):
                o, e = capture(out), capture(err)
                faults = r.output_faults(o, e, bytes(o.data + e.data), shows)
                if fault is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertTrue(any(fault in f for f in faults), faults)

    def test_crash_faults(self):
        cases = [  # (status, stderr, fault expected)
            (0, b"", None),
            (2, b"doctor: could not finish: std::bad_alloc\n", None),
            (-11, b"", "killed by signal 11"),
            (1, b"==1==ERROR: AddressSanitizer: heap-buffer-overflow on address\n", "sanitizer"),
            (0, b"doctor.cpp:12:3: runtime error: signed integer overflow\n", "sanitizer"),
            (23, b"==1==ERROR: LeakSanitizer: detected memory leaks\n", "sanitizer"),
            (None, b"", None),  # a hang is judged by the caller
        ]
        for status, err, fault in cases:
            with self.subTest(status=status, err=err):
                faults = r.crash_faults(status, capture(err))
                if fault is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertTrue(any(fault in f for f in faults), faults)

    def test_judge(self):
        plain = Mutation("m", "", lambda i: None, (0,))
        awaiting = Mutation("m", "", lambda i: None, (0,), awaits=("doctor",))
        cases = [  # (mutation, faults, faults no fix excuses, passes the run)
            (plain, [], [], True),
            (plain, ["wrong verdict class"], [], False),
            (awaiting, ["wrong verdict class"], [], True),
            (awaiting, [], [], False),  # fixed: the mark must go
            (awaiting, ["wrong verdict class"], ["killed by signal 6"], False),
            (plain, [], ["sanitizer report: x"], False),
        ]
        for mutation, faults, hard, passes in cases:
            with self.subTest(awaits=mutation.awaits, faults=faults, hard=hard):
                passed, line = r.judge(mutation, 0, faults, hard)
                self.assertEqual(passed, passes, line)


    def test_hidden_faults(self):
        self.assertEqual(r.hidden_faults(b"grass: 3 banks", ("no sounds",)), [])
        self.assertEqual(len(r.hidden_faults(b"grass: no sounds", ("no sounds",))), 1)

    def test_log_faults(self):
        not_read = (b"file not read (734003200 bytes: over the 64 MiB a sound file may have): "
                    b"concrete\\walk_l_01.wav\r\n")
        played = b"12.5 player step surface 1 concrete walk_l concrete\\walk_l_06.wav\r\n"
        cases = [  # (log, or None for none; fault expected)
            (not_read + played, None),
            (None, "no Tessaline.log"),
            (played, "was not read"),  # a module that read it with no limit
            (not_read, "no take that played"),
            (not_read + played + b"x" * r.LOG_CAP, "past its cap"),
            (not_read + played + b"\x1b[2J\r\n", "raw control"),
        ]
        for log, fault in cases:
            with self.subTest(fault=fault), tempfile.TemporaryDirectory() as folder:
                if log is not None:
                    (Path(folder) / "Tessaline.log").write_bytes(log)
                faults = r.log_faults(Path(folder))
                if fault is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertTrue(any(fault in f for f in faults), faults)


class Folders(unittest.TestCase):
    def test_a_deep_folder_has_the_length_asked(self):
        from mutations import deep_folder
        for root in (Path("/a"), Path("/home/player/tessaline/build/mutator/runs/x")):
            for total in (100, 240, 241, 299):
                with self.subTest(root=root, total=total):
                    sub = deep_folder(root, total)
                    self.assertEqual(len(str(root / sub)), total)
                    self.assertTrue(all(0 < len(p) <= 60 for p in sub.split("/")))


class Power(unittest.TestCase):
    def test_each_guarded_fault_has_rows_that_exist(self):
        names = {m.name for m in r.MUTATIONS}
        for fault, rows in r.POWER.items():
            with self.subTest(fault):
                self.assertTrue(rows)
                self.assertTrue(set(rows) <= names, set(rows) - names)

    def test_a_guarding_row_passes_the_run_only_by_failing(self):
        row = r.power_mutation(r.MUTATIONS[0], "raw-names")
        self.assertTrue(r.judge(row, 0, ["raw control byte 0x1B in the output"], [])[0])
        self.assertFalse(r.judge(row, 0, [], [])[0])  # the fault went unseen
        self.assertFalse(r.judge(row, 0, ["x"], ["killed by signal 11"])[0])


class Running(unittest.TestCase):
    def test_a_hang_is_ended_with_its_children(self):
        with tempfile.TemporaryDirectory() as folder:
            started = time.monotonic()
            ran = r.run_bounded(
                ["sh", "-c", "echo started; sleep 60 & wait"], Path(folder), None, 0.5)
            self.assertIsNone(ran.status)
            self.assertLess(time.monotonic() - started, 10)  # the reader saw the pipe close
            self.assertEqual(bytes(ran.out.data), b"started\n")

    def test_endless_output_is_counted_not_kept(self):
        with tempfile.TemporaryDirectory() as folder:
            files = (Path(folder) / "out", Path(folder) / "err")
            for through in (None, files):
                with self.subTest(through=through):
                    ran = r.run_bounded(
                        ["sh", "-c", "head -c 3000000 /dev/zero | tr '\\0' x; echo e >&2"],
                        Path(folder), None, 30, through)
                    self.assertEqual(ran.status, 0)
                    self.assertEqual(ran.out.total, 3000000)
                    self.assertEqual(len(ran.out.data), r.MAX_OUTPUT_BYTES + 1)
                    self.assertEqual(bytes(ran.err.data), b"e\n")

    def test_status_and_peak_memory_of_the_one_process(self):
        with tempfile.TemporaryDirectory() as folder:
            hold = "x = bytearray(200 << 20); x[::4096] = b'y' * len(x[::4096]); exit(5)"
            ran = r.run_bounded([sys.executable, "-c", hold], Path(folder), None, 30)
            self.assertEqual(ran.status, 5)
            self.assertGreater(ran.peak_bytes, 200 << 20)
            self.assertLess(r.run_bounded(["true"], Path(folder), None, 30).peak_bytes, 64 << 20)
            ran = r.run_bounded(["sh", "-c", "kill -SEGV $$"], Path(folder), None, 30)
            self.assertEqual(ran.status, -11)


class Table(unittest.TestCase):
    def test_each_mutation_runs_in_a_folder_of_its_own(self):
        folders = [r.folder_name(m) for m in r.MUTATIONS]
        self.assertEqual(len(set(folders)), len(folders))
        self.assertNotIn(r.folder_name(r.PREVIEW_DAMAGE), folders)
        for m in r.MUTATIONS:
            with self.subTest(m.name):
                self.assertTrue(set(m.expect) <= set(r.STATUS_NAMES), m.expect)
                self.assertIsInstance(m.shows, tuple)
                self.assertIsInstance(m.awaits, tuple)
                self.assertIsInstance(m.hides, tuple)


class Copies(unittest.TestCase):
    def test_damage_never_reaches_the_shared_install(self):
        with tempfile.TemporaryDirectory() as folder:
            base = Path(folder) / "base"
            (base / "sounds" / "concrete").mkdir(parents=True)
            take = silent_wav(0.01)
            for name in ["walk_l_01.wav", "walk_l_02.wav", "run_l_01.wav"]:
                (base / "sounds" / "concrete" / name).write_bytes(take)
            (base / "game.exe").write_bytes(b"MZ" + bytes(200))
            (base / "Tessaline.ini").write_bytes(b"[Tessaline]\r\nVolume=0.8\r\n")
            before = {p: p.read_bytes() for p in base.rglob("*") if p.is_file()}

            copy = r.copy_install(base, Path(folder) / "copy")
            copy.fifo("sounds/concrete/walk_l_01.wav")
            copy.sparse("sounds/concrete/walk_l_02.wav", 1 << 30, wav(1, 1, 44100, 16, b""))
            copy.each_sound(b"\xff\xfb\x90\x00")
            copy.write("game.exe", copy.read("game.exe")[:10])
            copy.ini("[Tessaline]\nVolume=0\n")
            copy.folder_as_file("sounds/concrete")

            after = {p: p.read_bytes() for p in base.rglob("*") if p.is_file()}
            self.assertEqual(after, before)
            self.assertTrue((Path(folder) / "copy" / "sounds" / "concrete").is_file())
            self.assertIsInstance(copy, Install)


if __name__ == "__main__":
    unittest.main()
