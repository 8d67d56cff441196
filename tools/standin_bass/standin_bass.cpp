// The stand-in audio library: keeps samples and channels as data, plays nothing, and
// records every call (see standin_control.hpp for the behaviour).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "standin_control.hpp"
#include "wav_format.hpp"

#if defined(_WIN32)
#define STANDIN_EXPORT extern "C"  // names and decoration come from the .def file
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace tessaline::standin {
namespace {

constexpr uint32_t kOverPos = 0x20000;
constexpr uint32_t kFirstSample = 0x10001;
constexpr uint32_t kFirstChannel = 0x1000001;

struct Slot {
  uint32_t handle = 0;  // 0: never used
  float volume = 1, pan = 0, frequency = 0;
  bool started = false;
  double startedMs = -1;
  double durationMs = 0;
  uint64_t startOrder = 0;
};

struct Sample {
  WavFormat format;
  uint32_t frameCount = 0;
  uint32_t max = 0, flags = 0;
  std::vector<uint8_t> data;
  std::vector<Slot> slots;
  bool freed = false;  // BASS_SampleFree: its handle and channels are dead
};

struct ChannelRef {
  uint32_t sample;  // index into samples
  uint32_t slot;
};

struct State {
  std::mutex lock;
  int32_t initResult = 1, initError = 0;
  bool initialised = false;
  int32_t lastError = 0;
  int64_t fixedClockMs = -1;
  uint64_t startCounter = 0;
  uint32_t nextChannel = kFirstChannel;
  std::vector<Sample> samples;
  std::unordered_map<uint32_t, ChannelRef> channels;  // live handles only
  std::vector<Record> log;
  uint64_t callCounts[8] = {};  // every call by kind, kept or not
  uint32_t logLimit = kLogLimit;
  bool logFileChecked = false;
  FILE* logFile = nullptr;
};

State& Global() {
  static State state;
  return state;
}

uint32_t Fnv1a(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

double NowMs(const State& s) {
  if (s.fixedClockMs >= 0) return static_cast<double>(s.fixedClockMs);
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool Finished(const Slot& slot, double now) {
  return slot.started && now >= slot.startedMs + slot.durationMs;
}

std::string FormatRecord(const Record& r) {
  char line[256];
  switch (r.call) {
    case kCallInit:
      std::snprintf(line, sizeof line, "Init device=%d freq=%u flags=0x%x -> %u error=%d",
                    static_cast<int32_t>(r.handle), r.arg, r.arg2, r.result, r.error);
      break;
    case kCallSampleLoad:
      std::snprintf(line, sizeof line,
                    "SampleLoad mem=%u length=%u max=%u flags=0x%x -> %u error=%d%s%s%s", r.handle,
                    r.arg, r.arg2, r.flags, r.result, r.error, r.error == kErrorFormat ? " (" : "",
                    r.error == kErrorFormat ? WavStatusText(static_cast<WavStatus>(r.detail)) : "",
                    r.error == kErrorFormat ? ")" : "");
      break;
    case kCallSampleGetChannel: {
      char overrides[32] = "";
      if (r.detail != 0) std::snprintf(overrides, sizeof overrides, " overrides=%u", r.detail);
      std::snprintf(line, sizeof line, "SampleGetChannel sample=%u onlyNew=%u -> %u error=%d%s",
                    r.handle, r.arg, r.result, r.error, overrides);
      break;
    }
    case kCallChannelSetAttribute: {
      uint32_t bits;
      std::memcpy(&bits, &r.value, sizeof bits);
      std::snprintf(line, sizeof line,
                    "ChannelSetAttribute channel=%u attrib=%u value=%.9g bits=0x%08x -> %u "
                    "error=%d",
                    r.handle, r.arg, static_cast<double>(r.value), bits, r.result, r.error);
      break;
    }
    case kCallChannelPlay:
      std::snprintf(line, sizeof line, "ChannelPlay channel=%u restart=%u -> %u error=%d", r.handle,
                    r.arg, r.result, r.error);
      break;
    case kCallSampleFree:
      std::snprintf(line, sizeof line, "SampleFree sample=%u -> %u error=%d", r.handle, r.result,
                    r.error);
      break;
    case kCallErrorGetCode:
      std::snprintf(line, sizeof line, "ErrorGetCode -> %d", static_cast<int32_t>(r.result));
      break;
    default:
      std::snprintf(line, sizeof line, "Unknown call %u", r.call);
  }
  return line;
}

// Called with the lock held. Failure to record (memory) loses the record, never the call.
void Append(State& s, const Record& r) {
  if (!s.logFileChecked) {
    s.logFileChecked = true;
    const char* path = std::getenv("STANDIN_BASS_LOG");
    if (path != nullptr && *path != '\0') s.logFile = std::fopen(path, "a");
    const char* limit = std::getenv("STANDIN_BASS_LOG_LIMIT");
    if (limit != nullptr && *limit != '\0') {
      unsigned long n = std::strtoul(limit, nullptr, 10);
      s.logLimit = n < kLogLimit ? static_cast<uint32_t>(n) : kLogLimit;
    }
  }
  if (r.call < 8) ++s.callCounts[r.call];
  try {
    if (s.log.size() < s.logLimit) s.log.push_back(r);
    if (s.logFile != nullptr) {
      std::fprintf(s.logFile, "%s\n", FormatRecord(r).c_str());
      std::fflush(s.logFile);
    }
  } catch (...) {
  }
}

Slot* FindChannel(State& s, uint32_t handle, Sample** owner = nullptr) {
  auto found = s.channels.find(handle);
  if (found == s.channels.end()) return nullptr;
  Sample& sample = s.samples[found->second.sample];
  if (owner != nullptr) *owner = &sample;
  return &sample.slots[found->second.slot];
}

}  // namespace
}  // namespace tessaline::standin

using namespace tessaline;
using namespace tessaline::standin;

STANDIN_EXPORT int32_t STANDIN_STDCALL BASS_Init(int32_t device, uint32_t freq, uint32_t flags,
                                                 void*, const void*) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  int32_t result = s.initResult;
  s.lastError = result != 0 ? kErrorNone : s.initError;
  if (result != 0 || s.initError == kErrorAlready) s.initialised = true;
  Append(s, Record{kCallInit, static_cast<uint32_t>(device), freq, flags, 0, 0,
                   static_cast<uint32_t>(result), s.lastError, 0, 0});
  return result;
}

STANDIN_EXPORT uint32_t STANDIN_STDCALL BASS_SampleLoad(int32_t mem, const void* file,
                                                        uint64_t offset, uint32_t length,
                                                        uint32_t max, uint32_t flags) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  Record r{kCallSampleLoad, static_cast<uint32_t>(mem), length, max, flags, 0, 0, 0, 0, 0};
  auto refuse = [&](int32_t error, uint32_t detail = 0) {
    s.lastError = r.error = error;
    r.detail = detail;
    Append(s, r);
    return 0u;
  };
  if (!s.initialised) return refuse(kErrorNotInitialised);
  if (mem == 0) return refuse(kErrorNotAvailable);
  if (file == nullptr || max < 1 || max > 65535) return refuse(kErrorParameter);
  const uint8_t* bytes = static_cast<const uint8_t*>(file) + offset;
  WavFile wav;
  WavStatus status = ParseWav(bytes, length, wav);
  if (status != WavStatus::kAccepted) return refuse(kErrorFormat, static_cast<uint32_t>(status));
  uint32_t handle = kFirstSample + static_cast<uint32_t>(s.samples.size());
  try {
    Sample sample;
    sample.format = wav.format;
    sample.frameCount = wav.frameCount;
    sample.max = max;
    sample.flags = flags;
    sample.data.assign(wav.data, wav.data + wav.dataSize);
    s.samples.push_back(std::move(sample));
  } catch (...) {
    return refuse(kErrorMemory);
  }
  r.result = handle;
  r.checksum = Fnv1a(s.samples.back().data.data(), s.samples.back().data.size());
  s.lastError = kErrorNone;
  Append(s, r);
  return handle;
}

