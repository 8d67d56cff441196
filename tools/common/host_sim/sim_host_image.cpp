/*
 * Builds a simulated host inside the test program's own image. The assembly reserves the address
 * range, SetUpImage writes the routines and a jump to SimFindAnimation at fixed addresses, and the
 * record builders fill a pool there through ImageMemory. A call goes from CallHost through
 * SimCallThiscall to the site, runs whatever first bytes stand there and jumps to a recording
 * tail, which fills simRoutineRuns and returns the value from simRoutineResults. SetUpImage has to
 * succeed before routines are called or records are built, because those addresses are used
 * directly. Separate locks guard the pool, the animation table and host calls.
 */
#include "sim_host_image.hpp"

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

// The image's host part, writable and executable as a loaded host's sections are before it
// protects its code. The linker places its pieces end to end from 0x401000 (see
// CMakeLists.txt) up to where the program's own code begins. Most of it is uninitialised, so
// it costs nothing in the file; the two pages that hold the hook sites carry the host's
// first bytes in the file too, so that a tool reading the program from disk (the doctor)
// finds what it would find in the real host. SetUpImage writes the routines again anyway.
asm(R"(
    .section .hostimg,"bwx"
    .globl _simHostImage
_simHostImage:
    .space 0x4E1000 - 0x401000

    .section .hoststep,"dwx"
    .space 0x3A0
    .byte 0x53, 0x8B, 0xD9, 0x8B, 0x83, 0x94, 0x00, 0x00, 0x00
    .space 0x8E0 - 0x3A9
    .byte 0x53, 0x55, 0x56, 0x57, 0x8B, 0xF9
    .space 0x1000 - 0x8E6

    .section .hostmid,"bwx"
    .space 0x52B000 - 0x4E2000

    .section .hostsprt,"dwx"
    .space 0x730
    .byte 0x81, 0xEC, 0xA0, 0x00, 0x00, 0x00
    .space 0x1000 - 0x736

    .section .hosthigh,"bwx"
    .space 0x1010000 - 0x52C000
    .text
)");

extern "C" {
// C names gain a leading underscore on 32-bit Windows, so this is the label _simHostImage above.
// Without extern "C" the C++ name would not match it.
extern unsigned char simHostImage[];

// What the three routines recorded, in Site order; read and written by the code below.
struct RawRun {
  // The assembly writes these by offset: site n starts at 36 * n, with ecx at +4, edx at +8, eax
  // at +12, esp at +16 and args from +20. Sprint is site 2, so its count is at 72.
  uint32_t count, ecx, edx, eax, esp, args[4];
};
// Each run overwrites the registers of the one before; only count adds up. The landing and sprint
// tails store args[0] alone.
RawRun simRoutineRuns[3];
uint32_t simRoutineResults[3];

// The caller's frame: one call at a time (CallHost holds a lock around it).
struct CallFrame {
  // Filled in by CallHost. argCount lies directly before args, so the push loop can address
  // argument n as 16 + 4 * n while n counts down to 1; the first argument is pushed last and ends
  // up nearest the return address.
  uint32_t target, ecx, eax, edx, argCount, args[4], pad;
  // Filled in by SimCallThiscall: espAtCall just before the call, the rest after it.
  uint32_t result, espAtCall, espAfter, ebx, esi, edi, ebp;
};
CallFrame* simCallFrame;
// The target is called through memory because every general register except ESP already holds a
// chosen value by then. simCallResult keeps EAX while that register is reused to find the frame
// again.
uint32_t simCallSavedEsp, simCallTarget, simCallResult;

// These three are jump targets, not functions to call from C++: each expects the stack as its
// site's first bytes left it and pops or adds back exactly that much.
void SimStepRest();
void SimLandRest();
void SimSprintRest();
void SimCallThiscall(CallFrame* frame);
uint32_t SimFindAnimation(uint32_t clump, const char* name);
}

static_assert(sizeof(RawRun) == 36, "the routines below index the records by hand");
static_assert(offsetof(CallFrame, pad) == 36 && offsetof(CallFrame, result) == 40 &&
                  offsetof(CallFrame, ebp) == 64,
              "SimCallThiscall uses these offsets");

