// The host reached directly: its memory is this process's memory, its FindAnimation a
// plain cdecl function at its fixed address.
#include <cstring>

#include "host/host_game.hpp"
#include "module/redirects.hpp"

namespace tessaline {

namespace {

// The host writes these while the module reads them; volatile keeps every read a real one.
template <typename T>
T ReadHost(uint32_t address) {
  return *reinterpret_cast<const volatile T*>(static_cast<uintptr_t>(address));
}

class DirectHostGame final : public HostGame {
 public:
  uint8_t ReadU8(uint32_t address) override { return ReadHost<uint8_t>(address); }
  uint32_t ReadU32(uint32_t address) override { return ReadHost<uint32_t>(address); }
  float ReadF32(uint32_t address) override {
    uint32_t bits = ReadHost<uint32_t>(address);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  uint32_t FindAnimation(uint32_t clump, const char* name) override {
    using HostFindAnimation = uint32_t(__attribute__((cdecl))*)(uint32_t clump, const char* name);
    auto find = reinterpret_cast<HostFindAnimation>(static_cast<uintptr_t>(kFindAnimationAddress));
    return find(clump, name);
  }
};

DirectHostGame directHost;

}  // namespace

HostGame& DirectHost() {
  return directHost;
}

}  // namespace tessaline
