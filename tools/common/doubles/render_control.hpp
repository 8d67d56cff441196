// The rendering audio library's own entry points, beside the six audio ones: how the preview
// tells it who is making each sound and when to write the recording. Undecorated names,
// the audio library's calling convention. Shared by the library and the preview.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define RENDER_STDCALL __attribute__((stdcall))
#else
#define RENDER_STDCALL
#endif

namespace tessaline::render {

struct RenderStats {
  uint32_t sounds;     // channels started
  uint32_t hostSteps;  // marks of steps left to the host
  uint32_t cut;        // sounds ended early by the channel limit
  double seconds;      // length of the recording
  double peak;         // largest absolute sample value as the game plays it, 1 = full scale
  double gainDb;       // the one gain on the whole file that brings that peak to kListeningPeakDb
  uint32_t clipped;    // sample values beyond full scale after the gain (clipped in the file)
};

// Where the recording's loudest value lands: quiet packs become audible, loud ones stop
// clipping, and the levels between sounds stay as in the game.
constexpr double kListeningPeakDb = -1.0;

// Render_SetSource(character, ground): tags the calling thread's later calls; a thread that
//   never set its own tag uses the default one.
// Render_SetDefaultSource(character, ground): the tag of every other thread (the module's
//   worker plays the player's jumps and landings).
// Render_StartClock(): time 0 of the recording is now (else the first channel request).
// Render_SampleCount(): samples loaded so far.
// Render_MarkHostStep(): a step of the calling thread's character went to the host's own
//   routine; a mark on the timeline.
// Render_SetOutput(folder): where the files go; they are written at process end unless
//   Render_Finish wrote them before.
// Render_SetOutputName(name): the files' base name, "demo" unless set ("preview" gives
//   preview.wav, preview.csv and preview.html).
// Render_Finish(folder or null for the one set, stats or null): writes <name>.wav (with the
//   listening gain), .csv and .html into the folder; 1 on success, 0 when a file cannot be
//   written.
// Render_ExpectSound(category, slot, file, bytes, size): the next file the module will hand
//   over, named by where it lies (see ExpectedSound in mixer.hpp); the bytes are only hashed.
// Render_LoadAttempts(): BASS_SampleLoad calls so far, refused ones included.
// Render_SoundReport(index, why, whySize): what became of expected file index, a
//   LoadOutcome value; why (null or whySize 0 for none) gets the library's reason as a
//   terminated string, cut to fit.
// What became of a file the demo named (Render_SoundReport).
enum class LoadOutcome : int32_t {
  kNotOffered = 0,  // the module has not handed this file to the library (yet)
  kLoaded,          // a sample, heard in the recording
  kUnheard,         // a sample as in the game, but its data cannot be decoded here: silent
  kRefused,         // no sample: the library refused the bytes
};

using SetSourceFn = void(RENDER_STDCALL*)(const char*, const char*);
using StartClockFn = void(RENDER_STDCALL*)();
using SampleCountFn = uint32_t(RENDER_STDCALL*)();
using MarkHostStepFn = void(RENDER_STDCALL*)();
using SetOutputFn = void(RENDER_STDCALL*)(const char*);
using FinishFn = int32_t(RENDER_STDCALL*)(const char*, RenderStats*);
using SetOutputNameFn = void(RENDER_STDCALL*)(const char*);
using ExpectSoundFn = void(RENDER_STDCALL*)(const char*, const char*, const char*, const void*,
                                            uint32_t);
using LoadAttemptsFn = uint32_t(RENDER_STDCALL*)();
using SoundReportFn = int32_t(RENDER_STDCALL*)(uint32_t, char*, uint32_t);

}  // namespace tessaline::render
