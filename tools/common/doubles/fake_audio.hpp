// The core of the project's fake audio libraries: what the recorder (the stand-in bass.dll
// and the tests' in-process library) and the mixer (the rendering bass.dll) keep alike.
// - the error codes they leave;
// - samples and channels as handles, with the real library's rule for a sample's playback
//   slots (FakeLibrary);
// - the call log, its records and their text (CallLog);
// - the entry points, one set of functions per front end, laid into the module's own
//   AudioLibrary by the module's own table (EntryPoints).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audio/audio_library.hpp"

namespace tessaline::fake {

// Error codes of the fake libraries, the real library's numbers (14 is the one the module
// relies on).
enum : int32_t {
  kErrorNone = 0,
  kErrorMemory = 1,
  kErrorNotInitialised = 2,
  kErrorHandle = 3,
  kErrorParameter = 4,
  kErrorFormat = 5,  // the bytes are not a sound the library takes
  kErrorNoChannel = 6,
  kErrorAttribute = 7,
  kErrorNotAvailable = 8,  // loading from a file name
  kErrorAlready = 14,
};
static_assert(kErrorAlready == kBassErrorAlready);

constexpr uint32_t kFirstSample = 0x10001;
constexpr uint32_t kFirstChannel = 0x1000001;

// ---- Samples and channels as handles ----

// One playback slot of a sample: the channel handle last given out for it and its state.
struct Channel {
  uint32_t handle = 0;  // 0: never given out
  float volume = 1, pan = 0, frequency = 0;
  bool started = false;
  double start = -1, end = 0;  // on the front end's clock, from the last start
  uint64_t order = 0;          // the library's count of starts at this one
  int32_t sound = -1;          // the front end's own record of the started sound, if any
};

struct SampleSlots {
  uint32_t rate = 0, frameCount = 0;
  uint32_t max = 0, flags = 0;
  bool freed = false;  // its handle and its channels' handles are dead
  std::vector<Channel> slots;
};

// What BASS_SampleGetChannel gave.
struct Granted {
  uint32_t channel = 0;  // 0: refused with error
  int32_t error = kErrorNone;
  Channel overridden;  // the playing channel taken over (handle 0 when none was)
};

bool Playing(const Channel& channel, double now);

// The sample's playback rate for a channel: its frequency when finite and positive, else the
// sample's own rate.
double PlaybackRate(const Channel& channel, const SampleSlots& sample);

// The slot rule on its own, shared by every payload (throws std::bad_alloc).
Channel* ChooseSlot(SampleSlots& sample, double now, Granted& granted);

// Samples (handles from kFirstSample, in load order) carrying a front end's Payload, and the
// channels of their slots (handles from kFirstChannel, in request order). Only live channel
// handles are indexed, so a long run's memory stays flat.
template <typename Payload>
class FakeLibrary {
 public:
  struct Sample : SampleSlots {
    Payload payload;
  };

  bool initialised = false;

  // BASS_SampleLoad's checks before the bytes are looked at: kErrorNone or the refusal.
  int32_t CheckLoad(int32_t mem, const void* file, uint32_t max) const {
    if (!initialised) return kErrorNotInitialised;
    if (mem == 0) return kErrorNotAvailable;
    if (file == nullptr || max < 1 || max > 65535) return kErrorParameter;
    return kErrorNone;
  }
  // The new sample's handle (throws std::bad_alloc).
  uint32_t Add(Sample sample) {
    samples_.push_back(std::move(sample));
    return kFirstSample + static_cast<uint32_t>(samples_.size() - 1);
  }
  // A sample the library ever gave out, freed or not; null otherwise.
  const Sample* Find(uint32_t handle) const {
    uint32_t index = handle - kFirstSample;
    return handle >= kFirstSample && index < samples_.size() ? &samples_[index] : nullptr;
  }
  Sample* Find(uint32_t handle) {
    return const_cast<Sample*>(static_cast<const FakeLibrary&>(*this).Find(handle));
  }
  Sample* FindLive(uint32_t handle) {
    Sample* sample = Find(handle);
    return sample != nullptr && !sample->freed ? sample : nullptr;
  }
  size_t SampleCount() const { return samples_.size(); }
  uint32_t HandleOf(const Sample& sample) const {
    return kFirstSample + static_cast<uint32_t>(&sample - samples_.data());
  }

  // The channel a live handle names, and its sample; null for a dead or unknown handle.
  Channel* FindChannel(uint32_t handle, Sample** owner = nullptr) {
    auto found = live_.find(handle);
    if (found == live_.end()) return nullptr;
    Sample& sample = samples_[found->second.sample];
    if (owner != nullptr) *owner = &sample;
    return &sample.slots[found->second.slot];
  }
  // Whether the library ever gave out this channel handle.
  bool Issued(uint32_t handle) const { return handle >= kFirstChannel && handle < nextChannel_; }

