"""The damaged installs: one table of what is done to a fresh copy of the demo's install and
what the doctor must conclude from it. run_mutations.py applies and checks them."""
import os
import shutil
import struct
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional, Tuple

# The doctor's exit statuses.
WORKS = 0  # the module will work
SILENT = 1  # it will stay silent
PARTLY_SILENT = 3  # it plays, but some sounds are silence
COULD_NOT_FINISH = 4  # a resource ran out: a verdict of its own, never "bad arguments"

STATUS_NAMES = {
    WORKS: "works",
    SILENT: "silent",
    2: "bad arguments",
    PARTLY_SILENT: "partly silent",
    COULD_NOT_FINISH: "could not finish",
}

# The host's three hook sites and the length of the bytes the installer compares there.
STEP_SITE, LAND_SITE, SPRINT_SITE = 0x4E13A0, 0x4E18E0, 0x52B730
SITE_LENGTHS = {STEP_SITE: 9, LAND_SITE: 6, SPRINT_SITE: 6}

MIB = 1 << 20
SOUND_SIZE_LIMIT = 64 * MIB  # a sound file over it is not read


class Install:
    """A copy of the install under root. Its files are hard links to one shared copy, so
    every change replaces a file (unlink, then write) and never writes through a link."""

    def __init__(self, root: Path, exe: str):
        self.root = root
        self.exe = exe  # the game's program, by name

    def fresh(self, rel: str) -> Path:
        path = self.root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        if path.is_symlink() or path.exists():
            path.unlink()
        return path

    def write(self, rel: str, data: bytes) -> None:
        self.fresh(rel).write_bytes(data)

    def read(self, rel: str) -> bytes:
        return (self.root / rel).read_bytes()

    def fifo(self, rel: str) -> None:
        os.mkfifo(self.fresh(rel))

    def sparse(self, rel: str, size: int, head: bytes = b"") -> None:
        with open(self.fresh(rel), "wb") as f:
            f.write(head)
            f.truncate(size)

    def sounds(self):
        """Every sound file, as paths relative to the install."""
        return sorted(
            str(p.relative_to(self.root)) for p in (self.root / "sounds").rglob("*") if p.is_file()
        )

    def link_many(self, rel: str, pattern: str, count: int) -> None:
        """count more names for the file at rel, pattern formatted with their number."""
        source = self.root / rel
        for n in range(count):
            os.link(source, self.root / pattern.format(n))

    def move_into(self, sub: str) -> None:
        """The whole install moved into the folder sub below its root."""
        entries = list(self.root.iterdir())
        (self.root / sub).mkdir(parents=True)
        for entry in entries:
            entry.rename(self.root / sub / entry.name)

    def deny(self, rel: str) -> None:
        """Nobody may read rel: a file is copied first, so that its links keep their mode."""
        path = self.root / rel
        if path.is_file():
            self.write(rel, self.read(rel))
        path.chmod(0)

    def rename_case(self, rel: str, upper: bool = True) -> None:
        path = self.root / rel
        path.rename(path.with_name(path.name.upper() if upper else path.name.lower()))

    def folder_as_file(self, rel: str) -> None:
        shutil.rmtree(self.root / rel)
        self.write(rel, b"not a folder")

    def each_sound(self, data: bytes) -> None:
        for rel in self.sounds():
            self.write(rel, data)

    def ini(self, text: str, encoding: str = "ascii", bom: bytes = b"") -> None:
        self.write("Tessaline.ini", bom + text.replace("\n", "\r\n").encode(encoding))


# ---------------------------------------------------------------------------------------
# Bytes of damaged files.


