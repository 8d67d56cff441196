// The demo's host program, and the pack preview: a simulated host process that loads the real
// module and the rendering audio library, as a player's game would, and plays the scripted
// scene into the host's memory and routines in real time. Then it has the recording and the
// timeline written and prints what happened, naming every sound by the file it came from.
//
//   demo_host [--install <folder>] [--out <folder>] [--scene full|short] [--ground NAME]
//
// Its own folder holds bass.dll (the rendering one, so the player's real one is never picked
// up) and data\surfaud.dat (the scene's surfaces). The install holds Tessaline.dll,
// Tessaline.ini and sounds\: by default its own folder when Tessaline.dll is there (the
// demo), else its parent folder (the preview in an install's preview\ folder). The files are
// demo.wav/.csv/.html when the install is its own folder, preview.* otherwise, written into
// --out or beside the program. --ground plays a short scene on that ground alone.
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_library.hpp"
#include "audio/sound_bank.hpp"
#include "catalog/settings.hpp"
#include "catalog/sound_categories.hpp"
#include "catalog/surface_file.hpp"
#include "common/doubles/render_control.hpp"
#include "common/host_sim/sim_host_image.hpp"
#include "common/report/console.hpp"
#include "common/report/printable.hpp"
#include "common/report/timeline.hpp"
#include "demo/scene.hpp"
#include "demo/summary.hpp"
#include "platform/os.hpp"

namespace tessaline::demo {
namespace {

using tools::ParseTimelineCsv;
using tools::Printable;
using tools::Summarize;
using tools::TimelineEvent;
using tools::TimelineHtml;
using tools::TimelineSummary;

constexpr double kFrameSeconds = 0.01;
constexpr int32_t kLeftStepId = 0x20;  // the host's event ids: the larger one is the right foot
constexpr float kSprintCycle = 0.5f;   // seconds per cycle of the sprint animation
constexpr uint32_t kOnGround = 0x001, kInAir = 0x200;

std::string ProgramPath() {
  char path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n < sizeof path ? n : 0);
}

// "demo_host", or "preview" as the package names it: what the messages call the program.
std::string ProgramName() {
  std::string file = ProgramPath();
  size_t cut = file.find_last_of("\\/");
  std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Messages name paths, which may hold any byte: printed escaped.
int Fail(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), Printable(why).c_str());
  return 1;
}

std::string ProgramFolder() {
  std::string file = ProgramPath();
  size_t cut = file.find_last_of("\\/");
  return cut == std::string::npos ? "." : file.substr(0, cut);
}

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::stringstream all;
  all << file.rdbuf();
  text = all.str();
  return true;
}

// The host's own table of its surfaces, from its surfaud.dat: id and what the module will
// make of each name.
struct Surface {
  int id = 0;
  uint8_t category = 0;
  SurfaceCategoryReason reason = SurfaceCategoryReason::kDefault;
  int flagColumn = 0;
};

std::map<std::string, Surface> ReadSurfaces(const std::string& text) {
  std::map<std::string, Surface> surfaces;
  SurfaceMap map{};
  ParseSurfaceText(map, text.data(), text.size(), [&](const SurfaceLineReport& line) {
    if (line.outcome != SurfaceLineOutcome::kStored) return;
    surfaces.emplace(std::string(line.name),
                     Surface{line.surfaceId, line.category, line.reason, line.flagColumn});
  });
  return surfaces;
}

struct RenderControl {
  render::SetSourceFn SetSource = nullptr, SetDefaultSource = nullptr;
  render::StartClockFn StartClock = nullptr;
  render::SampleCountFn SampleCount = nullptr;
  render::MarkHostStepFn MarkHostStep = nullptr;
  render::SetOutputFn SetOutput = nullptr;
  render::FinishFn Finish = nullptr;
  render::SetOutputNameFn SetOutputName = nullptr;
  render::ExpectSoundFn ExpectSound = nullptr;
  render::LoadAttemptsFn LoadAttempts = nullptr;
  render::SoundReportFn SoundReport = nullptr;
};

template <typename Fn>
bool Resolve(HMODULE library, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return out != nullptr;
}