  // BASS_SampleGetChannel: a free slot first (never used, never started, or its sound over),
  // else with the override flag the slot that started first (its handle dies), else none.
  Granted GetChannel(uint32_t handle, double now) {
    Granted granted;
    if (!initialised) return granted.error = kErrorNotInitialised, granted;
    Sample* sample = FindLive(handle);
    if (sample == nullptr) return granted.error = kErrorHandle, granted;
    Channel* chosen = nullptr;
    try {
      chosen = ChooseSlot(*sample, now, granted);
    } catch (const std::bad_alloc&) {
      return granted.error = kErrorMemory, granted;
    }
    if (chosen == nullptr) return granted;
    if (chosen->handle != 0) live_.erase(chosen->handle);
    *chosen = Channel{};
    chosen->handle = nextChannel_++;
    chosen->frequency = static_cast<float>(sample->rate);
    try {
      live_[chosen->handle] = Ref{static_cast<uint32_t>(sample - samples_.data()),
                                  static_cast<uint32_t>(chosen - sample->slots.data())};
    } catch (const std::bad_alloc&) {
      *chosen = Channel{};
      return granted.error = kErrorMemory, granted;
    }
    granted.channel = chosen->handle;
    return granted;
  }

  // BASS_ChannelSetAttribute: frequency, volume or pan of a live channel, whatever the value.
  int32_t SetAttribute(uint32_t handle, uint32_t attrib, float value) {
    Channel* channel = FindChannel(handle);
    if (channel == nullptr) return kErrorHandle;
    if (attrib == kBassAttribFreq) return channel->frequency = value, kErrorNone;
    if (attrib == kBassAttribVol) return channel->volume = value, kErrorNone;
    if (attrib == kBassAttribPan) return channel->pan = value, kErrorNone;
    return kErrorAttribute;
  }

  // Starts a channel at now, its sample lasting frameCount / rate seconds, unitsPerSecond
  // being the clock's; without restart a sound still playing simply goes on (false).
  bool Start(Channel& channel, const SampleSlots& sample, double now, double unitsPerSecond,
             bool restart) {
    if (!restart && Playing(channel, now)) return false;
    channel.started = true;
    channel.start = now;
    channel.end = now + sample.frameCount * unitsPerSecond / PlaybackRate(channel, sample);
    channel.order = ++starts_;
    return true;
  }

  // BASS_SampleFree: false for a handle never given out or already freed.
  bool Free(uint32_t handle) {
    Sample* sample = FindLive(handle);
    if (sample == nullptr) return false;
    for (const Channel& channel : sample->slots) {
      if (channel.handle != 0) live_.erase(channel.handle);
    }
    sample->freed = true;
    std::vector<Channel>().swap(sample->slots);  // the memory goes back
    sample->payload = Payload{};
    return true;
  }

  void Reset() { *this = FakeLibrary{}; }

 private:
  struct Ref {
    uint32_t sample, slot;
  };
  std::vector<Sample> samples_;
  std::unordered_map<uint32_t, Ref> live_;
  uint32_t nextChannel_ = kFirstChannel;
  uint64_t starts_ = 0;
};

// ---- The call log ----

enum Call : uint32_t {
  kCallInit = 1,
  kCallSampleLoad = 2,
  kCallSampleGetChannel = 3,
  kCallChannelSetAttribute = 4,
  kCallChannelPlay = 5,
  kCallErrorGetCode = 6,
  kCallSampleFree = 7,
};
constexpr uint32_t kCallKinds = 8;  // call kinds are below this

constexpr uint32_t kLogLimit = 1u << 20;

// One call as it reached the library.
struct Record {
  uint32_t call;  // Call
  uint32_t
      handle;      // Init: device; SampleLoad: mem; GetChannel: sample; SetAttribute, Play: channel
  uint32_t arg;    // Init: freq; SampleLoad: length; GetChannel: onlyNew; SetAttribute: attrib;
                   // Play: restart
  uint32_t arg2;   // Init: flags; SampleLoad: max
  uint32_t flags;  // SampleLoad: flags
  float value;     // SetAttribute: value
  uint32_t result;    // what the call returned (ErrorGetCode: the code)
  int32_t error;      // the error code the call left
  uint32_t detail;    // SampleLoad refused as a file: the WavStatus; taken unchecked: the first
                      // data byte; GetChannel: the channel overridden
  uint32_t checksum;  // SampleLoad accepted: FNV-1a of the sound data it keeps
};

// FNV-1a (32 bits) of the bytes.
uint32_t Fnv1a(const uint8_t* data, size_t size);

// The record's text line, without a line end (see standin_control.hpp for examples).
std::string FormatRecord(const Record& r);

// Every call in order, up to a limit of records, and a count of every call by kind all the
// same; each record optionally appended to a text file as it comes.
class CallLog {
 public:
  CallLog() = default;
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;
  ~CallLog() { Configure(0, nullptr); }

