/*
 * Tests the redirection of a routine by a five-byte jump, from the arithmetic up to running code.
 * PlanCodePatch works on bytes and plain 32-bit addresses: it compares the routine's start with
 * the expected bytes and lays out both the trampoline and the patch. InstallCodePatch carries such
 * a plan out through a Platform, which here is a recording double over ordinary buffers. On 32-bit
 * builds a last test patches real code and calls it, so that redirects and trampolines run one
 * after the other.
 */
#include "host/code_patch.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/os.hpp"

namespace tessaline::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Each byte is widened before the shift; a plain uint8_t would be promoted to int, and a shift by
// 24 could reach its sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Where a 0xE9 jump placed at address `at` lands, modulo 2^32.
uint32_t JumpTarget(const uint8_t* jump, uint32_t at) {
  // The displacement counts from the end of the five-byte jump. For the step site, 0x4E13A0 + 5 +
  // 0x6AF9FE8B gives 0x6B481230, the redirect.
  return at + 5u + Le32(jump + 1);
}

// The lengths matter to the tests below: nine bytes leave four to pad after a five-byte jump, the
// six-byte sequences leave one.
const Bytes kStepBytes = {0x53, 0x8B, 0xD9, 0x8B, 0x83, 0x94, 0x00, 0x00, 0x00};
const Bytes kLandBytes = {0x53, 0x55, 0x56, 0x57, 0x8B, 0xF9};
const Bytes kSprintBytes = {0x81, 0xEC, 0xA0, 0x00, 0x00, 0x00};

TEST(JumpDisplacement, IsDestinationMinusEndOfJumpModulo2To32) {
  struct Case {
    uint32_t from, to, displacement;
  };
  // The first row worked out: the jump at 0x1000 ends at 0x1005, and 0x2000 - 0x1005 is 0x0FFB.
  // Across the top, the jump at 0xFFFFFFF0 ends at 0xFFFFFFF5, and 0x10 minus that wraps to 0x1B.
  const Case cases[] = {
      {0x1000, 0x2000, 0x0FFB},          // forward
      {0x2000, 0x1000, 0xFFFFEFFB},      // backward: negative, two's complement
      {0x1000, 0x1005, 0x0},             // the next instruction
      {0xFFFFFFF0, 0x10, 0x1B},          // across the top of the address space
      {0x10, 0xFFFFFFF0, 0xFFFFFFDB},    // and back
      {0x4E13A0, 0x4E13A0, 0xFFFFFFFB},  // a jump to itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JumpDisplacement(c.from, c.to), c.displacement) << std::hex << c.from << "->" << c.to;
  }
}

// The three sites, with the bytes a patch must produce, worked out by hand for a trampoline
// at 0x00A10000 and a redirect at 0x6B481230.
TEST(PlanCodePatch, UnpatchedSitesCopyTheirBytesAndJumpBack) {
  struct Case {
    const char* name;
    uint32_t site;
    Bytes expected;
    Bytes backDisplacement;  // trampoline jump, little-endian
    Bytes patchDisplacement;
    size_t nops;
  };
  // The step row's jump back sits behind nine copied bytes at 0x00A10009 and ends at 0x00A1000E.
  // It must reach 0x4E13A9, so its displacement is 0x4E13A9 - 0x00A1000E = 0xFFAD139B, stored as
  // 9B 13 AD FF.
  const Case cases[] = {
      {"step", 0x4E13A0, kStepBytes, {0x9B, 0x13, 0xAD, 0xFF}, {0x8B, 0xFE, 0xF9, 0x6A}, 4},
      {"land", 0x4E18E0, kLandBytes, {0xDB, 0x18, 0xAD, 0xFF}, {0x4B, 0xF9, 0xF9, 0x6A}, 1},
      {"sprint", 0x52B730, kSprintBytes, {0x2B, 0xB7, 0xB1, 0xFF}, {0xFB, 0x5A, 0xF5, 0x6A}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The filler differs from the expected bytes, so a trampoline that copied too many would
    // contain 0xCC.
    Bytes routine = Concat({c.expected, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}});
    CodePatchPlan plan = PlanCodePatch(routine.data(), c.site, c.expected.data(), c.expected.size(),
                                       0x6B481230, 0x00A10000);
    ASSERT_TRUE(plan.accepted);
    EXPECT_FALSE(plan.chained);
    EXPECT_EQ(PlannedOutcome(plan), PatchOutcome::installed);
    Bytes trampoline(plan.trampoline, plan.trampoline + plan.trampolineLength);
    EXPECT_EQ(trampoline, Concat({c.expected, {0xE9}, c.backDisplacement}));
    // The jump back stands right after the copied bytes and lands just as far into the routine, so
    // the copied instructions are not run twice.
    EXPECT_EQ(JumpTarget(plan.trampoline + c.expected.size(), 0x00A10000 + c.expected.size()),
              c.site + c.expected.size());
    Bytes patch(plan.patch, plan.patch + plan.patchLength);
    // The padding makes the patch as long as the expected sequence, leaving no half-overwritten
    // instruction behind the jump.
    EXPECT_EQ(patch, Concat({{0xE9}, c.patchDisplacement, Bytes(c.nops, 0x90)}));
    EXPECT_EQ(JumpTarget(plan.patch, c.site), 0x6B481230u);
  }
}

