// The footstep event as the module had it before the run-time keys, for step_event_bench's
// ratio. CMake compiles this file against that commit's sources with the module's namespace
// renamed, so both steps link into one program and run the same scene.
#include <benchmark/benchmark.h>

#include "events/footsteps.hpp"
#include "step_scene.hpp"

namespace {

tessaline::bench::Scene& BeforeKeysScene() {
  static tessaline::bench::CheapTickPlatform platform;
  static tessaline::bench::Scene scene(&platform);
  return scene;
}

}  // namespace

void BeforeKeysStepEvents(benchmark::State& state) {
  tessaline::bench::Scene& scene = BeforeKeysScene();
  uint32_t entity = tessaline::bench::Scene::Entity(static_cast<uint32_t>(state.thread_index()));
  tessaline::HandleStepEvent(scene.engine, scene.host, entity, 0, 1);
  tessaline::HandleStepEvent(scene.engine, scene.host, entity, 1, 1);
  int32_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessaline::HandleStepEvent(scene.engine, scene.host, entity, id, 1));
    id ^= 1;
  }
  state.counters["per_event"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BeforeKeysStepBlock(int events) {
  tessaline::bench::Scene& scene = BeforeKeysScene();
  uint32_t entity = tessaline::bench::Scene::Entity(0);
  for (int i = 0; i < events; ++i) {
    benchmark::DoNotOptimize(
        tessaline::HandleStepEvent(scene.engine, scene.host, entity, i & 1, 1));
  }
}
