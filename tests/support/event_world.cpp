/*
 * Builds the event tests' scene on top of MakeAudible, creating the player through the same
 * Character call that tests use for others.
 */
#include "support/event_world.hpp"

#include "support/audible_engine.hpp"

namespace tessaline::test {

EventWorld::EventWorld(uint32_t seed, uint8_t playerSurface,
                       std::initializer_list<SurfaceMapping> mapped)
    : engine(seed, &platform) {
  MakeAudible(engine, host);
  // MakeAudible leaves this bank alone, so it is filled here.
  engine.damageBank.takes = SampleTakes({kDamageTake});
  for (const SurfaceMapping& m : mapped) engine.surfaceMap[m.surface] = m.category;
  engine.settings.Volume = 1.0f;
  player = Character(playerSurface);
  SetPlayer(host, player);
}

uint32_t EventWorld::Character(uint8_t contact) {
  CharacterSetup setup;
  setup.contactSurface = contact;
  return AddCharacter(host, setup);
}

}  // namespace tessaline::test
