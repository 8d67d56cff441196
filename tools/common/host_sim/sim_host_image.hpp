// The simulated host image: a 32-bit program of the project that looks, from inside the
// process, like the host game does to the module. Link `sim_host_image` into a program and
// the program gets:
//
// - Its image at 0x400000, without relocations, with one uninitialised, writable and
//   executable section from 0x401000 to 0x1010000 (the program's own code lies above), so
//   every fixed host address lies inside the program's image as in the real host. The link
//   options come with the library.
// - SetUpImage(): writes the three host routines at their sites, each beginning with exactly
//   the bytes the module expects and going on into code of its own (below) that records the
//   run; places FindAnimation at 0x4D6870; makes those code pages read-execute.
// - Host data: globals at their addresses (player, suspend flags, camera index and slots,
//   effects volume) and records (characters, audio entities, animation associations) laid
//   out at the host's offsets in a pool inside the image (0xC00000..0x1000000).
// - CallHost(): calls a routine the way the host does (thiscall: the record in ECX, the
//   arguments on the stack, removed by the callee), with chosen EAX/EDX and stack alignment,
//   and reports the result and whether ESP and the callee-saved registers came back intact.
//
// The host routines, as the host's caller sees them:
//   step event  0x4E13A0  thiscall(entity; id, a2, a3, surface)  ret 16
//   landing     0x4E18E0  thiscall(entity; a1)                   ret 4
//   sprint      0x52B730  thiscall(record; a1)                   ret 4
// Each returns RoutineResult(site) in EAX and records its run (RoutineRuns).
//
// Everything here is meant for one test thread driving the host; the module's own threads
// may read host memory and call FindAnimation at any time. Host writes are plain aligned
// 32-bit stores, as the real host's are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host_records.hpp"