// Whether a file found under a bank's pattern is left unread, with the reason: told from the
// search's own data and an attribute-only open, so that a FIFO, a device or a huge file is
// never opened for reading (a FIFO would block, a device never end).
bool LeftUnread(const std::string& path, const WIN32_FIND_DATAA& found, std::string& why) {
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return why = "a folder", true;
  const uint64_t size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  if (size > kMaxSoundFileBytes) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: %.1f MiB, over the %llu MiB that the module reads",
                  FileReadText(FileRead::tooLarge), size / 1048576.0,
                  static_cast<unsigned long long>(kMaxSoundFileBytes >> 20));
    return why = text, true;
  }
  HANDLE probe = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return why = FileReadText(FileRead::missing), true;
  const DWORD type = GetFileType(probe);
  CloseHandle(probe);
  if (type != FILE_TYPE_DISK) {
    return why = std::string(FileReadText(FileRead::notRegular)) + " (a pipe or a device)", true;
  }
  return false;
}

// The files in one bank, found as the module finds them (the same search, so the same names
// and order). Each is read, hashed for the library (which matches the module's loads by
// their bytes) and let go at once: a pack is never held whole.
void ListBank(const std::string& sounds, int category, int slot, const RenderControl& render,
              std::vector<PackFile>& files, uint32_t& offered) {
  const std::string folder = sounds + "\\" + BankCategoryName(category) + "\\";
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + kBankSlots[slot].pattern).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  std::vector<uint8_t> bytes;
  do {
    PackFile f;
    f.category = category;
    f.slot = slot;
    f.path = std::string(BankCategoryName(category)) + "/" + found.cFileName;
    const std::string path = folder + found.cFileName;
    if (LeftUnread(path, found, f.skipWhy)) {
      f.skipped = true;
    } else {
      FileRead read = SystemPlatform().ReadFileAtMost(path, kMaxSoundFileBytes, bytes);
      if (read == FileRead::ok && bytes.empty()) {
        f.skipped = true, f.skipWhy = "empty file";
      } else if (read != FileRead::ok) {
        f.skipped = true, f.skipWhy = FileReadText(read);
      } else {
        render.ExpectSound(BankCategoryName(category), SlotName(slot).c_str(), f.path.c_str(),
                           bytes.data(), static_cast<uint32_t>(bytes.size()));
        ++offered;
      }
      std::vector<uint8_t>().swap(bytes);
    }
    files.push_back(std::move(f));
  } while (FindNextFileA(h, &found));
  FindClose(h);
}

// Every file the module will hand to the audio library: categories in table order, the eight
// patterns in each, then the hard landings. offered counts those named to the library.
std::vector<PackFile> ListPack(const std::string& sounds, const RenderControl& render,
                               uint32_t& offered) {
  std::vector<PackFile> files;
  offered = 0;
  for (int c = 0; c < kCategoryCount; ++c)
    for (int slot = 0; slot < kSlotCount; ++slot) ListBank(sounds, c, slot, render, files, offered);
  ListBank(sounds, kDamageCategory, kLandSlot, render, files, offered);
  return files;
}

struct Character {
  uint32_t record = 0, entity = 0;
  ActorState last;
  uint8_t contact = 0;  // the host keeps the last ground in the contact byte while in the air
};

std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Decibels(double peak) {
  char text[32];
  if (peak <= 0) return "silent";
  std::snprintf(text, sizeof text, "%.1f dBFS", 20 * std::log10(peak));
  return text;
}

struct Options {
  std::string install, out, name;
  std::string scene = "full";
  int ground = -1;  // a SoundCategoryTable index: the audition of that ground alone
  int bank = -1;    // with ground: the slot whose takes are played once each, in order
};

