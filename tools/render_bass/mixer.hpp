// The rendering audio library's core: samples and channels kept as the real library keeps
// them, and every played channel mixed into one stereo recording afterwards. Time is given
// by the caller, in seconds on the scene's clock, so the rules can be tried without waiting.
//
// Rules of the recording:
// - A sample holds what the real library would take (audio_file.hpp: PCM 8-32 bit, float,
//   extensible headers, AIFF, Ogg Vorbis bare or in a WAVE), mixed down to one channel; MP3
//   data is taken as the library takes it but stays silent here; anything else is refused
//   with kErrorFormat.
// - A sound starts at its BASS_ChannelPlay and plays its sample once at the channel's
//   frequency (attribute 1; the sample's own rate when none was set or it is not a finite
//   positive number), so a frequency above the sample's rate plays it faster and higher.
// - Volume (attribute 2, default 1, negatives as 0) scales both sides; pan (attribute 3,
//   default 0, limited to -1..1) is a balance: left gain min(1, 1 - pan), right gain
//   min(1, 1 + pan). The attributes count as they stand at BASS_ChannelPlay.
// - Each sample has at most max channels: a new one takes a slot never used, never started,
//   or whose sound is over; when every slot is playing and the sample has the override flag
//   (0x20000), the slot that started first is taken over and its sound ends there; without
//   the flag there is no channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/doubles/fake_audio.hpp"
#include "common/doubles/render_control.hpp"
#include "common/report/timeline.hpp"
#include "common/sound/audio_file.hpp"
#include "common/sound/wav_format.hpp"

namespace tessaline::render {

constexpr int kMixRate = 44100;

// Who a call is made for: the character's name and the ground under it, as the scene says.
struct Tag {
  std::string character;
  std::string ground;
};

// A sound file the module is expected to hand over, named by where it was found: the library
// sees only bytes, so the caller lists the files in the module's order and each load is
// matched to the first unmatched entry with the same bytes.
struct ExpectedSound {
  std::string category, slot, file;  // as in tools::TimelineEvent
  uint64_t size = 0, hash = 0;       // of the file's bytes (SoundHash)
};

// 64-bit FNV-1a of the bytes: cheap, and enough to tell a pack's files apart.
uint64_t SoundHash(const uint8_t* bytes, size_t size);

struct LoadReport {
  LoadOutcome outcome = LoadOutcome::kNotOffered;
  std::string why;  // for kUnheard and kRefused: what the library made of the bytes
};

class Mixer {
 public:
  // Each call sets *error (never null) as the library's error code (fake_audio.hpp).
  int32_t Init(int32_t* error);
  uint32_t LoadSample(int32_t mem, const void* file, uint64_t offset, uint32_t length, uint32_t max,
                      uint32_t flags, int32_t* error);
  uint32_t GetChannel(uint32_t sample, double now, int32_t* error);
  int32_t SetAttribute(uint32_t channel, uint32_t attrib, float value, int32_t* error);
  int32_t Play(uint32_t channel, double now, const Tag& tag, int32_t* error);

  // A step that the module left to the host's own routine: a mark on the timeline, no sound.
  void MarkHostStep(double now, const Tag& tag);

  // Names the next file the module will hand over (see ExpectedSound).
  void Expect(const ExpectedSound& sound);
  size_t ExpectedCount() const { return expected_.size(); }
  // What became of expected file index; kNotOffered past the end.
  LoadReport Report(size_t index) const;

  size_t SampleCount() const { return library_.SampleCount(); }
  // BASS_SampleLoad calls so far, taken or refused.
  size_t LoadAttempts() const { return attempts_; }
  // Sounds and marks, in the order they started.
  std::vector<tools::TimelineEvent> Events() const;
  // The recording: interleaved left/right frames at kMixRate from time 0 to a little after the
  // last sound ends.
  std::vector<float> Mix() const;

 private:
  struct Kept {
    std::vector<float> frames;  // mixed down to one channel, 1 = full scale
    int expected = -1;          // index into expected_, -1 when no entry had these bytes
  };
  struct Voice {
    uint32_t sample;          // its handle
    double start, rate, end;  // end: when the sound stops (natural end or taken over)
    float volume, pan;
    bool cut = false;
    Tag tag;
  };
  int MatchExpected(const uint8_t* bytes, size_t size);

  fake::FakeLibrary<Kept> library_;
  std::vector<Voice> voices_;  // a channel's sound is its index here
  std::vector<std::pair<double, Tag>> hostSteps_;
  std::vector<ExpectedSound> expected_;
  std::vector<LoadReport> reports_;  // one per expected_ entry
  size_t attempts_ = 0;
};

// The gain in dB that brings peak (largest absolute value, 1 = full scale) to
// kListeningPeakDb; 0 for a silent recording.
double ListeningGainDb(double peak);

// 16-bit stereo RIFF/WAVE bytes of a recording times gain (a factor), clipped to full scale;
// clipped (optional) receives how many values were out of range after the gain.
std::vector<uint8_t> EncodeStereoWav(const std::vector<float>& interleaved, double gain,
                                     size_t* clipped);

}  // namespace tessaline::render