namespace tessaline::sim {

enum class Site : int { kStepEvent = 0, kLandEvent = 1, kSprint = 2 };

constexpr uint32_t kImageBase = 0x400000;
constexpr uint32_t kStepEventSite = 0x4E13A0;
constexpr uint32_t kLandEventSite = 0x4E18E0;
constexpr uint32_t kSprintSite = 0x52B730;
constexpr uint32_t kFindAnimationAddress = 0x4D6870;
constexpr uint32_t kPoolStart = 0xC00000;
constexpr uint32_t kPoolEnd = 0x1000000;

uint32_t SiteAddress(Site site);
const char* SiteName(Site site);

// Checks the image layout, writes the routines and FindAnimation, protects the code, zeroes
// the globals, empties the record pool and the animation table. False, with a reason, when
// the program was not linked as the host image must be or a system call failed.
bool SetUpImage(std::string* error);

// --- the host routines at the three sites ---

// What the site's routine saw at its last run. The routine records its registers after its
// own first bytes have run: the step routine's third instruction has loaded EAX with the
// entity's owner, so for it `eax` is that, not the caller's EAX.
struct RoutineRun {
  uint32_t count;  // runs since SetUpImage or ResetRuns
  uint32_t ecx, edx, eax;
  uint32_t esp;  // at the routine's entry: points at the return address
  uint32_t args[4];
};
RoutineRun RoutineRuns(Site site);
void ResetRuns();
// EAX the routine returns (default 0).
void SetRoutineResult(Site site, uint32_t result);

// The host's own routine at the site again (the expected bytes, then the recording code).
bool WriteHostRoutine(Site site);
// The same routine, but beginning with other bytes (length = the site's expected length);
// they must still be whole instructions that do what the host's first bytes do, since the
// routine runs from them.
bool WriteHostRoutineStartingWith(Site site, const std::vector<uint8_t>& firstBytes);
// A relative jump at the site to destination, as another patch would have left it.
bool WriteForeignJump(Site site, uint32_t destination);
// The site's current first n bytes.
std::vector<uint8_t> SiteBytes(Site site, size_t n);
// Where a 0xE9 jump at the site leads, or 0 when the site does not begin with one.
uint32_t SiteJumpTarget(Site site);

// --- calling like the host ---

struct HostCall {
  uint32_t target = 0;                          // routine address
  uint32_t ecx = 0;                             // the record
  uint32_t eax = 0xA5A5A5A5, edx = 0xD5D5D5D5;  // what EAX and EDX hold at the call
  std::vector<uint32_t> args;                   // 0..4 stack arguments, first argument first
  uint32_t stackAlignment = 0;                  // ESP modulo 16 at the call: 0, 4, 8 or 12
};
struct HostCallResult {
  uint32_t result = 0;           // EAX after the call
  bool stackRestored = false;    // ESP after the call is ESP before the arguments were pushed
  bool calleeSavedKept = false;  // EBX, ESI, EDI and EBP as before the call
  uint32_t espAtCall = 0;        // ESP at the call instruction (after the pushes)
  std::string Describe() const;  // for failure messages
};
HostCallResult CallHost(const HostCall& call);

// The calls the host makes: the step event (id and surface, with two marked arguments
// between them that the routine must see intact), and the landing or sprint routine's one.
HostCall StepCall(uint32_t entity, int32_t id, int32_t surface, uint32_t stackAlignment = 0);
HostCall OneArgumentCall(Site site, uint32_t record, uint32_t argument,
                         uint32_t stackAlignment = 0);

// The three routines called as the host calls them.
HostCallResult CallStepEvent(uint32_t entity, int32_t eventId, int32_t surface,
                             uint32_t stackAlignment = 0);
HostCallResult CallLandEvent(uint32_t entity, uint32_t argument = 0, uint32_t stackAlignment = 0);
HostCallResult CallSprint(uint32_t record, uint32_t argument = 0, uint32_t stackAlignment = 0);

// --- FindAnimation at 0x4D6870: cdecl(clump, name) -> association ---

// FindAnimation(clump, name) answers association (0 removes the entry). Exact name match.
void SetAnimation(uint32_t clump, const std::string& name, uint32_t association);
// The FindAnimation calls so far (the first 65536), as "clump:name" with the clump in
// hexadecimal.
std::vector<std::string> AnimationCalls();

// --- host data ---

// Zeroed block of the record pool, 16-byte aligned; 0 when the pool is exhausted.
uint32_t Allocate(uint32_t size);

void WriteU8(uint32_t address, uint8_t value);
void WriteU32(uint32_t address, uint32_t value);
void WriteF32(uint32_t address, float value);
uint8_t ReadU8(uint32_t address);
uint32_t ReadU32(uint32_t address);
float ReadF32(uint32_t address);

// The host's records at its offsets (host_records.hpp), in the image's record pool: each
// returns the record's address, 0 when the pool is exhausted.
using CharacterSetup = host_records::CharacterSetup;
uint32_t AddCharacter(const CharacterSetup& setup);
uint32_t AddAudioEntity(uint32_t owner);
uint32_t AddAssociation(float blendAmount, float currentTime, float duration);
void SetAssociationTime(uint32_t association, float currentTime);

void SetPlayer(uint32_t character);  // 0xB7CD98
void SetCamera(int slot, float px, float py, float pz, float fx, float fy);
void SetActiveCamera(uint8_t index);            // 0xB6F081
void SetEffectsVolume(uint8_t volume);          // 0xBA6797
void SetSuspendFlag(int which, uint8_t value);  // 0xB7CB48, 0xB7CB49, 0xBA67A4
void SetPosition(uint32_t character, float x, float y, float z);
void SetVelocity(uint32_t character, float vx, float vy, float vz);
void SetContactSurface(uint32_t character, uint8_t surface);
void SetStateFlags(uint32_t character, uint32_t flags);
void SetMoveState(uint32_t character, int32_t moveState);
uint32_t CharacterClump(uint32_t character);

}  // namespace tessaline::sim
