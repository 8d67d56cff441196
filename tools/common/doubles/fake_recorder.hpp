// The recording front end of the fake audio library: keeps samples and channels as the real
// library does, plays nothing, and records every call. It is the stand-in bass.dll
// (standin_control.hpp has its behaviour) and, unchecked, the tests' in-process library.
// Every member is safe to call from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "common/sound/wav_format.hpp"
#include "fake_audio.hpp"
#include "standin_control.hpp"

namespace tessaline::fake {

struct RecorderOptions {
  // Unchecked, the recorder takes every call as valid: any bytes but those refused below
  // load (samples numbered from firstSample), any sample gives a channel (numbered from
  // firstChannel), and every attribute and play succeeds; nothing needs BASS_Init. Tests give
  // banks their own handles this way.
  bool unchecked = false;
  uint32_t firstSample = kFirstSample;
  uint32_t firstChannel = kFirstChannel;
  bool refuseChannels = false;  // unchecked: SampleGetChannel answers 0
  uint8_t refuseFirstByte = 0;  // unchecked: data beginning with this byte is refused (0: none)
  // The log file and the record limit come from STANDIN_BASS_LOG and STANDIN_BASS_LOG_LIMIT
  // at the first call after a reset; else every record is kept and none is written out.
  bool logFromEnvironment = false;
};

class Recorder final : public FakeAudio {
 public:
  explicit Recorder(const RecorderOptions& options = {}) : options_(options) {}

  int32_t Init(int32_t device, uint32_t freq, uint32_t flags) override;
  uint32_t SampleLoad(int32_t mem, const void* file, uint64_t offset, uint32_t length, uint32_t max,
                      uint32_t flags) override;
  uint32_t SampleGetChannel(uint32_t sample, int32_t onlyNew) override;
  int32_t ChannelSetAttribute(uint32_t channel, uint32_t attrib, float value) override;
  int32_t ChannelPlay(uint32_t channel, int32_t restart) override;
  int32_t ErrorGetCode() override;
  int32_t SampleFree(uint32_t sample) override;

  // The control functions (standin_control.hpp).
  // Forgets every sample, channel and record and the configuration; options as given.
  void Reset(const RecorderOptions& options);
  void Configure(int32_t initResult, int32_t initError);
  void SetClock(int64_t ms);
  uint64_t CallCount(uint32_t call);
  std::vector<Record> Records();
  uint32_t RecordCount();
  bool RecordAt(uint32_t index, Record* out);
  bool SampleState(uint32_t handle, standin::SampleInfo* out);
  bool ChannelState(uint32_t handle, standin::ChannelInfo* out);
  // Forgets the records and the counts only.
  void ClearRecords();
  // Changed between calls by a single-threaded test.
  RecorderOptions& Options() { return options_; }

 private:
  struct Kept {
    WavFormat format;
    std::vector<uint8_t> data;
  };
  double NowMs() const;
  void Append(const Record& r);
  // The error of a call, as BASS_ErrorGetCode will answer it.
  int32_t Leave(Record& r, int32_t error);

  std::mutex lock_;
  RecorderOptions options_;
  FakeLibrary<Kept> library_;
  CallLog log_;
  bool logConfigured_ = false;
  int32_t initResult_ = 1, initError_ = 0;
  int32_t lastError_ = 0;
  int64_t fixedClockMs_ = -1;
  uint32_t uncheckedSamples_ = 0, uncheckedChannels_ = 0;  // given out so far
};

}  // namespace tessaline::fake
