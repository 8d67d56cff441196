#include "module/redirects.hpp"

#include "events/footsteps.hpp"
#include "events/handler_state.hpp"
#include "events/landing.hpp"
#include "events/sprint_steps.hpp"
#include "module/startup.hpp"

extern "C" {

void* stepEventTrampoline = nullptr;
void* landEventTrampoline = nullptr;
void* sprintTrampoline = nullptr;

int StepEventBoundary(uint32_t entity, int32_t eventId, int32_t surface) noexcept {
  try {
    return tessaline::HandleStepEvent(tessaline::ModuleEngine(), tessaline::DirectHost(), entity,
                                      eventId, surface)
               ? 1
               : 0;
  } catch (...) {
    return 0;  // the host plays its own step
  }
}

int LandEventBoundary(uint32_t entity) noexcept {
  try {
    return tessaline::HandleLandEvent(tessaline::ModuleEngine(), tessaline::DirectHost(), entity)
               ? 1
               : 0;
  } catch (...) {
    return 0;
  }
}

void SprintBoundary() noexcept {
  try {
    tessaline::CheckSprintSteps(tessaline::ModuleEngine(), tessaline::DirectHost());
  } catch (...) {
  }
}
}

// The redirects. On entry the stack holds the return address into the host's caller and the
// routine's arguments, ECX the host's record; EAX and EDX are kept too, so that a routine
// that goes on runs exactly as if it had been called directly. The handlers are ordinary
// cdecl functions: they keep EBX, ESI, EDI and EBP and need no particular stack alignment
// (this target realigns where it must).
asm(R"(
    .text

    .globl _StepEventRedirect
_StepEventRedirect:
    pushl %eax
    pushl %ecx
    pushl %edx
    # ret at 12(%esp), event id at 16(%esp), surface (4th argument) at 28(%esp)
    pushl 28(%esp)
    pushl 20(%esp)
    pushl %ecx
    call _StepEventBoundary
    addl $12, %esp
    testl %eax, %eax
    popl %edx
    popl %ecx
    jz 1f
    addl $4, %esp
    movl $1, %eax
    ret $16
1:
    popl %eax
    jmp *_stepEventTrampoline

    .globl _LandEventRedirect
_LandEventRedirect:
    pushl %eax
    pushl %ecx
    pushl %edx
    pushl %ecx
    call _LandEventBoundary
    addl $4, %esp
    testl %eax, %eax
    popl %edx
    popl %ecx
    jz 2f
    addl $4, %esp
    movl $1, %eax
    ret $4
2:
    popl %eax
    jmp *_landEventTrampoline

    .globl _SprintRedirect
_SprintRedirect:
    pushl %eax
    pushl %ecx
    pushl %edx
    call _SprintBoundary
    popl %edx
    popl %ecx
    popl %eax
    jmp *_sprintTrampoline

    .text
)");