// The summary as printed and as the page carries it.
std::vector<std::string> SummaryLines(const Options& options, const Scene& scene,
                                      const std::map<std::string, Surface>& surfaces,
                                      const std::vector<TimelineEvent>& events,
                                      const render::RenderStats& stats,
                                      const std::vector<PackFile>& pack, float volume) {
  TimelineSummary s = Summarize(events);
  auto list = [](const std::map<std::string, int>& counts) {
    std::vector<std::string> items;
    for (const auto& [name, n] : counts) items.push_back(name + " " + std::to_string(n));
    return items;
  };
  std::vector<std::string> lines;
  lines.push_back("Tessaline " + options.name + ": " + scene.description + ".");
  AddPackLines(lines, pack);
  char line[256];
  std::snprintf(line, sizeof line,
                "  %s in %.1f s: %s played, %s left to the host's own routine, %s cut short by "
                "the channel limit",
                Count(static_cast<int>(events.size()), "event", "events").c_str(), scene.Length(),
                Count(s.sounds, "sound", "sounds").c_str(),
                Count(s.hostSteps, "step", "steps").c_str(),
                Count(s.cut, "sound", "sounds").c_str());
  lines.push_back(line);
  const std::vector<std::string> none = {"none"};
  AddWrapped(lines, "  sounds per character:", s.sounds ? list(s.perCharacter) : none);
  AddWrapped(lines, "  sounds per category:", s.sounds ? list(s.perCategory) : none);

  // What each surface of the scene sounded like, and where concrete stood in for nothing
  // better: a surface the file gives no material, or a category heard as concrete (the
  // category comes from the folder the module loaded the sound from).
  std::vector<std::string> heardOn, fellBack;
  for (const std::string& ground : scene.Grounds()) {
    const Surface& surface = surfaces.at(ground);
    const std::string table = SoundCategoryTable[surface.category].name;
    std::string heard;
    auto found = s.perGround.find(ground);
    if (found != s.perGround.end()) {
      for (const auto& [category, n] : found->second) {
        heard += (heard.empty() ? "" : ", ") + category + " " + std::to_string(n);
        if (category != "concrete") continue;
        if (surface.reason == SurfaceCategoryReason::kDefault) {
          fellBack.push_back(ground + " (id " + std::to_string(surface.id) + "), " +
                             Count(n, "sound", "sounds") +
                             ": its surfaud.dat line gives no material and the name is not a "
                             "built-in one");
        } else if (table != "concrete") {
          fellBack.push_back(ground + ", " + Count(n, "sound", "sounds") + " of a " + table +
                             " surface: no " + table + " sound to play");
        }
      }
    }
    int hostSteps = 0;
    for (const TimelineEvent& e : events) hostSteps += e.kind == "host" && e.ground == ground;
    if (hostSteps > 0) {
      heard += (heard.empty() ? "" : ", ") + Count(hostSteps, "step", "steps") + " to the host";
    }
    heardOn.push_back(ground + " " + (heard.empty() ? "nothing" : heard));
  }
  AddWrapped(lines, "  heard on each surface:", heardOn);
  AddBlock(lines, "heard as concrete in the scene:", fellBack, "nothing");
  if (options.ground >= 0) {
    AddGroundBankLines(lines, options.ground, pack, events);
  } else {
    AddUnheardBankLines(lines, pack, events);
  }
  std::snprintf(line, sizeof line,
                "  recording: %.1f s, 44.1 kHz stereo, peak %s (as the game plays it: %s), %s "
                "clipped",
                stats.seconds, Decibels(stats.peak * std::pow(10.0, stats.gainDb / 20)).c_str(),
                Decibels(stats.peak).c_str(),
                Count(static_cast<int>(stats.clipped), "value", "values").c_str());
  lines.push_back(line);
  lines.push_back(ListeningGainLine(stats.peak, stats.gainDb, volume));
  return lines;
}

// The surface of the scene's surfaud.dat that stands for a ground: the first of its
// category, as a player's game would list it.
const std::string* SurfaceOfGround(const std::map<std::string, Surface>& surfaces, int ground) {
  const std::string* chosen = nullptr;
  int id = 256;
  for (const auto& [name, surface] : surfaces) {
    if (surface.category == ground && surface.id > 0 && surface.id < id) {
      chosen = &name;
      id = surface.id;
    }
  }
  return chosen;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  return static_cast<bool>(file);
}

// Writes the recording's files, reads its timeline back and asks the library what became of
// each file offered; "" or what went wrong.
std::string FinishRecording(const Options& options, const RenderControl& render,
                            std::vector<PackFile>& pack, render::RenderStats& stats,
                            std::vector<TimelineEvent>& events) {
  const std::string base = options.out + "\\" + options.name;
  if (render.Finish(nullptr, &stats) == 0) return "cannot write the files into " + options.out;
  std::string csv, error;
  if (!ReadText(base + ".csv", csv) || !ParseTimelineCsv(csv, events, &error)) {
    return "cannot read back " + base + ".csv " + error;
  }
  uint32_t index = 0;
  for (PackFile& f : pack) {
    if (f.skipped) continue;
    char why[256];
    f.outcome = static_cast<render::LoadOutcome>(render.SoundReport(index++, why, sizeof why));
    f.why = why;
  }
  return "";
}

