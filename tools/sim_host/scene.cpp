/*
 * Helps scenarios drive the module inside a simulated host and judge it from three traces: the
 * host routines' run counts, the audio call log and the module's own log file. SetUpScene has to
 * run before LoadReadyModule, which needs its player and far character. Failures all go through
 * Check, which adds to gFailures and lets the scenario carry on. Files, settings and logs live
 * beside the host program. Two parts here are tied to the header: the file lengths, by which
 * SoundsSince names a sound's bank, and the character positions, on which the worked volumes rest.
 */
#include "scene.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_bank.hpp"
#include "common/sound/wav_format.hpp"
#include "events/handler_state.hpp"
#include "module/startup.hpp"

namespace tessaline::sim {

// ---------------------------------------------------------------- checks

int gFailures = 0;
std::vector<SoundFile> gAddedFiles;

// A failure does not end the scenario, so code after a failed check still runs and must cope with
// what failed. Flushing at once keeps the message even if the process crashes later.
void Check(bool ok, int line, const std::string& what) {
  if (ok) return;
  ++gFailures;
  std::printf("  FAILED (line %d): %s\n", line, what.c_str());
  std::fflush(stdout);
}

// Chosen when CHECK is given a condition alone, since the template overload needs a format.
std::string Text() {
  return "";
}

// The allowance is absolute plus relative: for 0.2015 it is 0.00001 + 0.00002015, about 0.00003.
// The absolute part keeps an expected pan of 0 from demanding an exact match.
bool Near(float actual, float expected) {
  return std::fabs(actual - expected) <= 1e-5f + 1e-4f * std::fabs(expected);
}

// The condition is tested before the clock, so even a timeout of 0 tries it once. A slow condition
// or sleep can carry the wait past the timeout.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    Sleep(5);
  }
  return true;
}

// ---------------------------------------------------------------- the game folder

std::vector<SoundFile> SoundFiles() {
  std::vector<SoundFile> files;
  // Every file gets its own frame count, and so its own length: 400 frames make 44 + 800 = 844
  // bytes, 410 make 864. Two files of equal length would be reported as the same bank.
  uint32_t frames = 400;
  for (const char* category : {"concrete", "grass"}) {
    for (const BankSlotInfo& slot : kBankSlots) {
      files.push_back({std::string(category) + "/" + slot.name,
                       std::string("sounds\\") + category + "\\" + slot.name + "_1.wav", frames});
      frames += 10;
    }
  }
  files.push_back({"damage/land", "sounds\\damage\\land_1.wav", frames});
  return files;
}