// The rest of each host routine, reached by a jump right after its first bytes. Each one
// records what it saw, then undoes what its first bytes did and returns as the host would.
asm(R"(
    .text
    .globl _SimStepRest
_SimStepRest:
    # after: push ebx; mov ebx, ecx; mov eax, [ebx+0x94]
    incl _simRoutineRuns+0
    movl %ecx, _simRoutineRuns+4
    movl %edx, _simRoutineRuns+8
    movl %eax, _simRoutineRuns+12
    leal 4(%esp), %ecx
    movl %ecx, _simRoutineRuns+16
    movl 8(%esp), %ecx
    movl %ecx, _simRoutineRuns+20
    movl 12(%esp), %ecx
    movl %ecx, _simRoutineRuns+24
    movl 16(%esp), %ecx
    movl %ecx, _simRoutineRuns+28
    movl 20(%esp), %ecx
    movl %ecx, _simRoutineRuns+32
    movl _simRoutineResults+0, %eax
    popl %ebx
    ret $16

    .globl _SimLandRest
_SimLandRest:
    # after: push ebx; push ebp; push esi; push edi; mov edi, ecx
    incl _simRoutineRuns+36
    movl %ecx, _simRoutineRuns+40
    movl %edx, _simRoutineRuns+44
    movl %eax, _simRoutineRuns+48
    leal 16(%esp), %ecx
    movl %ecx, _simRoutineRuns+52
    movl 20(%esp), %ecx
    movl %ecx, _simRoutineRuns+56
    movl _simRoutineResults+4, %eax
    popl %edi
    popl %esi
    popl %ebp
    popl %ebx
    ret $4

    .globl _SimSprintRest
_SimSprintRest:
    # after: sub esp, 0xA0
    incl _simRoutineRuns+72
    movl %ecx, _simRoutineRuns+76
    movl %edx, _simRoutineRuns+80
    movl %eax, _simRoutineRuns+84
    leal 0xA0(%esp), %ecx
    movl %ecx, _simRoutineRuns+88
    movl 0xA4(%esp), %ecx
    movl %ecx, _simRoutineRuns+92
    movl _simRoutineResults+8, %eax
    addl $0xA0, %esp
    ret $4

    # SimCallThiscall(frame): pushes the arguments on a stack aligned as asked, loads ECX, EAX,
    # EDX and marked values into the callee-saved registers, calls, and writes down what came
    # back. Nothing the callee could have damaged is relied on afterwards but the globals.
    .globl _SimCallThiscall
_SimCallThiscall:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl %esp, _simCallSavedEsp
    movl %eax, _simCallFrame
    andl $-16, %esp
    subl 36(%eax), %esp
    movl 16(%eax), %ecx
1:
    testl %ecx, %ecx
    jz 2f
    pushl 16(%eax,%ecx,4)
    decl %ecx
    jmp 1b
2:
    movl %esp, 44(%eax)
    movl 0(%eax), %ecx
    movl %ecx, _simCallTarget
    movl $0xB0B0B0B1, %ebx
    movl $0x51515152, %esi
    movl $0xD1D1D1D3, %edi
    movl $0xEBEBEB05, %ebp
    movl 4(%eax), %ecx
    movl 12(%eax), %edx
    movl 8(%eax), %eax
    call *_simCallTarget
    movl %eax, _simCallResult
    movl _simCallFrame, %eax
    movl %esp, 48(%eax)
    movl %ebx, 52(%eax)
    movl %esi, 56(%eax)
    movl %edi, 60(%eax)
    movl %ebp, 64(%eax)
    movl _simCallResult, %ecx
    movl %ecx, 40(%eax)
    movl _simCallSavedEsp, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
    .text
)");

