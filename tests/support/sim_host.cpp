#include "support/sim_host.hpp"

#include <cstring>

namespace tessaline::test {

uint8_t SimulatedHost::ReadU8(uint32_t address) {
  std::lock_guard<std::mutex> hold(lock_);
  if (address < 0x10000) ++nullReads;
  auto found = bytes_.find(address);
  return found == bytes_.end() ? 0 : found->second;
}

uint32_t SimulatedHost::ReadU32(uint32_t address) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | ReadU8(address + i);
  return value;
}

float SimulatedHost::ReadF32(uint32_t address) {
  uint32_t bits = ReadU32(address);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint32_t SimulatedHost::FindAnimation(uint32_t clump, const char* name) {
  std::lock_guard<std::mutex> hold(lock_);
  animationCalls_.push_back(std::to_string(clump) + ":" + name);
  auto found = animations_.find({clump, name});
  return found == animations_.end() ? 0 : found->second;
}

void SimulatedHost::WriteU8(uint32_t address, uint8_t value) {
  std::lock_guard<std::mutex> hold(lock_);
  bytes_[address] = value;
}

void SimulatedHost::WriteU32(uint32_t address, uint32_t value) {
  for (int i = 0; i < 4; ++i) WriteU8(address + i, static_cast<uint8_t>(value >> (8 * i)));
}

void SimulatedHost::WriteF32(uint32_t address, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteU32(address, bits);
}

uint32_t SimulatedHost::Allocate(uint32_t size) {
  std::lock_guard<std::mutex> hold(lock_);
  uint32_t block = nextBlock_;
  nextBlock_ += (size + 15u) & ~15u;
  return block;
}

void SimulatedHost::SetAnimation(uint32_t clump, const std::string& name, uint32_t association) {
  std::lock_guard<std::mutex> hold(lock_);
  if (association == 0) {
    animations_.erase({clump, name});
  } else {
    animations_[{clump, name}] = association;
  }
}

std::vector<std::string> SimulatedHost::AnimationCalls() {
  std::lock_guard<std::mutex> hold(lock_);
  return animationCalls_;
}

uint32_t AddCharacter(SimulatedHost& host, const CharacterSetup& setup) {
  uint32_t c = host.Allocate(0x600);
  if (setup.withMatrix) {
    uint32_t matrix = host.Allocate(0x40);
    host.WriteU32(c + 0x14, matrix);
  }
  SetPosition(host, c, setup.x, setup.y, setup.z);
  if (setup.withClump) host.WriteU32(c + 0x18, host.Allocate(0x20));
  SetVelocity(host, c, setup.vx, setup.vy, setup.vz);
  host.WriteU8(c + 0xBA, setup.contactSurface);
  host.WriteU32(c + 0x46C, setup.stateFlags);
  host.WriteU32(c + 0x534, static_cast<uint32_t>(setup.moveState));
  return c;
}

uint32_t AddAudioEntity(SimulatedHost& host, uint32_t owner) {
  uint32_t entity = host.Allocate(0x100);
  host.WriteU32(entity + 0x94, owner);
  return entity;
}

uint32_t AddAssociation(SimulatedHost& host, float blendAmount, float currentTime, float duration) {
  uint32_t association = host.Allocate(0x40);
  if (duration >= 0) {
    uint32_t hierarchy = host.Allocate(0x20);
    host.WriteF32(hierarchy + 0x10, duration);
    host.WriteU32(association + 0x14, hierarchy);
  }
  host.WriteF32(association + 0x18, blendAmount);
  host.WriteF32(association + 0x20, currentTime);
  return association;
}

void SetPlayer(SimulatedHost& host, uint32_t character) {
  host.WriteU32(0xB7CD98, character);
}

void SetCamera(SimulatedHost& host, int slot, float px, float py, float pz, float fx, float fy) {
  uint32_t offset = 568u * static_cast<uint32_t>(slot);
  host.WriteF32(0xB6F32C + offset, fx);
  host.WriteF32(0xB6F330 + offset, fy);
  host.WriteF32(0xB6F338 + offset, px);
  host.WriteF32(0xB6F33C + offset, py);
  host.WriteF32(0xB6F340 + offset, pz);
}

void SetActiveCamera(SimulatedHost& host, uint8_t index) {
  host.WriteU8(0xB6F081, index);
}
void SetEffectsVolume(SimulatedHost& host, uint8_t volume) {
  host.WriteU8(0xBA6797, volume);
}

void SetSuspendFlag(SimulatedHost& host, int which, uint8_t value) {
  const uint32_t addresses[3] = {0xB7CB48, 0xB7CB49, 0xBA67A4};
  host.WriteU8(addresses[which], value);
}

void SetVelocity(SimulatedHost& host, uint32_t c, float vx, float vy, float vz) {
  host.WriteF32(c + 0x44, vx);
  host.WriteF32(c + 0x48, vy);
  host.WriteF32(c + 0x4C, vz);
}

void SetStateFlags(SimulatedHost& host, uint32_t c, uint32_t flags) {
  host.WriteU32(c + 0x46C, flags);
}

void SetContactSurface(SimulatedHost& host, uint32_t c, uint8_t surface) {
  host.WriteU8(c + 0xBA, surface);
}

void SetPosition(SimulatedHost& host, uint32_t c, float x, float y, float z) {
  uint32_t matrix = host.ReadU32(c + 0x14);
  uint32_t base = matrix != 0 ? matrix + 0x30 : c + 0x04;
  host.WriteF32(base, x);
  host.WriteF32(base + 4, y);
  host.WriteF32(base + 8, z);
}

uint32_t CharacterClumpOf(SimulatedHost& host, uint32_t c) {
  return host.ReadU32(c + 0x18);
}

}  // namespace tessaline::test