TEST(PlanCodePatch, ForeignJumpIsChainedWhateverItsDisplacement) {
  const uint32_t site = 0x4E13A0;
  const uint32_t trampolineAt = 0x00A10000;
  // Small steps forward and back, both sides of the sign change, a far backward jump and zero: the
  // first byte alone must decide that this is a jump to chain.
  const uint32_t displacements[] = {0x00001000, 0xFFFFF000, 0x7FFFFFFF,
                                    0x80000000, 0xFFA00000, 0x00000000};
  for (uint32_t displacement : displacements) {
    SCOPED_TRACE(displacement);
    Bytes routine = {0xE9,
                     static_cast<uint8_t>(displacement),
                     static_cast<uint8_t>(displacement >> 8),
                     static_cast<uint8_t>(displacement >> 16),
                     static_cast<uint8_t>(displacement >> 24),
                     0x90,
                     0x90,
                     0x90,
                     0x90};
    // For 0xFFFFF000 this is 0x4E13A5 - 0x1000 = 0x4E03A5.
    uint32_t original = site + 5u + displacement;  // wraps modulo 2^32 where it must
    CodePatchPlan plan = PlanCodePatch(routine.data(), site, kStepBytes.data(), kStepBytes.size(),
                                       0x6B481230, trampolineAt);
    ASSERT_TRUE(plan.accepted);
    EXPECT_TRUE(plan.chained);
    EXPECT_EQ(PlannedOutcome(plan), PatchOutcome::chained);
    ASSERT_EQ(plan.trampolineLength, 5u);
    EXPECT_EQ(plan.trampoline[0], 0xE9);
    // The displacement has to be computed anew for the trampoline's address. The other patch's
    // five bytes copied unchanged would land elsewhere, because they count from the site.
    EXPECT_EQ(JumpTarget(plan.trampoline, trampolineAt), original);
    // Only the jump is replaced: whatever followed the other patch's jump stays.
    ASSERT_EQ(plan.patchLength, 5u);
    EXPECT_EQ(plan.patch[0], 0xE9);
    EXPECT_EQ(JumpTarget(plan.patch, site), 0x6B481230u);
  }
}

