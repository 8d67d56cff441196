// The report as a whole: arguments and folders, the verdict, what cannot be read, the
// programs beside the game, and names that are not printable.
#include "doctor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "audio/sound_bank.hpp"
#include "catalog/settings.hpp"
#include "catalog/sound_categories.hpp"
#include "common/doubles/audio_fixtures.hpp"
#include "common/doubles/temp_dir.hpp"
#include "common/doubles/test_platform.hpp"
#include "common/report/console.hpp"
#include "common/sound/loudness.hpp"
#include "common/sound/wav_format.hpp"
#include "doctor_test_install.hpp"
#include "events/step_engine.hpp"
#include "host/host_game.hpp"
#include "pe_image.hpp"
#include "sound_report.hpp"

namespace tessaline::test {
namespace {

// The intact install is the baseline the broken ones below depart from. The doctor runs twice on
// the same folder, without and then with a Tessaline.dll, and the word "module" is enough content
// for the note about the DLL to go away. The status is checked on the first run, while the long
// checks after the second Run read the second report.
TEST(Doctor, GoodInstall) {
  Install install;
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.out << r.err;
  ExpectHas(r.out, "Verdict: the module will work.");
  ExpectHas(r.out, "(no Tessaline.dll here");
  install.dir.Write("Tessaline.dll", "module");
  r = install.Run();
  ExpectLacks(r.out, "(no Tessaline.dll here");

  // Settings: the one key in the file, the others at their defaults.
  ExpectHas(LineStarting(r.out, "Walk "), "0.3");
  // The quoted text is what stands in the file, the unquoted 0.3 on the same line is the number
  // made of it. The two are checked apart because they can differ: BrokenInstalls has a Walk=abc
  // that becomes 0.
  ExpectHas(LineStarting(r.out, "Walk "), "from the file (\"0.3\")");
  ExpectHas(LineStarting(r.out, "HardFallSpeed "), "default (11)");
  ExpectLacks(r.out, "warning:");

  // Surfaces: a count per ground, and those that are concrete for want of a material.
  ExpectHas(r.out,
            "  3 surfaces in the file: 1 concrete, 1 glass, 1 grass; ids 3..255 are not in it and "
            "sound as concrete\n"
            "  concrete for want of a material (no flag set, no built-in name): DEFAULT (line 2)\n"
            "  1 comment lines and 0 empty lines were passed over\n");
  // The table of surfaces with the reason for each material belongs to --every-file. The short
  // report has to give the count per ground alone, and the same GLASS row is expected further down
  // once every file is asked for.
  ExpectLacks(r.out, "built-in name      GLASS");

  // Banks: one line per ground with nothing to say, and what falls back.
  ExpectHas(r.out, "  concrete: 8 banks, 24 takes, level -26.7 LUFS, nothing to warn of\n");
  // Grass and damage show the two ways a folder can differ from concrete: a ground with no sounds
  // borrows concrete's and is no fault, while damage is no ground and holds hard landings instead
  // of the eight step, jump and land patterns.
  ExpectHas(r.out, "  grass: no sounds of its own: plays concrete's (no folder)\n");
  ExpectHas(r.out, "  damage: 3 hard landings, level -26.7 LUFS, nothing to warn of\n");
  ExpectHas(
      r.out,
      "Verdict: the module will work.\n"
      "  plays concrete instead: dirt, glass, grass, gravel, metal, metal_grate, mud, rubber, "
      "sand, tile, water, wood: all slots\n");
  // These absences keep the short report short: with nothing wrong, no take, no bank and no
  // problem count may appear. The last two words also catch a warning that would otherwise slip in
  // unnoticed, since the status stays kDoctorWorks with warnings present.
  ExpectLacks(r.out, "refused");
  ExpectLacks(r.out, "walk_l_02.wav");
  ExpectLacks(r.out, "walk_l:");
  ExpectLacks(r.out, "warning");
  ExpectLacks(r.out, "problems:");
  // Asked for, every surface, bank and take is listed, with its format and level.
  std::string every = install
                          .Run({"--module-dir", install.dir.path(), "--host-dir",
                                install.dir.path(), "--every-file"})
                          .out;
  ExpectHas(every, "  0    concrete     default            DEFAULT (2)");
  ExpectHas(every, "  1    glass        built-in name      GLASS (3)");
  ExpectHas(every, "  2    grass        flag column 2      LAWN (4)");
  std::string concrete = LineStarting(every, "concrete  ");
  // After the ground's name comes one cell for each of the eight patterns, playable takes over
  // files found. Eight cells of 3/3 are the 8 banks and 24 takes of the short report; a refused
  // file would lower only the first number, as the 10/13 for grass in a later test.
  EXPECT_EQ(Words(concrete), (std::vector<std::string>{"concrete", "3/3", "3/3", "3/3", "3/3",
                                                       "3/3", "3/3", "3/3", "3/3"}));
  ExpectHas(LineStarting(every, "damage "), "3/3 land_*.wav");
  ExpectHas(every, "    walk_l: 3 takes, level -26.7 LUFS\n");
  ExpectHas(every, "      walk_l_02.wav: 16-bit PCM, 44100 Hz, stereo, 0.40 s, -26.7 LUFS");
  // With the colon, the phrase is the condensed form that sums up a bank's takes in one line, as
  // in the single float take below. When every take has a line of its own, that summary must not
  // appear as well.
  ExpectLacks(every, "nothing to warn of:");
  ExpectLacks(every, "warning");

  ExpectHas(r.out, "32-bit, exports the six entry points");
  ExpectHas(r.out, "game.exe");
  ExpectHas(r.out,
            "step event    0x4E13A0: expected bytes 53 8B D9 8B 83 94 00 00 00: will be "
            "patched");
  // The number of bytes compared differs by site: nine for the step event, six for the landing
  // event and six for sprint. All of them must match before the report says that the site will be
  // patched, unless another patch's jump is there.
  ExpectHas(r.out, "landing event 0x4E18E0: expected bytes 53 55 56 57 8B F9: will be patched");
  ExpectHas(r.out, "sprint        0x52B730: expected bytes 81 EC A0 00 00 00: will be patched");
  EXPECT_EQ(r.err, "");
}

// Each row takes a good install, breaks one thing and states the exit status and the parts of the
// report that must or must not appear. The statuses draw the line between what the module can do
// without (settings, surfaces, sprint steps, other grounds) and what silences it (concrete's
// banks, the audio library, the two event hooks).
TEST(Doctor, BrokenInstalls) {
  struct Case {
    const char* label;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Whatever a
    // row needs must come from the Install it is handed or from constants and free functions.
    void (*breakIt)(Install&);
    int status;
    std::vector<std::string> lines;
    // The default lets most rows stop after their expected lines. A row gives this list only where
    // a wrong report could contain every expected line and still say something false besides.
    std::vector<std::string> absent = {};
  };
  const Case cases[] = {
      {"no running left step on concrete",
       [](Install& i) {
         i.EmptyConcrete("run_l");
         // A file of no bytes matches the pattern but is refused, so the run_l bank ends up with
         // no take. Eight banks of three lose one: 7 banks and 21 takes. Other grounds fall back
         // to concrete, but concrete has nothing behind it, hence the silent verdict for a single
         // missing pattern.
         i.dir.Write("sounds/concrete/run_l_01.wav", std::string());
       },
       kDoctorSilent,
       {"  concrete: 7 banks, 21 takes, level -26.7 LUFS; silence for run_l (see the verdict)\n"
        "    refused: run_l_01.wav: empty\n",
        "the module will stay silent",
        "add at least one playable sound file named run_l_*.wav to"}},
      {"the only running left step has no decoder",
       [](Install& i) {
         i.EmptyConcrete("run_l");
         // The 2 at the end is the WAV format tag, which the report prints as 0x0002. The file is
         // well formed, so this row checks that the reason given is the missing decoder and the
         // advice is to export again, not that the file is damaged.
         i.dir.Write("sounds/concrete/run_l_01.wav", Wav(1, 44100, 0.4, kAtPackLevel, 2));
       },
       kDoctorSilent,
       {"refused: run_l_01.wav: no decoder for this format (format tag 0x0002, Microsoft ADPCM): "
        "export as 16-bit PCM WAV",
        "add at least one playable sound file named run_l_*.wav"}},
      {"the only running left step is float: it plays",
       [](Install& i) {
         i.EmptyConcrete("run_l");
         // Format tag 3 with 32 bits is float PCM, which plays. One playable take is enough for a
         // bank, so the status is kDoctorWorks and the small number of takes is a warning only.
         i.dir.Write("sounds/concrete/run_l_01.wav", Wav(1, 44100, 0.4, kAtPackLevel, 3, 32));
       },
       kDoctorWorks,
       {"    run_l: 1 take, level -26.7 LUFS\n"
        "      warning: only 1 take: the same sound plays over and over; 3 or more vary\n"
        "      its one take, nothing to warn of: 32-bit float, 44100 Hz, mono, 0.40 s, -26.7 LUFS",
        "Verdict: the module will work."},
       {"refused"}},
      {"a refused file elsewhere",
       [](Install& i) {
         // Text under a .wav name is judged by its content and refused, while the second file
         // keeps the walk_l bank alive. Grass therefore has 1 bank of 1 take and borrows the other
         // seven patterns from concrete, slot by slot and not as a whole ground.
         i.dir.Write("sounds/grass/walk_l_01.wav", "this is text");
         i.dir.Write("sounds/grass/walk_l_02.wav", Wav());
       },
       kDoctorWorks,
       {"  grass: 1 bank, 1 take, level -26.7 LUFS; plays concrete's walk_r run_l run_r sprint_l "
        "sprint_r jump land\n"
        "    walk_l: 1 take, level -26.7 LUFS\n",
        "    refused: walk_l_01.wav: no audio signature: not a WAV, AIFF, OGG or MP3 file\n",
        "plays concrete instead: dirt, glass, gravel",
        "; grass: walk_r run_l run_r sprint_l sprint_r jump land"}},
      {"a name no pattern takes, a folder that is no category",
       [](Install& i) {
         // Six names that are not read, of which four count as problems: run_left_01.wav (the
         // pattern needs "run_l_"), the stone folder, jump_01.wav in damage and walk_l_07.wav
         // outside any ground folder. README.txt is no sound and goes unmentioned, and _replaced
         // is explained but not counted.
         i.dir.Write("sounds/concrete/run_left_01.wav", Wav());
         i.dir.Write("sounds/stone/run_l_01.wav", Wav());
         i.dir.Write("sounds/damage/jump_01.wav", Wav());
         i.dir.Write("sounds/README.txt", "a file beside the folders");
         i.dir.Write("sounds/walk_l_07.wav", Wav());
         i.dir.Write("sounds/_replaced/2026-12-21_0800/grass/walk_l_01.wav", Wav());
       },
       kDoctorWorks,
       {"    run_left_01.wav: never read: matches no pattern: the module reads walk_l_*.wav,",
        "  stone" + Native("/") +
            ": never read: not a ground folder (the grounds are concrete, dirt, glass, grass, "
            "gravel, metal, metal_grate, mud, rubber, sand, tile, water and wood; and damage)\n",
        "    jump_01.wav: never read: the damage folder takes only land_*.wav (hard landings)\n",
        "  walk_l_07.wav: never read: the module reads sounds only from the ground folders; move "
        "it into one, such as " +
            Native("sounds/concrete/\n"),
        "  _replaced" + Native("/") +
            ": where import moves the takes it replaces; the module never reads it\n",
        "  problems: 4 never read\n",
        "  never read: " + Native("sounds/concrete/run_left_01.wav, sounds/damage/jump_01.wav, "
                                  "sounds/stone/, sounds/walk_l_07.wav\n")},
       {"README.txt"}},
      {"folders inside a ground folder",
       [](Install& i) {
         // Both folders hold a take with a good name, yet the module does not look below a
         // ground's folder. The inner "grass" gets an extra phrase because its name is that of a
         // ground, which tells a folder copied one level too deep from one like "old takes".
         i.dir.Write("sounds/grass/grass/walk_l_01.wav", Wav());
         i.dir.Write("sounds/grass/old takes/walk_l_01.wav", Wav());
       },
       kDoctorWorks,
       {"    grass" + Native("/") + ": a folder, never read: the module reads only the files of " +
            Native("sounds/grass/") +
            "; a ground's folder inside a ground: move its takes up into " +
            Native("sounds/grass/\n"),
        "    old takes" + Native("/") +
            ": a folder, never read: the module reads only the files of " +
            Native("sounds/grass/") + "; move its takes up into " + Native("sounds/grass/\n"),
        "  never read: " + Native("sounds/grass/grass/, sounds/grass/old takes/\n")}},
      {"a matching folder is no file",
       [](Install& i) { i.dir.MakeFolder("sounds/concrete/run_l_folder.wav"); },
       kDoctorWorks,
       {"  concrete: 8 banks, 24 takes, level -26.7 LUFS\n"
        "    refused: run_l_folder.wav: not a regular file (a folder, FIFO, device or socket): "
        "skipped, never opened\n"}},
      {"landing site holds other bytes",
       [](Install& i) {
         // Only the last of the six bytes differs, F8 for F9, which is enough for a refusal. The
         // sprint site still holds its expected bytes but must be reported as not tried, because a
         // hook before it was refused; the absent text guards that.
         uint8_t other[6] = {0x53, 0x55, 0x56, 0x57, 0x8B, 0xF8};
         i.exe.Put(kLandEventSite, other, sizeof other);
       },
       kDoctorSilent,
       {"landing event 0x4E18E0: other bytes 53 55 56 57 8B F8 (expected 53 55 56 57 8B F9): "
        "refused; the routine's bytes are neither its own nor another patch's jump",
        "sprint        0x52B730: expected bytes 81 EC A0 00 00 00: not tried, since a hook above "
        "is refused",
        "not the version the module is made for"},
       {"A0 00 00 00: will be patched"}},
      {"step site holds another patch's jump",
       [](Install& i) {
         // E9 is a jump relative to the next instruction. The four bytes after it are 0xFFFFEC5B,
         // or -0x13A5, and the instruction ends at 0x4E13A0 + 5 = 0x4E13A5, so the target is
         // 0x4E0000. The report must work out that address, since chaining depends on it.
         uint8_t jump[5] = {0xE9, 0x5B, 0xEC, 0xFF, 0xFF};  // to 0x4E0000
         i.exe.Put(kStepEventSite, jump, sizeof jump);
       },
       kDoctorWorks,
       {"step event    0x4E13A0: another patch's jump to 0x004E0000 (E9 5B EC FF FF): will be "
        "chained to it",
        "Verdict: the module will work."}},
      {"sprint site holds other bytes",
       [](Install& i) {
         // The sprint hook is the optional one of the three. Foreign bytes here cost the
         // sprint-animation steps and a note in the report, where the same at the landing site
         // makes the whole module silent.
         uint8_t other[6] = {0x83, 0xEC, 0x10, 0x90, 0x90, 0x90};
         i.exe.Put(kSprintSite, other, sizeof other);
       },
       kDoctorWorks,
       {"sprint        0x52B730: other bytes 83 EC 10 90 90 90", "no sprint-animation steps",
        "note: no sprint-animation steps"}},
      {"a program of another game",
       [](Install& i) {
         // A valid program with one small section, from 0x1000 to 0x1200. The step site lies
         // 0xE13A0 above the image base of 0x400000, far past that section, so there are no bytes
         // to compare and the report has to say so instead of showing some.
         i.exe = PeWriter();
         i.exe.sections.push_back({".text", 0x1000, std::vector<uint8_t>(0x200, 0xC3)});
       },
       kDoctorSilent,
       {"step event    0x4E13A0: not inside the program's image", "not the version"}},
      {"no audio library",
       [](Install& i) { i.bass = PeWriter(); },
       kDoctorSilent,
       {"not found beside the host executable", "put bass.dll (32-bit) into"}},
      {"an audio library without one entry point",
       [](Install& i) { i.bass.exports.erase(i.bass.exports.begin()); },
       kDoctorSilent,
       {"lacks BASS_ChannelPlay", "with a bass.dll that exports BASS_ChannelPlay"}},
      {"an audio library whose ordinal table lies far outside it",
       [](Install& i) {
         // Offset 36 in the PE export directory holds the address of the table of name ordinals.
         // The six names themselves are intact, so a reader that trusted them alone would call the
         // library complete; following this address would lead far outside the image.
         i.bass.exportFields = {{36, 0x7FFFFFF0}};
       },
       kDoctorSilent,
       {"damaged export table: its table of 6 name ordinals (at 0x7FFFFFF0) lies outside the "
        "image",
        "replace", "with the 32-bit bass.dll"}},
      {"an audio library with names but no functions",
       [](Install& i) {
         // Offset 20 is the number of exported functions. With it at 0, even ordinal 0 is out of
         // range, so each name leads nowhere although the list of names looks right.
         i.bass.exportFields = {{20, 0}};
       },
       kDoctorSilent,
       {"damaged export table: export name 0 has ordinal 0, past its 0 functions",
        "the module leaves it alone, as if missing"}},
      {"a 64-bit audio library",
       [](Install& i) { i.bass.machine = 0x8664; },
       kDoctorSilent,
       {"not a 32-bit library (machine 0x8664)"}},
      {"settings that look wrong",
       [](Install& i) {
         // Four ways for a number to go wrong: "abc" reads as 0, -2 is kept as negative, 1e999 is
         // too large for a double and becomes infinite, and of the 34 digits of PedRange only the
         // first 31 are read. Each gets its own warning, and the status tells that some sounds
         // still play.
         i.dir.Write("Tessaline.ini",
                     "[Tessaline]\nWalk=abc\nRun=-2\nJump=1e999\nPedRange="
                     "1234567890123456789012345678901234\n");
       },
       // Walk 0 and Run -2: every walking and running step is below 0 on the curve.
       kDoctorPartlySilent,
       {"warning: Walk is 0", "warning: Run is negative", "warning: Jump is infinite",
        "only \"1234567890123456789012345678901\" is read",
        "silent with these settings: the player's walking steps, the player's running steps"}},
      {"a muted master volume",
       [](Install& i) { i.dir.Write("Tessaline.ini", "[Tessaline]\nVolume=0\n"); },
       kDoctorSilent,
       {"warning: Volume is 0", "every sound is muted"}},
      {"a surface file over the cap",
       [](Install& i) { i.dir.WriteSparse("data/surfaud.dat", (uint64_t{2} << 30)); },
       kDoctorWorks,
       {"  2147483648 bytes, over the 16 MiB the module reads: it reads none of it, and every "
        "surface sounds as concrete"}},
      {"no settings file, no surface file",
       [](Install& i) {
         // Neither file is required. Without the first the settings keep their defaults, without
         // the second every surface sounds as concrete, so the verdict stays good and the report
         // only says which rule applies.
         std::remove(i.dir.Path("Tessaline.ini").c_str());
         std::remove(i.dir.Path("data/surfaud.dat").c_str());
       },
       kDoctorWorks,
       {"(not found: every setting keeps its default)",
        "(not found or unreadable: every surface sounds as concrete)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    // The change has to come before Run, which puts the host program and the audio library into
    // the folder from the exe and bass members. A new Install for each row keeps one row's damage
    // out of the next.
    c.breakIt(install);
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& line : c.lines) ExpectHas(r.out, line);
    for (const std::string& line : c.absent) ExpectLacks(r.out, line);
  }
}

TEST(Doctor, SkippedSurfaceLinesAndTheirReasons) {
  Install install;
  // Line by line: a comment, an empty line, a good DEFAULT, GLASS with eight flags instead of
  // nine, a "#" that is not the first character and so counts as a name, a ninth flag beyond 32
  // bits, a word as third flag, blanks only, and a good SEA.
  install.dir.Write("data/surfaud.dat",
                    "# header\n"
                    "\n" +
                        DataLine("DEFAULT") + "\n" +
                        "GLASS 0 0 0 0 0 0 0 0\n"
                        " # not a comment\n"
                        "Y 0 0 0 0 0 0 0 0 99999999999\n"
                        "Z 0 0 zero 0 0 0 0 0 0\n"
                        "   \n" +
                        DataLine("SEA", 6) + "\n");
  const std::vector<std::string> everyFile = {"--module-dir", install.dir.path(), "--host-dir",
                                              install.dir.path(), "--every-file"};
  Install::Result r = install.Run(everyFile);
  ExpectHas(r.out, "line 4: flag 9 missing: \"GLASS 0 0 0 0 0 0 0 0\"");
  ExpectHas(r.out, "line 5: flag 1 is not a number: \" # not a comment\"");
  ExpectHas(r.out, "line 6: flag 9 does not fit in 32 bits");
  ExpectHas(r.out, "line 7: flag 3 is not a number");
  ExpectHas(r.out, "line 8: no name (only blanks)");
  // The good line after the skipped ones takes the next id.
  ExpectHas(r.out, "  1    water        flag column 6      SEA (9)");
  ExpectHas(r.out, "1 comment lines and 1 empty lines");

  // Past 256 surfaces, and names that are not plain text.
  std::string many;
  // One line more than the 256 that can be stored, so the last has to be reported as not read. The
  // first name carries a control byte and a byte that is no valid UTF-8, and both must come out as
  // \x escapes.
  for (int i = 0; i < 257; ++i) many += DataLine(i == 0 ? std::string("N\x01\xff", 3) : "S") + "\n";
  install.dir.Write("data/surfaud.dat", many);
  r = install.Run(everyFile);
  ExpectHas(r.out, "line 257 and after: not read, 256 surfaces are already stored");
  ExpectHas(r.out, "  0    concrete     default            N\\x01\\xff (1)");
  ExpectHas(r.out, "  256 surfaces in the file: 256 concrete\n");
  // Ids 0 to 255 are all taken now, so the sentence about ids missing from the file would have an
  // empty range and must be left out.
  ExpectLacks(r.out, "not in it");
  // By default only those that fall to concrete for want of a material, the first 20.
  r = install.Run();
  ExpectHas(
      r.out,
      "  concrete for want of a material (no flag set, no built-in name): N\\x01\\xff (line 1), "
      "S (line 2), S (line 3), ");
  // All 256 surfaces lack a material, the first 20 are named and 256 - 20 = 236 are counted. The
  // file is the same as above; only the missing --every-file changes the form of the list.
  ExpectHas(r.out, "S (line 20), ... and 236 more\n");
  ExpectLacks(r.out, "  0    concrete");
}

// A surface file of a million bad lines: its first 20 are named, the rest counted.
TEST(Doctor, ManySkippedSurfaceLinesAreCounted) {
  Install install;
  std::string junk;
  // Each line has a name and no flags, so all are skipped for the same reason and no surface is
  // stored. The status is still kDoctorWorks, because without surfaces every ground sounds as
  // concrete.
  for (int i = 0; i < 1000000; ++i) junk += "x\n";
  install.dir.Write("data/surfaud.dat", junk);
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.err;
  ExpectHas(r.out, "    line 1: flag 1 missing: \"x\"\n");
  ExpectHas(r.out, "    line 20: flag 1 missing: \"x\"\n    ... and 999980 more\n");
  ExpectLacks(r.out, "line 21:");
  // An upper bound on the whole report, not just on this list: 20 lines named and 999980 counted
  // must stay within 8000 characters, so that no other part can print something for each bad line
  // either.
  EXPECT_LT(r.out.size(), 8000u);
}

TEST(Doctor, ModuleInItsOwnFolder) {
  // The module's files beside the DLL, the host's beside the program.
  Install install;
  // This Tessaline.ini sets Run and leaves out Walk, while the one beside the game sets Walk to
  // 0.3. The later checks use that: Run must come from here and Walk must show its default, which
  // proves that the other file was not read.
  install.dir.Write("mods/Tessaline.ini", "[Tessaline]\nRun=0.5\n");
  install.dir.Write("mods/sounds/concrete/run_l_01.wav", Wav());
  // The game's own folder keeps every concrete bank but run_l, and mods has run_l alone. A doctor
  // that looked in the wrong folder would thus report exactly the opposite: run_l silent and
  // walk_l playing.
  install.EmptyConcrete("run_l");
  Install::Result r =
      install.Run({"--module-dir", install.dir.Path("mods"), "--host-dir", install.dir.path()});
  // Only the running left step there: the module plays, the other patterns are silence.
  EXPECT_EQ(r.status, kDoctorPartlySilent) << r.out;
  ExpectHas(r.out, "  - walk_l (walking steps): silent on every ground\n");
  ExpectLacks(r.out, "run_l (running steps): silent");
  ExpectHas(LineStarting(r.out, "Run "), "from the file (\"0.5\")");
  ExpectHas(LineStarting(r.out, "Walk "), "default");
  // data/surfaud.dat exists only beside the game, so this count shows that the surface file is
  // taken from the host folder even when the module lives elsewhere.
  ExpectHas(r.out, "3 surfaces in the file: 1 concrete, 1 glass, 1 grass");
}

TEST(Doctor, ChoosesTheProgramWithTheHookSites) {
  Install install;
  // Three candidates with three different merits: this one is not a program at all, bbb_setup.exe
  // is a valid program without the hook sites, and game.exe has all of them. The two losers come
  // first by name, so picking the first program found would fail.
  install.dir.Write("aaa_launcher.exe", "not a program");
  PeWriter other;
  other.sections.push_back({".text", 0x1000, std::vector<uint8_t>(0x200, 0xC3)});
  install.dir.Write("bbb_setup.exe", other.Build());
  // The package's own programs beside the game are never candidates.
  install.dir.Write("import.exe", other.Build());
  // The capital D checks that the doctor's own name is recognised whatever its case. Had it or
  // import.exe been taken as a candidate, the report would say more than "3 programs".
  install.dir.Write("Doctor.exe", other.Build());
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.out;
  ExpectHas(r.out,
            "game.exe (chosen from 3 programs: aaa_launcher.exe=0/3 bbb_setup.exe=0/3 "
            "game.exe=3/3)");

  // With none that has them, the report says why the first one is not the host.
  std::remove(install.dir.Path("game.exe").c_str());
  // DoctorMain is called directly because Run would put game.exe back. Both programs left score
  // 0/3, so the first by name, aaa_launcher.exe, is the one explained.
  std::ostringstream out, err;
  int status = DoctorMain({"--module-dir", install.dir.path(), "--host-dir", install.dir.path()},
                          out, err, install.platform);
  EXPECT_EQ(status, kDoctorSilent);
  ExpectHas(out.str(), "not a Windows program (no MZ header)");
}

TEST(Doctor, BadArguments) {
  TempDir dir;
  TestPlatform platform;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"--verbose"}, kDoctorBadArguments, "unknown argument \"--verbose\""},
      {{"--module-dir"}, kDoctorBadArguments, "--module-dir needs a folder"},
      {{"--host-dir="}, kDoctorBadArguments, "--host-dir needs a folder"},
      {{"--module-dir", dir.Path("missing")}, kDoctorBadArguments, "--module-dir: no such folder"},
      {{"--host-dir=" + dir.Path("missing")}, kDoctorBadArguments, "--host-dir: no such folder"},
      {{"--module-dir", dir.path(), "--module-dir", dir.path()},
       kDoctorBadArguments,
       "--module-dir is given twice"},
  };
  for (const Case& c : cases) {
    // None of these rows gets as far as examining an install. The message belongs on err, and out
    // must stay empty so that a redirected report never holds half an answer. A repeated option is
    // refused even when both values agree.
    SCOPED_TRACE(c.message);
    std::ostringstream out, err;
    EXPECT_EQ(DoctorMain(c.args, out, err, platform), c.status);
    ExpectHas(err.str(), c.message);
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream out, err;
  // Help is an answer and not an error: the status is that of success and the text goes to out,
  // unlike the bad arguments above.
  EXPECT_EQ(DoctorMain({"--help"}, out, err, platform), kDoctorWorks);
  ExpectHas(out.str(), "usage: doctor");

  // A folder given as "dir=" form and with a trailing separator reads the same install.
  Install install;
  Install::Result r =
      install.Run({"--module-dir=" + install.dir.path() + "/", "--host-dir", install.dir.path()});
  EXPECT_EQ(r.status, kDoctorWorks) << r.out << r.err;
  ExpectHas(LineStarting(r.out, "Walk "), "from the file");
}

// The exports audio editors give, each as a take of grass: the real library plays all of
// them; what it cannot play is named with its reason.
TEST(Doctor, JudgesEachExportAsTheRealLibrary) {
  struct Export {
    const char* file;
    std::vector<uint8_t> bytes;
    std::string line;  // what the report says of it
  };
  // The tone lasts 0.4 s at 48000 Hz, which is 19200 samples. The report is expected to say 0.44
  // s, because at 44100 Hz those samples take 19200 / 44100 = 0.435 s: a file at another rate
  // plays slower and off pitch, and the length shown is the one heard.
  std::vector<float> stereo48 = Spread(Tone(48000, 0.4, kAtPackLevel), 2);
  // A good file used as raw material for the last two rows: one cuts 1000 bytes off its end, the
  // other inserts a chunk with a false size. Each damage is thus the only thing wrong with its
  // file.
  std::vector<uint8_t> pcm = Wav();
  const Export exports[] = {
      {"walk_l_01.wav", BuildWavFile(WavExport{1, 24, 2, 48000, true}, stereo48),
       "walk_l_01.wav: 24-bit PCM (extensible), 48000 Hz, stereo, 0.44 s, -26.7 LUFS"},
      {"walk_l_02.wav", BuildWavFile(WavExport{1, 24, 2, 48000, false}, stereo48),
       "walk_l_02.wav: 24-bit PCM, 48000 Hz, stereo, 0.44 s, -26.7 LUFS"},
      {"walk_l_03.wav", Wav(1, 44100, 0.4, kAtPackLevel, 1, 32),
       "walk_l_03.wav: 32-bit PCM, 44100 Hz, mono, 0.40 s, -26.7 LUFS"},
      {"walk_l_04.wav", Wav(1, 44100, 0.4, kAtPackLevel, 3, 32),
       "walk_l_04.wav: 32-bit float, 44100 Hz, mono, 0.40 s, -26.7 LUFS"},
      {"walk_l_05.wav", Wav(2, 44100, 0.4, kAtPackLevel, 3, 64),
       "walk_l_05.wav: 64-bit float, 44100 Hz, stereo, 0.40 s, -26.7 LUFS"},
      {"walk_l_06.wav",
       BuildWavFile(WavExport{1, 16, 1, 44100, true}, Tone(44100, 0.4, kAtPackLevel)),
       "walk_l_06.wav: 16-bit PCM (extensible), 44100 Hz, mono, 0.40 s, -26.7 LUFS"},
      {"walk_l_07.wav", BuildOggVorbisFile(2, 44100),
       "walk_l_07.wav: Ogg Vorbis, 44100 Hz, stereo, 0.27 s, -13.9 LUFS"},
      {"walk_l_08.wav", BuildMp3Frames(44100, 2, 4),
       "walk_l_08.wav: MP3, 44100 Hz, stereo: plays, but the doctor cannot look inside"},
      {"walk_l_09.wav", WrapInWav(0x55, 2, 44100, BuildMp3Frames(44100, 2, 4)),
       "walk_l_09.wav: MP3, 44100 Hz, stereo: plays"},
      {"walk_l_10.wav", BuildAiffFile(16, 1, 44100, Tone(44100, 0.4, kAtPackLevel)),
       "walk_l_10.wav: AIFF 16-bit, 44100 Hz, mono, 0.40 s, -26.7 LUFS"},
      {"walk_l_11.wav", Wav(1, 44100, 0.4, kAtPackLevel, 0x11),
       "refused: walk_l_11.wav: no decoder for this format (format tag 0x0011, IMA ADPCM)"},
      {"walk_l_12.wav", std::vector<uint8_t>(pcm.begin(), pcm.end() - 1000),
       "refused: walk_l_12.wav: truncated"},
      {"walk_l_13.wav",
       [&] {
         // A LIST chunk before the data that claims 64 KiB.
         std::vector<uint8_t> b = pcm;
         // The size bytes 0 0 1 0 are little-endian 0x00010000, or 65536, while just the four
         // letters INFO follow. The chunk goes in at 36, after the 12-byte RIFF header and the
         // 24-byte format chunk, so stepping over the claimed size jumps past the header of the
         // data chunk.
         const uint8_t list[] = {'L', 'I', 'S', 'T', 0, 0, 1, 0, 'I', 'N', 'F', 'O'};
         b.insert(b.begin() + 36, list, list + sizeof list);
         return b;
       }(),
       "refused: walk_l_13.wav: a chunk size runs past the end of the file"},
  };
  Install install;
  for (const Export& e : exports) install.dir.Write("sounds/grass/" + std::string(e.file), e.bytes);
  Install::Result r = install.Run(
      {"--module-dir", install.dir.path(), "--host-dir", install.dir.path(), "--every-file"});
  // The three refused files do no harm to the verdict: they lie in grass, whose walk_l bank still
  // has ten takes, and concrete is untouched.
  EXPECT_EQ(r.status, kDoctorWorks) << r.out;
  for (const Export& e : exports) ExpectHas(r.out, e.line);
  // Ten play, three are refused; the MP3 ones are not measured, so the level of the bank is
  // that of the eight it can read.
  ExpectHas(LineStarting(r.out, "grass  "), " 10/13 ");
  // Seven of the eight measured takes are at -26.7 and the Ogg one is at -13.9. A plain average
  // would give -25.1, so this line also fixes that one loud take does not shift the level of the
  // bank.
  ExpectHas(r.out, "    walk_l: 10 takes, level -26.7 LUFS\n");
}

// Windows finds names whatever their letter case, and so does the module there: a folder
// renamed GRASS is grass, a take named WALK_L_01.WAV is a walk_l take, TESSALINE.INI is read.
TEST(Doctor, NamesMatchWhateverTheirCase) {
  Install install;
  install.dir.Write("sounds/GRASS/WALK_L_01.WAV", Wav());
  install.dir.Write("sounds/GRASS/Run_R_01.Wav", Wav());
  // The usual file has to go first. Where names are case-sensitive it would otherwise stand beside
  // TESSALINE.INI, and the settings could come from it without the other ever being found.
  std::remove(install.dir.Path("Tessaline.ini").c_str());
  install.dir.Write("TESSALINE.INI", "[Tessaline]\r\nWalk=0.3\r\n");
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.out;
  ExpectHas(r.out, "  grass: 2 banks, 2 takes");
  ExpectLacks(r.out, "grass: no sounds of its own");
  ExpectHas(r.out, "  Walk             0.3        from the file");
}

// A platform that cannot open what is listed in denied (paths as the doctor asks for them,
// ending in "\\" for a folder it cannot list), as a file system that denies access does; so
// that the test holds when run as root, whom chmod does not stop.
class DenyingPlatform : public TestPlatform {
 public:
  std::vector<std::string> denied;
  // An entry ending in a backslash stands for a folder and matches everything below it, searches
  // included; any other entry has to equal the path exactly. Entries must not be empty, since the
  // last character is looked at first.
  bool Denies(const std::string& path) const {
    for (const std::string& d : denied) {
      if (d.back() == '\\' ? path.compare(0, d.size(), d) == 0 : path == d) return true;
    }
    return false;
  }
  FileRead ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                          std::vector<uint8_t>& out) override {
    // A denied file gives the same answer as one that does not exist, with nothing left in out.
    // The doctor therefore cannot tell the two apart from this call and has to learn in another
    // way that the file is there, which is what the test is about.
    if (Denies(path)) {
      out.clear();
      return FileRead::missing;
    }
    return TestPlatform::ReadFileAtMost(path, maxBytes, out);
  }
  void FindFiles(const std::string& search,
                 const std::function<void(const char* name)>& onName) override {
    // A folder that may not be listed yields no names and no error, just like an empty one.
    if (!Denies(search)) TestPlatform::FindFiles(search, onName);
  }
};