// The gap after each take of a bank's playing: a take lasts at most about a second.
constexpr double kBankTakeSeconds = 1.6;

// Every take of one bank, once each in the order the module finds them, played straight
// through the audio library rather than by the module (which picks at random): so that an
// author hears each one and the summary names any that was not heard.
int PlayBank(const Options& options, HMODULE bass, const RenderControl& render) {
  AudioLibrary audio;
  for (const AudioEntryPoint& entry : kAudioEntryPoints) {
    entry.store(audio, reinterpret_cast<void*>(GetProcAddress(bass, entry.name)));
    if (!entry.bound(audio)) return Fail(std::string("bass.dll has no ") + entry.name);
  }
  if (!audio.BASS_Init(-1, 44100, 0, nullptr, nullptr)) return Fail("bass.dll does not start");
  std::vector<PackFile> pack;
  uint32_t offered = 0;
  ListBank(options.install + "\\sounds", options.ground, options.bank, render, pack, offered);
  const std::string ground = SoundCategoryTable[options.ground].name;
  render.SetDefaultSource("player", ground.c_str());
  render.SetSource("player", ground.c_str());
  render.StartClock();
  const auto start = std::chrono::steady_clock::now();
  const std::string folder = options.install + "\\sounds\\" + ground + "\\";
  int played = 0;
  std::vector<uint8_t> bytes;
  for (const PackFile& f : pack) {
    if (f.skipped) continue;
    std::string name = f.path.substr(f.path.find('/') + 1);
    if (SystemPlatform().ReadFileAtMost(folder + name, kMaxSoundFileBytes, bytes) != FileRead::ok)
      bytes.clear();
    uint32_t sample = audio.BASS_SampleLoad(1, bytes.data(), 0, static_cast<uint32_t>(bytes.size()),
                                            4, kBassSampleOverPos);
    std::vector<uint8_t>().swap(bytes);
    if (sample == 0) continue;
    std::this_thread::sleep_until(start + std::chrono::duration<double>(played * kBankTakeSeconds));
    uint32_t channel = audio.BASS_SampleGetChannel(sample, 0);
    if (channel != 0) audio.BASS_ChannelPlay(channel, 0);
    ++played;
  }
  std::this_thread::sleep_until(start + std::chrono::duration<double>(played * kBankTakeSeconds));
  render::RenderStats stats{};
  std::vector<TimelineEvent> events;
  std::string wrong = FinishRecording(options, render, pack, stats, events);
  if (!wrong.empty()) return Fail(wrong);
  const std::string base = options.out + "\\" + options.name;
  std::vector<std::string> lines;
  AddBankPlayLines(lines, options.ground, options.bank, pack, events);
  std::string summary;
  for (const std::string& line : lines) summary += line + "\n";
  std::fputs(summary.c_str(), stdout);
  const std::string title = "Tessaline " + options.name + ": " + ground + " " +
                            SlotName(options.bank) + ", every take once";
  if (!WriteText(base + ".html",
                 TimelineHtml(events, title, options.name + ".wav", summary, stats.gainDb))) {
    return Fail("cannot write " + base + ".html");
  }
  std::printf("  files: %s.wav, %s.html, %s.csv\n", Printable(base).c_str(),
              Printable(base).c_str(), Printable(base).c_str());
  return 0;
}