TEST(PlanCodePatch, RefusesOtherBytesAndLengthsOutsideTheTrampoline) {
  Bytes lastDiffers = kStepBytes;
  lastDiffers.back() = 0x01;
  Bytes firstDiffers = kLandBytes;
  firstDiffers[0] = 0x55;
  Bytes callFirst = kSprintBytes;
  callFirst[0] = 0xE8;  // a call is not another patch's jump
  struct Case {
    const char* name;
    Bytes routine;
    Bytes expected;
  };
  // In the last two rows the routine does hold the expected bytes, so only the length can cause
  // the refusal. Four bytes are fewer than the jump needs; 28 plus the five of the jump back make
  // 33, one more than the trampoline's 32.
  const Case cases[] = {
      {"last byte differs", lastDiffers, kStepBytes},
      {"first byte differs", firstDiffers, kLandBytes},
      {"begins with a call", callFirst, kSprintBytes},
      {"four bytes leave no room for the jump", {0x53, 0x55, 0x56, 0x57}, {0x53, 0x55, 0x56, 0x57}},
      {"28 bytes do not fit with the jump back", Bytes(28, 0x90), Bytes(28, 0x90)},
  };
  for (const Case& c : cases) {
    Bytes routine = Concat({c.routine, Bytes(32, 0xCC)});
    CodePatchPlan plan = PlanCodePatch(routine.data(), 0x4E18E0, c.expected.data(),
                                       c.expected.size(), 0x6B481230, 0x00A10000);
    EXPECT_FALSE(plan.accepted) << c.name;
    EXPECT_EQ(PlannedOutcome(plan), PatchOutcome::otherBytes) << c.name;
  }
  // The longest sequence that fits is taken.
  Bytes longest(27, 0x90);
  Bytes routine = Concat({longest, Bytes(8, 0xCC)});
  CodePatchPlan plan =
      PlanCodePatch(routine.data(), 0x4E18E0, longest.data(), longest.size(), 0x6B481230, 0xA10000);
  EXPECT_TRUE(plan.accepted);
  // 27 copied bytes plus the five-byte jump fill the block exactly.
  EXPECT_EQ(plan.trampolineLength, 32u);
}

// Code memory, protection and flushes on plain buffers, every call written down.
class PatchPlatform : public Platform {
 public:
  void* AllocateExecutable(size_t size) override {
    // Noted before any refusal, so the list of calls also shows attempts that failed.
    calls.push_back("allocate " + std::to_string(size));
    if (refuseAllocation) return nullptr;
    // Points into the fixture's arena, so nothing is really allocated and FreeExecutable only
    // notes the call.
    return trampolineSlot;
  }
  void FreeExecutable(void* memory) override {
    calls.push_back(memory == trampolineSlot ? "free trampoline" : "free other");
  }
  bool MakeWritable(void* address, size_t size, uint32_t* oldProtection) override {
    calls.push_back(Describe("writable", address, size));
    // What the routine and the variable hold at the moment the bytes become writable.
    routineWhenWritable.assign(routine, routine + 16);
    variableWhenWritable = variable != nullptr ? *variable : nullptr;
    *oldProtection = 0x20;
    return !refuseProtection;
  }
  bool RestoreProtection(void* address, size_t size, uint32_t oldProtection) override {
    // The protection value is part of the text: the 0x20 handed out by MakeWritable has to come
    // back here and appears as 32.
    calls.push_back(Describe("restore", address, size) + " " + std::to_string(oldProtection));
    return true;
  }
  void FlushCode(void* address, size_t size) override {
    calls.push_back(Describe("flush", address, size));
  }

  std::string Describe(const char* what, void* address, size_t size) {
    // Only the start address is compared, so a call on the middle of the routine would read
    // "elsewhere".
    std::string where = address == routine ? "routine" : "elsewhere";
    return std::string(what) + " " + where + " " + std::to_string(size);
  }

  uint8_t* routine = nullptr;
  uint8_t* trampolineSlot = nullptr;
  void** variable = nullptr;
  bool refuseAllocation = false;
  bool refuseProtection = false;
  std::vector<std::string> calls;
  Bytes routineWhenWritable;
  void* variableWhenWritable = nullptr;
};

// Routine, trampoline and redirect in one block, so that they are in jump reach natively too.
class InstallCodePatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two fill values tell untouched bytes apart: 0xCC around the routine and 0xAB in the
    // trampoline block. The second fill has to follow the first, which covers the whole arena. The
    // trampoline variable and the list of calls are not cleared here.
    std::memset(arena, 0xCC, sizeof arena);
    platform.routine = arena + 64;
    platform.trampolineSlot = arena + 512;
    platform.variable = &trampoline;
    std::memset(platform.trampolineSlot, 0xAB, kTrampolineSize);
  }
  void Place(const Bytes& bytes) { std::memcpy(platform.routine, bytes.data(), bytes.size()); }
  Bytes RoutineBytes(size_t n) const { return Bytes(platform.routine, platform.routine + n); }
  uint32_t Address(const void* p) const {
    // On a 64-bit build this drops the upper half of the address. The jump checks still hold,
    // because all places lie in one small block and the displacements are taken modulo 2^32.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  }
  PatchResult Patch(const Bytes& expected) {
    return InstallCodePatch(platform, reinterpret_cast<uintptr_t>(platform.routine),
                            expected.data(), expected.size(), redirect, &trampoline);
  }
  void* Install(const Bytes& expected) { return Patch(expected).trampoline; }

  alignas(16) uint8_t arena[1024];
  uint8_t* redirect = arena + 800;
  void* trampoline = nullptr;
  PatchPlatform platform;
};