// The reverse of ShownPath: turns a path into the form the module builds, with backslashes. It
// works on its own copy, so the caller's path stays as it is.
std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

TEST(Doctor, WhatCannotBeReadIsToldFromWhatIsNotThere) {
  struct Case {
    const char* label;
    std::vector<std::string> denied;  // relative to the install, '/' between folders
    int status;
    std::vector<std::string> has;
  };
  const Case cases[] = {
      {"Tessaline.ini",
       {"Tessaline.ini"},
       kDoctorWorks,
       {"Tessaline.ini (cannot be read (permission denied): every setting keeps its default)",
        "note: Tessaline.ini cannot be read (permission denied)"}},
      {"the concrete folder",
       {"sounds/concrete/"},
       kDoctorSilent,
       {"concrete: no sounds of its own; silence for walk_l",
        "(its folder cannot be read: permission denied)", "let the game read "}},
      {"the concrete run_l takes",
       {"sounds/concrete/run_l_01.wav", "sounds/concrete/run_l_02.wav",
        "sounds/concrete/run_l_03.wav"},
       kDoctorSilent,
       {"refused: run_l_01.wav, run_l_02.wav, run_l_03.wav (3 files): cannot be read (permission "
        "denied)",
        "let the game read the run_l_*.wav files in "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    DenyingPlatform denying;
    for (const std::string& d : c.denied) {
      std::string path = Backslashed(install.dir.path() + "/" + d);
      denying.denied.push_back(path);
#if !defined(_WIN32)
      denying.denied.push_back(install.dir.path() + "/" + d);  // as the native path is built
      // The module joins "\name" to the folder it is given, so on this system a path can be part
      // native and part backslashed. For a root /tmp/x the denied forms are \tmp\x\sounds,
      // /tmp/x/sounds and /tmp/x\sounds; leaving one out would let the doctor read the file by
      // that spelling.
      denying.denied.push_back(install.dir.path() + "\\" + Backslashed(d));
#endif
    }
    std::ostringstream out, err;
    int status = 0;
    {
      // Install::Run works with the install's own platform, but here the denying one is needed. So
      // the test itself does what Run would: it writes the program and the library, then calls
      // DoctorMain.
      std::vector<uint8_t> program = install.exe.Build();
      install.dir.Write("game.exe", program);
      install.dir.Write("bass.dll", install.bass.Build());
      status = DoctorMain({"--module-dir", install.dir.path(), "--host-dir", install.dir.path()},
                          out, err, denying);
    }
    EXPECT_EQ(status, c.status) << out.str();
    for (const std::string& part : c.has) ExpectHas(out.str(), part);
    ExpectLacks(out.str(), "not found: every setting");
    // The takes are there, so advice to add some would send the player the wrong way; the remedy
    // is to grant access. The check before it does the same for the settings file, which must not
    // be called "not found".
    ExpectLacks(out.str(), "add at least one playable sound file");
  }
}

#if !defined(_WIN32)
// The same by the file system's own permissions, where they stop this process: not as root.
TEST(Doctor, WhatChmodDeniesIsNamed) {
  if (geteuid() == 0) GTEST_SKIP() << "run as root: chmod 000 denies root nothing";
  Install install;
  ASSERT_EQ(chmod(install.dir.Path("Tessaline.ini").c_str(), 0), 0);
  ASSERT_EQ(chmod(install.dir.Path("sounds/concrete").c_str(), 0), 0);
  Install::Result r = install.Run();
  // The folder gets its rights back straight after the run, since with mode 0 its contents could
  // not be listed or deleted afterwards. Tessaline.ini needs no such step: deleting a file depends
  // on the rights of its folder.
  chmod(install.dir.Path("sounds/concrete").c_str(), 0755);
  EXPECT_EQ(r.status, kDoctorSilent) << r.out;
  ExpectHas(r.out, "(cannot be read (permission denied): every setting keeps its default)");
  ExpectHas(r.out, "(its folder cannot be read: permission denied)");
}

// Paths past the 259 characters of the module's ANSI file calls are never opened on Windows,
// whatever this system allows: named as such, with the remedy.
TEST(Doctor, PathsTooLongForTheModuleAreNamed) {
  {
    Install install;
    // Four names of 60 and three separators make 243 characters, each name well under what a file
    // system allows. Even the shortest path used, with "/" before and "/Tessaline.ini" after it,
    // has 258 before the temporary folder's own length is added, so it passes 259.
    std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" +
                       std::string(60, 'f') + "/" + std::string(60, 'g');
    std::string root = install.dir.path() + "/" + deep;
    // One good take for every pattern leaves the length of the paths as the sole reason for the
    // silence. The remedy must then be a shorter folder and not more sound files.
    for (const char* pattern : kPatterns) {
      install.dir.Write(deep + "/sounds/concrete/" + pattern + "_01.wav", Wav());
    }
    install.dir.Write(deep + "/Tessaline.ini", "[Tessaline]\r\n");
    Install::Result r = install.Run({"--module-dir", root, "--host-dir", install.dir.path()});
    EXPECT_EQ(r.status, kDoctorSilent) << r.out;
    ExpectHas(r.out, "Tessaline.ini (never opened: its path is ");
    ExpectHas(r.out, "\nPaths: ");
    ExpectHas(r.out, "  - move the game into a shorter folder: the module's folder has ");
    ExpectLacks(r.out, "add at least one playable sound file");
  }
  {
    Install install;
    // 7 + 230 + 4 = 241 characters, still allowed for a single name. With "/sounds/concrete/"
    // before it that makes 258, and the temporary folder takes it over 259. The other paths stay
    // short, so one take is lost and the module still works.
    std::string name = "walk_l_" + std::string(230, 'x') + ".wav";
    install.dir.Write("sounds/concrete/" + name, Wav());
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, kDoctorWorks) << r.out;
    ExpectHas(r.out, "never opened: its path is ");
    ExpectHas(r.out, "note: 1 path is too long for the module to open: move the game");
  }
}
#endif

// Without --module-dir the doctor examines its own folder, then the current one.
TEST(Doctor, LooksBesideItselfFirst) {
  Install install;
  TempDir elsewhere;
  elsewhere.MakeFolder("empty");
  // An existing folder without any file of an install. It serves as the place that must be passed
  // over, and in the last row as the one to fall back on.
  const std::string none = elsewhere.Path("empty");
  struct Case {
    const char* label;
    DoctorStart start;
    std::string examined;
  };
  const Case cases[] = {
      {"double-clicked in the install, run from another folder",
       {install.dir.path(), none},
       install.dir.path()},
      {"run from the install, the program kept elsewhere",
       {none, install.dir.path()},
       install.dir.path()},
      {"neither holds an install: its own folder", {none, elsewhere.path()}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // No arguments at all, so both folders come from the start that is passed in. The fallback in
    // the last row is the program's folder and not the current one.
    Install::Result r = install.Run({}, &c.start);
    ExpectHas(r.out, "module folder: " + ShownPath(c.examined));
    ExpectHas(r.out, "host folder:   " + ShownPath(c.examined));
  }
  // The host's folder is found by its files, also above a module in a sub-folder.
  install.dir.Write("mods/Tessaline.ini", "[Tessaline]\n");
  DoctorStart inMods{install.dir.Path("mods"), none};
  Install::Result r = install.Run({}, &inMods);
  ExpectHas(r.out, "module folder: " + ShownPath(install.dir.Path("mods")) + " ");
  // The line break at the end matters: the install's path is also the beginning of the path to
  // mods, so without it a report naming mods as the host folder would pass.
  ExpectHas(r.out, "host folder:   " + ShownPath(install.dir.path()) + "\n");
}

#if !defined(_WIN32)
// A FIFO under any name the doctor reads would block it forever in an open: each is skipped
// and named with its reason, and the report goes on.
TEST(Doctor, SkipsWhatIsNotARegularFile) {
  struct Case {
    const char* fifo;
    int status;
    std::string line;
  };
  // The first three leave the module working, as concrete keeps its other walk_l takes and both
  // data files have defaults to fall back on. The library and the program cannot be replaced by
  // anything, so those two rows are silent.
  const Case cases[] = {
      {"sounds/concrete/walk_l_04.wav", kDoctorWorks,
       "    refused: walk_l_04.wav: not a regular file (a folder, FIFO, device or socket): "
       "skipped, never opened\n"},
      {"Tessaline.ini", kDoctorWorks,
       " (not a regular file: skipped, never opened; every setting keeps its default)\n"
       "  Volume           0.1        default (0.1)\n"},
      {"data/surfaud.dat", kDoctorWorks,
       " (not a regular file: skipped, never opened; every surface sounds as concrete)\n"},
      {"bass.dll", kDoctorSilent, "bass.dll\n  not a regular file: skipped, never opened\n"},
      {"game.exe", kDoctorSilent,
       "game.exe is not the host game's program: not a regular file: skipped, never opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    Install install;
    // Run puts the program and the library into the folder itself, so a FIFO under one of those
    // names has to be handed to it beforehand.
    install.fifos = {c.fifo};
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    ExpectHas(r.out, c.line);
  }
}
#endif

// The verdict counts the problems by kind and ranks three fixes: what the module never reads
// before what plays off pitch, before levels, before the rest; then what is never read and
// what plays concrete's, again.
TEST(Doctor, TheVerdictRanksTheFixes) {
  Install install;
  install.dir.Write("sounds/grass/walk_l_01.wav", Wav(1, 48000));
  install.dir.Write("sounds/grass/walk_l_02.wav", Wav(1, 48000));
  install.dir.Write("sounds/grass/walk_l_03.wav", Wav());
  // A factor of 0.2 is 20 * log10(0.2) = -14.0 dB, which puts this bank near -40.7 LUFS. The
  // report asks for 13.7 dB because it aims at the pack's level of about -27, not at the -26.7 of
  // the plain tones. Three takes keep the warning about too few out of the way.
  for (int take = 1; take <= 3; ++take) {
    install.dir.Write(Format("sounds/mud/run_l_%02d.wav", take),
                      Wav(1, 44100, 0.4, kAtPackLevel * 0.2));
  }
  // The 0.3 puts silence before the tone, the one fault of this take. The two good takes after it
  // fill the bank to three.
  install.dir.Write("sounds/mud/run_r_01.wav",
                    BuildWavFile(WavExport{}, Tone(44100, 0.4, kAtPackLevel, 440.0, 0.3)));
  install.dir.Write("sounds/mud/run_r_02.wav", Wav());
  install.dir.Write("sounds/mud/run_r_03.wav", Wav());
  // Without "_01" the name fits no pattern, so this file is the one never read. It follows that
  // grass still borrows walk_r from concrete, as the last expected line says.
  install.dir.Write("sounds/grass/walk_r.wav", Wav());
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.out;
  ExpectHas(r.out,
            "Verdict: the module will work.\n"
            "  problems: 1 never read, 2 rate, 1 bank level, 1 leading silence\n"
            "  the fixes that matter most:\n"
            "    1. rename or move what the module never reads (1 name, each named above with what "
            "to do)\n"
            "    2. export the 2 files at 44100 Hz, or bring them in with import (it resamples), "
            "such as " +
                Native("grass/walk_l_01.wav\n") +
                "    3. bring the bank to the pack's level: mud run_l: raise by 13.7 dB (import "
                "does it)\n"
                "  never read: " +
                Native("sounds/grass/walk_r.wav\n") +
                "  plays concrete instead: dirt, glass, gravel, metal, metal_grate, rubber, sand, "
                "tile, water, wood: all slots; grass: walk_r run_l run_r sprint_l sprint_r jump "
                "land; mud: walk_l walk_r sprint_l sprint_r jump land\n");
  // Four kinds of problem are counted but three fixes are listed. The leading silence ranks last,
  // so it appears in the count and not among the fixes.
  ExpectLacks(r.out, "4. ");
  ExpectHas(r.out, "    walk_r.wav: never read: rename to walk_r_01.wav\n");
}

// Windows refuses to start a program whose sections run past the end of the file, whatever
// bytes the hook sites hold.
TEST(Doctor, ACutProgramIsDamaged) {
  Install install;
  std::vector<uint8_t> whole = install.exe.Build();
  PeImage image;
  std::string error;
  ASSERT_TRUE(ParsePeImage(whole, image, error));
  // The uncut program must be found whole first, otherwise the damage reported later could come
  // from the way the test builds it.
  ASSERT_EQ(PeImageDamage(image, whole.size()), "");
  // Cut just after the sprint site: every site still reads, the last section is short.
  const PeSection& last = image.sections.back();
  // Turns the address of the sprint site into a position in the file: start of the section's
  // bytes, plus the distance of the site from the section's start in memory, with 0x400000 as the
  // image base. Adding the size of the expected bytes keeps the site itself readable and cuts
  // right after it.
  install.exeCut =
      last.rawOffset + (kSprintSite - 0x400000 - last.virtualAddress) + sizeof kSprintBytes;
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorSilent) << r.out;
  ExpectHas(r.out, Format("  damaged or incomplete: section .text2 holds bytes up to 0x%X, but "
                          "the file ends at 0x%zX\n",
                          last.rawOffset + last.rawSize, install.exeCut));
  ExpectHas(r.out, "  - the game's executable is damaged or incomplete (");
  // All three sites still hold their expected bytes, so a report that looked at the sites alone
  // would promise to patch them. The damage has to be judged first and must silence that promise.
  ExpectLacks(r.out, "will be patched");
  ExpectLacks(r.out, "the module will work");
}

#if !defined(_WIN32)
// A file name can hold any byte but '/' and NUL here (Windows refuses control characters in
// names): none reaches the terminal raw.
TEST(Doctor, NamesArePrintable) {
  Install install;
  // The sequences clear the screen and switch to red, and the name ends in a line break that could
  // forge a line of the report. The same name is used for a take that is read and for one that is
  // not, as they are printed in different places.
  const std::string odd = "walk_l_\x1b[2J\x1b[31mRED\n";
  install.dir.Write("sounds/concrete/" + odd + ".wav", Wav());
  install.dir.Write("sounds/concrete/" + odd + ".ogg", Wav());
  // The string is split after \x07 because a hex escape takes in every hex digit that follows;
  // joined to "bell", it would swallow the b and the e.
  install.dir.Write(
      "sounds/\x07"
      "bell/walk_l_01.wav",
      Wav());
  Install::Result r = install.Run(
      {"--module-dir", install.dir.path(), "--host-dir", install.dir.path(), "--every-file"});
  ExpectHas(r.out, "      walk_l_\\x1b[2J\\x1b[31mRED\\x0a.wav: 16-bit PCM");
  ExpectHas(r.out,
            "    walk_l_\\x1b[2J\\x1b[31mRED\\x0a.ogg: never read: rename to "
            "walk_l_\\x1b[2J\\x1b[31mRED\\x0a.wav");
  ExpectHas(r.out, "  \\x07bell");
  // The line break is not in this list, as the report is full of its own. That it was escaped
  // inside the name is shown by the \x0a in the lines expected above.
  for (char control : {'\x1b', '\x07'}) EXPECT_EQ(r.out.find(control), std::string::npos);
}

// Beyond C0: a C1 CSI (U+009B) in a take's name, a right-to-left override in another, and
// the bytes C2 9B in a surface name never reach the terminal as they are.
TEST(Doctor, C1AndBidiNamesArePrintable) {
  Install install;
  install.dir.Write(
      "sounds/concrete/walk_l_\xc2\x9b"
      "2J.wav",
      Wav());
  // This take has no bytes and is refused, so its name comes out through the list of refusals and
  // not through the list of takes. Both ways have to escape it.
  install.dir.Write(
      "sounds/concrete/walk_l_\xe2\x80\xae"
      "vaw.wav",
      std::vector<uint8_t>());
  install.dir.Write("data/surfaud.dat", DataLine("GR\xc2\x9b"
                                                 "2J") +
                                            "\n");
  Install::Result r = install.Run(
      {"--module-dir", install.dir.path(), "--host-dir", install.dir.path(), "--every-file"});
  ExpectHas(r.out, "walk_l_\\u{009b}2J.wav: 16-bit PCM");
  ExpectHas(r.out, "walk_l_\\u{202e}vaw.wav");
  ExpectHas(r.out, "GR\\u{009b}2J (1)");
  for (const char* raw : {"\xc2\x9b", "\xe2\x80\xae"}) ExpectLacks(r.out, raw);
}
#endif

// A platform whose memory runs out where the doctor lists a folder.
class ExhaustedPlatform : public TestPlatform {
 public:
  void FindFiles(const std::string& search,
                 const std::function<void(const char* name)>& onName) override {
    // A search ending in "\*" lists a whole folder; narrower searches still work, so the doctor
    // gets some way before memory runs out. The size is tested first because the subtraction would
    // wrap for a shorter string.
    if (search.size() > 2 && search.compare(search.size() - 2, 2, "\\*") == 0) {
      throw std::bad_alloc();
    }
    TestPlatform::FindFiles(search, onName);
  }
};

TEST(Doctor, AnExhaustedResourceIsAVerdictOfItsOwn) {
  Install install;
  // Run for its effect on the folder: it leaves the program and the library there, which the
  // direct call below needs. Its result does not matter.
  install.Run();
  ExhaustedPlatform platform;
  std::ostringstream out, err;
  int status = DoctorMain({"--module-dir", install.dir.path(), "--host-dir", install.dir.path()},
                          out, err, platform);
  // The exception must not leave DoctorMain. It becomes a status of its own, so that a report
  // broken off is not taken for a verdict on the install, and the reason is told on both streams.
  EXPECT_EQ(status, kDoctorCouldNotFinish);
  ExpectHas(out.str(), "\nVerdict: could not finish: out of memory\n");
  ExpectHas(err.str(), "doctor: could not finish: out of memory\n");
}

TEST(Console, WaitsForEnterOnlyInAConsoleOfItsOwn) {
  // The argument is the number of processes attached to the console. With 1 the program is alone
  // and the window closes as it ends, so a double-clicked report would vanish before it could be
  // read.
  EXPECT_TRUE(OwnsItsConsole(1));
  EXPECT_FALSE(OwnsItsConsole(0));  // no console: output goes to a file or a pipe
  EXPECT_FALSE(OwnsItsConsole(2));  // started from a prompt that stays open
  std::istringstream in("\nnext line\n");
  std::ostringstream out;
  WaitForEnter(in, out);
  EXPECT_EQ(out.str(), "\nPress Enter to close this window.");
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "next line");  // one line taken, no more
  std::istringstream closed;
  WaitForEnter(closed, out);  // the end of input ends the wait
}

// Gives nine bytes as decimal numbers with a blank after each, so 0x53 appears as 83. The length
// is fixed: bytes must point to at least nine. It is used to show what was read when a comparison
// fails.
std::string Hex(const uint8_t* bytes) {
  std::string text;
  for (int i = 0; i < 9; ++i) text += std::to_string(bytes[i]) + " ";
  return text;
}

TEST(PeImage, DamagedFilesNeverReadOutside) {
  std::vector<uint8_t> good = HostExe().Build();
  PeImage image;
  std::string error;
  ASSERT_TRUE(ParsePeImage(good, image, error)) << error;
  uint8_t bytes[9];
  ASSERT_TRUE(ReadImageBytes(image, good, kStepEventSite, bytes, 9));
  EXPECT_EQ(std::memcmp(bytes, kStepEventBytes, 9), 0);
  // Two addresses with nothing behind them. The second is one below the image base, where an
  // unsigned subtraction of the base would wrap round to a huge offset instead of going negative.
  EXPECT_FALSE(ReadImageBytes(image, good, 0x401000, bytes, 1));  // no section there
  EXPECT_FALSE(ReadImageBytes(image, good, 0x3FFFFF, bytes, 1));  // below the image

  // Every cut of the file, and damaged header fields: parsing and reading only fail.
  for (size_t size = 0; size < good.size(); size += (size < 0x400 ? 1 : 0x100)) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
    // A cut file may still parse, for example when only section bytes are gone. Then the readers
    // are called for their behaviour alone and their results ignored, since they may fail but must
    // stay inside the shorter buffer. A refusal has to come with a reason.
    if (ParsePeImage(cut, image, error)) {
      ReadImageBytes(image, cut, kSprintSite, bytes, 6);
      PeExportNames(image, cut);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  struct Damage {
    size_t at;
    uint32_t value;
  };
  // The offsets are those of PE header fields, with the PE header at 0x40: 0x3C is its position,
  // 0x46 the number of sections, 0x54 the size of the optional header and 0x58 its magic, where
  // 0x20B means 64-bit. In the first section, 20 is the position of its bytes in the file and 16
  // their size.
  const Damage damages[] = {
      {0x3C, 0xFFFFFFF0}, {0x46, 0xFFFF},           {0x54, 0xFFFF},          {0x54, 0},
      {0x58, 0x20B},      {0x138 + 20, 0xFFFFFF00}, {0x138 + 16, 0x7FFFFFFF}};
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.at);
    std::vector<uint8_t> bad = good;
    // Writes the value as four little-endian bytes, also where the field has two. 0xFFFF at 0x46
    // thus fills the section count and sets the two bytes after it to zero.
    for (int i = 0; i < 4 && d.at + i < bad.size(); ++i) {
      bad[d.at + i] = static_cast<uint8_t>(d.value >> (8 * i));
    }
    if (ParsePeImage(bad, image, error)) {
      ReadImageBytes(image, bad, kStepEventSite, bytes, 9);
      PeExportNames(image, bad);
    }
  }
  // A section with no file position is zeros in memory, not the file's first bytes.
  std::vector<uint8_t> uninitialised = good;
  // The PE header at 0x40, its 24 bytes of signature and file header, and the 224 bytes of the
  // 32-bit optional header add up to 0x138. A change to the header layout of the built program
  // moves this offset and the two in the table above.
  const size_t firstSection = 0x138;
  // Clears the section's position in the file. Taken literally, position 0 would make the read
  // return the start of the file, beginning with the letters MZ, so the comparison with zeros
  // below would fail.
  std::memset(uninitialised.data() + firstSection + 20, 0, 4);
  ASSERT_TRUE(ParsePeImage(uninitialised, image, error));
  ASSERT_TRUE(ReadImageBytes(image, uninitialised, kStepEventSite, bytes, 9));
  const uint8_t zeros[9] = {};
  EXPECT_EQ(std::memcmp(bytes, zeros, 9), 0) << Hex(bytes);

  // Export tables: names as written, and none for a program without them.
  std::vector<uint8_t> dll = BassDll().Build();
  ASSERT_TRUE(ParsePeImage(dll, image, error));
  EXPECT_EQ(PeExportNames(image, dll).size(), 6u);
  EXPECT_EQ(PeExportNames(image, dll)[3], "BASS_Init");
  // Parsed again because image describes the library by now. An image and the bytes passed along
  // with it have to come from the same file, since the offsets in one are applied to the other.
  ASSERT_TRUE(ParsePeImage(good, image, error));
  EXPECT_TRUE(PeExportNames(image, good).empty());
}

}  // namespace
}  // namespace tessaline::test