int Run(const Options& options) {
  const std::string folder = ProgramFolder();
  std::string error;
  if (!sim::SetUpImage(&error)) return Fail("host image: " + error);
  sim::SetEffectsVolume(64);
  sim::SetActiveCamera(0);

  std::string surfaceText;
  if (!ReadText(folder + "\\data\\surfaud.dat", surfaceText)) {
    return Fail("no " + folder + "\\data\\surfaud.dat");
  }
  std::map<std::string, Surface> surfaces = ReadSurfaces(surfaceText);
  // The install's settings as the module reads them: the hard-fall speed shapes the
  // audition's drop, and the volume is what the listening gain is told against.
  EngineSettings settings;
  ReadSettingsInto(SystemPlatform(), options.install + "\\Tessaline.ini", settings, nullptr);
  Scene scene;
  if (options.ground >= 0) {
    const std::string* surface = SurfaceOfGround(surfaces, options.ground);
    if (surface == nullptr) {
      return Fail(std::string("surfaud.dat has no surface of the ground ") +
                  SoundCategoryTable[options.ground].name);
    }
    scene = GroundScene(*surface, settings.HardFallSpeed);
  } else {
    scene = options.scene == "short" ? ShortScene() : FullScene();
  }
  for (const std::string& ground : scene.Grounds()) {
    if (!surfaces.count(ground)) return Fail("surfaud.dat has no surface " + ground);
  }

  // The rendering library first: its controls are needed, and the module's own load of
  // "bass.dll" then finds it already in the process.
  HMODULE bass = LoadLibraryA((folder + "\\bass.dll").c_str());
  if (bass == nullptr) return Fail("cannot load " + folder + "\\bass.dll");
  RenderControl render;
  if (!Resolve(bass, "Render_SetSource", render.SetSource) ||
      !Resolve(bass, "Render_SetDefaultSource", render.SetDefaultSource) ||
      !Resolve(bass, "Render_StartClock", render.StartClock) ||
      !Resolve(bass, "Render_SampleCount", render.SampleCount) ||
      !Resolve(bass, "Render_MarkHostStep", render.MarkHostStep) ||
      !Resolve(bass, "Render_SetOutput", render.SetOutput) ||
      !Resolve(bass, "Render_Finish", render.Finish) ||
      !Resolve(bass, "Render_SetOutputName", render.SetOutputName) ||
      !Resolve(bass, "Render_ExpectSound", render.ExpectSound) ||
      !Resolve(bass, "Render_LoadAttempts", render.LoadAttempts) ||
      !Resolve(bass, "Render_SoundReport", render.SoundReport)) {
    return Fail(folder + "\\bass.dll is not the rendering audio library");
  }
  render.SetOutput(options.out.c_str());
  render.SetOutputName(options.name.c_str());
  if (options.bank >= 0) return PlayBank(options, bass, render);

  // The files the module is about to find, named for the library before it sees their bytes.
  uint32_t offered = 0;
  std::vector<PackFile> pack = ListPack(options.install + "\\sounds", render, offered);

  if (LoadLibraryA((options.install + "\\Tessaline.dll").c_str()) == nullptr) {
    return Fail("cannot load " + options.install + "\\Tessaline.dll");
  }
  for (sim::Site site : {sim::Site::kStepEvent, sim::Site::kLandEvent, sim::Site::kSprint}) {
    if (sim::SiteJumpTarget(site) == 0) {
      return Fail(std::string("the module did not redirect the ") + sim::SiteName(site) +
                  " routine");
    }
  }

  std::vector<Character> characters(scene.actors.size());
  for (size_t i = 0; i < scene.actors.size(); ++i) {
    const Segment& first = scene.actors[i].segments.front();
    sim::CharacterSetup setup;
    setup.x = static_cast<float>(first.x);
    setup.y = static_cast<float>(first.y);
    setup.z = static_cast<float>(first.z);
    setup.withMatrix = scene.actors[i].withMatrix;
    setup.stateFlags = kOnGround;
    characters[i].record = sim::AddCharacter(setup);
    characters[i].entity = sim::AddAudioEntity(characters[i].record);
    characters[i].last = scene.StateAt(static_cast<int>(i), first.start);
    if (characters[i].record == 0 || characters[i].entity == 0) return Fail("host pool is full");
  }
  const uint32_t player = characters[0].record;
  const uint32_t sprint = sim::AddAssociation(1.0f, 0.0f, kSprintCycle);
  const uint32_t clump = sim::CharacterClump(player);

  // The player exists: the module's worker binds the audio library and makes its samples.
  sim::SetPlayer(player);
  // Every file counts once handed over, taken or refused; the scene plays with what loaded.
  auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool handedOver = true;
  while (render.LoadAttempts() < offered) {
    if (std::chrono::steady_clock::now() > waitUntil) {
      handedOver = false;
      break;
    }
    Sleep(10);
  }
  Sleep(100);  // the module switches itself on right after its last sample
  if (!handedOver) {
    std::printf("%s: the module handed over only %u of %u sound files in 30 s\n",
                ProgramName().c_str(), render.LoadAttempts(), offered);
  }

  std::string playerGround = scene.actors[0].segments.front().ground;
  render.SetDefaultSource("player", playerGround.c_str());
  render.StartClock();
  const auto start = std::chrono::steady_clock::now();
  const double length = scene.Length();
  double previous = -1;
  for (int frame = 0;; ++frame) {
    double t = frame * kFrameSeconds;
    if (t > length) break;
    std::this_thread::sleep_until(start + std::chrono::duration<double>(t));

    for (size_t i = 0; i < characters.size(); ++i) {
      Character& c = characters[i];
      ActorState s = scene.StateAt(static_cast<int>(i), t);
      if (!s.present) {
        // Before its part and after it, a character stands where it is.
        s = c.last;
        s.vx = s.vy = s.vz = 0;
        s.sprintAnimation = false;
        if (s.airborne || s.ground.empty()) s.airborne = false;
      }
      c.last = s;
      sim::SetPosition(c.record, static_cast<float>(s.x), static_cast<float>(s.y),
                       static_cast<float>(s.z));
      sim::SetVelocity(c.record, static_cast<float>(s.vx / 50), static_cast<float>(s.vy / 50),
                       static_cast<float>(s.vz / 50));
      sim::SetMoveState(c.record, s.moveState);
      if (!s.airborne && !s.ground.empty())
        c.contact = static_cast<uint8_t>(surfaces.at(s.ground).id);
      sim::SetContactSurface(c.record, c.contact);
      sim::SetStateFlags(c.record, s.airborne ? kInAir : kOnGround);
      if (i == 0) {
        if (s.sprintAnimation) {
          sim::SetAssociationTime(sprint,
                                  std::fmod(static_cast<float>(s.sprintTime), kSprintCycle));
        }
        sim::SetAnimation(clump, "SPRINT_ARMED", s.sprintAnimation ? sprint : 0);
        if (!s.airborne && !s.ground.empty() && s.ground != playerGround) {
          playerGround = s.ground;
          render.SetDefaultSource("player", playerGround.c_str());
        }
      }
    }
    CameraState camera = scene.CameraAt(t);
    sim::SetCamera(0, static_cast<float>(camera.x), static_cast<float>(camera.y),
                   static_cast<float>(camera.z), static_cast<float>(camera.frontX),
                   static_cast<float>(camera.frontY));

    // The host updates the player every frame (the sprint routine), then plays what is due.
    render.SetSource("player", playerGround.c_str());
    sim::CallSprint(player);
    for (const SceneEvent& e : scene.EventsBetween(previous, t)) {
      const Character& c = characters[e.actor];
      render.SetSource(scene.actors[e.actor].name.c_str(), e.ground.c_str());
      if (e.kind == SceneEvent::kStep) {
        uint32_t before = sim::RoutineRuns(sim::Site::kStepEvent).count;
        sim::CallStepEvent(c.entity, kLeftStepId + e.foot, surfaces.at(e.ground).id);
        if (sim::RoutineRuns(sim::Site::kStepEvent).count != before) render.MarkHostStep();
      } else {
        sim::CallLandEvent(c.entity);
      }
    }
    previous = t;
  }

  render::RenderStats stats{};
  std::vector<TimelineEvent> events;
  std::string wrong = FinishRecording(options, render, pack, stats, events);
  if (!wrong.empty()) return Fail(wrong);
  const std::string base = options.out + "\\" + options.name;
  std::vector<std::string> lines =
      SummaryLines(options, scene, surfaces, events, stats, pack, settings.Volume);
  std::string summary;
  for (const std::string& line : lines) summary += line + "\n";
  std::fputs(summary.c_str(), stdout);
  // The page again, now with the whole summary: it is what an author keeps or sends.
  const std::string title =
      "Tessaline " + options.name + ": " + std::to_string(Summarize(events).sounds) + " sounds";
  if (!WriteText(base + ".html",
                 TimelineHtml(events, title, options.name + ".wav", summary, stats.gainDb))) {
    return Fail("cannot write " + base + ".html");
  }
  std::printf(
      "  files:\n    %s.wav   the recording\n"
      "    %s.html  the timeline: open it in a browser to hear the recording with it\n"
      "    %s.csv   the timeline as a table\n",
      Printable(base).c_str(), Printable(base).c_str(), Printable(base).c_str());
  return 0;
}

}  // namespace
}  // namespace tessaline::demo

