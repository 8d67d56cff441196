/*
 * Finds which of the module's sounds a set of settings leaves without any volume, by running the
 * module's own handlers against a simulated host. World wires the engine to the three audio
 * functions below, which note the loudest volume each sample is played at. Each Judge function
 * sets up a situation in host memory, clears that note, fires a handler for a number of draws and
 * reads the note back. A sound occurs when some situation calls for it, and is audible once a
 * single draw plays above zero. The note is one global, so two judgements must not run at the same
 * time.
 */
#include "audibility.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "audio/sound_bank.hpp"
#include "catalog/sound_categories.hpp"
#include "common/host_sim/host_records.hpp"
#include "events/footsteps.hpp"
#include "events/handler_state.hpp"
#include "events/landing.hpp"
#include "events/player_monitor.hpp"
#include "events/sprint_steps.hpp"
#include "host/host_game.hpp"
#include "platform/os.hpp"

namespace tessaline {

// Indexed by the value of ModuleSound, like occurs and audible, so the entries must keep the order
// of that enum. The second value is the fromHost flag that Audibility::Any filters by.
const ModuleSoundInfo kModuleSounds[kModuleSoundCount] = {
    {"the player's walking steps", true},
    {"the player's running steps", true},
    {"the player's sprinting steps", true},
    {"the player's sprint-animation steps", true},
    {"the player's landings", false},
    {"the player's hard landings", false},
    {"the player's jumps", false},
    {"other characters' walking steps", true},
    {"other characters' running steps", true},
    {"other characters' sprinting steps", true},
    {"other characters' landings", true},
    {"other characters' hard landings", false},
};

// With fromHostOnly, an audible sound whose flag is false, such as the player's jump, does not
// count and the search goes on.
bool Audibility::Any(bool fromHostOnly) const {
  for (int s = 0; s < kModuleSoundCount; ++s) {
    if (audible[s] && (!fromHostOnly || kModuleSounds[s].fromHost)) return true;
  }
  return false;
}

// A sound that never occurs is not named: hard landings that no tried fall can reach are absent,
// not silenced.
std::vector<std::string> Audibility::Silenced() const {
  std::vector<std::string> names;
  for (int s = 0; s < kModuleSoundCount; ++s) {
    if (occurs[s] && !audible[s]) names.push_back(kModuleSounds[s].name);
  }
  return names;
}

namespace {

// A sparse host memory: zero wherever nothing was written.
class MemoryHost : public HostGame {
 public:
  uint8_t ReadU8(uint32_t address) override {
    // Looked up with find, so that reading an unwritten address does not add it to the map.
    auto found = bytes_.find(address);
    return found == bytes_.end() ? 0 : found->second;
  }
  uint32_t ReadU32(uint32_t address) override {
    uint32_t value = 0;
    // Little-endian: the byte at the highest address is read first and ends up on top, so 78 56 34
    // 12 in hex gives 0x12345678. WriteU32 splits a value in the same order.
    for (int i = 3; i >= 0; --i) value = value << 8 | ReadU8(address + static_cast<uint32_t>(i));
    return value;
  }
  float ReadF32(uint32_t address) override {
    uint32_t bits = ReadU32(address);
    float value;
    // Copying the bytes keeps the exact bit pattern; a pointer cast would break the aliasing
    // rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // The character is ignored, so everyone gets the same answer. It is 0 except while
  // JudgeSprintAnimation runs.
  uint32_t FindAnimation(uint32_t, const char* name) override {
    for (const char* sprint : kSprintAnimations) {
      if (std::strcmp(name, sprint) == 0) return sprintAssociation;
    }
    return 0;
  }
  void WriteU8(uint32_t address, uint8_t value) { bytes_[address] = value; }
  void WriteU32(uint32_t address, uint32_t value) {
    for (int i = 0; i < 4; ++i) WriteU8(address + static_cast<uint32_t>(i), value >> (8 * i));
  }
  void WriteF32(uint32_t address, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(address, bits);
  }
  uint32_t Allocate(uint32_t size) {
    uint32_t block = next_;
    // Rounds the size up to a multiple of 16, so a block of 20 bytes takes 32 and the next one
    // starts clear of it. Nothing is ever given back.
    next_ += (size + 15u) & ~15u;
    return block;
  }

  uint32_t sprintAssociation = 0;  // what FindAnimation answers for a sprint animation

 private:
  std::unordered_map<uint32_t, uint8_t> bytes_;
  uint32_t next_ = 0x20000000;
};

// Time stands still and sleeping takes none: the monitor's passes run back to back.
class StillPlatform : public Platform {
 public:
  uint64_t TickMs() override { return 1000; }
  void SleepMs(uint32_t) override {}
};

// The library's side: every sample gives a channel, and the loudest volume set on a played
// channel of each sample is kept. One doctor judges at a time, on one thread.
constexpr uint32_t kTakeSample = 1;
// A number of its own for the hard-landing sample lets one landing call show both sounds apart.
constexpr uint32_t kDamageSample = 2;
// The entries of loudest are indexed by sample number, 1 and 2; entry 0 stays unused.
struct Heard {
  uint32_t channelSample = 0;
  float volume = 0;
  float loudest[3] = {};
};
// Global because the audio functions are plain functions and are handed no object to write to.
Heard heard;

// The sample's number doubles as its channel, which is how Play knows what it is playing. The
// volume starts at 0, so a sound played without one being set counts as silent.
uint32_t TESSALINE_STDCALL GetChannel(uint32_t sample, int32_t) {
  heard.channelSample = sample;
  heard.volume = 0;
  return sample;
}
// Ignores which channel is meant, so it relies on a channel being fetched, set and played before
// the next is fetched. Attributes other than the volume are accepted and dropped.
int32_t TESSALINE_STDCALL SetAttribute(uint32_t, uint32_t attrib, float value) {
  if (attrib == kBassAttribVol) heard.volume = value;
  return 1;
}
// The volume is taken here and not when it is set, so a channel that is prepared but never played
// leaves no mark. The bound protects the three entries of loudest.
int32_t TESSALINE_STDCALL Play(uint32_t channel, int32_t) {
  if (channel < 3 && heard.volume > heard.loudest[channel]) heard.loudest[channel] = heard.volume;
  return 1;
}

// Draws per case: the volume variation may set most sounds to 0, and one heard is enough.
constexpr int kDraws = 64;

struct World {
  // Declared before engine, which is given its address: members are destroyed in reverse order, so
  // the platform outlives the engine.
  StillPlatform platform;
  MemoryHost host;
  std::unique_ptr<HandlerState> engine;
  uint32_t player = 0, other = 0, otherEntity = 0, playerEntity = 0;
  // The surface id of the loudest ground but water: the ground only scales a sound.
  std::vector<int> grounds;

