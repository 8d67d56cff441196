// The sound banks as the report tells them: each take judged, the banks of silence, the
// files the module never reads or refuses, and the packaged folder list.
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

#include "doctor.hpp"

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

// The README's least install: one concrete\run_l file. The module starts, but every other
// pattern has nothing to play anywhere, and the verdict says which.
TEST(Doctor, PartlySilentInstallNamesTheSilentPatterns) {
  Install install;
  for (const char* pattern : kPatterns) {
    if (std::strcmp(pattern, "run_l") != 0) install.EmptyConcrete(pattern);
  }
  install.EmptyConcrete("run_l");
  install.dir.Write("sounds/concrete/run_l_01.wav", Wav());
  // One ground has its own right-foot walking steps: that pattern is silent everywhere else.
  install.dir.Write("sounds/grass/walk_r_01.wav", Wav());
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorPartlySilent) << r.out;
  ExpectHas(r.out,
            "Verdict: the module will play, but these sounds will be silence in the game (no "
            "playable file in their folder nor in concrete, or only silence):\n"
            "  - walk_l (walking steps): silent on every ground\n"
            "  - walk_r (walking steps): silent on every ground but grass\n"
            "  - run_r (running steps): silent on every ground\n"
            "  - sprint_l (sprinting steps): silent on every ground\n"
            "  - sprint_r (sprinting steps): silent on every ground\n"
            "  - jump (jumps): silent on every ground\n"
            "  - land (landings): silent on every ground\n"
            "To fix: add walk_l_*.wav, walk_r_*.wav, run_r_*.wav, sprint_l_*.wav, "
            "sprint_r_*.wav, jump_*.wav, land_*.wav to ");
  ExpectLacks(r.out, "the module will work");
  ExpectLacks(r.out, "run_l (running steps)");
  // What falls back to concrete is only what concrete has; the rest is silence there.
  ExpectHas(r.out,
            "  grass: 1 bank, 1 take, level -26.7 LUFS; plays concrete's run_l; silence for walk_l "
            "run_r sprint_l sprint_r jump land (see the verdict)\n");
  ExpectHas(r.out,
            "  plays concrete instead: dirt, glass, grass, gravel, metal, metal_grate, mud, "
            "rubber, sand, tile, wood: run_l\n");
}