STANDIN_EXPORT uint32_t STANDIN_STDCALL BASS_SampleGetChannel(uint32_t handle, int32_t onlyNew) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  Record r{kCallSampleGetChannel, handle, static_cast<uint32_t>(onlyNew), 0, 0, 0, 0, 0, 0, 0};
  auto finish = [&](uint32_t result, int32_t error) {
    s.lastError = r.error = error;
    r.result = result;
    Append(s, r);
    return result;
  };
  if (!s.initialised) return finish(0, kErrorNotInitialised);
  uint32_t index = handle - kFirstSample;
  if (handle < kFirstSample || index >= s.samples.size() || s.samples[index].freed) {
    return finish(0, kErrorHandle);
  }
  Sample& sample = s.samples[index];
  double now = NowMs(s);

  // A slot is free when it was never handed out, never started, or its sound is over.
  Slot* chosen = nullptr;
  try {
    if (sample.slots.size() < sample.max) {
      sample.slots.emplace_back();
      chosen = &sample.slots.back();
    }
  } catch (...) {
    return finish(0, kErrorMemory);
  }
  for (size_t i = 0; chosen == nullptr && i < sample.slots.size(); ++i) {
    Slot& slot = sample.slots[i];
    if (!slot.started || Finished(slot, now)) chosen = &slot;
  }
  if (chosen == nullptr) {
    if ((sample.flags & kOverPos) == 0) return finish(0, kErrorNoChannel);
    for (Slot& slot : sample.slots) {
      if (chosen == nullptr || slot.startOrder < chosen->startOrder) chosen = &slot;
    }
    r.detail = chosen->handle;
  }
  if (chosen->handle != 0) s.channels.erase(chosen->handle);
  uint32_t channel = s.nextChannel++;
  *chosen = Slot{};
  chosen->handle = channel;
  chosen->frequency = static_cast<float>(sample.format.sampleRate);
  try {
    s.channels[channel] = ChannelRef{index, static_cast<uint32_t>(chosen - sample.slots.data())};
  } catch (...) {
    *chosen = Slot{};
    return finish(0, kErrorMemory);
  }
  return finish(channel, kErrorNone);
}

