// render_bass_exit_check: a process that plays one sound through the
// rendering bass.dll (bin\render\) and ends without asking for the files must still leave
// them behind, written as the library is unloaded. The check runs such a process as a child
// of its own and reads what it left in render-exit-check\ beside the program.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio_library.hpp"
#include "common/doubles/render_control.hpp"
#include "common/report/timeline.hpp"
#include "common/sound/wav_format.hpp"

namespace {

// GetModuleFileNameA returns the buffer size when the path does not fit and 0 when it fails; both
// give an empty string here, never a cut-off path.
std::string ProgramPath() {
  char path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n < sizeof path ? n : 0);
}

std::string Folder(const std::string& file) {
  return file.substr(0, file.find_last_of("\\/"));
}

// Gives null for a name the library does not export, so the result must be tested before it is
// called. The step through void* keeps compilers from warning about a cast between unlike function
// types.
template <typename Fn>
Fn Find(HMODULE library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// The child: one sound, the output folder named, and no Render_Finish.
int Child(const std::string& out) {
  HMODULE bass = LoadLibraryA((Folder(ProgramPath()) + "\\render\\bass.dll").c_str());
  if (bass == nullptr) return 10;
  auto init = Find<tessaline::BassInitFn>(bass, "BASS_Init");
  auto load = Find<tessaline::BassSampleLoadFn>(bass, "BASS_SampleLoad");
  auto channel = Find<tessaline::BassSampleGetChannelFn>(bass, "BASS_SampleGetChannel");
  auto attribute = Find<tessaline::BassChannelSetAttributeFn>(bass, "BASS_ChannelSetAttribute");
  auto play = Find<tessaline::BassChannelPlayFn>(bass, "BASS_ChannelPlay");
  auto setSource = Find<tessaline::render::SetSourceFn>(bass, "Render_SetSource");
  auto setOutput = Find<tessaline::render::SetOutputFn>(bass, "Render_SetOutput");
  auto expect = Find<tessaline::render::ExpectSoundFn>(bass, "Render_ExpectSound");
  // Tested together before the first call, since calling a missing export would crash the child
  // instead of giving the parent a code it can print.
  if (!init || !load || !channel || !attribute || !play || !setSource || !setOutput || !expect)
    return 11;
  if (init(-1, 44100, 0, nullptr, nullptr) == 0) return 12;
  // 4410 samples at 44100 Hz last 0.1 s, and a constant 16384 is half of full scale, so the parent
  // can test a frame inside the sound against one known level.
  std::vector<int16_t> values(4410, 16384);
  std::vector<uint8_t> wav =
      tessaline::BuildWav(tessaline::WavFormat{1, 44100, 16, 2},
                          reinterpret_cast<const uint8_t*>(values.data()), values.size() * 2);
  // The mixer matches bytes to announced sounds while it loads them, so this has to come before
  // load; otherwise the event would carry no file name.
  expect("test", "walk_l", "test/walk_l_01.wav", wav.data(), static_cast<uint32_t>(wav.size()));
  uint32_t sample = load(1, wav.data(), 0, static_cast<uint32_t>(wav.size()), 4, 0x20000);
  uint32_t handle = sample != 0 ? channel(sample, 0) : 0;
  if (handle == 0) return 13;
  // The tag and the pan are copied into the voice as it starts, so both must be set before play.
  setSource("child", "FLOOR");
  attribute(handle, 3, -1.0f);
  play(handle, 0);
  setOutput(out.c_str());
  // There is no FreeLibrary: the end of the process unloads the library, which is the case under
  // test.
  return 0;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream all;
  all << file.rdbuf();
  text = all.str();
  // Copying through rdbuf leaves the file's own state alone, so this tells whether the file
  // opened; an empty file still counts as read.
  return static_cast<bool>(file);
}

int Parent(const std::string& out) {
  CreateDirectoryA(out.c_str(), nullptr);
  // Files left by an earlier run would pass the checks below even if this child wrote nothing.
  for (const char* name : {"demo.wav", "demo.csv", "demo.html"}) {
    DeleteFileA((out + "\\" + name).c_str());
  }
  std::string command = "\"";
  command += ProgramPath();
  command += "\" --child \"";
  command += out;
  command += "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::printf("FAILED: cannot start the child process\n");
    return 1;
  }
  WaitForSingleObject(process.hProcess, 60000);
  // If the wait times out, the code reads STILL_ACTIVE (259), and if it cannot be read it stays 1;
  // either way the run counts as failed.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (code != 0) {
    std::printf("FAILED: the child ended with %lu\n", code);
    return 1;
  }

  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::printf("FAILED: %s\n", what);
      ++failures;
    }
  };
  std::string wav, csv, html;
  check(ReadFile(out + "\\demo.wav", wav), "demo.wav was written at exit");
  check(ReadFile(out + "\\demo.csv", csv), "demo.csv was written at exit");
  check(ReadFile(out + "\\demo.html", html), "demo.html was written at exit");
  tessaline::WavFile parsed;
  check(tessaline::ParseWav(reinterpret_cast<const uint8_t*>(wav.data()), wav.size(), parsed) ==
            tessaline::WavStatus::kAccepted,
        "demo.wav is a WAV file");
  // The mixer interpolates towards the next sample, so 4410 samples fill 4409 output frames when
  // the rates agree; the mix's tail comes on top.
  check(parsed.format.channels == 2 && parsed.frameCount >= 4409, "it holds the stereo sound");
  // Panned fully left: the left side carries the sound, the right none.
  if (parsed.frameCount >= 4409) {
    const int16_t* frames = reinterpret_cast<const int16_t*>(parsed.data);
    // Even indices are left, odd ones right. Frame 1000 lies well inside the sound, and at pan -1
    // the right gain is 1 + -1 = 0, so that side must be exactly 0.
    check(frames[2 * 1000] > 16000 && frames[2 * 1000 + 1] == 0, "left only");
  }
  std::vector<tessaline::tools::TimelineEvent> events;
  std::string error;
  check(tessaline::tools::ParseTimelineCsv(csv, events, &error) && events.size() == 1,
        "demo.csv holds the one sound");
  if (events.size() == 1) {
    // The file name comes from the announced sound, the character and ground from the source tag.
    // -1 has an exact float value, so the pan can be compared with ==.
    check(events[0].file == "test/walk_l_01.wav" && events[0].character == "child" &&
              events[0].ground == "FLOOR" && events[0].pan == -1.0f,
          "the sound's row names it, its tag and its pan");
  }
  check(html.find("test/walk_l_01.wav") != std::string::npos, "the page holds it");
  check(html.find("src=\"demo.wav\"") != std::string::npos, "the page plays the recording");
  if (failures == 0) std::printf("the rendering library wrote its files at process exit\n");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return Child(argv[2]);
  return Parent(Folder(ProgramPath()) + "\\render-exit-check");
}
