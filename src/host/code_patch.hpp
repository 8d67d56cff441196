// Redirecting a host routine: a jump over its first bytes, and a trampoline that holds them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaline {

class Platform;

constexpr size_t kTrampolineSize = 32;
// The copied bytes and the jump back must fit in the trampoline.
constexpr size_t kLongestPatchBytes = kTrampolineSize - 5;

// The bytes a patch writes, worked out from addresses alone (no memory is touched).
struct CodePatchPlan {
  bool accepted = false;                  // false: the routine's bytes are refused
  bool chained = false;                   // the routine began with another patch's jump
  uint8_t trampoline[kTrampolineSize]{};  // bytes to write at the trampoline's start
  size_t trampolineLength = 0;
  uint8_t patch[kLongestPatchBytes]{};  // bytes to write at the routine's start
  size_t patchLength = 0;
};

// Relative jump displacement from a 0xE9 at address `from` to `to`, modulo 2^32.
uint32_t JumpDisplacement(uint32_t from, uint32_t to);

// routine: the routine's current first bytes (at least expectedLength of them).
CodePatchPlan PlanCodePatch(const uint8_t* routine, uint32_t target, const uint8_t* expected,
                            size_t expectedLength, uint32_t redirect, uint32_t trampoline);

// What became of a patch.
enum class PatchOutcome : uint8_t {
  installed,    // the routine's own bytes, now a jump to the redirect
  chained,      // another patch's jump, now leading to the redirect and on to where it went
  noTarget,     // no routine address or no trampoline variable
  noMemory,     // no executable memory for the trampoline
  otherBytes,   // the routine begins with neither its own bytes nor a jump
  outOfReach,   // a jump between the routine, the redirect and the trampoline is too long
  notWritable,  // the routine's code cannot be made writable
};
// A short text for each, for the log and the tools.
const char* PatchOutcomeText(PatchOutcome outcome);
// What installing would make of a plan (installed, chained or otherBytes), for a tool that
// judges a routine's bytes without patching them.
PatchOutcome PlannedOutcome(const CodePatchPlan& plan);

struct PatchResult {
  PatchOutcome outcome = PatchOutcome::noTarget;
  void* trampoline = nullptr;  // null unless installed or chained
  // The routine's first bytes as they were before the patch (none for noTarget).
  uint8_t found[kLongestPatchBytes]{};
  size_t foundLength = 0;
  bool patched() const {
    return outcome == PatchOutcome::installed || outcome == PatchOutcome::chained;
  }
};

// Patches the routine at target to jump to redirect. The trampoline is also stored in
// *trampolineVariable before the routine is rewritten; a refusal leaves the routine
// untouched, releases the trampoline and says why.
PatchResult InstallCodePatch(Platform& platform, uintptr_t target, const uint8_t* expected,
                             size_t expectedLength, const void* redirect,
                             void** trampolineVariable);

}  // namespace tessaline