TEST(Doctor, WarnsWhatWillSoundWrong) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // under sounds/
    std::vector<std::string> warnings;
    const char* problems;  // the verdict's count by kind
  };
  std::vector<float> late = Tone(44100, 0.4, kAtPackLevel, 440.0, 0.3);
  // Three short runs at full scale inside a tone at the level of the other takes (short enough
  // not to make it louder than them).
  std::vector<float> clipped = Tone(44100, 0.4, kAtPackLevel);
  for (size_t at : {1000, 5000, 9000}) std::fill_n(clipped.begin() + at, 4, 1.0f);
  const Case cases[] = {
      {"22050 Hz",
       {{"grass/walk_l_01.wav", Wav(1, 22050, 0.8)},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"plays 100.0% faster and 12.0 semitones higher: export at 44100 Hz"},
       "1 rate"},
      {"48000 Hz",
       {{"grass/walk_l_01.wav", Wav(2, 48000)},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"plays 8.1% slower and 1.5 semitones lower: export at 44100 Hz"},
       "1 rate"},
      {"96000 Hz",
       {{"grass/walk_l_01.wav", Wav(1, 96000)},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"plays 54.1% slower and 13.5 semitones lower: export at 44100 Hz"},
       "1 rate"},
      {"300 ms of silence first",
       {{"grass/walk_l_01.wav", BuildWavFile(WavExport{}, late)},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"every step starts 300 ms late: the file begins with silence; trim it"},
       "1 leading silence"},
      {"silence at 48 kHz lasts longer in the game",
       {{"grass/walk_l_01.wav", BuildWavFile(WavExport{1, 16, 1, 48000, false},
                                             Tone(48000, 0.4, kAtPackLevel, 440.0, 0.3))},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"plays 8.1% slower and 1.5 semitones lower: export at 44100 Hz",
        "every step starts 327 ms late"},
       "1 rate, 1 leading silence"},
      {"clipped",
       {{"grass/walk_l_01.wav", Wav()},
        {"grass/walk_l_02.wav", BuildWavFile(WavExport{}, clipped)},
        {"grass/walk_l_03.wav", Wav()}},
       {"clipped in 3 places: it will crackle; export it again at a lower level"},
       "1 clipping"},
      {"an Ogg take at 22050 Hz: Ogg gets every check",
       {{"grass/walk_l_01.wav", BuildOggVorbisFile(1, 22050)},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"plays 100.0% faster and 12.0 semitones higher: export at 44100 Hz",
        "15.0 dB louder than the median of its bank: this take will stand out; lower by 15.3 dB "
        "(import does it)"},
       "1 rate, 1 take level"},
      {"3 s long",
       {{"grass/walk_l_01.wav", Wav(1, 44100, 3.0)},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"lasts 3.0 s in the game: it overlaps the next steps; keep it under 1.5 s"},
       "1 length"},
      {"one take",
       {{"grass/walk_l_01.wav", Wav()}},
       {"only 1 take: the same sound plays over and over; 3 or more vary"},
       "1 few takes"},
      {"two takes",
       {{"grass/walk_l_01.wav", Wav()}, {"grass/walk_l_02.wav", Wav()}},
       {"only 2 takes: the same sounds alternate over and over; 3 or more vary"},
       "1 few takes"},
      {"a take out of line with its bank",
       {{"grass/walk_l_01.wav", Wav()},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav(1, 44100, 0.4, kAtPackLevel / 2)},
        {"grass/walk_l_04.wav", Wav(1, 44100, 0.4, kAtPackLevel * 2)}},
       {"6.0 dB quieter than the median of its bank: this take will drop out; raise by 5.8 dB "
        "(import does it)",
        "6.0 dB louder than the median of its bank: this take will stand out; lower by 6.3 dB "
        "(import does it)"},
       "2 take level"},
      {"a quiet surface",
       // 14 dB below the pack's level, like the author's preview's lawn steps (any quieter, a
       // burst this short of crest would peak under the silence threshold).
       {{"grass/walk_l_01.wav", Wav(1, 44100, 0.4, kAtPackLevel * 0.2)},
        {"grass/walk_l_02.wav", Wav(1, 44100, 0.4, kAtPackLevel * 0.2)},
        {"grass/walk_l_03.wav", Wav(1, 44100, 0.4, kAtPackLevel * 0.2)}},
       {"13.7 dB quieter than the pack's level (-27 LUFS): walking steps on grass will vanish next "
        "to the other sounds; raise by 13.7 dB (import does it)"},
       "1 bank level"},
      {"a loud surface",
       {{"metal/land_01.wav", Wav(1, 44100, 0.4, kAtPackLevel * 3.6)},
        {"metal/land_02.wav", Wav(1, 44100, 0.4, kAtPackLevel * 3.6)},
        {"metal/land_03.wav", Wav(1, 44100, 0.4, kAtPackLevel * 3.6)}},
       {"11.4 dB louder than the pack's level (-27 LUFS): landings on metal will pop through the "
        "other sounds; lower by 11.4 dB (import does it)"},
       "1 bank level"},
      {"digital silence",
       {{"grass/walk_l_01.wav", BuildWavFile(WavExport{}, std::vector<float>(4410, 0.0f))},
        {"grass/walk_l_02.wav", Wav()},
        {"grass/walk_l_03.wav", Wav()}},
       {"holds only silence: it plays nothing"},
       "1 only silence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Install install;
    for (const auto& [name, bytes] : c.files) install.dir.Write("sounds/" + name, bytes);
    Install::Result r = install.Run();
    EXPECT_EQ(r.status, kDoctorWorks) << r.out;
    for (const std::string& w : c.warnings) ExpectHas(r.out, "warning: " + w);
    // Only the case's own warnings, and the verdict counts them.
    size_t count = 0;
    for (size_t at = r.out.find("warning: "); at != std::string::npos;
         at = r.out.find("warning: ", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, c.warnings.size()) << r.out;
    ExpectHas(r.out,
              std::string("  problems: ") + c.problems + "\n  the fixes that matter most:\n");
  }
}