namespace tessaline::sim {

namespace {

// The three arrays must equal the .byte lines in the sections above, which put the same bytes at
// the same addresses in the file: 0x4E1000 + 0x3A0 is the step site, 0x4E1000 + 0x8E0 the landing
// site. Each array ends on an instruction boundary, because the jump to the tail is written
// directly behind it.
const uint8_t kStepBytes[] = {0x53, 0x8B, 0xD9, 0x8B, 0x83, 0x94, 0x00, 0x00, 0x00};
// Four pushes move ESP by 16, which is why the landing tail finds the return address at 16(%esp)
// and the argument at 20(%esp).
const uint8_t kLandBytes[] = {0x53, 0x55, 0x56, 0x57, 0x8B, 0xF9};
const uint8_t kSprintBytes[] = {0x81, 0xEC, 0xA0, 0x00, 0x00, 0x00};

struct SiteInfo {
  const char* name;
  uint32_t address;
  const uint8_t* bytes;
  size_t length;
  // The tail that the jump behind the first bytes leads to.
  void (*rest)();
};
// Must stay in the order of Site: its integer value indexes this table as well as simRoutineRuns
// and simRoutineResults, and the tails have their record offsets fixed in assembly.
const SiteInfo kSites[3] = {
    {"step event", kStepEventSite, kStepBytes, sizeof kStepBytes, SimStepRest},
    {"landing", kLandEventSite, kLandBytes, sizeof kLandBytes, SimLandRest},
    {"sprint", kSprintSite, kSprintBytes, sizeof kSprintBytes, SimSprintRest},
};
const SiteInfo& Info(Site site) {
  return kSites[static_cast<int>(site)];
}

constexpr uint32_t kCameraSlotBase = 0xB6F32C;  // front x of slot 0
constexpr uint32_t kCameraSlotStride = 568;

std::mutex gPoolLock;
// Next free pool address. It only moves forward, in steps of 16, until SetUpImage rewinds it.
uint32_t gNextBlock = kPoolStart;

std::mutex gAnimationLock;
// Keyed by clump and exact name. A zero association is never stored, since SetAnimation erases the
// entry instead.
std::map<std::pair<uint32_t, std::string>, uint32_t> gAnimations;
std::vector<std::string> gAnimationCalls;
constexpr size_t kAnimationCallLimit = 65536;

// Guards the single set of globals SimCallThiscall uses; a second caller would overwrite the saved
// ESP of the first. The mutex is not recursive, so code reached from a host call must not use
// CallHost itself.
std::mutex gCallLock;

void AppendJump(std::vector<uint8_t>& code, uint32_t at, uint32_t destination) {
  // The displacement counts from the end of the five-byte jump and is stored low byte first. A
  // jump at 0x4D6870 to 0x4E13A0 gets 0x4E13A0 - 0x4D6875 = 0xAB2B, so the bytes are E9 2B AB 00
  // 00. A backward target wraps modulo 2^32, which the processor undoes when it adds.
  uint32_t displacement = destination - (at + 5);
  code.push_back(0xE9);
  for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(displacement >> (8 * i)));
}

// Writes code into the image and leaves it read-execute, as loaded code is.
bool WriteCode(uint32_t address, const std::vector<uint8_t>& code) {
  void* at = reinterpret_cast<void*>(address);
  DWORD old = 0;
  // An earlier write leaves the page read-execute, so it has to be made writable again each time.
  // Protection covers whole pages: the step and landing sites share the one at 0x4E1000 and change
  // together, and execution stays allowed throughout.
  if (!VirtualProtect(at, code.size(), PAGE_EXECUTE_READWRITE, &old)) return false;
  std::memcpy(at, code.data(), code.size());
  DWORD ignored = 0;
  bool ok = VirtualProtect(at, code.size(), PAGE_EXECUTE_READ, &ignored) != FALSE;
  // Needed after changing code in memory, so that the processor does not run stale instructions.
  FlushInstructionCache(GetCurrentProcess(), at, code.size());
  return ok;
}

bool InsideImage(uint32_t address) {
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) == 0) return false;
  // All sections of a loaded module share its base as their allocation base, so a DLL or heap
  // block that happened to cover the address fails this test.
  return reinterpret_cast<uintptr_t>(info.AllocationBase) == kImageBase && info.Type == MEM_IMAGE &&
         info.State == MEM_COMMIT;
}

}  // namespace