  explicit World(const EngineSettings& settings)
      : engine(std::make_unique<HandlerState>(1u, &platform)) {
    HandlerState& e = *engine;
    e.settings = settings;
    e.audio.BASS_SampleGetChannel = GetChannel;
    e.audio.BASS_ChannelSetAttribute = SetAttribute;
    e.audio.BASS_ChannelPlay = Play;
    // Every bank gets a take, so that silence can only come from the settings and not from a
    // missing file.
    for (CategoryBanks& banks : e.categoryBanks) {
      for (int slot = 0; slot < kSlotCount; ++slot)
        BankAt(banks, slot).takes = SampleTakes({kTakeSample});
    }
    e.damageBank.takes = SampleTakes({kDamageSample});
    // The starting pick must not be water, because the loop below never replaces it when no other
    // ground is louder.
    int water = FindSoundCategory("water"), loudest = water == 0 ? 1 : 0;
    for (int c = 0; c < kCategoryCount; ++c) {
      // Surface c + 1 stands for category c, which is why the loudest category also has 1 added
      // when it is stored in grounds.
      e.surfaceMap[static_cast<size_t>(c + 1)] = static_cast<uint8_t>(c);
      // The factors the handlers play with: the settings' own, [Grounds] included.
      if (c != water && settings.Grounds[c] > settings.Grounds[loudest]) loudest = c;
    }
    grounds.push_back(loudest + 1);
    e.audioReady.store(true);
    // Everyone at the camera, with the effects at full: the loudest any sound can be.
    host_records::SetCamera(host, 0, 0, 0, 0, 0, 1);
    host_records::SetActiveCamera(host, 0);
    host_records::SetEffectsVolume(host, 64);
    player = host_records::AddCharacter(host, host_records::CharacterSetup{});
    other = host_records::AddCharacter(host, host_records::CharacterSetup{});
    host_records::SetPlayer(host, player);
    playerEntity = host_records::AddAudioEntity(host, player);
    otherEntity = host_records::AddAudioEntity(host, other);
  }

