// The run-time keys' start and their thread: the state made at attach, and the thread's
// passes that write the log and reload what changed. Nothing runs while both keys are off.
#pragma once

#include <string>

#include "module/reload.hpp"
#include "module/runtime_state.hpp"

namespace tessaline {

// Reads the two keys from moduleDirectory's Tessaline.ini; when either is set, makes
// engine.runtime and sets engine.options. Otherwise changes nothing at all.
void SetUpRuntime(HandlerState& engine, const std::string& moduleDirectory);
void DeleteRuntime(HandlerState& engine);

// One round of the runtime thread: the log written, the files checked, reloads made, old
// samples freed when due. The thread runs it every 100 ms.
void RuntimePass(HandlerState& engine) noexcept;
// Starts the runtime thread when engine.runtime exists.
void StartRuntime(HandlerState& engine);

}  // namespace tessaline
