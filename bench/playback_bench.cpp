// Cost of one played sound against the floor it cannot go below: taking the lock once and
// drawing three numbers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "audio/playback.hpp"
#include "audio/sound_bank.hpp"
#include "bench_support.hpp"
#include "events/handler_state.hpp"
#include "events/sound_scope.hpp"
#include "host/host_game.hpp"

namespace tessaline {
namespace {

using bench::FlatHost;
using bench::NoOpLibrary;

constexpr uint32_t kCharacter = 0xBB0000;
constexpr uint32_t kMatrix = 0xBB1000;

void SetUpHost(FlatHost& host, float sourceX) {
  host.WriteU8(kActiveCameraIndexAddress, 0);
  host.WriteF32(kCameraPositionXAddress, 0);
  host.WriteF32(kCameraPositionYAddress, 0);
  host.WriteF32(kCameraPositionZAddress, 0);
  host.WriteF32(kCameraFrontXAddress, 0);
  host.WriteF32(kCameraFrontYAddress, 1);
  host.WriteU8(kEffectsVolumeAddress, 64);
  host.WriteU32(kCharacter + kCharacterMatrix, kMatrix);
  host.WriteF32(kMatrix + kMatrixPosition, sourceX);
  host.WriteF32(kMatrix + kMatrixPosition + 4, 4);
  host.WriteF32(kMatrix + kMatrixPosition + 8, 0.5f);
}

// The unavoidable part: an uncontended lock and unlock and three generator outputs.
double FloorNs(int iterations) {
  std::mutex lock;
  std::mt19937 random(7);
  uint32_t sink = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i) {
    lock.lock();
    sink += static_cast<uint32_t>(random());
    sink += static_cast<uint32_t>(random());
    sink += static_cast<uint32_t>(random());
    lock.unlock();
    benchmark::DoNotOptimize(sink);
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() / iterations;
}

// The floor plus what the call must do through its two interfaces: the eleven host reads
// (camera slot, position and front, the character's matrix and position, effects volume)
// and the five library calls. It shows how much of the ratio above is interface cost.
double FloorWithInterfacesNs(HostGame& host, const AudioLibrary& audio, int iterations) {
  std::mutex lock;
  std::mt19937 random(7);
  float sink = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i) {
    sink += host.ReadU8(kActiveCameraIndexAddress);
    sink += host.ReadF32(kCameraPositionXAddress) + host.ReadF32(kCameraPositionYAddress) +
            host.ReadF32(kCameraPositionZAddress);
    uint32_t matrix = host.ReadU32(kCharacter + kCharacterMatrix);
    sink += host.ReadF32(matrix + kMatrixPosition) + host.ReadF32(matrix + kMatrixPosition + 4) +
            host.ReadF32(matrix + kMatrixPosition + 8);
    sink += host.ReadF32(kCameraFrontXAddress) + host.ReadF32(kCameraFrontYAddress);
    sink += host.ReadU8(kEffectsVolumeAddress);
    lock.lock();
    sink += static_cast<float>(random());
    uint32_t channel = audio.BASS_SampleGetChannel(1, 0);
    audio.BASS_ChannelSetAttribute(channel, 2, static_cast<float>(random()));
    audio.BASS_ChannelSetAttribute(channel, 3, sink);
    audio.BASS_ChannelSetAttribute(channel, 1, static_cast<float>(random()));
    audio.BASS_ChannelPlay(channel, 0);
    lock.unlock();
    benchmark::DoNotOptimize(sink);
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() / iterations;
}

void BM_PlayBankSound(benchmark::State& state) {
  FlatHost host;
  SetUpHost(host, 3);
  HandlerState engine(11);
  engine.audio = NoOpLibrary();
  SoundBank bank;
  for (uint32_t i = 1; i <= static_cast<uint32_t>(state.range(0)); ++i)
    bank.takes.push_back(Take{{}, i});
  for (auto _ : state) {
    PlayBankSound(engine, host, bank, 0.6f, kCharacter);
  }
  benchmark::DoNotOptimize(bank.lastIndex);
  // The floor measured in the same run, so both see the same machine state.
  double floor = FloorNs(2000000);
  double perCall = 0;
  {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000000; ++i) PlayBankSound(engine, host, bank, 0.6f, kCharacter);
    perCall =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        2000000;
  }
  state.counters["call_ns"] = perCall;
  state.counters["floor_ns"] = floor;
  state.counters["ratio"] = perCall / floor;
  double withInterfaces = FloorWithInterfacesNs(host, engine.audio, 2000000);
  state.counters["floor_io_ns"] = withInterfaces;
  state.counters["ratio_io"] = perCall / withInterfaces;
}
BENCHMARK(BM_PlayBankSound)->Arg(1)->Arg(2)->Arg(8);

void BM_Floor(benchmark::State& state) {
  std::mutex lock;
  std::mt19937 random(7);
  uint32_t sink = 0;
  for (auto _ : state) {
    lock.lock();
    sink += static_cast<uint32_t>(random());
    sink += static_cast<uint32_t>(random());
    sink += static_cast<uint32_t>(random());
    lock.unlock();
    benchmark::DoNotOptimize(sink);
  }
}
BENCHMARK(BM_Floor);

// The out-of-range exit, which most characters of a crowded scene take.
void BM_PlayBankSoundOutOfRange(benchmark::State& state) {
  FlatHost host;
  SetUpHost(host, 500);
  HandlerState engine(11);
  engine.audio = NoOpLibrary();
  SoundBank bank;
  bank.takes = SampleTakes({1, 2, 3});
  for (auto _ : state) PlayBankSound(engine, host, bank, 0.6f, kCharacter);
}
BENCHMARK(BM_PlayBankSoundOutOfRange);

}  // namespace
}  // namespace tessaline

BENCHMARK_MAIN();
