// The three redirects the host's patched routines jump to, their trampolines, and the
// boundaries through which the redirects reach the module's handlers.
#pragma once

#include <cstdint>

extern "C" {

// Filled by the patch installer at attach; null while a hook is not installed. A redirect
// goes on into the host's routine only through its hook's trampoline.
extern void* stepEventTrampoline;
extern void* landEventTrampoline;
extern void* sprintTrampoline;

// Bare code, entered by the patched jump with the host caller's registers and stack; not to
// be called from C++.
void StepEventRedirect();
void LandEventRedirect();
void SprintRedirect();

// Nonzero: the module has taken the event over. Nothing escapes them.
int StepEventBoundary(uint32_t entity, int32_t eventId, int32_t surface) noexcept;
int LandEventBoundary(uint32_t entity) noexcept;
void SprintBoundary() noexcept;
}

namespace tessaline {
class HostGame;
// The host as the module sees it in the host's own process.
HostGame& DirectHost();
}  // namespace tessaline
