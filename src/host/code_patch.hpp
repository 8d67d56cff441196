// Redirecting a host routine: a jump over its first bytes, and a trampoline that holds them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaline {

class Platform;

constexpr size_t kTrampolineSize = 32;

// The bytes a patch writes, worked out from addresses alone (no memory is touched).
struct CodePatchPlan {
  bool accepted = false;                  // false: the routine's bytes are refused
  bool chained = false;                   // the routine began with another patch's jump
  uint8_t trampoline[kTrampolineSize]{};  // bytes to write at the trampoline's start
  size_t trampolineLength = 0;
  uint8_t patch[27]{};  // bytes to write at the routine's start
  size_t patchLength = 0;
};

// Relative jump displacement from a 0xE9 at address `from` to `to`, modulo 2^32.
uint32_t JumpDisplacement(uint32_t from, uint32_t to);

// routine: the routine's current first bytes (at least expectedLength of them).
CodePatchPlan PlanCodePatch(const uint8_t* routine, uint32_t target, const uint8_t* expected,
                            size_t expectedLength, uint32_t redirect, uint32_t trampoline);

// Patches the routine at target to jump to redirect. Returns the trampoline (also stored in
// *trampolineVariable before the routine is rewritten), or null when refused; a refusal
// leaves the routine untouched and releases the trampoline.
void* InstallCodePatch(Platform& platform, uintptr_t target, const uint8_t* expected,
                       size_t expectedLength, const void* redirect, void** trampolineVariable);

}  // namespace tessaline
