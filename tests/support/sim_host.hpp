// A simulated host for tests: a sparse 32-bit address space in which tests lay records out
// at the host's real addresses and offsets (common/host_records.hpp, written as literals
// independently of the module's own constants, so that those are under test too), and a
// FindAnimation table.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/host_sim/host_records.hpp"
#include "host/host_game.hpp"

namespace tessaline::test {

class SimulatedHost : public HostGame {
 public:
  uint8_t ReadU8(uint32_t address) override;
  uint32_t ReadU32(uint32_t address) override;
  float ReadF32(uint32_t address) override;
  uint32_t FindAnimation(uint32_t clump, const char* name) override;

  void WriteU8(uint32_t address, uint8_t value);
  void WriteU32(uint32_t address, uint32_t value);
  void WriteF32(uint32_t address, float value);

  // Hands out zeroed blocks of simulated memory above 0x20000000, 16-byte aligned; never 0.
  uint32_t Allocate(uint32_t size);

  // FindAnimation(clump, name) answers association; 0 removes the entry.
  void SetAnimation(uint32_t clump, const std::string& name, uint32_t association);
  // Every FindAnimation call so far, as "clump:name".
  std::vector<std::string> AnimationCalls();

  // Reads of address 0..0xFFFF (a followed null pointer) are counted here.
  int nullReads = 0;

 private:
  std::mutex lock_;  // the stress tests read and write from several threads
  std::unordered_map<uint32_t, uint8_t> bytes_;
  std::map<std::pair<uint32_t, std::string>, uint32_t> animations_;
  std::vector<std::string> animationCalls_;
  uint32_t nextBlock_ = 0x20000000;
};

// Builders of host records at the real offsets (shared with the simulated host image). Each
// returns the record's address.
using host_records::AddAssociation;
using host_records::AddAudioEntity;
using host_records::AddCharacter;
using host_records::CharacterSetup;
using host_records::SetActiveCamera;
using host_records::SetCamera;
using host_records::SetContactSurface;
using host_records::SetEffectsVolume;
using host_records::SetMoveState;
using host_records::SetPlayer;
using host_records::SetPosition;
using host_records::SetStateFlags;
using host_records::SetSuspendFlag;
using host_records::SetVelocity;
inline uint32_t CharacterClumpOf(SimulatedHost& host, uint32_t character) {
  return host_records::CharacterClump(host, character);
}

}  // namespace tessaline::test