STANDIN_EXPORT int32_t STANDIN_STDCALL BASS_ChannelSetAttribute(uint32_t handle, uint32_t attrib,
                                                                float value) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  Record r{kCallChannelSetAttribute, handle, attrib, 0, 0, value, 0, 0, 0, 0};
  Slot* slot = FindChannel(s, handle);
  if (slot == nullptr) {
    r.error = kErrorHandle;
  } else if (attrib == 1) {
    slot->frequency = value;
  } else if (attrib == 2) {
    slot->volume = value;
  } else if (attrib == 3) {
    slot->pan = value;
  } else {
    r.error = kErrorAttribute;
  }
  r.result = r.error == kErrorNone ? 1 : 0;
  s.lastError = r.error;
  Append(s, r);
  return static_cast<int32_t>(r.result);
}

#if !defined(STANDIN_WITHOUT_PLAY)
STANDIN_EXPORT int32_t STANDIN_STDCALL BASS_ChannelPlay(uint32_t handle, int32_t restart) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  Record r{kCallChannelPlay, handle, static_cast<uint32_t>(restart), 0, 0, 0, 0, 0, 0, 0};
  Sample* sample = nullptr;
  Slot* slot = FindChannel(s, handle, &sample);
  if (slot == nullptr) {
    r.error = kErrorHandle;
  } else {
    double now = NowMs(s);
    // Without restart a sound still playing simply goes on.
    if (restart != 0 || !slot->started || Finished(*slot, now)) {
      float rate = slot->frequency;
      if (!(std::isfinite(rate) && rate > 0)) {
        rate = static_cast<float>(sample->format.sampleRate);
      }
      slot->started = true;
      slot->startedMs = now;
      slot->durationMs = sample->frameCount * 1000.0 / rate;
      slot->startOrder = ++s.startCounter;
    }
    r.result = 1;
  }
  s.lastError = r.error;
  Append(s, r);
  return static_cast<int32_t>(r.result);
}
#endif

#if !defined(STANDIN_WITHOUT_FREE)
STANDIN_EXPORT int32_t STANDIN_STDCALL BASS_SampleFree(uint32_t handle) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  Record r{kCallSampleFree, handle, 0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t index = handle - kFirstSample;
  if (handle < kFirstSample || index >= s.samples.size() || s.samples[index].freed) {
    r.error = kErrorHandle;
  } else {
    Sample& sample = s.samples[index];
    for (const Slot& slot : sample.slots) {
      if (slot.handle != 0) s.channels.erase(slot.handle);
    }
    sample.freed = true;
    std::vector<uint8_t>().swap(sample.data);
    std::vector<Slot>().swap(sample.slots);
    r.result = 1;
  }
  s.lastError = r.error;
  Append(s, r);
  return static_cast<int32_t>(r.result);
}
#endif