TEST_F(InstallCodePatchTest, NormalCaseFillsTrampolineThenRewritesTheRoutine) {
  Bytes original = Concat({kStepBytes, {0x5B, 0xC2, 0x10, 0x00}});
  Place(original);

  void* result = Install(kStepBytes);

  ASSERT_EQ(result, platform.trampolineSlot);
  EXPECT_EQ(trampoline, result);
  uint8_t* t = platform.trampolineSlot;
  EXPECT_EQ(Bytes(t, t + 9), kStepBytes);
  EXPECT_EQ(t[9], 0xE9);
  EXPECT_EQ(JumpTarget(t + 9, Address(t + 9)), Address(platform.routine + 9));
  // The rest of the block is never written.
  EXPECT_EQ(Bytes(t + 14, t + 32), Bytes(18, 0xAB));

  EXPECT_EQ(platform.routine[0], 0xE9);
  EXPECT_EQ(JumpTarget(platform.routine, Address(platform.routine)), Address(redirect));
  EXPECT_EQ(Bytes(platform.routine + 5, platform.routine + 9), Bytes(4, 0x90));
  EXPECT_EQ(Bytes(platform.routine + 9, platform.routine + 13), (Bytes{0x5B, 0xC2, 0x10, 0x00}));

  // The variable holds the trampoline before the routine's first byte changes.
  EXPECT_EQ(platform.variableWhenWritable, result);
  // The snapshot has 16 bytes, of which the first 13 were placed by this test.
  EXPECT_EQ(Bytes(platform.routineWhenWritable.begin(), platform.routineWhenWritable.begin() + 13),
            original);
  // The order counts: protection is lifted for just the nine bytes replaced, put back with its old
  // value, and the code flushed once the new bytes are in place.
  const std::vector<std::string> expectedCalls = {"allocate 32", "writable routine 9",
                                                  "restore routine 9 32", "flush routine 9"};
  EXPECT_EQ(platform.calls, expectedCalls);
}

TEST_F(InstallCodePatchTest, ChainedCaseJumpsWhereTheOtherPatchWent) {
  uint8_t* otherRedirect = arena + 900;
  Bytes jump(5);
  jump[0] = 0xE9;
  // Built the way another patch would do it, counting from the end of its jump; the loop below
  // stores it lowest byte first.
  uint32_t displacement = Address(otherRedirect) - (Address(platform.routine) + 5);
  for (int i = 0; i < 4; ++i) jump[1 + i] = static_cast<uint8_t>(displacement >> (8 * i));
  Bytes original = Concat({jump, {0x90, 0x57, 0x8B, 0xF9}});
  Place(original);

  void* result = Install(kLandBytes);

  ASSERT_EQ(result, platform.trampolineSlot);
  uint8_t* t = platform.trampolineSlot;
  EXPECT_EQ(t[0], 0xE9);
  EXPECT_EQ(JumpTarget(t, Address(t)), Address(otherRedirect));
  EXPECT_EQ(Bytes(t + 5, t + 32), Bytes(27, 0xAB));
  EXPECT_EQ(JumpTarget(platform.routine, Address(platform.routine)), Address(redirect));
  // The four bytes behind the old jump stay as they were, without new padding, since the code
  // reached through the other patch may still return to them.
  EXPECT_EQ(Bytes(platform.routine + 5, platform.routine + 9), (Bytes{0x90, 0x57, 0x8B, 0xF9}));
  // Five bytes and not the six of kLandBytes, because only the jump is replaced.
  const std::vector<std::string> expectedCalls = {"allocate 32", "writable routine 5",
                                                  "restore routine 5 32", "flush routine 5"};
  EXPECT_EQ(platform.calls, expectedCalls);
}

