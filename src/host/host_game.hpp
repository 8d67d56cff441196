// The one interface to the host game's memory and routines. Host pointers are 32-bit host
// addresses, never native pointers, so the logic runs unchanged over a simulated host on a
// 64-bit machine. The module's implementation (direct_host_game.cpp) reads the addresses
// directly; tests lay records out at the same addresses and offsets in simulated memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaline {

class HostGame {
 public:
  virtual ~HostGame() = default;
  // Reads at a host address; a read of address 0 is never asked for.
  virtual uint8_t ReadU8(uint32_t address) = 0;
  virtual uint32_t ReadU32(uint32_t address) = 0;
  virtual float ReadF32(uint32_t address) = 0;
  // The host's FindAnimation(clump, name): the AnimAssociation address or 0.
  virtual uint32_t FindAnimation(uint32_t clump, const char* name) = 0;
};

// Host globals.
constexpr uint32_t kPlayerCharacterAddress = 0xB7CD98;
constexpr uint32_t kSuspendFlagAddresses[3] = {0xB7CB48, 0xB7CB49, 0xBA67A4};
constexpr uint32_t kActiveCameraIndexAddress = 0xB6F081;
constexpr uint32_t kCameraFrontXAddress = 0xB6F32C;
constexpr uint32_t kCameraFrontYAddress = 0xB6F330;
constexpr uint32_t kCameraPositionXAddress = 0xB6F338;
constexpr uint32_t kCameraPositionYAddress = 0xB6F33C;
constexpr uint32_t kCameraPositionZAddress = 0xB6F340;
constexpr uint32_t kCameraSlotStride = 568;
constexpr uint32_t kEffectsVolumeAddress = 0xBA6797;
constexpr uint32_t kFindAnimationAddress = 0x4D6870;

// Offsets into the host's Character record.
constexpr uint32_t kCharacterPosition = 0x04;
constexpr uint32_t kCharacterMatrix = 0x14;
constexpr uint32_t kCharacterClump = 0x18;
constexpr uint32_t kCharacterVelocity = 0x44;
constexpr uint32_t kCharacterContactSurface = 0xBA;
constexpr uint32_t kCharacterStateFlags = 0x46C;
constexpr uint32_t kCharacterMoveState = 0x534;
constexpr uint32_t kMatrixPosition = 0x30;

// AudioEntity and AnimAssociation offsets.
constexpr uint32_t kAudioEntityOwner = 0x94;
constexpr uint32_t kAnimHierarchy = 0x14;
constexpr uint32_t kAnimBlendAmount = 0x18;
constexpr uint32_t kAnimCurrentTime = 0x20;
constexpr uint32_t kHierarchyDuration = 0x10;

// The three routines the module redirects and the bytes each must begin with.
constexpr uint32_t kStepEventSite = 0x4E13A0;
constexpr uint32_t kLandEventSite = 0x4E18E0;
constexpr uint32_t kSprintSite = 0x52B730;
constexpr uint8_t kStepEventBytes[9] = {0x53, 0x8B, 0xD9, 0x8B, 0x83, 0x94, 0x00, 0x00, 0x00};
constexpr uint8_t kLandEventBytes[6] = {0x53, 0x55, 0x56, 0x57, 0x8B, 0xF9};
constexpr uint8_t kSprintBytes[6] = {0x81, 0xEC, 0xA0, 0x00, 0x00, 0x00};

// The three hook sites in the order they are installed, with the names the log gives them.
struct HookSite {
  const char* name;
  uint32_t address;
  const uint8_t* bytes;
  size_t length;
};
enum HookSiteIndex : int { kStepEventHook = 0, kLandEventHook = 1, kSprintHook = 2 };
constexpr int kHookSiteCount = 3;
constexpr HookSite kHookSites[kHookSiteCount] = {
    {"step event", kStepEventSite, kStepEventBytes, sizeof kStepEventBytes},
    {"landing event", kLandEventSite, kLandEventBytes, sizeof kLandEventBytes},
    {"sprint", kSprintSite, kSprintBytes, sizeof kSprintBytes},
};

// Character state bits the module tests.
constexpr uint32_t kStateOnGround = 0x001;
constexpr uint32_t kStateBit100 = 0x100;
constexpr uint32_t kStateBit200 = 0x200;

struct HostVec3 {
  float x, y, z;
};

// Typed reads of the records above, so the offsets stand in one place.
inline uint32_t PlayerCharacter(HostGame& host) {
  return host.ReadU32(kPlayerCharacterAddress);
}
inline bool AnySuspendFlag(HostGame& host) {
  for (uint32_t address : kSuspendFlagAddresses) {
    if (host.ReadU8(address) != 0) return true;
  }
  return false;
}
inline uint32_t EntityOwner(HostGame& host, uint32_t entity) {
  return host.ReadU32(entity + kAudioEntityOwner);
}
inline HostVec3 ReadVec3(HostGame& host, uint32_t address) {
  return {host.ReadF32(address), host.ReadF32(address + 4), host.ReadF32(address + 8)};
}
inline uint32_t CharacterMatrix(HostGame& host, uint32_t c) {
  return host.ReadU32(c + kCharacterMatrix);
}
inline uint32_t CharacterClump(HostGame& host, uint32_t c) {
  return host.ReadU32(c + kCharacterClump);
}
inline HostVec3 CharacterVelocity(HostGame& host, uint32_t c) {
  return ReadVec3(host, c + kCharacterVelocity);
}
inline uint8_t CharacterContactSurface(HostGame& host, uint32_t c) {
  return host.ReadU8(c + kCharacterContactSurface);
}
inline uint32_t CharacterStateFlags(HostGame& host, uint32_t c) {
  return host.ReadU32(c + kCharacterStateFlags);
}
inline int32_t CharacterMoveState(HostGame& host, uint32_t c) {
  return static_cast<int32_t>(host.ReadU32(c + kCharacterMoveState));
}
// The position from the character's matrix when it has one, else its own position field.
inline HostVec3 CharacterSourcePosition(HostGame& host, uint32_t c) {
  uint32_t matrix = CharacterMatrix(host, c);
  return matrix != 0 ? ReadVec3(host, matrix + kMatrixPosition)
                     : ReadVec3(host, c + kCharacterPosition);
}

}  // namespace tessaline
