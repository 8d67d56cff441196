// Start-up pieces that are plain logic: the module's engine, the directory rule, engine
// initialisation and the worker's start-up sequence. DllMain strings them together.
#pragma once

#include <string>

namespace tessaline {

struct HandlerState;
class HostGame;

// The module's own engine, constructed at load after BuiltInSurfaceNames.
HandlerState& ModuleEngine();

// The text before the last '\' or '/'; empty when there is neither.
std::string DirectoryOf(const std::string& fileName);

// The directory of a loaded module's file (null: the host's executable), however long its
// path; empty when the system cannot tell.
std::string ModuleDirectory(void* module);

// Stores modDir, reads the settings, clears and reads the surface map. With engine.runtime
// (SetUpRuntime, called before it at attach) it also tells the log what it read.
void InitializeEngine(HandlerState& engine, const std::string& moduleDirectory,
                      const std::string& hostDirectory);

// The worker up to its monitor: load the banks, wait for the player, bind, make samples.
// True when the monitor should run.
bool WorkerStartUp(HandlerState& engine, HostGame& host, const char* libraryName = "bass.dll");

}  // namespace tessaline