TEST_F(InstallCodePatchTest, RefusalReleasesTheTrampolineAndTouchesNothing) {
  Bytes almost = kSprintBytes;
  almost.back() = 0x01;
  Place(almost);

  EXPECT_EQ(Install(kSprintBytes), nullptr);

  EXPECT_EQ(trampoline, nullptr);
  EXPECT_EQ(RoutineBytes(6), almost);
  // The trampoline comes first because the plan needs its address for the displacement, so a
  // refusal has to give it back. No call to make the routine writable may appear.
  const std::vector<std::string> expectedCalls = {"allocate 32", "free trampoline"};
  EXPECT_EQ(platform.calls, expectedCalls);
}

TEST_F(InstallCodePatchTest, NoMemoryForTheTrampolineRefusesAtOnce) {
  Place(kStepBytes);
  platform.refuseAllocation = true;

  EXPECT_EQ(Install(kStepBytes), nullptr);

  EXPECT_EQ(trampoline, nullptr);
  EXPECT_EQ(RoutineBytes(9), kStepBytes);
  EXPECT_EQ(platform.calls, std::vector<std::string>{"allocate 32"});
}

TEST_F(InstallCodePatchTest, UnwritableCodeWritesNothingAndCountsAsRefused) {
  Place(kStepBytes);
  platform.refuseProtection = true;

  EXPECT_EQ(Install(kStepBytes), nullptr);

  // The variable is filled before the routine is made writable, as the normal case shows, so this
  // failure has to set it back to null.
  EXPECT_EQ(trampoline, nullptr);
  EXPECT_EQ(RoutineBytes(9), kStepBytes);
  const std::vector<std::string> expectedCalls = {"allocate 32", "writable routine 9",
                                                  "free trampoline"};
  EXPECT_EQ(platform.calls, expectedCalls);
}