uint32_t SiteAddress(Site site) {
  return Info(site).address;
}

const char* SiteName(Site site) {
  return Info(site).name;
}

// The layout checks come before the first write, because writing to these fixed addresses in a
// differently linked program would fault or damage something else. Calling it again starts afresh:
// the sites get their own routines back, and record addresses handed out earlier no longer belong
// to anyone.
bool SetUpImage(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)) != kImageBase) {
    return fail("the program's image is not at 0x400000");
  }
  if (reinterpret_cast<uintptr_t>(simHostImage) != 0x401000) {
    return fail("the host section does not start at 0x401000");
  }
  // Covers the code sites, the globals and both ends of the pool; kPoolEnd - 4 = 0xFFFFFC is the
  // pool's last 32-bit word.
  const uint32_t probes[] = {0x40A000,       kFindAnimationAddress,
                             kStepEventSite, kLandEventSite,
                             kSprintSite,    0xB6F081,
                             0xB7CD98,       0xBA67A4,
                             kPoolStart,     kPoolEnd - 4};
  for (uint32_t probe : probes) {
    if (!InsideImage(probe)) {
      char text[80];
      std::snprintf(text, sizeof text, "0x%X is not inside the program's image", probe);
      return fail(text);
    }
  }

  for (int i = 0; i < 3; ++i) {
    if (!WriteHostRoutine(static_cast<Site>(i))) {
      return fail(std::string("cannot write the ") + kSites[i].name + " routine");
    }
  }
  std::vector<uint8_t> find;
  // A bare jump leaves the stack alone, so SimFindAnimation sees the caller's arguments and
  // returns straight to the caller.
  AppendJump(find, kFindAnimationAddress,
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&SimFindAnimation)));
  if (!WriteCode(kFindAnimationAddress, find)) return fail("cannot write FindAnimation");

  // Globals and camera slots start at zero, as the host's do before it runs.
  WriteU32(0xB7CD98, 0);
  for (int i = 0; i < 3; ++i) SetSuspendFlag(i, 0);
  SetActiveCamera(0);
  SetEffectsVolume(0);
  // Clears whole slots, 3 * 568 = 1704 bytes, and not just the five floats SetCamera writes.
  std::memset(reinterpret_cast<void*>(kCameraSlotBase), 0, 3 * kCameraSlotStride);
  {
    std::lock_guard<std::mutex> hold(gPoolLock);
    // Zeroing and rewinding happen under one lock, so no block can be handed out between the two.
    std::memset(reinterpret_cast<void*>(kPoolStart), 0, kPoolEnd - kPoolStart);
    gNextBlock = kPoolStart;
  }
  {
    std::lock_guard<std::mutex> hold(gAnimationLock);
    gAnimations.clear();
    gAnimationCalls.clear();
  }
  ResetRuns();
  for (Site site : {Site::kStepEvent, Site::kLandEvent, Site::kSprint}) SetRoutineResult(site, 0);
  return true;
}

// Copies the record without a lock, so read it after the call has returned and not while another
// thread may be in the routine.
RoutineRun RoutineRuns(Site site) {
  const RawRun& raw = simRoutineRuns[static_cast<int>(site)];
  RoutineRun run{};
  run.count = raw.count;
  run.ecx = raw.ecx;
  run.edx = raw.edx;
  run.eax = raw.eax;
  run.esp = raw.esp;
  std::memcpy(run.args, raw.args, sizeof run.args);
  return run;
}

// Clears the counts and recorded values but leaves the results set by SetRoutineResult in place.
void ResetRuns() {
  std::memset(simRoutineRuns, 0, sizeof simRoutineRuns);
}

void SetRoutineResult(Site site, uint32_t result) {
  simRoutineResults[static_cast<int>(site)] = result;
}

