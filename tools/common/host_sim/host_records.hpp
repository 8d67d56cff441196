// The host's records and globals laid out at its real addresses and offsets, over any
// memory that hands out zeroed blocks and reads and writes host values: the tests' sparse
// map and the simulated host image alike. The addresses and offsets are written here as
// literals, independently of the module's own constants, so that those are under test too.
//
// Memory has: uint32_t Allocate(uint32_t size) (a zeroed block; 0 when there is none),
// void WriteU8/WriteU32/WriteF32(uint32_t address, value) and uint32_t ReadU32(address).
#pragma once

#include <cstdint>

namespace tessaline::host_records {

struct CharacterSetup {
  float x = 0, y = 0, z = 0;     // position (+0x04)
  bool withMatrix = false;       // a matrix (+0x14) holding the position at +0x30
  float vx = 0, vy = 0, vz = 0;  // velocity (+0x44)
  uint8_t contactSurface = 0;    // +0xBA
  uint32_t stateFlags = 0x001;   // +0x46C
  int32_t moveState = 0;         // +0x534
  bool withClump = true;         // a clump (+0x18) for FindAnimation
};

// The record sizes: each covers the last field written, rounded up.
constexpr uint32_t kCharacterBytes = 0x600;
constexpr uint32_t kMatrixBytes = 0x40;
constexpr uint32_t kClumpBytes = 0x20;
constexpr uint32_t kAudioEntityBytes = 0xA0;
constexpr uint32_t kAssociationBytes = 0x30;
constexpr uint32_t kHierarchyBytes = 0x20;

// The position lives in the matrix when the character has one.
template <class Memory>
void SetPosition(Memory& m, uint32_t character, float x, float y, float z) {
  uint32_t matrix = m.ReadU32(character + 0x14);
  uint32_t at = matrix != 0 ? matrix + 0x30 : character + 0x04;
  m.WriteF32(at, x);
  m.WriteF32(at + 4, y);
  m.WriteF32(at + 8, z);
}
template <class Memory>
void SetVelocity(Memory& m, uint32_t character, float vx, float vy, float vz) {
  m.WriteF32(character + 0x44, vx);
  m.WriteF32(character + 0x48, vy);
  m.WriteF32(character + 0x4C, vz);
}
template <class Memory>
void SetContactSurface(Memory& m, uint32_t character, uint8_t surface) {
  m.WriteU8(character + 0xBA, surface);
}
template <class Memory>
void SetStateFlags(Memory& m, uint32_t character, uint32_t flags) {
  m.WriteU32(character + 0x46C, flags);
}
template <class Memory>
void SetMoveState(Memory& m, uint32_t character, int32_t moveState) {
  m.WriteU32(character + 0x534, static_cast<uint32_t>(moveState));
}
template <class Memory>
uint32_t CharacterClump(Memory& m, uint32_t character) {
  return m.ReadU32(character + 0x18);
}

// A character; 0 when the memory has no room for it.
template <class Memory>
uint32_t AddCharacter(Memory& m, const CharacterSetup& setup) {
  uint32_t c = m.Allocate(kCharacterBytes);
  if (c == 0) return 0;
  if (setup.withMatrix) m.WriteU32(c + 0x14, m.Allocate(kMatrixBytes));
  if (setup.withClump) m.WriteU32(c + 0x18, m.Allocate(kClumpBytes));
  SetPosition(m, c, setup.x, setup.y, setup.z);
  SetVelocity(m, c, setup.vx, setup.vy, setup.vz);
  SetContactSurface(m, c, setup.contactSurface);
  SetStateFlags(m, c, setup.stateFlags);
  SetMoveState(m, c, setup.moveState);
  return c;
}

// An AudioEntity whose owner (+0x94) is the character (0 for none).
template <class Memory>
uint32_t AddAudioEntity(Memory& m, uint32_t owner) {
  uint32_t entity = m.Allocate(kAudioEntityBytes);
  if (entity != 0) m.WriteU32(entity + 0x94, owner);
  return entity;
}

// An AnimAssociation: hierarchy (+0x14, duration at +0x10 of it; none when duration < 0),
// blend amount (+0x18), current time (+0x20).
template <class Memory>
void SetAssociationTime(Memory& m, uint32_t association, float currentTime) {
  m.WriteF32(association + 0x20, currentTime);
}
template <class Memory>
uint32_t AddAssociation(Memory& m, float blendAmount, float currentTime, float duration) {
  uint32_t association = m.Allocate(kAssociationBytes);
  if (association == 0) return 0;
  if (duration >= 0) {
    uint32_t hierarchy = m.Allocate(kHierarchyBytes);
    m.WriteF32(hierarchy + 0x10, duration);
    m.WriteU32(association + 0x14, hierarchy);
  }
  m.WriteF32(association + 0x18, blendAmount);
  SetAssociationTime(m, association, currentTime);
  return association;
}

template <class Memory>
void SetPlayer(Memory& m, uint32_t character) {
  m.WriteU32(0xB7CD98, character);
}
// Camera slot 0..2, 568 bytes apart: front x, y at 0xB6F32C, position at 0xB6F338.
template <class Memory>
void SetCamera(Memory& m, int slot, float px, float py, float pz, float fx, float fy) {
  uint32_t base = 0xB6F32C + 568u * static_cast<uint32_t>(slot);
  m.WriteF32(base + 0x0, fx);
  m.WriteF32(base + 0x4, fy);
  m.WriteF32(base + 0xC, px);
  m.WriteF32(base + 0x10, py);
  m.WriteF32(base + 0x14, pz);
}
template <class Memory>
void SetActiveCamera(Memory& m, uint8_t index) {
  m.WriteU8(0xB6F081, index);
}
template <class Memory>
void SetEffectsVolume(Memory& m, uint8_t volume) {
  m.WriteU8(0xBA6797, volume);
}
// The three suspend flags: 0xB7CB48, 0xB7CB49, 0xBA67A4; any other index writes nothing.
template <class Memory>
void SetSuspendFlag(Memory& m, int which, uint8_t value) {
  constexpr uint32_t kAddresses[3] = {0xB7CB48, 0xB7CB49, 0xBA67A4};
  if (which >= 0 && which < 3) m.WriteU8(kAddresses[which], value);
}

}  // namespace tessaline::host_records