def wav(tag: int, channels: int, rate: int, bits: int, data: bytes, data_size=None) -> bytes:
    """A RIFF WAVE file; data_size, when given, is what the data chunk claims to hold."""
    align = max(1, channels * bits // 8)
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    size = len(data) if data_size is None else data_size
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", size) + data + (b"\0" if len(data) % 2 else b"")
    return b"RIFF" + struct.pack("<I", len(body) + max(0, size - len(data))) + body


def silent_wav(seconds: float = 0.3) -> bytes:
    return wav(1, 1, 44100, 16, bytes(2 * int(44100 * seconds)))


MP3_ONE_HEADER = bytes([0xFF, 0xFB, 0x90, 0x00])  # one frame header, no frame behind it
WAV_MP3_ONE_BYTE = wav(0x55, 1, 44100, 0, b"\xff")  # 46 bytes, MPEG layer 3 tag
WAV_OGGS_ONLY = wav(1, 1, 44100, 16, b"OggS")


def site_offsets(exe: bytes) -> dict:
    """The file offset of each hook site's bytes in a PE image, from its section table."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    sections = struct.unpack_from("<H", exe, pe + 6)[0]
    optional = struct.unpack_from("<H", exe, pe + 20)[0]
    base = struct.unpack_from("<I", exe, pe + 24 + 28)[0]
    offsets = {}
    for i in range(sections):
        entry = pe + 24 + optional + 40 * i
        vsize, va, raw_size, raw = struct.unpack_from("<IIII", exe, entry + 8)
        for site, length in SITE_LENGTHS.items():
            rva = site - base
            if va <= rva and rva + length <= va + min(vsize, raw_size):
                offsets[site] = raw + rva - va
    return offsets


def export_field(install: Install, rel: str, offset: int, value: int) -> None:
    """One 32-bit field of the library's export directory (by its offset in the directory)
    set to value, at its place in the file."""
    dll = bytearray(install.read(rel))
    pe = struct.unpack_from("<I", dll, 0x3C)[0]
    sections = struct.unpack_from("<H", dll, pe + 6)[0]
    optional = struct.unpack_from("<H", dll, pe + 20)[0]
    export_rva = struct.unpack_from("<I", dll, pe + 24 + 96)[0]  # data directory 0 (PE32)
    for i in range(sections):
        entry = pe + 24 + optional + 40 * i
        vsize, va, raw_size, raw = struct.unpack_from("<IIII", dll, entry + 8)
        if va <= export_rva < va + max(vsize, raw_size):
            struct.pack_into("<I", dll, raw + export_rva - va + offset, value)
            install.write(rel, bytes(dll))
            return
    raise ValueError(f"{rel} has no export directory in its sections")


NUMBER_OF_FUNCTIONS, ADDRESS_OF_NAME_ORDINALS = 20, 36


def patch_site(install: Install, site: int, first: bytes) -> None:
    exe = bytearray(install.read(install.exe))
    at = site_offsets(bytes(exe))[site]
    exe[at : at + len(first)] = first
    install.write(install.exe, bytes(exe))


def cut_after_sites(install: Install) -> None:
    """The program cut just past its last hook site: every site's bytes are there, the rest of
    its sections are not."""
    exe = install.read(install.exe)
    end = max(at + SITE_LENGTHS[site] for site, at in site_offsets(exe).items())
    install.write(install.exe, exe[:end])


def chunk_past_end(take: bytes) -> bytes:
    """The take with its data chunk claiming 2 GiB, far past the end of the file."""
    at = take.index(b"data") + 4
    return take[:at] + struct.pack("<I", 0x7FFFFFFF) + take[at + 4 :]


def pe_header_moved_past_end(install: Install) -> None:
    exe = bytearray(install.read(install.exe))
    exe[0x3C:0x40] = struct.pack("<I", len(exe) + 0x100)
    install.write(install.exe, bytes(exe))


def pe_machine(install: Install, rel: str, machine: int) -> None:
    dll = bytearray(install.read(rel))
    pe = struct.unpack_from("<I", dll, 0x3C)[0]
    dll[pe + 4 : pe + 6] = struct.pack("<H", machine)
    install.write(rel, bytes(dll))


def without(install: Install, pattern: str) -> None:
    for path in install.root.glob(pattern):
        path.unlink()


def ini_setting(key: str, value: str, **more: str) -> Callable[[Install], None]:
    """The demo's settings with one key set (and more, by name)."""
    keys = {"Volume": "0.8", key: value, **more}
    return lambda i: i.ini("[Tessaline]\n" + "".join(f"{k}={v}\n" for k, v in keys.items()))


def upper_case_takes(install: Install, folder: str) -> None:
    for rel in install.sounds():
        if rel.startswith(folder + "/"):
            install.rename_case(rel)


def surface_named(install: Install, name: bytes) -> None:
    """data/surfaud.dat with one more surface, of that name and no flag set."""
    install.write("data/surfaud.dat", install.read("data/surfaud.dat") + name + b" 0" * 9 + b"\r\n")


# A folder whose path takes the install's past the 259 characters of the module's file calls.
LONG_FOLDER = "/".join(c * 60 for c in "defg")


def deep_folder(root: Path, total: int) -> str:
    """A folder below root (parts of at most 60 characters) whose full path has total
    characters."""
    left = total - len(str(root)) - 1
    parts = []
    while left > 0:
        part = min(60, left)
        if left - part == 1:  # no part of 0 characters after its separator
            part -= 1
        parts.append("p" * part)
        left -= part + 1
    return "/".join(parts)


CONTROL_NAME = "sounds/concrete/walk_l_\x1b[2J\x1b[31mRED\n.wav"

# Why a FIFO is skipped, on the line that names it or the next.
NOT_A_FILE = r".*(\n.*)?(regular|FIFO|a fifo|pipe)"

# A size in the doctor's words: "73400320 bytes", "700 MiB", "64.1 MB".
SIZE_WORDS = r"\d[\d.,]* ?(bytes|[KMG]i?B)\b"


@dataclass(frozen=True)
class Mutation:
    name: str
    does: str  # what is done to the install, for the report
    apply: Callable[[Install], None]
    expect: Tuple[int, ...]  # the doctor exit statuses that are right
    shows: Tuple[str, ...] = ()  # regular expressions the report must match
    args: Tuple[str, ...] = ()  # more doctor arguments
    # Branches whose fixes it waits for: until they are merged it must fail, and once it
    # passes the mark is removed.
    awaits: Tuple[str, ...] = field(default=())
    hides: Tuple[str, ...] = ()  # regular expressions the report must not match
    # The install's folder below the copy's root, when apply moves it there (or a function of
    # the root that names it).
    folder: object = ""
    as_user: bool = False  # permissions do not stop root: run as nobody when run as root
    wine: bool = False  # also run through doctor.exe under Wine, its status compared
    wine_shows: Optional[Tuple[str, ...]] = None  # what doctor.exe must show (None: shows)


MUTATIONS = [
    Mutation("untouched", "the demo's install as it is", lambda i: None, (WORKS,), wine=True),
    # Not regular files, where the module and the doctor read files.
    Mutation("fifo sound", "a FIFO as sounds/concrete/walk_l_01.wav",
             lambda i: i.fifo("sounds/concrete/walk_l_01.wav"), (WORKS,),
             shows=(r"walk_l_01\.wav: " + NOT_A_FILE,)),
    Mutation("fifo ini", "a FIFO as Tessaline.ini", lambda i: i.fifo("Tessaline.ini"), (WORKS,),
             shows=(r"Tessaline\.ini" + NOT_A_FILE,)),
    Mutation("fifo surfaces", "a FIFO as data/surfaud.dat",
             lambda i: i.fifo("data/surfaud.dat"), (WORKS,),
             shows=(r"surfaud\.dat" + NOT_A_FILE,)),
    Mutation("fifo game", "a FIFO as the game's program", lambda i: i.fifo(i.exe), (SILENT,),
             shows=(r"demo_host\.exe" + NOT_A_FILE,)),
    Mutation("fifo bass", "a FIFO as bass.dll", lambda i: i.fifo("bass.dll"), (SILENT,),
             shows=(r"bass\.dll" + NOT_A_FILE,)),
    Mutation("sounds folder is a file", "a file where sounds/concrete is",
             lambda i: i.folder_as_file("sounds/concrete"), (SILENT,)),
    # Sizes past any need.
    Mutation("junk surfaces", "data/surfaud.dat of a million lines of x",
             lambda i: i.write("data/surfaud.dat", b"x\n" * 1_000_000), (WORKS,)),
    Mutation("surfaces of 500 MiB", "data/surfaud.dat made 500 MiB long (sparse)",
             lambda i: i.sparse("data/surfaud.dat", 500 * MIB, i.read("data/surfaud.dat")),
             (WORKS,), shows=(r"over the 16 MiB the module reads",)),
    Mutation("stray files", "5000 step_NNNN.wav in sounds/grass (a name no pattern takes)",
             lambda i: [i.write(f"sounds/grass/step_{n:04}.wav", b"") for n in range(5000)],
             (WORKS,), shows=(r"step_\d{4}\.wav",)),
    Mutation("huge sparse sound", "sounds/concrete/walk_l_01.wav made 700 MiB of zeros",
             lambda i: i.sparse("sounds/concrete/walk_l_01.wav", 700 * MIB), (WORKS,),
             shows=(r"walk_l_01\.wav: .*" + SIZE_WORDS,)),
    Mutation("wav over 64 MiB", "a valid WAV of silence just over 64 MiB as walk_l_big.wav",
             lambda i: i.sparse("sounds/concrete/walk_l_big.wav", SOUND_SIZE_LIMIT + 4096,
                                wav(1, 1, 44100, 16, b"", SOUND_SIZE_LIMIT + 4096 - 44)),
             (WORKS,), shows=(r"walk_l_big\.wav: .*" + SIZE_WORDS,)),
    # The game's program damaged.
    Mutation("game cut after sites", "the game's program cut just past its hook sites",
             cut_after_sites, (SILENT,), shows=("damaged or incomplete",)),
    Mutation("game PE header past end", "the game's PE header offset past the end of file",
             pe_header_moved_past_end, (SILENT,)),
    Mutation("game only MZ", "the game's program cut to its first 64 bytes",
             lambda i: i.write(i.exe, i.read(i.exe)[:64]), (SILENT,)),
    Mutation("game 64-bit", "the game's program marked as x86-64",
             lambda i: pe_machine(i, i.exe, 0x8664), (SILENT,)),
    Mutation("step site moved", "other bytes at the step-event hook site",
             lambda i: patch_site(i, STEP_SITE, b"\x90\x53\x8b\xd9"), (SILENT,)),
    Mutation("landing site moved", "other bytes at the landing hook site",
             lambda i: patch_site(i, LAND_SITE, b"\x55\x53"), (SILENT,)),
    Mutation("sprint site moved", "other bytes at the sprint hook site",
             lambda i: patch_site(i, SPRINT_SITE, b"\xcc"), (WORKS,),
             shows=("no sprint-animation steps",)),
    Mutation("step site chained", "another patch's jump at the step-event hook site",
             lambda i: patch_site(i, STEP_SITE, b"\xe9\x00\x10\x00\x00"), (WORKS,),
             shows=("will be chained",)),
    # The audio library damaged.
    Mutation("bass cut", "bass.dll cut to 200 bytes",
             lambda i: i.write("bass.dll", i.read("bass.dll")[:200]), (SILENT,)),
    Mutation("bass 64-bit", "bass.dll marked as x86-64",
             lambda i: pe_machine(i, "bass.dll", 0x8664), (SILENT,)),
    Mutation("bass missing", "no bass.dll", lambda i: i.fresh("bass.dll"), (SILENT,), wine=True),
    # Export tables the module must not follow (the module refuses such a library, and the
    # doctor by the same rule).
    Mutation("bass name ordinals far outside", "bass.dll's AddressOfNameOrdinals = 0x7FFFFFF0",
             lambda i: export_field(i, "bass.dll", ADDRESS_OF_NAME_ORDINALS, 0x7FFFFFF0),
             (SILENT,), shows=("damaged export table",), wine=True),
    Mutation("bass no functions", "bass.dll's NumberOfFunctions = 0",
             lambda i: export_field(i, "bass.dll", NUMBER_OF_FUNCTIONS, 0), (SILENT,),
             shows=("damaged export table",)),
    # Sounds that play nothing.
    Mutation("all zeros", "every sound a valid WAV of zeros",
             lambda i: i.each_sound(silent_wav()), (PARTLY_SILENT,)),
    Mutation("all one mp3 header", "every sound the 4 bytes FF FB 90 00",
             lambda i: i.each_sound(MP3_ONE_HEADER), (SILENT,)),
    Mutation("all wav mp3 one byte", "every sound a 46-byte WAV, tag 0x55, one data byte",
             lambda i: i.each_sound(WAV_MP3_ONE_BYTE), (SILENT,)),
    Mutation("all wav OggS only", "every sound a WAV whose data chunk holds only OggS",
             lambda i: i.each_sound(WAV_OGGS_ONLY), (SILENT,)),
    Mutation("all empty", "every sound an empty file", lambda i: i.each_sound(b""), (SILENT,)),
    Mutation("concrete run_l truncated", "every concrete run_l_*.wav cut to 40 bytes",
             lambda i: [i.write(r, i.read(r)[:40]) for r in i.sounds() if "concrete/run_l_" in r],
             (SILENT,)),
    Mutation("concrete run_l chunk past end", "every concrete run_l_*.wav's data chunk 2 GiB",
             lambda i: [i.write(r, chunk_past_end(i.read(r))) for r in i.sounds()
                        if "concrete/run_l_" in r], (SILENT,)),
    Mutation("no concrete run_l", "no concrete run_l_*.wav",
             lambda i: without(i, "sounds/concrete/run_l_*.wav"), (SILENT,)),
    Mutation("no jump anywhere", "no jump_*.wav in any folder",
             lambda i: without(i, "sounds/*/jump_*.wav"), (PARTLY_SILENT,), wine=True),
    Mutation("no grass walk_l", "no grass walk_l_*.wav (it falls back to concrete)",
             lambda i: without(i, "sounds/grass/walk_l_*.wav"), (WORKS,),
             shows=(r"plays? concrete instead:\s+grass: walk_l",)),
    # The two run-time keys, by the module's own rule.
    # The rendering bass.dll has no BASS_SampleFree: with reloading on, sounds do not reload.
    Mutation("LiveReload=1", "LiveReload=1 in Tessaline.ini", ini_setting("LiveReload", "1"),
             (WORKS,), shows=("sounds will not reload",)),
    Mutation("LiveReload=2", "LiveReload=2 in Tessaline.ini", ini_setting("LiveReload", "2"),
             (WORKS,), shows=(r"LiveReload.*(\bon\b|as 1)", "sounds will not reload")),
    Mutation("Log=1.5", "Log=1.5 in Tessaline.ini", ini_setting("Log", "1.5"), (WORKS,),
             shows=(r"Log.*(Tessaline\.log|as 1)",)),
    # The settings file as the profile reader fuzzer damages it.
    Mutation("ini utf-8 bom", "Tessaline.ini with a UTF-8 BOM and Volume=0",
             lambda i: i.ini("[Tessaline]\nVolume=0\n", bom=b"\xef\xbb\xbf"), (SILENT,)),
    Mutation("ini utf-16", "Tessaline.ini in UTF-16 with a BOM and Volume=0",
             lambda i: i.ini("[Tessaline]\nVolume=0\n", "utf-16-le", b"\xff\xfe"), (SILENT,)),
    Mutation("ini duplicate section, zero first", "two [Tessaline] sections, Volume=0 first",
             lambda i: i.ini("[Tessaline]\nVolume=0\n[Tessaline]\nVolume=0.8\n"), (SILENT,)),
    Mutation("ini duplicate section, zero second", "two [Tessaline] sections, Volume=0 second",
             lambda i: i.ini("[Tessaline]\nVolume=0.8\n[Tessaline]\nVolume=0\n"), (WORKS,)),
    Mutation("ini Volume=nan", "Volume=nan (not a number counts as 0)",
             ini_setting("Volume", "nan"), (SILENT,)),
    Mutation("ini PedRange=0", "PedRange=0", ini_setting("PedRange", "0"), (SILENT,)),
    Mutation("ini Volume=1e999", "Volume=1e999 (infinite)", ini_setting("Volume", "1e999"),
             (WORKS,), shows=("Volume is infinite",)),
    Mutation("ini binary", "Tessaline.ini of NULs and control bytes",
             lambda i: i.write("Tessaline.ini", bytes(range(32)) * 64), (WORKS,)),
    # The surface file as its fuzzer damages it.
    Mutation("surfaces bom and nul", "data/surfaud.dat with a BOM and NULs in lines",
             lambda i: i.write("data/surfaud.dat", b"\xef\xbb\xbf" +
                               i.read("data/surfaud.dat").replace(b" 0 ", b" \0 ", 5)), (WORKS,)),
    # A name that would drive the terminal, on a file listed as refused.
    Mutation("control characters in a name", "an empty walk_l_ESC[2J ESC[31mRED LF.wav",
             lambda i: i.write(CONTROL_NAME, b""), (WORKS,),
             shows=(r"walk_l_\\x1[bB]\[2J\\x1[bB]\[31mRED\\x0[aA]\.wav",)),
    # Beyond C0: the C1 CSI (U+009B), a right-to-left override, bytes that are no UTF-8.
    # Windows's code page has no U+009B: doctor.exe names it otherwise, and only the status and
    # what reaches the terminal are compared.
    Mutation("C1 control in a name", "an empty walk_l_<U+009B>2J.wav",
             lambda i: i.write("sounds/concrete/walk_l_\u009b2J.wav", b""), (WORKS,),
             shows=(r"walk_l_\\u\{009b\}2J\.wav",), wine=True, wine_shows=()),
    Mutation("bidi override in a name", "an empty walk_l_<U+202E>vaw.wav",
             lambda i: i.write("sounds/concrete/walk_l_\u202evaw.wav", b""), (WORKS,),
             shows=(r"walk_l_\\u\{202e\}vaw\.wav",)),
    Mutation("no UTF-8 in a name", "an empty walk_l_<FF>.wav",
             lambda i: (i.root / "sounds" / "concrete" / os.fsdecode(b"walk_l_\xff.wav")).write_bytes(b""),
             (WORKS,), shows=(r"walk_l_\\xff\.wav",)),
    Mutation("C1 control in a surface name", "a surface named GR<C2 9B>2J in data/surfaud.dat",
             lambda i: surface_named(i, b"GR\xc2\x9b2J"), (WORKS,),
             shows=(r"GR\\u\{009b\}2J",)),
    # Many takes: the doctor keeps per take only what it prints.
    # Past the module's 256 MiB in all, so the banks read after it stay empty, as in the game:
    # concrete's run_l among them (silent) or not (partly silent), by the pack's take sizes.
    Mutation("40000 takes in a bank", "40,000 more links to a take in concrete walk_l",
             lambda i: i.link_many("sounds/concrete/walk_l_01.wav",
                                   "sounds/concrete/walk_l_x{:05}.wav", 40000),
             (SILENT, PARTLY_SILENT),
             shows=(r"once 256 MiB are loaded in all",)),
    # Settings that silence sounds, by the module's own rule; spreads past sense.
    Mutation("five levels at 0", "Walk, Run, Sprint, Jump and Land at 0",
             ini_setting("Walk", "0", Run="0", Sprint="0", Jump="0", Land="0"), (SILENT,),
             shows=("every step and landing the module takes",), wine=True),
    Mutation("Peds=0", "Peds=0: others' steps and landings silent",
             ini_setting("Peds", "0"), (PARTLY_SILENT,),
             shows=("other characters' walking steps",)),
    Mutation("PitchVariation=100", "PitchVariation=100", ini_setting("PitchVariation", "100"),
             (WORKS,), shows=("warning: PitchVariation is 100",)),
    Mutation("VolumeVariation=5", "VolumeVariation=5", ini_setting("VolumeVariation", "5"),
             (WORKS,), shows=("warning: VolumeVariation is 5",)),
    # Names as Windows finds them: whatever their letter case.
    Mutation("GRASS", "sounds/grass renamed sounds/GRASS", lambda i: i.rename_case("sounds/grass"),
             (WORKS,), shows=(r"\n  grass: \d+ banks",), hides=(r"grass: no sounds",), wine=True),
    Mutation("upper-case takes", "every take in concrete named in upper case (WALK_L_01.WAV)",
             lambda i: upper_case_takes(i, "sounds/concrete"), (WORKS,),
             hides=(r"concrete: no sounds", "never read")),
    # What is there but cannot be read, apart from what is not there.
    Mutation("ini unreadable", "chmod 000 Tessaline.ini", lambda i: i.deny("Tessaline.ini"),
             (WORKS,), shows=(r"permission denied",), as_user=True),
    Mutation("concrete unreadable", "chmod 000 sounds/concrete",
             lambda i: i.deny("sounds/concrete"), (SILENT,), shows=(r"permission denied",),
             hides=("add at least one playable",), as_user=True),
    # Paths past MAX_PATH: what the module on Windows cannot open, named with the remedy.
    Mutation("path past MAX_PATH", "the install moved 244 characters deeper",
             lambda i: i.move_into(LONG_FOLDER), (SILENT,),
             shows=("move the game into a shorter folder",), hides=("add at least one playable",),
             folder=LONG_FOLDER, wine=True),
    # The module's folder itself within the limit, its sounds past it: doctor.exe opens the
    # folder, and must say the same of the paths below as the native doctor.
    Mutation("sound paths past MAX_PATH", "the install moved to a folder of 240 characters",
             lambda i: i.move_into(deep_folder(i.root, 240)), (SILENT,),
             shows=("move the game into a shorter folder", r"\nPaths: "),
             hides=("add at least one playable",), folder=lambda root: deep_folder(root, 240),
             wine=True),
]

# Damage the preview under Wine must survive on one install: a sound far past the size
# limit, silence, and MP3 data that holds no frame.
PREVIEW_DAMAGE = Mutation(
    "preview", "700 MiB sparse walk_l_01, zeros as walk_l_02, FF FB 90 00 as walk_l_03, "
    "a one-byte 0x55 WAV as walk_l_04 (all in concrete); Log=2 and LiveReload=1, an earlier "
    "start's Tessaline.log of 5.8 MB and Tessaline.log.1 a folder",
    lambda i: (i.write("Tessaline.ini", i.read("Tessaline.ini") + b"Log=2\r\nLiveReload=1\r\n"),
               i.write("Tessaline.log", b"an earlier start's line\r\n" * 232_000),
               (i.root / "Tessaline.log.1").mkdir(),
               i.sparse("sounds/concrete/walk_l_01.wav", 700 * MIB),
               i.write("sounds/concrete/walk_l_02.wav", silent_wav()),
               i.write("sounds/concrete/walk_l_03.wav", MP3_ONE_HEADER),
               i.write("sounds/concrete/walk_l_04.wav", WAV_MP3_ONE_BYTE)),
    (0,))