// A mono 16-bit PCM file of the given number of frames, each file's samples its own.
std::vector<uint8_t> WavBytes(uint32_t frames) {
  std::vector<uint8_t> data(frames * 2);
  // The sum wraps at 256: with 400 frames the first bytes are 144, 151 and 158.
  for (uint32_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + frames);
  return BuildWav(WavFormat{1, 22050, 16, 2}, data.data(), data.size());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // Text mode would turn each line feed into a carriage return and line feed, spoiling the WAV
  // data and doubling the returns in the ini.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The extra text follows kIniText, so keys placed before any new section header still belong to
// [Tessaline]. Null adds nothing.
void WriteModuleFolder(const fs::path& folder, const char* extraIni) {
  WriteFile(folder / "Tessaline.ini",
            std::string(kIniText) + (extraIni != nullptr ? extraIni : ""));
  for (const SoundFile& file : SoundFiles()) {
    std::vector<uint8_t> bytes = WavBytes(file.frames);
    WriteFile(folder / file.path, std::string(bytes.begin(), bytes.end()));
  }
}

// ---------------------------------------------------------------- the audio log

std::string Describe(const Sound& s) {
  char text[160];
  std::snprintf(text, sizeof text, "%s (copy %d) volume=%.6f pan=%.4f frequency=%.1f%s",
                s.bank.c_str(), s.copy, s.volume, s.pan, s.frequency,
                s.played ? "" : " not played");
  return text;
}

// ---------------------------------------------------------------- expectations

WorkedSound Expected(Worked id) {
  for (const WorkedSound& row : kWorkedSounds) {
    if (row.id == id) return row;
  }
  return {id, "a case missing from the table", {-1, -9}};
}

void CheckSound(const Sound& sound, const std::string& bank, Worked worked, int line) {
  WorkedSound expected = Expected(worked);
  std::string what = std::string(expected.what) + ": ";
  Check(sound.bank == bank, line, what + "bank " + Describe(sound) + ", expected " + bank);
  Check(Near(sound.volume, expected.heard.volume), line,
        what + "volume " + Describe(sound) + Text(", expected %.6f", expected.heard.volume));
  Check(Near(sound.pan, expected.heard.pan), line,
        what + "pan " + Describe(sound) + Text(", expected %.4f", expected.heard.pan));
  // Compared exactly, as the ini turns pitch variation off and 44100 has an exact float value.
  Check(sound.frequency == 44100.0f && sound.played, line,
        what + "frequency/play " + Describe(sound));
}

// A call that the module took over: true back, arguments removed, registers kept, and the
// host's routine did not run.
void CheckTakenOver(const HostCallResult& r, Site site, uint32_t runsBefore, int line) {
  Check(r.result == 1, line, std::string(SiteName(site)) + " result " + r.Describe());
  Check(r.stackRestored && r.calleeSavedKept, line,
        std::string(SiteName(site)) + " " + r.Describe());
  Check(RoutineRuns(site).count == runsBefore, line,
        std::string(SiteName(site)) + " routine ran although the module took the event");
}

// A call that went on into the host's routine: it ran once, with the caller's ECX, EDX (and
// EAX where its first bytes keep it), its arguments and its stack, and its result came back.
void CheckHostRan(const HostCallResult& r, Site site, const HostCall& call, uint32_t runsBefore,
                  uint32_t hostResult, int line) {
  RoutineRun run = RoutineRuns(site);
  std::string name = SiteName(site);
  Check(run.count == runsBefore + 1, line,
        name + Text(" routine ran %u times, expected once", run.count - runsBefore));
  Check(r.result == hostResult, line,
        name + " result " + r.Describe() + Text(" expected 0x%X", hostResult));
  Check(r.stackRestored && r.calleeSavedKept, line, name + " " + r.Describe());
  Check(run.ecx == call.ecx && run.edx == call.edx, line,
        name + Text(" routine saw ecx=0x%X edx=0x%X", run.ecx, run.edx));
  // The step routine's opening bytes do not keep EAX, so its value there proves nothing.
  if (site != Site::kStepEvent) {
    Check(run.eax == call.eax, line, name + Text(" routine saw eax=0x%X", run.eax));
  }
  // The call pushes a 4-byte return address, so a call made at 0x1000 enters at 0xFFC. Anything a
  // hook left on the stack would shift this.
  Check(run.esp == r.espAtCall - 4, line,
        name + Text(" routine entered with esp=0x%X, caller called at 0x%X", run.esp, r.espAtCall));
  for (size_t i = 0; i < call.args.size(); ++i) {
    Check(run.args[i] == call.args[i], line,
          name + Text(" argument %u is 0x%X", unsigned(i), run.args[i]));
  }
}

// ---------------------------------------------------------------- the scene

std::string ProgramFolder() {
  return DirectoryOf(ModuleFileName(nullptr));
}

// Moving a character, the camera or the effects volume means working out the rows of kWorkedSounds
// again. The host's player is not set here; LoadReadyModule does that after loading.
void SetUpScene(Scene& scene) {
  SetActiveCamera(0);
  SetCamera(0, 0, 0, 0, 0, 1);  // at the origin, facing +y
  SetEffectsVolume(64);
  CharacterSetup player;
  player.y = 2;
  player.contactSurface = kGrass;
  scene.player = AddCharacter(player);
  scene.playerEntity = AddAudioEntity(scene.player);
  CharacterSetup ped;
  ped.x = 3;
  ped.z = 4;
  ped.withMatrix = true;
  ped.vx = 0.04f;  // ground speed 2: a walk
  ped.contactSurface = kGrass;
  scene.ped = AddCharacter(ped);
  scene.pedEntity = AddAudioEntity(scene.ped);
  CharacterSetup distant;
  // Far past the PedRange of 30, so landings can be sent for this character as silent probes.
  distant.x = 500;
  distant.contactSurface = kConcrete;
  scene.farPed = AddCharacter(distant);
  scene.farPedEntity = AddAudioEntity(scene.farPed);
}

HMODULE LoadModule(const std::string& fileName) {
  std::string path = ProgramFolder() + "\\" + fileName;
  return LoadLibraryA(path.c_str());
}

// The module is ready once it takes a landing over; the far character's makes no sound.
bool WaitUntilReady(Scene& scene, int timeoutMs) {
  // Each try before the module is ready runs the host's landing routine once, so run counts to
  // compare against must be read after this returns.
  return WaitUntil(
      [&] {
        uint32_t before = RoutineRuns(Site::kLandEvent).count;
        CallLandEvent(scene.farPedEntity);
        return RoutineRuns(Site::kLandEvent).count == before;
      },
      timeoutMs);
}

// Most scenarios begin alike: the module loaded as the host loads it, the player there, and
// the worker through its start-up.
void LoadReadyModule(Scene& scene) {
  // If loading fails, the wait below still runs to its full timeout and records a second failure.
  scene.module = LoadModule("Tessaline.dll");
  CHECK(scene.module != nullptr);
  SetPlayer(scene.player);
  CHECK(WaitUntilReady(scene), "the module never became ready");
}

bool JumpsInto(Site site, HMODULE module) {
  uint32_t target = SiteJumpTarget(site);
  HMODULE owner = nullptr;
  // The lookup finds whichever module holds the target address, without adding a reference that
  // would need freeing. A target outside every loaded module gives false.
  if (target == 0 ||
      !GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(target)), &owner)) {
    return false;
  }
  return owner == module;
}

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) {
  return std::vector<uint8_t>(bytes);
}