bool WriteHostRoutineStartingWith(Site site, const std::vector<uint8_t>& firstBytes) {
  const SiteInfo& info = Info(site);
  // Another length would move the jump away from the place where the bytes the tail relies on end.
  if (firstBytes.size() != info.length) return false;
  std::vector<uint8_t> code = firstBytes;
  // The jump sits right behind the first bytes: for landing, 6 bytes at 0x4E18E0 put it at
  // 0x4E18E6.
  AppendJump(code, info.address + static_cast<uint32_t>(info.length),
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.rest)));
  return WriteCode(info.address, code);
}

// Also removes a jump that was placed over the site, since it rewrites the first bytes and the
// jump to the tail.
bool WriteHostRoutine(Site site) {
  const SiteInfo& info = Info(site);
  return WriteHostRoutineStartingWith(site,
                                      std::vector<uint8_t>(info.bytes, info.bytes + info.length));
}

bool WriteForeignJump(Site site, uint32_t destination) {
  std::vector<uint8_t> code;
  // Replaces five bytes only. The remaining first bytes, four at the step site and one at each of
  // the others, stay as they were until WriteHostRoutine restores the whole.
  AppendJump(code, Info(site).address, destination);
  return WriteCode(Info(site).address, code);
}

std::vector<uint8_t> SiteBytes(Site site, size_t n) {
  // Reads live memory, so the result includes any jump written over the site since SetUpImage.
  const uint8_t* at = reinterpret_cast<const uint8_t*>(Info(site).address);
  return std::vector<uint8_t>(at, at + n);
}

uint32_t SiteJumpTarget(Site site) {
  std::vector<uint8_t> bytes = SiteBytes(site, 5);
  if (bytes[0] != 0xE9) return 0;
  uint32_t displacement = 0;
  for (int i = 0; i < 4; ++i) displacement |= static_cast<uint32_t>(bytes[1 + i]) << (8 * i);
  // Reverses AppendJump, with the same wrap for backward jumps: at 0x4E13A0 a displacement of
  // 0xFFFFFFFB gives 0x4E13A5 - 5 = 0x4E13A0.
  return Info(site).address + 5 + displacement;
}

std::string HostCallResult::Describe() const {
  char text[160];
  std::snprintf(text, sizeof text, "result=0x%X stack %s, callee-saved registers %s, esp=0x%X",
                result, stackRestored ? "restored" : "NOT restored",
                calleeSavedKept ? "kept" : "NOT kept", espAtCall);
  return text;
}

HostCallResult CallHost(const HostCall& call) {
  HostCallResult out;
  // The frame holds four arguments, and pushes move ESP by 4, so other alignments cannot be
  // reached. A rejected call runs nothing and returns the defaults, in which both intact flags are
  // false.
  if (call.args.size() > 4 || call.stackAlignment % 4 != 0 || call.stackAlignment > 12) {
    return out;
  }
  CallFrame frame{};
  frame.target = call.target;
  frame.ecx = call.ecx;
  frame.eax = call.eax;
  frame.edx = call.edx;
  // The count also decides the padding. Four arguments with stackAlignment 8 give pad = (64 - 8 -
  // 16) % 16 = 8: from an aligned ESP, 8 bytes of padding and 16 of arguments leave ESP at 8
  // modulo 16.
  frame.argCount = static_cast<uint32_t>(call.args.size());
  for (size_t i = 0; i < call.args.size(); ++i) frame.args[i] = call.args[i];
  // ESP at the call = aligned - pad - 4 * argCount, which must be stackAlignment modulo 16.
  frame.pad = (64u - call.stackAlignment - 4u * frame.argCount) % 16u;
  {
    std::lock_guard<std::mutex> hold(gCallLock);
    SimCallThiscall(&frame);
  }
  out.result = frame.result;
  out.espAtCall = frame.espAtCall;
  // The callee must have removed its own arguments, so ESP ends 4 bytes higher for each one. A
  // cdecl target with arguments reports false here, although SimCallThiscall still gets its own
  // stack back from simCallSavedEsp.
  out.stackRestored = frame.espAfter == frame.espAtCall + 4u * frame.argCount &&
                      frame.espAtCall % 16u == call.stackAlignment;
  // The marks SimCallThiscall loads before the call; the two places must change together.
  out.calleeSavedKept = frame.ebx == 0xB0B0B0B1 && frame.esi == 0x51515152 &&
                        frame.edi == 0xD1D1D1D3 && frame.ebp == 0xEBEBEB05;
  return out;
}