namespace tessaline::demo {
namespace {

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 4];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  std::string out = n > 0 && n < sizeof full ? std::string(full, n) : path;
  while (out.size() > 3 && (out.back() == '\\' || out.back() == '/')) out.pop_back();
  return out;
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void PrintUsage(FILE* to) {
  std::fprintf(to,
               "usage: %s [--install <folder>] [--out <folder>] [--scene full|short] "
               "[--ground NAME [--bank SLOT]]\n"
               "  --bank walk_l|walk_r|run_l|run_r|sprint_l|sprint_r|jump|land plays every take\n"
               "  of that bank of the ground once, in order, and names any take not heard.\n",
               ProgramName().c_str());
}

int Usage() {
  PrintUsage(stderr);
  return 2;
}

// The category of a ground's name, or -1 with the names it could have been.
int GroundNamed(const std::string& name) {
  if (std::optional<uint8_t> ground = FindGround(name)) return *ground;
  std::string grounds;
  for (int c = 0; c < kCategoryCount; ++c)
    grounds += (c ? ", " : "") + std::string(SoundCategoryTable[c].name);
  Fail("no ground " + name + "; the grounds are " + grounds);
  return -1;
}

int Main(int argc, char** argv) {
  // Started without arguments (a double-click) it plays its install's scene, and says what
  // else it can do.
  if (argc <= 1) PrintUsage(stdout);
  Options options;
  std::string& scene = options.scene;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--out") {
      options.out = argv[++i];
    } else if (arg == "--install") {
      options.install = argv[++i];
    } else if (arg == "--scene") {
      scene = argv[++i];
    } else if (arg == "--ground") {
      options.ground = GroundNamed(argv[++i]);
      if (options.ground < 0) return 2;
    } else if (arg == "--bank") {
      std::string slot = argv[++i];
      for (int k = 0; k < kSlotCount; ++k)
        if (slot == SlotName(k)) options.bank = k;
      if (options.bank < 0) return Usage();
    } else {
      return Usage();
    }
  }
  if (scene != "full" && scene != "short") return Usage();
  if (options.bank >= 0 && options.ground < 0) return Usage();
  const std::string own = ProgramFolder();
  if (options.install.empty()) {
    options.install = FileExists(own + "\\Tessaline.dll") ? own : own + "\\..";
  }
  options.install = FullPath(options.install);
  options.out = FullPath(options.out.empty() ? own : options.out);
  options.name = _stricmp(options.install.c_str(), FullPath(own).c_str()) == 0 ? "demo" : "preview";
  if (!FileExists(options.install + "\\Tessaline.dll")) {
    return Fail("no Tessaline.dll in " + options.install + " (say where with --install)");
  }
  CreateDirectoryA(options.out.c_str(), nullptr);
  std::printf("Tessaline %s of the install in %s\n", options.name.c_str(),
              Printable(options.install).c_str());
  std::fflush(stdout);
  return Run(options);
}

}  // namespace
}  // namespace tessaline::demo

int main(int argc, char** argv) {
  int code = 1;
  // Whatever an install holds, the program ends with a message of its own, never with an
  // exception (a pack too large to track is one).
  try {
    code = tessaline::demo::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    tessaline::demo::Fail("could not finish: out of memory");
  } catch (const std::exception& e) {
    tessaline::demo::Fail(std::string("could not finish: ") + e.what());
  } catch (...) {
    tessaline::demo::Fail("could not finish");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Started by a double-click, the program has a console of its own that closes with it.
  if (tessaline::OwnsItsConsole(tessaline::ConsoleProcessCount())) {
    tessaline::WaitForEnter(std::cin, std::cout);
  }
  // The module's worker runs for the life of the process; end it without waiting.
  ExitProcess(static_cast<UINT>(code));
}