STANDIN_EXPORT int32_t STANDIN_STDCALL BASS_ErrorGetCode() {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  int32_t code = s.lastError;
  Append(s, Record{kCallErrorGetCode, 0, 0, 0, 0, 0, static_cast<uint32_t>(code), code, 0, 0});
  return code;
}

STANDIN_EXPORT void STANDIN_STDCALL StandIn_Reset() {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  s.initResult = 1;
  s.initError = 0;
  s.initialised = false;
  s.lastError = 0;
  s.fixedClockMs = -1;
  s.startCounter = 0;
  s.nextChannel = kFirstChannel;
  std::vector<Sample>().swap(s.samples);
  s.channels.clear();
  std::vector<Record>().swap(s.log);
  for (uint64_t& count : s.callCounts) count = 0;
  s.logLimit = kLogLimit;
  // The log file is looked up again at the next call, so a test can name a new one.
  if (s.logFile != nullptr) std::fclose(s.logFile);
  s.logFile = nullptr;
  s.logFileChecked = false;
}

STANDIN_EXPORT void STANDIN_STDCALL StandIn_Configure(int32_t initResult, int32_t initError) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  s.initResult = initResult;
  s.initError = initError;
}

STANDIN_EXPORT void STANDIN_STDCALL StandIn_SetClock(int64_t ms) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  s.fixedClockMs = ms < 0 ? -1 : ms;
}

STANDIN_EXPORT uint32_t STANDIN_STDCALL StandIn_CallCount(uint32_t call) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  return call < 8 ? static_cast<uint32_t>(s.callCounts[call]) : 0;
}

STANDIN_EXPORT uint32_t STANDIN_STDCALL StandIn_LogCount() {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  return static_cast<uint32_t>(s.log.size());
}

STANDIN_EXPORT int32_t STANDIN_STDCALL StandIn_LogRecord(uint32_t index, Record* out) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  if (out == nullptr || index >= s.log.size()) return 0;
  *out = s.log[index];
  return 1;
}

STANDIN_EXPORT uint32_t STANDIN_STDCALL StandIn_LogEntry(uint32_t index, char* buffer,
                                                         uint32_t size) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  if (index >= s.log.size()) return 0;
  std::string text = FormatRecord(s.log[index]);
  if (buffer != nullptr && size > 0) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<uint32_t>(text.size());
}

STANDIN_EXPORT int32_t STANDIN_STDCALL StandIn_SampleInfo(uint32_t handle, SampleInfo* out) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  uint32_t index = handle - kFirstSample;
  if (out == nullptr || handle < kFirstSample || index >= s.samples.size()) return 0;
  const Sample& sample = s.samples[index];
  *out = SampleInfo{sample.format.channels,
                    sample.format.sampleRate,
                    sample.format.bitsPerSample,
                    static_cast<uint32_t>(sample.data.size()),
                    sample.frameCount,
                    sample.max,
                    sample.flags,
                    Fnv1a(sample.data.data(), sample.data.size())};
  return 1;
}

STANDIN_EXPORT int32_t STANDIN_STDCALL StandIn_ChannelInfo(uint32_t handle, ChannelInfo* out) {
  State& s = Global();
  std::lock_guard<std::mutex> hold(s.lock);
  if (out == nullptr || handle < kFirstChannel || handle >= s.nextChannel) return 0;
  Sample* sample = nullptr;
  Slot* slot = FindChannel(s, handle, &sample);
  if (slot == nullptr) {
    *out = ChannelInfo{0, 0, 0, 0, 0, 0, -1};
    return 1;
  }
  bool playing = slot->started && !Finished(*slot, NowMs(s));
  *out = ChannelInfo{static_cast<uint32_t>(sample - s.samples.data()) + kFirstSample,
                     slot->volume,
                     slot->pan,
                     slot->frequency,
                     1,
                     playing ? 1 : 0,
                     slot->startedMs};
  return 1;
}
