/*
 * Holds the parts of the fake libraries that need no payload type: the choice of a playback slot,
 * the timing it rests on, and the call log with its text form. FakeLibrary gives the slot picked
 * by ChooseSlot a fresh handle, and its Start sets the end time and order that later choices read.
 * Append counts a call, keeps its record within the limit and writes the formatted line to the
 * open file.
 */
#include "fake_audio.hpp"

#include <cmath>
#include <cstring>

#include "common/sound/wav_format.hpp"

namespace tessaline::fake {

// The end is exclusive, so a sound is over at exactly its end time. A channel given out but not
// yet started does not hold its slot.
bool Playing(const Channel& channel, double now) {
  return channel.started && now < channel.end;
}

double PlaybackRate(const Channel& channel, const SampleSlots& sample) {
  double rate = channel.frequency;
  return std::isfinite(rate) && rate > 0 ? rate : sample.rate;
}

// Growing the vector can move the slots, so earlier Channel pointers do not survive this call.
Channel* ChooseSlot(SampleSlots& sample, double now, Granted& granted) {
  if (sample.slots.size() < sample.max) return &sample.slots.emplace_back();
  for (Channel& slot : sample.slots) {
    if (!Playing(slot, now)) return &slot;
  }
  if ((sample.flags & kBassSampleOverPos) == 0) {
    granted.error = kErrorNoChannel;
    return nullptr;
  }
  // The playback that has gone furthest is the one given up.
  Channel* chosen = nullptr;
  // All slots are playing here. A restart takes a new order number, so with orders 7, 5 and 9 the
  // slot with 5 goes.
  for (Channel& slot : sample.slots) {
    if (chosen == nullptr || slot.order < chosen->order) chosen = &slot;
  }
  // Copied now because GetChannel resets the slot next.
  granted.overridden = *chosen;
  return chosen;
}

uint32_t Fnv1a(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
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
      // The bit pattern tells apart values that print alike, such as different NaNs.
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

// With size 4, "abcdef" leaves "abc" and returns 6, so a result of size or more means the text was
// cut.
uint32_t CopyCut(const std::string& text, char* buffer, uint32_t size) {
  if (buffer != nullptr && size > 0) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<uint32_t>(text.size());
}

void CallLog::Configure(size_t limit, const char* path) {
  limit_ = limit;
  if (file_ != nullptr) std::fclose(file_);
  // If the file cannot be opened, file_ is null and records are kept in memory only.
  file_ = path != nullptr && *path != '\0' ? std::fopen(path, "a") : nullptr;
}

void CallLog::Append(const Record& r) {
  // Counted before the limit and anything that may throw, so the counts stay complete when records
  // are dropped.
  if (r.call < kCallKinds) ++counts_[r.call];
  try {
    if (records_.size() < limit_) records_.push_back(r);
    if (file_ != nullptr) {
      std::fprintf(file_, "%s\n", FormatRecord(r).c_str());
      std::fflush(file_);
    }
  } catch (...) {
  }
}

void CallLog::Clear() {
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<Record>().swap(records_);
  for (uint64_t& count : counts_) count = 0;
}

}  // namespace tessaline::fake
