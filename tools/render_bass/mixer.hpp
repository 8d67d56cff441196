// The rendering audio library's core: samples and channels kept as the real library keeps
// them, and every played channel mixed into one stereo recording afterwards. Time is given
// by the caller, in seconds on the scene's clock, so the rules can be tried without waiting.
//
// Rules of the recording:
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

#include "demo/timeline.hpp"
#include "wav_format.hpp"

namespace tessaline::render {

constexpr int kMixRate = 44100;
constexpr uint32_t kOverrideFlag = 0x20000;

// Error codes the library leaves (14 is the one its callers rely on).
enum : int32_t {
  kOk = 0,
  kErrorMemory = 1,
  kErrorNotInitialised = 2,
  kErrorHandle = 3,
  kErrorParameter = 4,
  kErrorFormat = 5,
  kErrorNoChannel = 6,
  kErrorAttribute = 7,
  kErrorNotAvailable = 8,
  kErrorAlready = 14,
};

// Who a call is made for: the character's name and the ground under it, as the scene says.
struct Tag {
  std::string character;
  std::string ground;
};

// The INAM text of a RIFF/WAVE file's LIST/INFO chunk; empty when there is none.
std::string InfoTitle(const uint8_t* bytes, size_t size);

class Mixer {
 public:
  // Each call sets *error (never null) as the library's error code.
  int32_t Init(int32_t* error);
  uint32_t LoadSample(int32_t mem, const void* file, uint64_t offset, uint32_t length, uint32_t max,
                      uint32_t flags, int32_t* error);
  uint32_t GetChannel(uint32_t sample, double now, int32_t* error);
  int32_t SetAttribute(uint32_t channel, uint32_t attrib, float value, int32_t* error);
  int32_t Play(uint32_t channel, double now, const Tag& tag, int32_t* error);

  // A step that the module left to the host's own routine: a mark on the timeline, no sound.
  void MarkHostStep(double now, const Tag& tag);

  size_t SampleCount() const { return samples_.size(); }
  // Sounds and marks, in the order they started.
  std::vector<demo::TimelineEvent> Events() const;
  // The recording: interleaved left/right frames at kMixRate from time 0 to a little after the
  // last sound ends.
  std::vector<float> Mix() const;

 private:
  struct Sample {
    WavFormat format;
    std::vector<float> frames;  // interleaved when stereo, scaled to -1..1
    uint32_t frameCount = 0;
    uint32_t max = 0, flags = 0;
    std::string title;
    std::vector<uint32_t> slots;  // the channel handle in each slot, 0 for none yet
  };
  struct Channel {
    uint32_t sample = 0;  // index into samples_
    float volume = 1, pan = 0, frequency = 0;
    bool live = true;
    int voice = -1;  // index into voices_ once started
  };
  struct Voice {
    uint32_t sample;
    double start, rate, end;  // end: when the sound stops (natural end or taken over)
    float volume, pan;
    bool cut = false;
    Tag tag;
  };
  bool Playing(const Channel& channel, double now) const;

  bool initialised_ = false;
  std::vector<Sample> samples_;
  std::vector<Channel> channels_;  // handle = kFirstChannel + index
  std::vector<Voice> voices_;
  std::vector<std::pair<double, Tag>> hostSteps_;
};

// 16-bit stereo RIFF/WAVE bytes of a recording, clipped to full scale; clipped (optional)
// receives how many values were out of range.
std::vector<uint8_t> EncodeStereoWav(const std::vector<float>& interleaved, size_t* clipped);

}  // namespace tessaline::render
