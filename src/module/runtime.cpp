/*
 * Creates the optional logging and reload state and drives it from one background thread.
 * SetUpRuntime must come first, as it attaches the state that StartRuntime looks for before
 * starting the thread. The thread then makes a pass, sleeps 100 ms and repeats, each pass watching
 * the files and then writing the log.
 */
#include "module/runtime.hpp"

#include <cstdio>
#include <new>

#include "events/handler_state.hpp"
#include "module/facts.hpp"
#include "module/reload.hpp"

namespace tessaline {

void SetUpRuntime(HandlerState& engine, const std::string& moduleDirectory) {
  RuntimeOptions options =
      ReadRuntimeOptions(*engine.platform, moduleDirectory + "\\Tessaline.ini");
  uint32_t bits = OptionBits(options);
  // With no option set no state is attached, and that null state is what switches the later calls
  // off.
  if (bits == 0) return;
  try {
    AttachRuntime(engine, new RuntimeState(*engine.platform, bits, moduleDirectory));
  } catch (...) {
    return;  // without its state the module runs as with both keys off
  }
  engine.options.store(bits, std::memory_order_relaxed);
  char text[96];
  std::snprintf(text, sizeof text, "Tessaline: Log=%u LiveReload=%u", options.logLevel,
                options.liveReload ? 1u : 0u);
  NoteFact(engine, text);
}

// Nothing here waits for a running pass, so the caller must make sure that none is using the
// state.
void DeleteRuntime(HandlerState& engine) {
  RuntimeState* state = RuntimeOf(engine);
  AttachRuntime(engine, nullptr);
  delete state;
}

namespace {

void WriteLog(RuntimeState& state, uint64_t now) {
  if ((state.options & (kOptionLogFailures | kOptionLogSounds)) == 0) {
    std::lock_guard<std::mutex> hold(state.factsLock);
    state.facts.clear();  // LiveReload alone writes no file
    return;
  }
  std::string text;
  std::vector<std::pair<uint64_t, std::string>> facts;
  {
    std::lock_guard<std::mutex> hold(state.factsLock);
    // Swapping the list out keeps the lock short; formatting and file writing happen without it.
    facts.swap(state.facts);
  }
  // Facts and decisions interleaved by time, so the file reads in the order things happened.
  size_t nextFact = 0;
  SoundDecision decision;
  while (state.ring.Pop(decision)) {
    // On equal ticks the fact goes first. Facts at 10 and 30 with a decision at 20 come out as 10,
    // 20, 30.
    while (nextFact < facts.size() && facts[nextFact].first <= decision.tickMs) {
      text += facts[nextFact++].second;
    }
    text += FormatDecision(decision, state.startTick, state.names.NameOf(decision.file));
    // Writing out past 64 KiB keeps a long backlog from piling up in memory.
    if (text.size() > 64 * 1024) {
      state.log.Write(text);
      text.clear();
    }
  }
  while (nextFact < facts.size()) text += facts[nextFact++].second;
  if (uint32_t dropped = state.ring.TakeDropped()) {
    text += Stamp(state.startTick, now) + std::to_string(dropped) +
            " sound decisions dropped: the log's ring was full\r\n";
  }
  // Refusals are reported at most once a second; until then they go on adding up in the counter.
  if (now >= state.lastChannelReport + 1000) {
    if (uint32_t refused = state.refusedChannels.exchange(0, std::memory_order_relaxed)) {
      text += Stamp(state.startTick, now) + "the audio library gave no channel " +
              std::to_string(refused) + " time(s) since the last report\r\n";
      state.lastChannelReport = now;
    }
  }
  state.log.Write(text);
}

uint32_t RuntimeThread(void* argument) {
  HandlerState& engine = *static_cast<HandlerState*>(argument);
  for (;;) {
    RuntimePass(engine);
    engine.platform->SleepMs(100);
  }
}

}  // namespace

void RuntimePass(HandlerState& engine) noexcept {
  try {
    RuntimeState* state = RuntimeOf(engine);
    if (state == nullptr) return;
    uint64_t now = engine.platform->TickMs();
    // Watching comes first, so the facts of a reload reach the log in the same pass.
    WatchFiles(engine, now);
    WriteLog(*state, now);
  } catch (...) {
    // The runtime thread must not end by an exception: that would end the host.
  }
}

void StartRuntime(HandlerState& engine) {
  RuntimeState* state = RuntimeOf(engine);
  if (state == nullptr) return;
  // Begin finishes before the thread exists, because LogFile has no lock of its own.
  if ((state->options & (kOptionLogFailures | kOptionLogSounds)) != 0) state->log.Begin();
  StartDetachedThread(RuntimeThread, &engine);
}

}  // namespace tessaline