// The audio library's call log, one text line a call, as the stand-in writes it.
std::string CallLogText(AudioLog& audio) {
  std::string text;
  // The count is taken once, so calls logged during the loop are left out. It is 0 while bass.dll
  // is not loaded, giving an empty text.
  uint32_t count = audio.Count();
  for (uint32_t i = 0; i < count; ++i) {
    char line[256];
    if (audio.LogEntry(i, line, sizeof line) == 0) break;
    text += line;
    text += '\n';
  }
  return text;
}

// ---------------------------------------------------------------- the run-time keys

std::string ReadText(const fs::path& path) {
  // A file that does not exist yet reads as empty, which lets callers poll for the log before the
  // module creates it.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path ModuleFolder() {
  return fs::path(ProgramFolder());
}

std::string ModuleLog() {
  return ReadText(ModuleFolder() / "Tessaline.log");
}

// The log's first line holding every one of the pieces, waiting for the module to write it.
std::string WaitForLogLine(std::initializer_list<std::string> pieces, int timeoutMs) {
  // Stays empty on timeout, which CheckLogLine takes as failure. The whole log is read again on
  // each try, so lines written before the call count too.
  std::string found;
  WaitUntil(
      [&] {
        std::string text = ModuleLog();
        size_t start = 0;
        while (start < text.size()) {
          size_t end = text.find('\n', start);
          // The last line is searched even without its line feed.
          if (end == std::string::npos) end = text.size();
          std::string line = text.substr(start, end - start);
          bool all = true;
          for (const std::string& piece : pieces)
            all = all && line.find(piece) != std::string::npos;
          if (all) {
            found = line;
            return true;
          }
          start = end + 1;
        }
        return false;
      },
      timeoutMs);
  return found;
}

void CheckLogLine(std::initializer_list<std::string> pieces, int line) {
  std::string found = WaitForLogLine(pieces);
  std::string wanted;
  for (const std::string& piece : pieces) wanted += " [" + piece + "]";
  Check(!found.empty(), line, "no line of Tessaline.log holds" + wanted);
}

void ShowLog(const char* scenario) {
  std::printf("---- Tessaline.log of %s\n%s---- end of Tessaline.log\n", scenario,
              ModuleLog().c_str());
  std::fflush(stdout);
}

// Replaces the whole file, so settings from kIniText, such as Volume=0.5, are lost unless the
// given lines repeat them.
void WriteIni(const std::string& lines) {
  WriteFile(ModuleFolder() / "Tessaline.ini", "[Tessaline]\r\n" + lines);
}

std::string Number(const char* format, float value) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<double>(value));
  return text;
}

void JumpAndLand(Scene& scene, uint32_t from) {
  SetVelocity(scene.player, 0, 0, 0.1f);
  SetStateFlags(scene.player, 0x200);
  // Waiting here makes sure the jump has been acted on before the state changes again. Both waits
  // count from the same record, hence 1 and then 2. A sound counts from its channel request, so
  // its play may not be logged yet.
  CHECK(scene.audio.WaitForSounds(from, 1, 2000), "no jump sound");
  SetVelocity(scene.player, 0, 0, 0);
  SetStateFlags(scene.player, 0x001);
  CHECK(scene.audio.WaitForSounds(from, 2, 2000), "no landing sound");
}

}  // namespace tessaline::sim