// A take that draws a warning is listed with its figures; the bank's other takes are summed
// up in one line, and --every-file lists them too.
TEST(Doctor, TakesWithNothingToSayAreSummedUp) {
  Install install;
  install.dir.Write("sounds/grass/walk_l_01.wav", Wav(1, 22050, 0.8));
  install.dir.Write("sounds/grass/walk_l_02.wav", Wav(1, 44100, 0.3));
  install.dir.Write("sounds/grass/walk_l_03.wav", Wav(1, 44100, 0.5));
  std::string out = install.Run().out;
  ExpectHas(out,
            "    walk_l: 3 takes, level -26.7 LUFS\n"
            "      the other 2 takes, nothing to warn of: 16-bit PCM, 44100 Hz, mono, 0.30 to 0.50 "
            "s, -28.0 to -26.7 LUFS\n"
            "      walk_l_01.wav: 16-bit PCM, 22050 Hz, mono, 0.40 s, -26.3 LUFS\n"
            "        warning: plays 100.0% faster");
  ExpectLacks(out, "walk_l_02.wav");
  std::string every = install
                          .Run({"--module-dir", install.dir.path(), "--host-dir",
                                install.dir.path(), "--every-file"})
                          .out;
  ExpectHas(every, "      walk_l_02.wav: 16-bit PCM, 44100 Hz, mono, 0.30 s, -28.0 LUFS\n");
  ExpectHas(every, "      walk_l_03.wav: 16-bit PCM, 44100 Hz, mono, 0.50 s, -26.7 LUFS\n");
}

// A journal left in a ground folder is an import that did not finish: its takes may be half
// moved out, and one command puts them back.
TEST(Doctor, AnUnfinishedImportIsNamedWithTheWayBack) {
  Install install;
  install.dir.Write("sounds/grass/walk_l_01.wav", Wav(1, 44100, 0.3));
  install.dir.Write("sounds/grass/.tessaline-import.journal",
                    "tessaline-import journal 1\t7\tnow\n");
  install.dir.Write("sounds/gravel/walk_l_01.wav", Wav(1, 44100, 0.3));
  std::string out = install.Run().out;
  ExpectHas(out,
            "    .tessaline-import.journal: an import into this folder has not finished: it was "
            "stopped, or it is still running; if none runs, import --recover puts the folder back "
            "as it was\n");
#if defined(_WIN32)
  const char* grass = "sounds\\grass\\";
#else
  const char* grass = "sounds/grass/";
#endif
  ExpectHas(out, std::string("    1. run import --recover to put back the folder an import left "
                             "unfinished: ") +
                     grass + "\n");
  // Only where the journal is.
  EXPECT_EQ(out.find(".tessaline-import.journal"), out.rfind(".tessaline-import.journal")) << out;
}

// No step needs a sound file over 64 MiB: the module does not read one, and the doctor names
// it with its size instead of reading it.
TEST(Doctor, NamesSoundFilesOverTheSizeLimit) {
  Install install;
  install.dir.Write("sounds/concrete/walk_l_04.wav", "");
  install.dir.Write("sounds/concrete/walk_l_05.wav", "");
  std::filesystem::resize_file(install.dir.Path("sounds/concrete/walk_l_04.wav"),
                               kMaxSoundFileBytes);
  std::filesystem::resize_file(install.dir.Path("sounds/concrete/walk_l_05.wav"),
                               kMaxSoundFileBytes + 1);
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorWorks) << r.out;
  // At the limit it is read (and is no sound); one byte more and it is not.
  ExpectHas(r.out, "    refused: walk_l_04.wav: no audio signature");
  ExpectHas(r.out,
            "    refused: walk_l_05.wav: 64.0 MiB: over the 64 MiB a sound file may have, so "
            "the module does not read it; cut it into takes (import does it)\n");
  ExpectHas(r.out, "  problems: 2 refused\n");
}

