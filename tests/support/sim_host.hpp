// A simulated host for tests: a sparse 32-bit address space in which tests lay records out
// at the host's real addresses and offsets (written here as literals, independently of the
// module's own constants, so that those are under test too), and a FindAnimation table.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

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

  // Hands out zeroed blocks of simulated memory above 0x20000000, 16-byte aligned.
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

// Builders of host records at the real offsets. Each returns the record's address.
struct CharacterSetup {
  float x = 0, y = 0, z = 0;     // position (+0x04)
  bool withMatrix = false;       // a matrix (+0x14) holding the position at +0x30
  float vx = 0, vy = 0, vz = 0;  // velocity (+0x44)
  uint8_t contactSurface = 0;    // +0xBA
  uint32_t stateFlags = 0x001;   // +0x46C
  int32_t moveState = 0;         // +0x534
  bool withClump = true;         // a clump (+0x18) for FindAnimation
};
uint32_t AddCharacter(SimulatedHost& host, const CharacterSetup& setup);
// An AudioEntity whose owner (+0x94) is the character (0 for none).
uint32_t AddAudioEntity(SimulatedHost& host, uint32_t owner);
// An AnimAssociation (+0x14 hierarchy with duration at +0x10, +0x18 blend, +0x20 time).
// duration < 0 means no hierarchy.
uint32_t AddAssociation(SimulatedHost& host, float blendAmount, float currentTime, float duration);

void SetPlayer(SimulatedHost& host, uint32_t character);  // 0xB7CD98
void SetCamera(SimulatedHost& host, int slot, float px, float py, float pz, float fx, float fy);
void SetActiveCamera(SimulatedHost& host, uint8_t index);            // 0xB6F081
void SetEffectsVolume(SimulatedHost& host, uint8_t volume);          // 0xBA6797
void SetSuspendFlag(SimulatedHost& host, int which, uint8_t value);  // 0xB7CB48/49, 0xBA67A4
void SetVelocity(SimulatedHost& host, uint32_t character, float vx, float vy, float vz);
void SetStateFlags(SimulatedHost& host, uint32_t character, uint32_t flags);
void SetContactSurface(SimulatedHost& host, uint32_t character, uint8_t surface);
void SetPosition(SimulatedHost& host, uint32_t character, float x, float y, float z);
uint32_t CharacterClumpOf(SimulatedHost& host, uint32_t character);

}  // namespace tessaline::test