  // Where the next calls go: at most limit records, and each also as a line in the file at
  // path (null or empty for none; a file named before is closed).
  void Configure(size_t limit, const char* path);
  // Failure to record (memory, the file) loses the record, never the call.
  void Append(const Record& r);
  // Forgets every record and count.
  void Clear();

  const std::vector<Record>& Records() const { return records_; }
  uint64_t Count(uint32_t call) const { return call < kCallKinds ? counts_[call] : 0; }

 private:
  std::vector<Record> records_;
  uint64_t counts_[kCallKinds] = {};
  size_t limit_ = static_cast<size_t>(-1);
  FILE* file_ = nullptr;
};

// Copies text into buffer (null or size 0 for none), cut to size - 1 characters and
// terminated; returns the text's full length.
uint32_t CopyCut(const std::string& text, char* buffer, uint32_t size);

// ---- The entry points ----

template <size_t N, size_t M>
constexpr bool SameNames(const std::array<const char*, N>& a, const std::array<const char*, M>& b) {
  if (N != M) return false;
  for (size_t i = 0; i < N; ++i) {
    if (std::string_view(a[i]) != std::string_view(b[i])) return false;
  }
  return true;
}

// What a fake bass.dll answers behind its exports (fake_audio_exports.cpp); the DLL gives
// its own with Exported().
class FakeAudio {
 public:
  virtual int32_t Init(int32_t device, uint32_t freq, uint32_t flags) = 0;
  virtual uint32_t SampleLoad(int32_t mem, const void* file, uint64_t offset, uint32_t length,
                              uint32_t max, uint32_t flags) = 0;
  virtual uint32_t SampleGetChannel(uint32_t sample, int32_t onlyNew) = 0;
  virtual int32_t ChannelSetAttribute(uint32_t channel, uint32_t attrib, float value) = 0;
  virtual int32_t ChannelPlay(uint32_t channel, int32_t restart) = 0;
  virtual int32_t ErrorGetCode() = 0;
  // Only for a library that exports it.
  virtual int32_t SampleFree(uint32_t) { return 0; }

 protected:
  ~FakeAudio() = default;
};
FakeAudio& Exported();

// The six audio entry points of a front end, each forwarding to the object Instance() gives,
// which answers Init(device, freq, flags), SampleLoad(mem, file, offset, length, max, flags),
// SampleGetChannel(sample, onlyNew), ChannelSetAttribute(channel, attrib, value),
// ChannelPlay(channel, restart) and ErrorGetCode(), and SampleFree(sample) for the library
// that exports it.
template <typename Front, Front& (*Instance)()>
struct EntryPoints {
  static int32_t TESSALINE_STDCALL Init(int32_t device, uint32_t freq, uint32_t flags, void*,
                                        const void*) {
    return Instance().Init(device, freq, flags);
  }
  static uint32_t TESSALINE_STDCALL SampleLoad(int32_t mem, const void* file, uint64_t offset,
                                               uint32_t length, uint32_t max, uint32_t flags) {
    return Instance().SampleLoad(mem, file, offset, length, max, flags);
  }
  static uint32_t TESSALINE_STDCALL SampleGetChannel(uint32_t sample, int32_t onlyNew) {
    return Instance().SampleGetChannel(sample, onlyNew);
  }
  static int32_t TESSALINE_STDCALL ChannelSetAttribute(uint32_t channel, uint32_t attrib,
                                                       float value) {
    return Instance().ChannelSetAttribute(channel, attrib, value);
  }
  static int32_t TESSALINE_STDCALL ChannelPlay(uint32_t channel, int32_t restart) {
    return Instance().ChannelPlay(channel, restart);
  }
  static int32_t TESSALINE_STDCALL ErrorGetCode() { return Instance().ErrorGetCode(); }
  static int32_t TESSALINE_STDCALL SampleFree(uint32_t sample) {
    return Instance().SampleFree(sample);
  }

  // The export names of the functions below, which are the module's own, in its order.
  static constexpr std::array<const char*, 6> kNames = {
      "BASS_Init",        "BASS_SampleLoad",  "BASS_SampleGetChannel", "BASS_ChannelSetAttribute",
      "BASS_ChannelPlay", "BASS_ErrorGetCode"};
  static_assert(SameNames(kNames, kBassExportNames), "the module's entry points, in its order");
  // What the module's binding stores from a library exporting the functions under kNames.
  static AudioLibrary Library() {
    const std::array<void*, kNames.size()> addresses = {
        reinterpret_cast<void*>(&Init),
        reinterpret_cast<void*>(&SampleLoad),
        reinterpret_cast<void*>(&SampleGetChannel),
        reinterpret_cast<void*>(&ChannelSetAttribute),
        reinterpret_cast<void*>(&ChannelPlay),
        reinterpret_cast<void*>(&ErrorGetCode)};
    AudioLibrary audio;
    for (size_t i = 0; i < addresses.size(); ++i) kAudioEntryPoints[i].store(audio, addresses[i]);
    return audio;
  }
};

}  // namespace tessaline::fake
