// The rendering variant of the stand-in audio library: it takes the module's calls like the
// real library and, instead of sounding them, records them and mixes them into a WAV file
// with their timeline (mixer.hpp has the rules, render_control.hpp the demo's controls).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "common/doubles/render_control.hpp"
#include "common/report/timeline.hpp"
#include "render_bass/mixer.hpp"

#define RENDER_EXPORT extern "C"  // names and decoration come from the .def file

namespace tessaline::render {
namespace {

// Everything the exports share, guarded by lock: the exports and the audio calls reach it through
// Locked, DllMain takes the lock by itself. Tags and error codes are kept by thread id.
struct State {
  std::mutex lock;
  Mixer mixer;
  bool clockStarted = false;
  std::chrono::steady_clock::time_point origin;
  std::map<std::thread::id, Tag> tags;
  std::map<std::thread::id, int32_t> errors;  // the library's error code is per thread
  Tag defaultTag{"player", ""};
  std::string output;
  std::string name = "demo";
  // Set by WriteOutput, even when a file could not be written, so that DllMain does not write
  // again at the end.
  bool written = false;
};

State& Global() {
  static State state;
  return state;
}

// Seconds on the recording's clock; the clock starts at the first request if not before.
double Now(State& s) {
  // Read before the origin is set from it, so the request that starts the clock gets exactly 0.
  auto now = std::chrono::steady_clock::now();
  if (!s.clockStarted) {
    s.clockStarted = true;
    s.origin = now;
  }
  return std::chrono::duration<double>(now - s.origin).count();
}

// The reference points into the state, so it is good only while the lock is held.
const Tag& CurrentTag(State& s) {
  auto found = s.tags.find(std::this_thread::get_id());
  return found == s.tags.end() ? s.defaultTag : found->second;
}

void SetError(State& s, int32_t error) {
  // Adding an entry can run out of memory. Passed on, that would make Locked return 0 for a call
  // that had already taken effect, so only the code is lost.
  try {
    s.errors[std::this_thread::get_id()] = error;
  } catch (...) {
  }
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, so that a failure of the last flush shows in the result as well.
  file.close();
  return static_cast<bool>(file);
}

// Called with the lock held.
bool WriteOutput(State& s, const std::string& folder, RenderStats* stats) {
  std::vector<tools::TimelineEvent> events = s.mixer.Events();
  std::vector<float> mix = s.mixer.Mix();
  double peak = 0;
  for (float x : mix) peak = std::max(peak, static_cast<double>(std::fabs(x)));
  const double gainDb = ListeningGainDb(peak);
  size_t clipped = 0;
  // Turns dB into a factor: 19 dB is 10^(19/20) = 8.91.
  std::vector<uint8_t> wav = EncodeStereoWav(mix, std::pow(10.0, gainDb / 20), &clipped);
  tools::TimelineSummary summary = tools::Summarize(events);
  // Filled before the files are written, so the caller has the numbers even if that fails; peak is
  // the value before the gain.
  if (stats != nullptr) {
    *stats = RenderStats{static_cast<uint32_t>(summary.sounds),
                         static_cast<uint32_t>(summary.hostSteps),
                         static_cast<uint32_t>(summary.cut),
                         mix.size() / 2.0 / kMixRate,
                         peak,
                         gainDb,
                         static_cast<uint32_t>(clipped)};
  }
  std::string title = "Tessaline " + s.name + ": " + std::to_string(summary.sounds) + " sounds";
  const std::string base = folder + "\\" + s.name;
  bool ok = WriteFile(base + ".wav", std::string(wav.begin(), wav.end()));
  // The write stands before ok, so a failed file does not keep the others from being tried.
  ok = WriteFile(base + ".csv", tools::TimelineCsv(events)) && ok;
  ok = WriteFile(base + ".html", tools::TimelineHtml(events, title, s.name + ".wav", "", gainDb)) &&
       ok;
  s.written = true;
  return ok;
}

// One call under the lock; what escapes it (memory) gives 0 or nothing.
template <typename Body>
auto Locked(Body body) -> decltype(body(Global())) {
  State& s = Global();
  // The mutex is not recursive, so a body must not call Locked or Call again.
  std::lock_guard<std::mutex> hold(s.lock);
  try {
    return body(s);
  } catch (...) {
    // A value-initialised result is 0 for numbers and also works for void, so one template serves
    // both; no exception of a body gets out through the C exports.
    return decltype(body(s))();
  }
}

// One audio call, leaving its error for the calling thread.
template <typename Body>
auto Call(Body body) {
  return Locked([&](State& s) {
    // If body throws, SetError is not reached and the thread's earlier code stands.
    int32_t error = fake::kErrorNone;
    auto result = body(s, &error);
    SetError(s, error);
    return result;
  });
}

// The audio calls, behind the exports of fake_audio_exports.cpp.
class RenderLibrary final : public fake::FakeAudio {
 public:
  int32_t Init(int32_t, uint32_t, uint32_t) override {
    return Call([](State& s, int32_t* error) { return s.mixer.Init(error); });
  }
  uint32_t SampleLoad(int32_t mem, const void* file, uint64_t offset, uint32_t length, uint32_t max,
                      uint32_t flags) override {
    return Call([&](State& s, int32_t* error) {
      return s.mixer.LoadSample(mem, file, offset, length, max, flags, error);
    });
  }
  uint32_t SampleGetChannel(uint32_t sample, int32_t) override {
    // The time is read under the lock, so calls from several threads reach the mixer in the order
    // of their times.
    return Call(
        [&](State& s, int32_t* error) { return s.mixer.GetChannel(sample, Now(s), error); });
  }
  int32_t ChannelSetAttribute(uint32_t channel, uint32_t attrib, float value) override {
    return Call([&](State& s, int32_t* error) {
      return s.mixer.SetAttribute(channel, attrib, value, error);
    });
  }
  int32_t ChannelPlay(uint32_t channel, int32_t) override {
    return Call([&](State& s, int32_t* error) {
      return s.mixer.Play(channel, Now(s), CurrentTag(s), error);
    });
  }
  int32_t ErrorGetCode() override {
    // Uses Locked and not Call, which would replace the code being asked for with kErrorNone.
    return Locked([](State& s) {
      auto found = s.errors.find(std::this_thread::get_id());
      return found == s.errors.end() ? fake::kErrorNone : found->second;
    });
  }
};

}  // namespace
}  // namespace tessaline::render