// Files refused for one reason are one line: a folder of a thousand files cut short does not
// make the report a thousand lines long.
TEST(Doctor, RefusalsOfOneReasonAreOneLine) {
  Install install;
  std::vector<uint8_t> pcm = Wav();
  std::vector<uint8_t> cut(pcm.begin(), pcm.end() - 1000);
  for (int take = 1; take <= 25; ++take) {
    install.dir.Write(Format("sounds/grass/walk_l_%02d.wav", take), cut);
  }
  install.dir.Write("sounds/grass/walk_r_01.wav", "text");
  Install::Result r = install.Run();
  ExpectHas(r.out, " ... and 5 more (25 files): truncated: the file stops before its sound does");
  ExpectHas(r.out, "    refused: walk_r_01.wav: no audio signature");
  size_t lines = 0;
  for (size_t at = r.out.find("refused: "); at != std::string::npos;
       at = r.out.find("refused: ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 2u) << r.out;
  ExpectHas(r.out, "  problems: 26 refused\n");
}

// Takes of digital silence play nothing: a bank of only such takes is silence in the game,
// as if it were empty, and no fallback saves it.
TEST(Doctor, BanksOfSilenceAreSilent) {
  std::vector<uint8_t> zeros = BuildWavFile(WavExport{}, std::vector<float>(4410, 0.0f));
  Install install;
  for (const char* pattern : kPatterns) {
    for (int take = 1; take <= 3; ++take) {
      install.dir.Write(
          "sounds/concrete/" + std::string(pattern) + "_0" + std::to_string(take) + ".wav", zeros);
    }
  }
  Install::Result r = install.Run();
  EXPECT_EQ(r.status, kDoctorPartlySilent) << r.out;
  ExpectHas(r.out, "  - walk_l (walking steps): silent on every ground\n");
  ExpectHas(r.out, "  - land (landings): silent on every ground\n");
  ExpectHas(r.out,
            "To fix: replace the takes of only silence in concrete: walk_l walk_r run_l run_r "
            "sprint_l sprint_r jump land\n");
  ExpectHas(
      r.out,
      "  concrete: 8 banks, 24 takes\n    warning: walk_l walk_r run_l run_r sprint_l sprint_r "
      "jump land: 24 takes hold only silence, so the game plays nothing there\n");
  ExpectHas(r.out, "  problems: 8 silent bank\n");
  ExpectLacks(r.out, "To fix: add");
  ExpectLacks(r.out, "the module will work");

  // A ground's own bank of silence: concrete's takes do not stand in for it.
  Install ground;
  ground.dir.Write("sounds/grass/walk_l_01.wav", zeros);
  ground.dir.Write("sounds/grass/walk_l_02.wav", zeros);
  r = ground.Run();
  EXPECT_EQ(r.status, kDoctorPartlySilent) << r.out;
  ExpectHas(r.out, "  - walk_l (walking steps): silent on grass\n");
  ExpectHas(r.out, "To fix: replace the takes of only silence in grass: walk_l\n");
  ExpectLacks(r.out, "To fix: add");
}

// Of sounds\water\ the game plays only the player's jump: the other banks are one line, and
// their files draw no warning.
TEST(Doctor, WaterBanksTheGameNeverPlays) {
  Install install;
  install.dir.Write("sounds/water/jump_01.wav", Wav());
  install.dir.Write("sounds/water/jump_02.wav", Wav());
  install.dir.Write("sounds/water/jump_03.wav", Wav());
  Install::Result r = install.Run();
  ExpectHas(r.out, "  water: 1 bank, 3 takes, level -26.7 LUFS, nothing to warn of\n");
  install.dir.Write("sounds/water/walk_l_01.wav", Wav(1, 22050));
  install.dir.Write("sounds/water/land_01.wav", "not a sound");
  install.EmptyConcrete("walk_l");
  r = install.Run();
  ExpectHas(r.out,
            "  water: 1 bank, 3 takes, level -26.7 LUFS, nothing to warn of; the game never plays "
            "its walk_l land (2 files): in water the game plays its own steps and landings; only "
            "the player's jump plays from water\n");
  ExpectLacks(r.out, "warning");
  ExpectLacks(r.out, "land_01.wav");
  // Silent walking steps are silent on every ground that plays them, water not among them.
  ExpectHas(r.out, "  - walk_l (walking steps): silent on every ground\n");
}

TEST(Package, SoundFoldersAreTheCategoriesAndDamage) {
  std::ifstream in(TESSALINE_PACKAGE_DIR "/sound-folders.txt");
  ASSERT_TRUE(in);
  std::vector<std::string> folders;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) folders.push_back(line);
  }
  std::vector<std::string> expected;
  for (const SoundCategory& category : SoundCategoryTable) expected.push_back(category.name);
  expected.push_back("damage");
  EXPECT_EQ(folders, expected);
}

}  // namespace
}  // namespace tessaline::test
