/*
 * Simulates the host's memory as a map of single bytes, from which the wider reads and writes are
 * composed. The lock is taken per byte, so a 32-bit access as a whole is not atomic.
 */
#include "support/sim_host.hpp"

#include <cstring>

namespace tessaline::test {

uint8_t SimulatedHost::ReadU8(uint32_t address) {
  std::lock_guard<std::mutex> hold(lock_);
  // A ReadU32 or ReadF32 through a null pointer adds four, one per byte.
  if (address < 0x10000) ++nullReads;
  auto found = bytes_.find(address);
  // Memory that was not written reads as 0.
  return found == bytes_.end() ? 0 : found->second;
}

uint32_t SimulatedHost::ReadU32(uint32_t address) {
  uint32_t value = 0;
  // Starts at the highest address, giving little-endian order: bytes 01 02 00 00 read as 513.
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
  // Rounds up to a multiple of 16, so a size of 20 advances by 32.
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

}  // namespace tessaline::test