tessaline::fake::FakeAudio& tessaline::fake::Exported() {
  static render::RenderLibrary library;
  return library;
}

using namespace tessaline::render;

RENDER_EXPORT void RENDER_STDCALL Render_SetSource(const char* character, const char* ground) {
  Locked([&](State& s) {
    // Counts for the calling thread until it sets another; from then on the default no longer
    // applies to it, even with empty names.
    s.tags[std::this_thread::get_id()] = Tag{character ? character : "", ground ? ground : ""};
  });
}

RENDER_EXPORT void RENDER_STDCALL Render_SetDefaultSource(const char* character,
                                                          const char* ground) {
  Locked([&](State& s) { s.defaultTag = Tag{character ? character : "", ground ? ground : ""}; });
}

RENDER_EXPORT void RENDER_STDCALL Render_StartClock() {
  Locked([](State& s) {
    s.clockStarted = true;
    // Also moves a clock that already runs; times taken earlier were counted from the old origin.
    s.origin = std::chrono::steady_clock::now();
  });
}

RENDER_EXPORT uint32_t RENDER_STDCALL Render_SampleCount() {
  return Locked([](State& s) { return static_cast<uint32_t>(s.mixer.SampleCount()); });
}

RENDER_EXPORT void RENDER_STDCALL Render_MarkHostStep() {
  Locked([](State& s) { s.mixer.MarkHostStep(Now(s), CurrentTag(s)); });
}

RENDER_EXPORT void RENDER_STDCALL Render_SetOutput(const char* folder) {
  Locked([&](State& s) { s.output = folder ? folder : ""; });
}

RENDER_EXPORT void RENDER_STDCALL Render_SetOutputName(const char* name) {
  Locked([&](State& s) {
    // The name becomes the stem of the three files, so an empty one is ignored and the former
    // kept.
    if (name != nullptr && *name != '\0') s.name = name;
  });
}

RENDER_EXPORT void RENDER_STDCALL Render_ExpectSound(const char* category, const char* slot,
                                                     const char* file, const void* bytes,
                                                     uint32_t size) {
  Locked([&](State& s) {
    // With null bytes the hash covers 0 bytes and nothing is read, while size is entered as given.
    s.mixer.Expect({category ? category : "", slot ? slot : "", file ? file : "", size,
                    SoundHash(static_cast<const uint8_t*>(bytes), bytes ? size : 0)});
  });
}

RENDER_EXPORT uint32_t RENDER_STDCALL Render_LoadAttempts() {
  return Locked([](State& s) { return static_cast<uint32_t>(s.mixer.LoadAttempts()); });
}

RENDER_EXPORT int32_t RENDER_STDCALL Render_SoundReport(uint32_t index, char* why,
                                                        uint32_t whySize) {
  return Locked([&](State& s) {
    LoadReport report = s.mixer.Report(index);
    tessaline::fake::CopyCut(report.why, why, whySize);
    return static_cast<int32_t>(report.outcome);
  });
}

RENDER_EXPORT int32_t RENDER_STDCALL Render_Finish(const char* folder, RenderStats* stats) {
  return Locked([&](State& s) {
    // Only null falls back to the folder of Render_SetOutput; an empty string gives 0 and writes
    // nothing.
    std::string target = folder ? folder : s.output;
    return !target.empty() && WriteOutput(s, target, stats) ? 1 : 0;
  });
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_DETACH) return TRUE;
  // At process end other threads are gone, possibly holding the lock: then nothing is written.
  State& s = Global();
  std::unique_lock<std::mutex> hold(s.lock, std::try_to_lock);
  // The lock comes first in the test, as the other two may be read only under it. WriteOutput is
  // called directly because Locked would take the lock a second time.
  if (hold.owns_lock() && !s.written && !s.output.empty()) {
    try {
      WriteOutput(s, s.output, nullptr);
    } catch (...) {
    }
  }
  return TRUE;
}