  // Writes all four values at once, so nothing is left over from the case before. The speed is
  // divided by 50 for the host's velocity: 4.5 is stored as 0.09.
  void Stand(uint32_t character, int surface, float speed, int32_t moveState, uint32_t flags) {
    host_records::SetContactSurface(host, character, static_cast<uint8_t>(surface));
    host_records::SetVelocity(host, character, speed / 50.0f, 0, 0);
    host_records::SetMoveState(host, character, moveState);
    host_records::SetStateFlags(host, character, flags);
  }
  static void Clear() { heard = Heard{}; }
};

// Ground speeds from standstill past a sprint: a grid, and each point of the volume curve
// and each gait boundary with the speed just above it.
std::vector<float> StepSpeeds() {
  std::vector<float> speeds;
  // 49 speeds from 0 to 12 in steps of 0.25.
  for (int quarter = 0; quarter <= 48; ++quarter) speeds.push_back(static_cast<float>(quarter) / 4);
  for (float point : {1.4f, kRunSpeed, 4.5f, kSprintSpeed, 7.5f}) {
    speeds.push_back(point);
    // The very next float above the point, so both sides of a boundary are tried whichever way the
    // handler compares.
    speeds.push_back(std::nextafter(point, 100.0f));
  }
  return speeds;
}

void JudgeSteps(World& w, Audibility& a) {
  // In the order of the gait numbers, since ClassifyGait's result is used as the index.
  const ModuleSound playerGaits[3] = {ModuleSound::kPlayerWalk, ModuleSound::kPlayerRun,
                                      ModuleSound::kPlayerSprint};
  const ModuleSound otherGaits[3] = {ModuleSound::kOtherWalk, ModuleSound::kOtherRun,
                                     ModuleSound::kOtherSprint};
  int eventId = 0;
  for (int who = 0; who < 2; ++who) {
    uint32_t character = who == 0 ? w.player : w.other;
    uint32_t entity = who == 0 ? w.playerEntity : w.otherEntity;
    const ModuleSound* gaits = who == 0 ? playerGaits : otherGaits;
    for (int32_t moveState : {0, kRunMoveState, kSprintMoveState}) {
      for (float speed : StepSpeeds()) {
        for (int surface : w.grounds) {
          w.Stand(character, surface, speed, moveState, kStateOnGround);
          // The gait is worked out from the speed read back from host memory, and it decides which
          // sound this case is judged for.
          int gait = ClassifyGait(moveState, GroundSpeed(w.host, character));
          size_t sound = static_cast<size_t>(gaits[gait]);
          a.occurs[sound] = true;
          // One audible case settles a sound, so later ones only need to mark it as occurring.
          if (a.audible[sound]) continue;
          World::Clear();
          for (int draw = 0; draw < kDraws && heard.loudest[kTakeSample] <= 0; ++draw) {
            // The event id alternates between 0 and 1 from draw to draw, so neither value is left
            // out. The loop ends at the first draw that is heard.
            HandleStepEvent(*w.engine, w.host, entity, eventId++ & 1, surface);
          }
          if (heard.loudest[kTakeSample] > 0) a.audible[sound] = true;
        }
      }
    }
  }
}

void JudgeLandings(World& w, Audibility& a) {
  const size_t playerLanding = static_cast<size_t>(ModuleSound::kPlayerLanding);
  const size_t playerHard = static_cast<size_t>(ModuleSound::kPlayerHardLanding);
  const size_t otherLanding = static_cast<size_t>(ModuleSound::kOtherLanding);
  const size_t otherHard = static_cast<size_t>(ModuleSound::kOtherHardLanding);
  std::vector<float> fallSpeeds;
  for (int fall = 0; fall <= 60; ++fall) fallSpeeds.push_back(static_cast<float>(fall));
  float hard = w.engine->settings.HardFallSpeed;
  // The threshold itself is tried too. At 80 it lies above the grid's 60, and without this no fall
  // would count as hard. Infinite, negative and NaN thresholds are left out, and against a NaN the
  // comparison below is always false.
  if (std::isfinite(hard) && hard >= 0) fallSpeeds.push_back(hard);
  for (int surface : w.grounds) {
    // The player's, from the monitor, at every fall speed.
    w.Stand(w.player, surface, 0, 0, kStateOnGround);
    for (float fall : fallSpeeds) {
      a.occurs[playerLanding] = true;
      bool isHard = fall >= hard;
      if (isHard) a.occurs[playerHard] = true;
      // Skips a fall only when it has nothing left to show: a soft one needs just the plain
      // landing settled, a hard one both.
      if (a.audible[playerLanding] && (!isHard || a.audible[playerHard])) continue;
      World::Clear();
      // Runs all the draws without stopping early, because two samples are being watched and the
      // first one heard says nothing about the other.
      for (int draw = 0; draw < kDraws; ++draw)
        PlayLanding(*w.engine, w.host, w.player, fall, true);
      if (heard.loudest[kTakeSample] > 0) a.audible[playerLanding] = true;
      if (heard.loudest[kDamageSample] > 0) a.audible[playerHard] = true;
    }
    // Another character's, from the host's landing event.
    w.Stand(w.other, surface, 0, 0, kStateOnGround);
    a.occurs[otherLanding] = true;
    // The host's landing event passes no fall speed, so whether it can be hard depends only on the
    // fixed kHostLandingFallSpeed. With a threshold above it, this sound never occurs.
    if (kHostLandingFallSpeed >= hard) a.occurs[otherHard] = true;
    World::Clear();
    for (int draw = 0; draw < kDraws; ++draw) HandleLandEvent(*w.engine, w.host, w.otherEntity);
    if (heard.loudest[kTakeSample] > 0) a.audible[otherLanding] = true;
    if (heard.loudest[kDamageSample] > 0) a.audible[otherHard] = true;
  }
}

void JudgeJumps(World& w, Audibility& a) {
  const size_t jump = static_cast<size_t>(ModuleSound::kPlayerJump);
  a.occurs[jump] = true;
  for (int surface : w.grounds) {
    World::Clear();
    for (int draw = 0; draw < kDraws && heard.loudest[kTakeSample] <= 0; ++draw) {
      // A take-off: airborne on the first pass, rising faster than a jump.
      w.Stand(w.player, surface, 0, 0, kStateBit200);
      // Has to follow Stand, which sets the velocity to zero. The extra 1 puts the rise clearly
      // above kJumpSpeed.
      host_records::SetVelocity(w.host, w.player, 0, 0, (kJumpSpeed + 1.0f) / 50.0f);
      // A new monitor for each draw, so that every pass is a first pass and no earlier take-off is
      // remembered.
      PlayerMonitor monitor;
      PlayerMonitorPass(*w.engine, w.host, monitor);
    }
    if (heard.loudest[kTakeSample] > 0) {
      a.audible[jump] = true;
      return;
    }
  }
}

void JudgeSprintAnimation(World& w, Audibility& a) {
  const size_t sound = static_cast<size_t>(ModuleSound::kPlayerSprintAnimation);
  a.occurs[sound] = true;
  // From here on FindAnimation reports a sprint animation; the passes before this one ran without
  // it.
  w.host.sprintAssociation = host_records::AddAssociation(w.host, 1.0f, 0.4f, 1.0f);
  for (float speed : StepSpeeds()) {
    if (a.audible[sound]) break;
    for (int surface : w.grounds) {
      w.Stand(w.player, surface, speed, kSprintMoveState, kStateOnGround);
      World::Clear();
      for (int draw = 0; draw < kDraws && heard.loudest[kTakeSample] <= 0; ++draw) {
        // Tracked at 0.4 of the animation, then past its mark at 0.5.
        w.engine->sprint.trackedSprint.store(0);
        host_records::SetAssociationTime(w.host, w.host.sprintAssociation, 0.4f);
        // Two checks make one draw: the first sees the animation before the mark, the second after
        // it. The tracked sprint is cleared before them so that no draw starts from the last one's
        // state.
        CheckSprintSteps(*w.engine, w.host);
        host_records::SetAssociationTime(w.host, w.host.sprintAssociation, 0.6f);
        CheckSprintSteps(*w.engine, w.host);
      }
      if (heard.loudest[kTakeSample] > 0) {
        a.audible[sound] = true;
        break;
      }
    }
  }
  // Puts the world back as it was, with no sprint animation and none tracked.
  w.host.sprintAssociation = 0;
  w.engine->sprint.trackedSprint.store(0);
}

}  // namespace

// All four passes share one world built from these settings. Each sound's flags are set by one
// pass alone and only ever to true, so no pass undoes another's result.
Audibility JudgeAudibility(const EngineSettings& settings) {
  Audibility a;
  World world(settings);
  JudgeSteps(world, a);
  JudgeLandings(world, a);
  JudgeJumps(world, a);
  JudgeSprintAnimation(world, a);
  return a;
}

}  // namespace tessaline