HostCall StepCall(uint32_t entity, int32_t id, int32_t surface, uint32_t stackAlignment) {
  HostCall call;
  call.target = kStepEventSite;
  call.ecx = entity;
  // The two middle arguments carry marks, so a test can see they reach the routine intact.
  call.args = {static_cast<uint32_t>(id), 0x2222, 0x3333, static_cast<uint32_t>(surface)};
  call.stackAlignment = stackAlignment;
  return call;
}

// Fits the landing and sprint sites, which return with ret 4. The step routine removes 16 bytes
// and needs the four arguments of StepCall.
HostCall OneArgumentCall(Site site, uint32_t record, uint32_t argument, uint32_t stackAlignment) {
  HostCall call;
  call.target = SiteAddress(site);
  call.ecx = record;
  call.args = {argument};
  call.stackAlignment = stackAlignment;
  return call;
}

HostCallResult CallStepEvent(uint32_t entity, int32_t eventId, int32_t surface,
                             uint32_t stackAlignment) {
  return CallHost(StepCall(entity, eventId, surface, stackAlignment));
}
HostCallResult CallLandEvent(uint32_t entity, uint32_t argument, uint32_t stackAlignment) {
  return CallHost(OneArgumentCall(Site::kLandEvent, entity, argument, stackAlignment));
}
HostCallResult CallSprint(uint32_t record, uint32_t argument, uint32_t stackAlignment) {
  return CallHost(OneArgumentCall(Site::kSprint, record, argument, stackAlignment));
}

void SetAnimation(uint32_t clump, const std::string& name, uint32_t association) {
  std::lock_guard<std::mutex> hold(gAnimationLock);
  // Erasing is equivalent to storing 0, because SimFindAnimation answers 0 for a missing entry.
  if (association == 0) {
    gAnimations.erase({clump, name});
  } else {
    gAnimations[{clump, name}] = association;
  }
}

// Returns a copy taken under the lock, as other threads may be adding calls meanwhile.
std::vector<std::string> AnimationCalls() {
  std::lock_guard<std::mutex> hold(gAnimationLock);
  return gAnimationCalls;
}

uint32_t Allocate(uint32_t size) {
  std::lock_guard<std::mutex> hold(gPoolLock);
  // Rounds up to a multiple of 16, which keeps the next block aligned too: 20 becomes 32, while
  // 0x30 stays 0x30.
  uint32_t rounded = (size + 15u) & ~15u;
  // Compares with the room left instead of adding to gNextBlock, so the sum cannot wrap.
  if (rounded > kPoolEnd - gNextBlock) return 0;
  uint32_t block = gNextBlock;
  gNextBlock += rounded;
  // Cleared again at each handout, so bytes written past the end of an earlier record do not show
  // up in this one.
  std::memset(reinterpret_cast<void*>(block), 0, rounded);
  return block;
}

