/*
 * Answers the audio calls from an in-memory library of samples and channels and logs each one. An
 * audio call takes the one lock, builds a Record from its arguments, lets library_ decide (or,
 * unchecked, mostly just counts handles up from the options) and ends in Leave, which keeps the
 * error for ErrorGetCode. The control functions read or change the same state under the same lock.
 * That lock is not recursive, so the locking methods must not call one another.
 */
#include "fake_recorder.hpp"

#include <chrono>
#include <cstdlib>

namespace tessaline::fake {

// Reads fixedClockMs_, so the caller holds the lock. 0 is a valid fixed time; the steady clock's
// epoch is arbitrary, so only differences between its readings mean anything.
double Recorder::NowMs() const {
  if (fixedClockMs_ >= 0) return static_cast<double>(fixedClockMs_);
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Called with the lock held.
void Recorder::Append(const Record& r) {
  // The environment is read at the first record, not at construction, so a variable set in between
  // still counts.
  if (!logConfigured_) {
    logConfigured_ = true;
    if (options_.logFromEnvironment) {
      size_t limit = kLogLimit;
      const char* text = std::getenv("STANDIN_BASS_LOG_LIMIT");
      if (text != nullptr && *text != '\0') {
        unsigned long n = std::strtoul(text, nullptr, 10);
        // The variable can only lower the limit; text without a number parses as 0.
        if (n < kLogLimit) limit = n;
      }
      log_.Configure(limit, std::getenv("STANDIN_BASS_LOG"));
    }
  }
  log_.Append(r);
}

// Everything the log should show, r.result above all, must be set in r before this call, since the
// record is appended here.
int32_t Recorder::Leave(Record& r, int32_t error) {
  lastError_ = r.error = error;
  Append(r);
  return error;
}

int32_t Recorder::Init(int32_t device, uint32_t freq, uint32_t flags) {
  std::lock_guard<std::mutex> hold(lock_);
  Record r{kCallInit, static_cast<uint32_t>(device), freq, flags, 0, 0, 0, 0, 0, 0};
  r.result = static_cast<uint32_t>(initResult_);
  // With kErrorAlready the device counts as set up although the answer is 0. A later failing
  // answer does not clear the flag.
  if (initResult_ != 0 || initError_ == kErrorAlready) library_.initialised = true;
  Leave(r, initResult_ != 0 ? kErrorNone : initError_);
  return initResult_;
}

uint32_t Recorder::SampleLoad(int32_t mem, const void* file, uint64_t offset, uint32_t length,
                              uint32_t max, uint32_t flags) {
  std::lock_guard<std::mutex> hold(lock_);
  Record r{kCallSampleLoad, static_cast<uint32_t>(mem), length, max, flags, 0, 0, 0, 0, 0};
  const uint8_t* bytes = file != nullptr ? static_cast<const uint8_t*>(file) + offset : nullptr;
  if (options_.unchecked) {
    // Only the first byte is looked at, so the data needs no WAV header. A null file gives 0 here,
    // which no refuseFirstByte setting matches.
    r.detail = bytes != nullptr && length > 0 ? bytes[0] : 0;
    bool refused =
        length == 0 || (options_.refuseFirstByte != 0 && r.detail == options_.refuseFirstByte);
    // A refusal uses up no number: with firstSample 100, a load, a refusal and a load answer 100,
    // 0 and 101.
    if (!refused) r.result = options_.firstSample + uncheckedSamples_++;
    Leave(r, refused ? kErrorFormat : kErrorNone);
    return r.result;
  }
  int32_t error = library_.CheckLoad(mem, file, max);
  // The comma discards what Leave returns, an error code, and answers 0, the handle of a failed
  // load.
  if (error != kErrorNone) return Leave(r, error), 0;
  WavFile wav;
  WavStatus status = ParseWav(bytes, length, wav);
  if (status != WavStatus::kAccepted) {
    // Every parse failure leaves the same kErrorFormat; detail keeps which one it was.
    r.detail = static_cast<uint32_t>(status);
    return Leave(r, kErrorFormat), 0;
  }
  // Copying the sound data can run out of memory; the caller gets an error code then, not an
  // exception.
  try {
    FakeLibrary<Kept>::Sample sample;
    sample.rate = wav.format.sampleRate;
    sample.frameCount = wav.frameCount;
    sample.max = max;
    sample.flags = flags;
    sample.payload.format = wav.format;
    sample.payload.data.assign(wav.data, wav.data + wav.dataSize);
    // Hashed before the move below, which takes the data out of sample.
    r.checksum = Fnv1a(sample.payload.data.data(), sample.payload.data.size());
    r.result = library_.Add(std::move(sample));
  } catch (const std::bad_alloc&) {
    return Leave(r, kErrorMemory), 0;
  }
  Leave(r, kErrorNone);
  return r.result;
}

uint32_t Recorder::SampleGetChannel(uint32_t sample, int32_t onlyNew) {
  std::lock_guard<std::mutex> hold(lock_);
  Record r{kCallSampleGetChannel, sample, static_cast<uint32_t>(onlyNew), 0, 0, 0, 0, 0, 0, 0};
  if (options_.unchecked) {
    if (!options_.refuseChannels) r.result = options_.firstChannel + uncheckedChannels_++;
    Leave(r, options_.refuseChannels ? kErrorNoChannel : kErrorNone);
    return r.result;
  }
  Granted granted = library_.GetChannel(sample, NowMs());
  r.result = granted.channel;
  // The record names the channel that lost its slot to this one.
  r.detail = granted.overridden.handle;
  Leave(r, granted.error);
  return r.result;
}

int32_t Recorder::ChannelSetAttribute(uint32_t channel, uint32_t attrib, float value) {
  std::lock_guard<std::mutex> hold(lock_);
  Record r{kCallChannelSetAttribute, channel, attrib, 0, 0, value, 0, 0, 0, 0};
  // Unchecked, the value is logged but stored nowhere.
  int32_t error = options_.unchecked ? kErrorNone : library_.SetAttribute(channel, attrib, value);
  r.result = error == kErrorNone ? 1 : 0;
  Leave(r, error);
  return static_cast<int32_t>(r.result);
}

int32_t Recorder::ChannelPlay(uint32_t handle, int32_t restart) {
  std::lock_guard<std::mutex> hold(lock_);
  Record r{kCallChannelPlay, handle, static_cast<uint32_t>(restart), 0, 0, 0, 0, 0, 0, 0};
  int32_t error = kErrorNone;
  if (!options_.unchecked) {
    FakeLibrary<Kept>::Sample* sample = nullptr;
    // FindChannel also fills in the owning sample, which Start needs; neither pointer may be
    // followed when the channel is null.
    Channel* channel = library_.FindChannel(handle, &sample);
    if (channel == nullptr) {
      error = kErrorHandle;
    } else {
      library_.Start(*channel, *sample, NowMs(), 1000.0, restart != 0);
    }
  }
  r.result = error == kErrorNone ? 1 : 0;
  Leave(r, error);
  return static_cast<int32_t>(r.result);
}

int32_t Recorder::SampleFree(uint32_t sample) {
  std::lock_guard<std::mutex> hold(lock_);
  Record r{kCallSampleFree, sample, 0, 0, 0, 0, 0, 0, 0, 0};
  // Asks library_ in both modes, although unchecked loads add nothing to it.
  bool freed = library_.Free(sample);
  r.result = freed ? 1 : 0;
  Leave(r, freed ? kErrorNone : kErrorHandle);
  return static_cast<int32_t>(r.result);
}

// Appends its record without Leave, so lastError_ stays and a second call in a row gives the same
// code.
int32_t Recorder::ErrorGetCode() {
  std::lock_guard<std::mutex> hold(lock_);
  int32_t code = lastError_;
  Append(Record{kCallErrorGetCode, 0, 0, 0, 0, 0, static_cast<uint32_t>(code), code, 0, 0});
  return code;
}

// The values set here match the initialisers in the class, so a reset recorder starts like a new
// one; keep the two in step.
void Recorder::Reset(const RecorderOptions& options) {
  std::lock_guard<std::mutex> hold(lock_);
  options_ = options;
  library_.Reset();
  // The log file is looked up again at the next call, so a test can name a new one.
  log_.Clear();
  // The largest size_t means no practical limit, and null no file. This stays in force unless the
  // next Append reads the environment.
  log_.Configure(static_cast<size_t>(-1), nullptr);
  logConfigured_ = false;
  initResult_ = 1;
  initError_ = 0;
  lastError_ = 0;
  fixedClockMs_ = -1;
  uncheckedSamples_ = uncheckedChannels_ = 0;
}

// The error matters only while initResult is 0: after Configure(1, 5), Init answers 1 and leaves
// no error.
void Recorder::Configure(int32_t initResult, int32_t initError) {
  std::lock_guard<std::mutex> hold(lock_);
  initResult_ = initResult;
  initError_ = initError;
}

void Recorder::SetClock(int64_t ms) {
  std::lock_guard<std::mutex> hold(lock_);
  fixedClockMs_ = ms < 0 ? -1 : ms;
}

uint64_t Recorder::CallCount(uint32_t call) {
  std::lock_guard<std::mutex> hold(lock_);
  return log_.Count(call);
}

// Returns a copy, which the caller can read after the lock is released.
std::vector<Record> Recorder::Records() {
  std::lock_guard<std::mutex> hold(lock_);
  return log_.Records();
}

uint32_t Recorder::RecordCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<uint32_t>(log_.Records().size());
}

// The index is checked under the same lock as the copy, because another thread may clear the log
// after a caller asked RecordCount.
bool Recorder::RecordAt(uint32_t index, Record* out) {
  std::lock_guard<std::mutex> hold(lock_);
  if (out == nullptr || index >= log_.Records().size()) return false;
  *out = log_.Records()[index];
  return true;
}

// The checksum is computed from the held copy at each call, so comparing it with the one in the
// load's record shows whether the data changed.
bool Recorder::SampleState(uint32_t handle, standin::SampleInfo* out) {
  std::lock_guard<std::mutex> hold(lock_);
  const FakeLibrary<Kept>::Sample* sample = library_.Find(handle);
  if (out == nullptr || sample == nullptr) return false;
  const Kept& kept = sample->payload;
  *out = standin::SampleInfo{kept.format.channels,
                             kept.format.sampleRate,
                             kept.format.bitsPerSample,
                             static_cast<uint32_t>(kept.data.size()),
                             sample->frameCount,
                             sample->max,
                             sample->flags,
                             Fnv1a(kept.data.data(), kept.data.size())};
  return true;
}

bool Recorder::ChannelState(uint32_t handle, standin::ChannelInfo* out) {
  std::lock_guard<std::mutex> hold(lock_);
  // Tells a dead handle from one never given out: the dead one answers true with live 0 and start
  // -1, the unknown one false.
  if (out == nullptr || !library_.Issued(handle)) return false;
  FakeLibrary<Kept>::Sample* sample = nullptr;
  const Channel* channel = library_.FindChannel(handle, &sample);
  if (channel == nullptr) {
    *out = standin::ChannelInfo{0, 0, 0, 0, 0, 0, -1};
    return true;
  }
  *out = standin::ChannelInfo{
      library_.HandleOf(*sample),         channel->volume, channel->pan, channel->frequency, 1,
      Playing(*channel, NowMs()) ? 1 : 0, channel->start};
  return true;
}

void Recorder::ClearRecords() {
  std::lock_guard<std::mutex> hold(lock_);
  log_.Clear();
}

}  // namespace tessaline::fake
