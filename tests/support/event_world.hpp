// The scene the event tests start from: an audible engine on a test clock and one simulated
// host, Volume 1, the hard-landing bank of one take, the given surface ids mapped to their
// categories, and the player standing on its own surface.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/doubles/test_platform.hpp"
#include "events/handler_state.hpp"
#include "support/sim_host.hpp"

namespace tessaline::test {

constexpr uint32_t kDamageTake = 2001;  // the hard-landing bank's one sample

struct SurfaceMapping {
  uint32_t surface;
  uint8_t category;
};

struct EventWorld {
  EventWorld(uint32_t seed, uint8_t playerSurface, std::initializer_list<SurfaceMapping> mapped);
  // A character standing on contact.
  uint32_t Character(uint8_t contact);

  TestPlatform platform;
  HandlerState engine;
  SimulatedHost host;
  uint32_t player = 0;
};

}  // namespace tessaline::test
