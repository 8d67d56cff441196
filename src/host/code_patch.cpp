#include "host/code_patch.hpp"

#include <cstring>

#include "platform/os.hpp"

namespace tessaline {

namespace {

constexpr uint8_t kJumpOpcode = 0xE9;
constexpr uint8_t kNop = 0x90;
constexpr size_t kJumpLength = 5;
constexpr size_t kLongestPatch = kLongestPatchBytes;
static_assert(kLongestPatch + kJumpLength == kTrampolineSize);

void WriteJump(uint8_t* at, uint32_t from, uint32_t to) {
  uint32_t displacement = JumpDisplacement(from, to);
  at[0] = kJumpOpcode;
  for (int i = 0; i < 4; ++i) at[1 + i] = static_cast<uint8_t>(displacement >> (8 * i));
}

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A rel32 jump only reaches within +-2 GiB; on a 32-bit process everything is in reach,
// on a 64-bit one (native tests) a far destination must be refused, not wrapped.
bool InReach(uintptr_t from, uintptr_t to) {
  if constexpr (sizeof(uintptr_t) > 4) {
    intptr_t distance = static_cast<intptr_t>(to - (from + kJumpLength));
    return distance >= INT32_MIN && distance <= INT32_MAX;
  }
  return true;
}

}  // namespace

uint32_t JumpDisplacement(uint32_t from, uint32_t to) {
  return to - (from + static_cast<uint32_t>(kJumpLength));
}

CodePatchPlan PlanCodePatch(const uint8_t* routine, uint32_t target, const uint8_t* expected,
                            size_t expectedLength, uint32_t redirect, uint32_t trampoline) {
  CodePatchPlan plan;
  if (routine == nullptr || expected == nullptr || expectedLength < kJumpLength ||
      expectedLength > kLongestPatch) {
    return plan;
  }

  if (std::memcmp(routine, expected, expectedLength) == 0) {
    // The routine's own first instructions run from the trampoline, then it goes on after them.
    std::memcpy(plan.trampoline, routine, expectedLength);
    WriteJump(plan.trampoline + expectedLength, trampoline + static_cast<uint32_t>(expectedLength),
              target + static_cast<uint32_t>(expectedLength));
    plan.trampolineLength = expectedLength + kJumpLength;
    plan.patchLength = expectedLength;
  } else if (routine[0] == kJumpOpcode) {
    // Another patch is in place: go where its jump went, and leave what follows it alone.
    uint32_t destination = target + static_cast<uint32_t>(kJumpLength) + ReadLe32(routine + 1);
    WriteJump(plan.trampoline, trampoline, destination);
    plan.trampolineLength = kJumpLength;
    plan.patchLength = kJumpLength;
    plan.chained = true;
  } else {
    return plan;
  }

  WriteJump(plan.patch, target, redirect);
  for (size_t i = kJumpLength; i < plan.patchLength; ++i) plan.patch[i] = kNop;
  plan.accepted = true;
  return plan;
}

const char* PatchOutcomeText(PatchOutcome outcome) {
  switch (outcome) {
    case PatchOutcome::installed:
      return "installed";
    case PatchOutcome::chained:
      return "chained after another patch";
    case PatchOutcome::noTarget:
      return "no routine to patch";
    case PatchOutcome::noMemory:
      return "no memory for the trampoline";
    case PatchOutcome::otherBytes:
      return "the routine's bytes are neither its own nor another patch's jump";
    case PatchOutcome::outOfReach:
      return "a jump would not reach";
    case PatchOutcome::notWritable:
      return "the routine's code cannot be written";
  }
  return "?";
}

PatchOutcome PlannedOutcome(const CodePatchPlan& plan) {
  if (!plan.accepted) return PatchOutcome::otherBytes;
  return plan.chained ? PatchOutcome::chained : PatchOutcome::installed;
}

PatchResult InstallCodePatch(Platform& platform, uintptr_t target, const uint8_t* expected,
                             size_t expectedLength, const void* redirect,
                             void** trampolineVariable) {
  PatchResult result;
  if (target == 0 || trampolineVariable == nullptr) return result;
  uint8_t* routine = reinterpret_cast<uint8_t*>(target);
  result.foundLength = expectedLength < kLongestPatchBytes ? expectedLength : kLongestPatchBytes;
  std::memcpy(result.found, routine, result.foundLength);
  void* memory = platform.AllocateExecutable(kTrampolineSize);
  if (memory == nullptr) {
    result.outcome = PatchOutcome::noMemory;
    return result;
  }
  uint8_t* trampoline = static_cast<uint8_t*>(memory);
  uintptr_t redirectAddress = reinterpret_cast<uintptr_t>(redirect);
  uintptr_t trampolineAddress = reinterpret_cast<uintptr_t>(trampoline);

  // Addresses enter the plan modulo 2^32: on a 32-bit process that is all of them, and a
  // displacement between two addresses in reach comes out the same either way.
  CodePatchPlan plan = PlanCodePatch(routine, static_cast<uint32_t>(target), expected,
                                     expectedLength, static_cast<uint32_t>(redirectAddress),
                                     static_cast<uint32_t>(trampolineAddress));
  bool reachable = InReach(target, redirectAddress);
  if (plan.accepted) {
    uintptr_t back = plan.chained
                         ? target + kJumpLength + static_cast<int32_t>(ReadLe32(routine + 1))
                         : target + plan.patchLength;
    reachable = reachable && InReach(trampolineAddress + plan.trampolineLength - kJumpLength, back);
  }
  if (!plan.accepted || !reachable) {
    platform.FreeExecutable(memory);
    result.outcome = !plan.accepted ? PlannedOutcome(plan) : PatchOutcome::outOfReach;
    return result;
  }

  std::memcpy(trampoline, plan.trampoline, plan.trampolineLength);
  // The redirect finds its way on through this variable from the moment the jump exists.
  *trampolineVariable = trampoline;

  uint32_t oldProtection = 0;
  if (!platform.MakeWritable(routine, plan.patchLength, &oldProtection)) {
    // The host's code cannot be written: nothing is written, and the hook counts as refused.
    *trampolineVariable = nullptr;
    platform.FreeExecutable(memory);
    result.outcome = PatchOutcome::notWritable;
    return result;
  }
  std::memcpy(routine, plan.patch, plan.patchLength);
  platform.RestoreProtection(routine, plan.patchLength, oldProtection);
  platform.FlushCode(routine, plan.patchLength);
  result.outcome = PlannedOutcome(plan);
  result.trampoline = trampoline;
  return result;
}

}  // namespace tessaline
