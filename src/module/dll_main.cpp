// The module's entry point: everything is set up when the host loads it.
#include <cstdint>
#include <string>

#include "events/handler_state.hpp"
#include "events/player_monitor.hpp"
#include "host/code_patch.hpp"
#include "host/host_game.hpp"
#include "module/facts.hpp"
#include "module/redirects.hpp"
#include "module/runtime.hpp"
#include "module/startup.hpp"
#include "platform/os.hpp"

namespace tessaline {

namespace {

uint32_t WorkerThread(void*) {
  try {
    HandlerState& engine = ModuleEngine();
    if (WorkerStartUp(engine, DirectHost())) RunPlayerMonitor(engine, DirectHost());
  } catch (...) {
    // The worker just ends; the redirects keep leaving the host its own sounds.
  }
  return 0;
}

// The redirect and trampoline variable of each hook site, in kHookSites order.
struct HookTarget {
  void (*redirect)();
  void** trampoline;
};
const HookTarget kHookTargets[kHookSiteCount] = {
    {&StepEventRedirect, &stepEventTrampoline},
    {&LandEventRedirect, &landEventTrampoline},
    {&SprintRedirect, &sprintTrampoline},
};

// InstallCodePatch at a hook site, with what became of it told to the log.
void Install(HandlerState& engine, int index) {
  const HookSite& site = kHookSites[index];
  PatchResult result = InstallCodePatch(*engine.platform, site.address, site.bytes, site.length,
                                        reinterpret_cast<const void*>(kHookTargets[index].redirect),
                                        kHookTargets[index].trampoline);
  NoteHook(engine, site, result);
}

void Attach(void* self) noexcept {
  try {
    DisableThreadNotifications(self);
    std::string moduleDirectory = ModuleDirectory(self);
    std::string hostDirectory = ModuleDirectory(nullptr);
    HandlerState& engine = ModuleEngine();
    SetUpRuntime(engine, moduleDirectory);
    InitializeEngine(engine, moduleDirectory, hostDirectory);

    Install(engine, kStepEventHook);
    Install(engine, kLandEventHook);
    if (stepEventTrampoline != nullptr || landEventTrampoline != nullptr) {
      // The host's code now leads into this module: it must never be unloaded under it.
      PinModuleContaining(reinterpret_cast<const void*>(&StepEventRedirect));
    }
    if (stepEventTrampoline != nullptr && landEventTrampoline != nullptr) {
      Install(engine, kSprintHook);
      StartDetachedThread(WorkerThread, nullptr);
    } else if (engine.runtime != nullptr) {
      NoteFact(engine, "a hook was refused: no worker, the host keeps all its own sounds");
    }
    // The log (and the watcher) run even when the hooks were refused, to say so.
    StartRuntime(engine);
  } catch (...) {
    // Whatever failed, the host's load of the library must not.
  }
}

}  // namespace

}  // namespace tessaline

// The system's library entry point (stdcall; reason 1 is process attach). Every other
// reason does nothing, and the answer is always success.
extern "C" __attribute__((stdcall)) int DllMain(void* self, unsigned long reason, void*) {
  constexpr unsigned long kProcessAttach = 1;
  if (reason == kProcessAttach) tessaline::Attach(self);
  return 1;
}

// The static threading runtime can write diagnostics with OutputDebugStringA (only when
// told to, which nothing here does). Its import resolves to this instead, so the module can
// produce no debug output at all.
extern "C" {
static void __attribute__((stdcall)) NoDebugOutput(const char*) {}
extern void(__attribute__((stdcall)) * const noDebugOutputImport)(const char*) asm(
    "__imp__OutputDebugStringA@4");
void(__attribute__((stdcall)) * const noDebugOutputImport)(const char*) = &NoDebugOutput;
}