// volatile makes each access really happen, since code the compiler cannot see uses the same
// memory. The address is not checked; one outside accessible memory faults.
void WriteU8(uint32_t address, uint8_t value) {
  *reinterpret_cast<volatile uint8_t*>(address) = value;
}
void WriteU32(uint32_t address, uint32_t value) {
  *reinterpret_cast<volatile uint32_t*>(address) = value;
}
void WriteF32(uint32_t address, float value) {
  uint32_t bits;
  // Copies the bit pattern, not the number: 1.0f is stored as 0x3F800000, in a single 32-bit
  // write.
  std::memcpy(&bits, &value, sizeof bits);
  WriteU32(address, bits);
}
uint8_t ReadU8(uint32_t address) {
  return *reinterpret_cast<volatile const uint8_t*>(address);
}
uint32_t ReadU32(uint32_t address) {
  return *reinterpret_cast<volatile const uint32_t*>(address);
}
float ReadF32(uint32_t address) {
  uint32_t bits = ReadU32(address);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

namespace {

// The image's own memory, as the record builders take it.
struct ImageMemory {
  // The sim:: qualifier matters in these members: the bare name would find the member itself and
  // recurse without end.
  uint32_t Allocate(uint32_t size) { return sim::Allocate(size); }
  void WriteU8(uint32_t address, uint8_t value) { sim::WriteU8(address, value); }
  void WriteU32(uint32_t address, uint32_t value) { sim::WriteU32(address, value); }
  void WriteF32(uint32_t address, float value) { sim::WriteF32(address, value); }
  uint32_t ReadU32(uint32_t address) { return sim::ReadU32(address); }
};
// Holds no state, so one object serves every wrapper below; the builders take it by non-const
// reference.
ImageMemory gImage;

}  // namespace

// The record lives in the pool until the next SetUpImage; nothing frees a single one.
uint32_t AddCharacter(const CharacterSetup& setup) {
  return host_records::AddCharacter(gImage, setup);
}
uint32_t AddAudioEntity(uint32_t owner) {
  return host_records::AddAudioEntity(gImage, owner);
}
uint32_t AddAssociation(float blendAmount, float currentTime, float duration) {
  return host_records::AddAssociation(gImage, blendAmount, currentTime, duration);
}
void SetAssociationTime(uint32_t association, float currentTime) {
  host_records::SetAssociationTime(gImage, association, currentTime);
}
void SetPlayer(uint32_t character) {
  host_records::SetPlayer(gImage, character);
}
// The slot is not checked here or in the builder, so it must be 0, 1 or 2; others write outside
// the camera slots.
void SetCamera(int slot, float px, float py, float pz, float fx, float fy) {
  host_records::SetCamera(gImage, slot, px, py, pz, fx, fy);
}
void SetActiveCamera(uint8_t index) {
  host_records::SetActiveCamera(gImage, index);
}
void SetEffectsVolume(uint8_t volume) {
  host_records::SetEffectsVolume(gImage, volume);
}
void SetSuspendFlag(int which, uint8_t value) {
  host_records::SetSuspendFlag(gImage, which, value);
}
void SetPosition(uint32_t character, float x, float y, float z) {
  host_records::SetPosition(gImage, character, x, y, z);
}
void SetVelocity(uint32_t character, float vx, float vy, float vz) {
  host_records::SetVelocity(gImage, character, vx, vy, vz);
}
void SetContactSurface(uint32_t character, uint8_t surface) {
  host_records::SetContactSurface(gImage, character, surface);
}
void SetStateFlags(uint32_t character, uint32_t flags) {
  host_records::SetStateFlags(gImage, character, flags);
}
void SetMoveState(uint32_t character, int32_t moveState) {
  host_records::SetMoveState(gImage, character, moveState);
}
// This is the key to give SetAnimation for the character; it is 0 for one built without a clump.
uint32_t CharacterClump(uint32_t character) {
  return host_records::CharacterClump(gImage, character);
}

}  // namespace tessaline::sim

// FindAnimation as the host has it: cdecl, reached by the jump at 0x4D6870.
extern "C" uint32_t SimFindAnimation(uint32_t clump, const char* name) {
  using namespace tessaline::sim;
  // One lock covers both the log and the lookup, so a concurrent SetAnimation is seen entirely or
  // not at all.
  std::lock_guard<std::mutex> hold(gAnimationLock);
  try {
    // Eight hex digits, the colon and the terminator need 10 bytes at most. Clump 0xC00600 asked
    // for "walk" is logged as "C00600:walk".
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%X:", clump);
    // Kept up to a bound, so that a long run's memory shows the module's and not this list.
    if (gAnimationCalls.size() < kAnimationCallLimit) {
      // Logged before the lookup, so names that are not found appear in the list too.
      gAnimationCalls.push_back(prefix + std::string(name));
    }
    auto found = gAnimations.find({clump, std::string(name)});
    return found == gAnimations.end() ? 0 : found->second;
  } catch (...) {
    // Building the strings or growing the list can throw. The exception must not travel into a
    // caller that expects a plain C function, so it becomes the answer for a missing animation.
    return 0;
  }
}