// The result says what became of the patch and what the routine held before it.
TEST_F(InstallCodePatchTest, TellsWhyWithTheBytesFound) {
  // A displacement of zero leads to the byte behind the jump; it still counts as another patch's
  // jump.
  Bytes jump = {0xE9, 0x00, 0x00, 0x00, 0x00, 0x90, 0x57, 0x8B, 0xF9};
  Bytes other = kStepBytes;
  other[4] = 0x84;
  struct Case {
    const char* name;
    Bytes placed;
    bool refuseAllocation, refuseProtection;
    PatchOutcome outcome;
  } cases[] = {
      {"its own bytes", kStepBytes, false, false, PatchOutcome::installed},
      {"another patch's jump", jump, false, false, PatchOutcome::chained},
      {"other bytes", other, false, false, PatchOutcome::otherBytes},
      {"no memory", kStepBytes, true, false, PatchOutcome::noMemory},
      {"unwritable code", kStepBytes, false, true, PatchOutcome::notWritable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture object and some of them rewrite the routine, so the arena is
    // filled afresh. SetUp leaves the trampoline variable alone, hence the line after it.
    SetUp();
    trampoline = nullptr;
    platform.refuseAllocation = c.refuseAllocation;
    platform.refuseProtection = c.refuseProtection;
    Place(c.placed);
    PatchResult result = Patch(kStepBytes);
    EXPECT_EQ(result.outcome, c.outcome);
    // The bytes reported are those from before the patch, nine in every case, even where only a
    // five-byte jump was replaced.
    EXPECT_EQ(Bytes(result.found, result.found + result.foundLength), c.placed);
    EXPECT_EQ(result.patched(), result.trampoline != nullptr);
    EXPECT_EQ(result.trampoline, trampoline);
    EXPECT_STRNE(PatchOutcomeText(result.outcome), "?");
  }
  // Address 0 stands for a routine that was not found, and is expected to be reported before any
  // other reason: the platform still refuses protection from the last case.
  EXPECT_EQ(
      InstallCodePatch(platform, 0, kStepBytes.data(), kStepBytes.size(), redirect, &trampoline)
          .outcome,
      PatchOutcome::noTarget);
}

#if defined(__i386__)
// On the 32-bit build the patches are made with the system's own calls on real code and
// then run. The routine returns ECX + 5; its first five bytes are whole instructions.
using ThisCall = uint32_t(__attribute__((thiscall)) *)(void*);

const Bytes kRoutine = {0x8B, 0xC1, 0x83, 0xC0, 0x05, 0xC3};  // mov eax,ecx; add eax,5; ret
const Bytes kRoutineStart = {0x8B, 0xC1, 0x83, 0xC0, 0x05};

// A redirect of a few bytes: change ECX, then jump on through the trampoline variable.
Bytes RedirectCode(const Bytes& changeEcx, void** variable) {
  uint32_t slot = reinterpret_cast<uint32_t>(variable);
  // An indirect jump that reads the variable each time it runs. The code can therefore be built
  // while the variable is still null, but the variable must be filled before the redirect is
  // reached and must outlive it.
  Bytes jump = {0xFF,
                0x25,
                static_cast<uint8_t>(slot),
                static_cast<uint8_t>(slot >> 8),
                static_cast<uint8_t>(slot >> 16),
                static_cast<uint8_t>(slot >> 24)};
  return Concat({changeEcx, jump});
}

uint32_t CallWith(uint8_t* code, uint32_t ecx) {
  // The thiscall convention passes the first argument in ECX, the register the routine and the
  // redirects work on.
  return reinterpret_cast<ThisCall>(code)(reinterpret_cast<void*>(ecx));
}

TEST(InstallCodePatchOnRealCode, RedirectsRunAndChainNewestFirst) {
  Platform& system = SystemPlatform();
  auto* page = static_cast<uint8_t*>(system.AllocateExecutable(4096));
  ASSERT_NE(page, nullptr);
  // The routine and both redirects share one page, 64 bytes apart, well within reach of a 32-bit
  // displacement.
  uint8_t* routine = page;
  uint8_t* first = page + 64;
  uint8_t* second = page + 128;
  void* firstTrampoline = nullptr;
  void* secondTrampoline = nullptr;
  Bytes firstCode = RedirectCode({0x83, 0xC1, 0x64}, &firstTrampoline);    // add ecx, 100
  Bytes secondCode = RedirectCode({0xC1, 0xE1, 0x04}, &secondTrampoline);  // shl ecx, 4
  std::memcpy(routine, kRoutine.data(), kRoutine.size());
  std::memcpy(first, firstCode.data(), firstCode.size());
  std::memcpy(second, secondCode.data(), secondCode.size());
  // Read-execute like loaded code, so that the installer has to lift the protection itself.
  ASSERT_TRUE(system.RestoreProtection(page, 4096, 0x20));
  // The unpatched routine first: 1 + 5 = 6.
  ASSERT_EQ(CallWith(routine, 1), 6u);

  ASSERT_NE(InstallCodePatch(system, reinterpret_cast<uintptr_t>(routine), kRoutineStart.data(),
                             kRoutineStart.size(), first, &firstTrampoline)
                .trampoline,
            nullptr);
  EXPECT_EQ(CallWith(routine, 1), 106u);  // (1 + 100) + 5
  // The trampoline bypasses the redirect: it runs the five copied bytes and jumps back to the
  // final return, giving 1 + 5.
  EXPECT_EQ(CallWith(static_cast<uint8_t*>(firstTrampoline), 1), 6u);

  // A second patch over the first: the newer redirect runs first, then the older one.
  ASSERT_NE(InstallCodePatch(system, reinterpret_cast<uintptr_t>(routine), kRoutineStart.data(),
                             kRoutineStart.size(), second, &secondTrampoline)
                .trampoline,
            nullptr);
  // The path is routine, second redirect, second trampoline, first redirect, first trampoline,
  // then the routine's return. The reverse order would give (1 + 100) * 16 + 5 = 1621.
  EXPECT_EQ(CallWith(routine, 1), 121u);  // (1 << 4) + 100 + 5
  EXPECT_EQ(routine[5], 0xC3);            // what followed the first jump is still there
}
#endif

}  // namespace
}  // namespace tessaline::test
