// The demo's host program: a simulated host process that loads the real module and the
// rendering audio library from its own folder, as a player's game would, and plays the
// scripted scene into the host's memory and routines in real time. Then it has the recording
// and the timeline written and prints what happened.
//
//   demo_host --out <folder> [--scene full|short]
//
// Its folder holds Tessaline.dll, Tessaline.ini, sounds\, bass.dll (the rendering one) and
// data\surfaud.dat.
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_bank.hpp"
#include "demo/scene.hpp"
#include "demo/timeline.hpp"
#include "render_bass/render_control.hpp"
#include "sim_host_image.hpp"
#include "surfaces/sound_categories.hpp"
#include "surfaces/surface_file.hpp"

namespace tessaline::demo {
namespace {

constexpr double kFrameSeconds = 0.01;
constexpr int32_t kLeftStepId = 0x20;  // the host's event ids: the larger one is the right foot
constexpr float kSprintCycle = 0.5f;   // seconds per cycle of the sprint animation
constexpr uint32_t kOnGround = 0x001, kInAir = 0x200;

int Fail(const std::string& why) {
  std::fprintf(stderr, "demo: %s\n", why.c_str());
  return 1;
}

std::string ProgramFolder() {
  char path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string file(path, n < sizeof path ? n : 0);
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

int CountMatches(const std::string& search) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(search.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++n;
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return n;
}

// How many sound files the module will hand to the audio library.
int CountPackFiles(const std::string& sounds) {
  int n = 0;
  for (const SoundCategory& c : SoundCategoryTable)
    for (const char* pattern : kBankPatterns)
      n += CountMatches(sounds + "\\" + c.name + "\\" + pattern);
  return n + CountMatches(sounds + "\\damage\\land_*.wav");
}

struct RenderControl {
  render::SetSourceFn SetSource = nullptr, SetDefaultSource = nullptr;
  render::StartClockFn StartClock = nullptr;
  render::SampleCountFn SampleCount = nullptr;
  render::MarkHostStepFn MarkHostStep = nullptr;
  render::SetOutputFn SetOutput = nullptr;
  render::FinishFn Finish = nullptr;
};

template <typename Fn>
bool Resolve(HMODULE library, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return out != nullptr;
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

// Items joined by "; " into lines of at most width characters, each line after the first
// indented.
void PrintWrapped(const char* head, const std::vector<std::string>& items, size_t width = 96) {
  std::string line = head;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string item = items[i] + (i + 1 < items.size() ? ";" : "");
    if (line.size() + 1 + item.size() > width && line.size() > 4) {
      std::printf("%s\n", line.c_str());
      line = "    ";
    } else if (line.size() > 4) {
      line += " ";
    }
    line += item;
  }
  std::printf("%s\n", line.c_str());
}

void PrintSummary(const Scene& scene, const std::map<std::string, Surface>& surfaces,
                  const std::vector<TimelineEvent>& events, const render::RenderStats& stats) {
  TimelineSummary s = Summarize(events);
  auto list = [](const std::map<std::string, int>& counts) {
    std::vector<std::string> items;
    for (const auto& [name, n] : counts) items.push_back(name + " " + std::to_string(n));
    return items;
  };
  std::printf("Tessaline demo: %s.\n", scene.description.c_str());
  std::printf(
      "  %s in %.1f s: %s played, %s left to the host's own routine, %s cut "
      "short by the channel limit\n",
      Count(static_cast<int>(events.size()), "event", "events").c_str(), scene.Length(),
      Count(s.sounds, "sound", "sounds").c_str(), Count(s.hostSteps, "step", "steps").c_str(),
      Count(s.cut, "sound", "sounds").c_str());
  PrintWrapped("  sounds per character:", list(s.perCharacter));
  PrintWrapped("  sounds per category:", list(s.perCategory));

  // What each surface of the scene sounded like, and where concrete stood in for nothing
  // better: a surface the file gives no material, or a category heard as concrete.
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
  PrintWrapped("  heard on each surface:", heardOn);
  if (fellBack.empty()) {
    std::printf("  fell back to concrete: nothing\n");
  } else {
    std::printf("  fell back to concrete:\n");
    for (const std::string& line : fellBack) std::printf("    %s\n", line.c_str());
  }
  std::printf("  recording: %.1f s, 44.1 kHz stereo, peak %s, %s clipped\n", stats.seconds,
              Decibels(stats.peak).c_str(),
              Count(static_cast<int>(stats.clipped), "value", "values").c_str());
  std::fflush(stdout);
}

int Run(const std::string& out, const Scene& scene) {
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
      !Resolve(bass, "Render_Finish", render.Finish)) {
    return Fail(folder + "\\bass.dll is not the rendering audio library");
  }
  render.SetOutput(out.c_str());

  if (LoadLibraryA((folder + "\\Tessaline.dll").c_str()) == nullptr) {
    return Fail("cannot load " + folder + "\\Tessaline.dll");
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
  const int expected = CountPackFiles(folder + "\\sounds");
  auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (static_cast<int>(render.SampleCount()) < expected) {
    if (std::chrono::steady_clock::now() > waitUntil) {
      return Fail("the module did not hand over its sounds (" +
                  std::to_string(render.SampleCount()) + " of " + std::to_string(expected) +
                  " samples loaded in 30 s)");
    }
    Sleep(10);
  }
  Sleep(100);  // the module switches itself on right after its last sample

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
  if (render.Finish(out.c_str(), &stats) == 0) return Fail("cannot write the files into " + out);
  std::string csv;
  std::vector<TimelineEvent> events;
  if (!ReadText(out + "\\demo.csv", csv) || !ParseTimelineCsv(csv, events, &error)) {
    return Fail("cannot read back " + out + "\\demo.csv " + error);
  }
  PrintSummary(scene, surfaces, events, stats);
  return 0;
}

}  // namespace
}  // namespace tessaline::demo

int main(int argc, char** argv) {
  std::string out, scene = "full";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--scene" && i + 1 < argc) {
      scene = argv[++i];
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty() || (scene != "full" && scene != "short")) {
    std::fprintf(stderr, "usage: demo_host --out <folder> [--scene full|short]\n");
    return 2;
  }
  using namespace tessaline::demo;
  int code = Run(out, scene == "full" ? FullScene() : ShortScene());
  std::fflush(stdout);
  std::fflush(stderr);
  // The module's worker runs for the life of the process; end it without waiting.
  ExitProcess(static_cast<UINT>(code));
}
