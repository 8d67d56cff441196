// What the benchmarks share: host memory as a flat array and an audio library that does
// nothing, so the figures are the module's own work.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/audio_library.hpp"
#include "host/host_game.hpp"

namespace tessaline::bench {

// Host memory as one flat array over the low 16 MB, where every fixed address lies; reads
// are plain loads, as in the host itself. No animations exist.
class FlatHost : public HostGame {
 public:
  FlatHost() : memory_(kSize) {}
  uint8_t ReadU8(uint32_t a) override { return memory_[a]; }
  uint32_t ReadU32(uint32_t a) override {
    uint32_t v;
    std::memcpy(&v, &memory_[a], 4);
    return v;
  }
  float ReadF32(uint32_t a) override {
    float v;
    std::memcpy(&v, &memory_[a], 4);
    return v;
  }
  uint32_t FindAnimation(uint32_t, const char*) override { return 0; }
  void Write(uint32_t a, const void* bytes, size_t size) { std::memcpy(&memory_[a], bytes, size); }
  void WriteU8(uint32_t a, uint8_t v) { memory_[a] = v; }
  void WriteU32(uint32_t a, uint32_t v) { Write(a, &v, 4); }
  void WriteF32(uint32_t a, float v) { Write(a, &v, 4); }

 private:
  static constexpr size_t kSize = 0x1000000;
  std::vector<uint8_t> memory_;
};

namespace noop {
inline int32_t TESSALINE_STDCALL Init(int32_t, uint32_t, uint32_t, void*, const void*) {
  return 1;
}
inline uint32_t TESSALINE_STDCALL SampleLoad(int32_t, const void*, uint64_t, uint32_t, uint32_t,
                                             uint32_t) {
  return 1;
}
inline uint32_t TESSALINE_STDCALL GetChannel(uint32_t sample, int32_t) {
  return sample + 1000;
}
inline int32_t TESSALINE_STDCALL SetAttribute(uint32_t, uint32_t, float) {
  return 1;
}
inline int32_t TESSALINE_STDCALL Play(uint32_t, int32_t) {
  return 1;
}
inline int32_t TESSALINE_STDCALL ErrorGetCode() {
  return 0;
}
}  // namespace noop

// An audio library that does nothing and answers success.
inline AudioLibrary NoOpLibrary() {
  return AudioLibrary{noop::Init,         noop::SampleLoad, noop::GetChannel,
                      noop::SetAttribute, noop::Play,       noop::ErrorGetCode};
}

}  // namespace tessaline::bench
