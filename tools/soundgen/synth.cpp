#include "soundgen/synth.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <variant>

#include "catalog/sound_categories.hpp"
#include "soundgen/dsp.hpp"
#include "soundgen/foot.hpp"
#include "soundgen/models.hpp"

namespace tessaline::soundgen {

namespace {

using Model = std::variant<Floor, Aggregate, Water, Mud>;

struct Material {
  const char* category;  // the row of the module's category table it is
  Model model;
  Voicing voicing;
};

// One row per sound category, in the module's category order: kMaterials[i] is the sound of
// SoundCategoryTable[i].
const Material kMaterials[kCategoryCount] = {
    {.category = "concrete",
     .model = Floor{.modes = {.count = 12,
                              .lowHz = 250,
                              .highHz = 3000,
                              .tauS = 0.012,
                              .tauTilt = 0.3,
                              .gain = 0.35},
                    .thump = {.count = 4, .lowHz = 70, .highHz = 220, .tauS = 0.025, .gain = 0.1},
                    .shoe = {.contactS = 0.0016,
                             .noise = 0.5,
                             .noiseTauS = 0.01,
                             .click = 0.12,
                             .clickTopHz = 2200},
                    .grit = {.gain = 0.3, .lowHz = 900, .highHz = 5500},
                    .looseGrit = GrainSet{.ratePerS = 320,
                                          .lowHz = 1800,
                                          .highHz = 5000,
                                          .tauLowS = 0.001,
                                          .tauHighS = 0.003,
                                          .gain = 0.35,
                                          .skew = 2.5}},
     .voicing = {.contactScale = 1.2,
                 .dampingScale = 0.5,
                 .pitchScale = 1.34,
                 .grainRateScale = 0.352,
                 .modeCountScale = 1.4,
                 .bodyGainScale = 1,
                 .gritGainScale = 0.3,
                 .frictionDb = -45.6,
                 .rollOffScale = 0.35,
                 .heelToBallScale = 0.4,
                 .tiltDb = -9,
                 .lowCutHz = 181,
                 .gaitTiltDb = 5}},
    {.category = "dirt",
     .model =
         Aggregate{.grains = {.ratePerS = 650,
                              .lowHz = 500,
                              .highHz = 2500,
                              .tauLowS = 0.009,
                              .tauHighS = 0.03,
                              .gain = 0.6,
                              .skew = 2.0},
                   .fine = GrainSet{.ratePerS = 200,
                                    .lowHz = 1500,
                                    .highHz = 3500,
                                    .tauLowS = 0.003,
                                    .tauHighS = 0.009,
                                    .gain = 0.2,
                                    .skew = 2.0},
                   .drivePower = 0.9,
                   .bed = {.gain = 0.35, .lowHz = 250, .highHz = 1600},
                   .bedWobble = 0.6,
                   .thump = {.count = 12, .lowHz = 75, .highHz = 180, .tauS = 0.09, .gain = 9.6},
                   .contactS = 0.007},
     .voicing = {.contactScale = 0.939,
                 .dampingScale = 1,
                 .pitchScale = 0.486,
                 .grainRateScale = 0.322,
                 .modeCountScale = 1,
                 .bodyGainScale = 1,
                 .gritGainScale = 1,
                 .frictionDb = -23.8,
                 .rollOffScale = 1.28,
                 .tiltDb = -21,
                 .lowCutHz = 114,
                 .gaitTiltDb = 9}},
    {.category = "glass",
     .model = Floor{.modes = {.count = 16,
                              .lowHz = 2000,
                              .highHz = 10000,
                              .tauS = 0.025,
                              .tauTilt = 0.2,
                              .gain = 0.8},
                    .thump = {.count = 3, .lowHz = 150, .highHz = 350, .tauS = 0.015, .gain = 0.35},
                    .shoe = {.contactS = 0.0006,
                             .noise = 0.3,
                             .noiseTauS = 0.006,
                             .click = 0.15,
                             .clickTopHz = 8000},
                    .grit = {.gain = 0.12, .lowHz = 3000, .highHz = 11000},
                    .looseGrit = GrainSet{.ratePerS = 140,
                                          .lowHz = 4000,
                                          .highHz = 10000,
                                          .tauLowS = 0.0008,
                                          .tauHighS = 0.002,
                                          .gain = 0.25,
                                          .skew = 2.0}},
     .voicing = {}},
    {.category = "grass",
     .model =
         Aggregate{.grains = {.ratePerS = 260,
                              .lowHz = 3000,
                              .highHz = 8000,
                              .tauLowS = 0.003,
                              .tauHighS = 0.009,
                              .gain = 0.4,
                              .skew = 3.0},
                   .drivePower = 0.4,
                   .bed = {.gain = 0.3, .lowHz = 3000, .highHz = 12000},
                   .bedWobble = 0.9,
                   .thump = {.count = 2, .lowHz = 70, .highHz = 140, .tauS = 0.09, .gain = 0.35},
                   .contactS = 0.009},
     .voicing = {.contactScale = 0.463,
                 .dampingScale = 1,
                 .pitchScale = 1.6,
                 .grainRateScale = 0.847,
                 .modeCountScale = 0.759,
                 .bodyGainScale = 0.268,
                 .gritGainScale = 0.568,
                 .frictionDb = -12,
                 .rollOffScale = 1.27,
                 .tiltDb = -24,
                 .lowCutHz = 130,
                 .gaitTiltDb = 5.1}},
    {.category = "gravel",
     .model =
         Aggregate{.grains = {.ratePerS = 900,
                              .lowHz = 1100,
                              .highHz = 3800,
                              .tauLowS = 0.002,
                              .tauHighS = 0.007,
                              .gain = 0.55,
                              .skew = 2.0},
                   .fine = GrainSet{.ratePerS = 500,
                                    .lowHz = 3000,
                                    .highHz = 7000,
                                    .tauLowS = 0.0008,
                                    .tauHighS = 0.002,
                                    .gain = 0.2,
                                    .skew = 2.0},
                   .drivePower = 0.8,
                   .bed = {.gain = 0.06, .lowHz = 1000, .highHz = 4000},
                   .bedWobble = 0.7,
                   .thump = {.count = 2, .lowHz = 90, .highHz = 170, .tauS = 0.025, .gain = 0.7},
                   .contactS = 0.006},
     .voicing = {.contactScale = 2.86,
                 .dampingScale = 2.17,
                 .pitchScale = 0.298,
                 .grainRateScale = 0.183,
                 .modeCountScale = 0.917,
                 .bodyGainScale = 2.03,
                 .gritGainScale = 2.78,
                 .frictionDb = -16.9,
                 .rollOffScale = 1.43,
                 .tiltDb = -8.08,
                 .lowCutHz = 34.8,
                 .gaitTiltDb = 14}},
    {.category = "metal",
     .model = Floor{.modes = {.count = 40,
                              .lowHz = 400,
                              .highHz = 9000,
                              .tauS = 0.055,
                              .tauTilt = 0.3,
                              .gain = 2.0},
                    .thump = {.count = 2, .lowHz = 90, .highHz = 200, .tauS = 0.02, .gain = 0.25},
                    .shoe = {.contactS = 0.0005,
                             .noise = 0.7,
                             .noiseTauS = 0.035,
                             .click = 0.15,
                             .clickTopHz = 5000},
                    .grit = {.gain = 0.1, .lowHz = 2000, .highHz = 8000}},
     .voicing = {.contactScale = 0.49,
                 .dampingScale = 0.716,
                 .pitchScale = 1.62,
                 .grainRateScale = 0.498,
                 .modeCountScale = 2.21,
                 .bodyGainScale = 1.26,
                 .gritGainScale = 0.725,
                 .frictionDb = -23.8,
                 .rollOffScale = 0.374,
                 .tiltDb = -21,
                 .lowCutHz = 150,
                 .gaitTiltDb = 5.31}},
    {.category = "metal_grate",
     .model = Floor{.modes = {.count = 22,
                              .lowHz = 600,
                              .highHz = 8000,
                              .tauS = 0.03,
                              .tauTilt = 0.35,
                              .gain = 1.2},
                    .thump = {.count = 2, .lowHz = 90, .highHz = 200, .tauS = 0.02, .gain = 0.3},
                    .shoe = {.contactS = 0.0009,
                             .noise = 0.6,
                             .noiseTauS = 0.02,
                             .click = 0.2,
                             .clickTopHz = 5500},
                    .grit = {.gain = 0.8, .lowHz = 2000, .highHz = 8000},
                    .rattle = Rattle{.hitsPerContact = 5,
                                     .modes = {.count = 8,
                                               .lowHz = 1200,
                                               .highHz = 6500,
                                               .tauS = 0.02,
                                               .tauTilt = 0.2,
                                               .gain = 2.0}}},
     .voicing = {.contactScale = 0.35,
                 .dampingScale = 1.54,
                 .pitchScale = 0.833,
                 .grainRateScale = 0.684,
                 .modeCountScale = 2.67,
                 .bodyGainScale = 2.08,
                 .gritGainScale = 0.243,
                 .frictionDb = -22.3,
                 .rollOffScale = 0.4,
                 .heelToBallScale = 1.71,
                 .tiltDb = -6.09,
                 .lowCutHz = 80,
                 .gaitTiltDb = 5}},
    {.category = "mud",
     .model = Mud{},
     .voicing = {.contactScale = 1,
                 .dampingScale = 1.73,
                 .pitchScale = 1.34,
                 .grainRateScale = 1.98,
                 .modeCountScale = 0.645,
                 .bodyGainScale = 0.795,
                 .gritGainScale = 0.441,
                 .frictionDb = -21.9,
                 .rollOffScale = 1.37,
                 .tiltDb = -8.21,
                 .lowCutHz = 102,
                 .gaitTiltDb = 5}},
    {.category = "rubber",
     .model = Floor{.modes = {.count = 6,
                              .lowHz = 150,
                              .highHz = 700,
                              .tauS = 0.012,
                              .tauTilt = 0.2,
                              .gain = 0.6},
                    .thump = {.count = 4, .lowHz = 50, .highHz = 140, .tauS = 0.03, .gain = 0.1},
                    .shoe = {.contactS = 0.004,
                             .noise = 1.5,
                             .noiseTauS = 0.015,
                             .click = 0.1,
                             .clickTopHz = 600},
                    .grit = {.gain = 0.04, .lowHz = 250, .highHz = 1200}},
     .voicing = {.contactScale = 1.75,
                 .dampingScale = 0.971,
                 .pitchScale = 3.28,
                 .grainRateScale = 1,
                 .modeCountScale = 1.86,
                 .bodyGainScale = 1,
                 .gritGainScale = 1.29,
                 .frictionDb = -45.9,
                 .rollOffScale = 0.943,
                 .tiltDb = -6.34,
                 .lowCutHz = 123,
                 .gaitTiltDb = 5}},
    {.category = "sand",
     .model =
         Aggregate{.grains = {.ratePerS = 15000,
                              .lowHz = 390,
                              .highHz = 1300,
                              .tauLowS = 0.00005,
                              .tauHighS = 0.00015,
                              .gain = 0.12,
                              .skew = 1.5},
                   .drivePower = 1.5,
                   .bed = {.gain = 0.01, .lowHz = 130, .highHz = 1040},
                   .bedWobble = 0.4,
                   .thump = {.count = 8, .lowHz = 16, .highHz = 31, .tauS = 0.0045, .gain = 0.046},
                   .contactS = 0.0154},
     .voicing = {.contactScale = 1,
                 .dampingScale = 1,
                 .pitchScale = 1,
                 .grainRateScale = 0.563,
                 .modeCountScale = 1,
                 .bodyGainScale = 1,
                 .gritGainScale = 1,
                 .frictionDb = -17,
                 .rollOffScale = 0.4,
                 .heelToBallScale = 0.612,
                 .tiltDb = -21.8,
                 .lowCutHz = 0,
                 .gaitTiltDb = 11.6}},
    {.category = "tile",
     .model = Floor{.modes = {.count = 24,
                              .lowHz = 800,
                              .highHz = 6000,
                              .tauS = 0.025,
                              .tauTilt = 0.3,
                              .gain = 1.6},
                    .thump = {.count = 3, .lowHz = 110, .highHz = 300, .tauS = 0.026, .gain = 0.7},
                    .shoe = {.contactS = 0.0011,
                             .noise = 0.4,
                             .noiseTauS = 0.008,
                             .click = 0.15,
                             .clickTopHz = 4500},
                    .grit = {.gain = 0.48, .lowHz = 1500, .highHz = 7000},
                    .looseGrit = GrainSet{.ratePerS = 960,
                                          .lowHz = 2500,
                                          .highHz = 7000,
                                          .tauLowS = 0.001,
                                          .tauHighS = 0.002,
                                          .gain = 1.6,
                                          .skew = 2.5}},
     .voicing = {.contactScale = 1.1,
                 .dampingScale = 0.8,
                 .pitchScale = 0.571,
                 .grainRateScale = 4,
                 .modeCountScale = 3,
                 .bodyGainScale = 0.75,
                 .gritGainScale = 1,
                 .frictionDb = -27,
                 .rollOffScale = 0.35,
                 .heelToBallScale = 0.63,
                 .tiltDb = -15.1,
                 .lowCutHz = 103,
                 .gaitTiltDb = 7,
                 .gaitBodyDrop = 0.2}},
    {.category = "water",
     .model = Water{},
     .voicing = {.pitchScale = 0.769,
                 .modeCountScale = 1.5,
                 .bodyGainScale = 0.48,
                 .gritGainScale = 0.6,
                 .frictionDb = -38.5,
                 .lowCutHz = 70,
                 .gaitTiltDb = 12}},
    {.category = "wood",
     .model = Floor{.modes = {.count = 12,
                              .lowHz = 180,
                              .highHz = 1400,
                              .tauS = 0.03,
                              .tauTilt = 0.4,
                              .gain = 2.0},
                    .thump = {.count = 2, .lowHz = 70, .highHz = 140, .tauS = 0.03, .gain = 0.5},
                    .shoe = {.contactS = 0.0026,
                             .noise = 0.35,
                             .noiseTauS = 0.012,
                             .click = 0.12,
                             .clickTopHz = 1500},
                    .grit = {.gain = 0.06, .lowHz = 600, .highHz = 3200}},
     .voicing = {.contactScale = 1.46,
                 .dampingScale = 1.6,
                 .pitchScale = 1.03,
                 .grainRateScale = 1.13,
                 .modeCountScale = 0.508,
                 .bodyGainScale = 3.12,
                 .gritGainScale = 7.61,
                 .frictionDb = -45,
                 .rollOffScale = 0.591,
                 .tiltDb = -9.55,
                 .lowCutHz = 242,
                 .gaitTiltDb = 5}},
};

// The hard landing's, which is no category's.
const Voicing kFallVoicing{.contactScale = 1,
                           .dampingScale = 0.923,
                           .pitchScale = 0.692,
                           .grainRateScale = 0.714,
                           .modeCountScale = 0.31,
                           .bodyGainScale = 0.529,
                           .gritGainScale = 0.1,
                           .frictionDb = -79.4,
                           .rollOffScale = 0.42,
                           .tiltDb = -21,
                           .lowCutHz = 120,
                           .gaitTiltDb = 13.7};

// The sound category index of name, or -1 when the module has none of that name.
int CategoryIndex(std::string_view name) {
  std::optional<uint8_t> ground = FindGround(name);
  return ground ? *ground : -1;
}

}  // namespace

bool MaterialsFollowTheCategoryTable() {
  for (int i = 0; i < kCategoryCount; ++i)
    if (std::string_view(kMaterials[i].category) != SoundCategoryTable[i].name) return false;
  return true;
}

std::optional<Voicing> MaterialVoicing(const std::string& category) {
  if (category == "damage") return kFallVoicing;
  int index = CategoryIndex(category);
  if (index < 0) return std::nullopt;
  return kMaterials[index].voicing;
}

std::vector<float> Synthesize(const std::string& category, int slot, int take,
                              const Voicing* voicing) {
  bool damage = category == "damage";
  int index = CategoryIndex(category);
  if (damage != (slot == kDamageSlot) || slot < 0 || slot > kDamageSlot) return {};
  if (!damage && index < 0) return {};
  const Voicing v = voicing ? *voicing : damage ? kFallVoicing : kMaterials[index].voicing;
  Rng rng(Seed(category, slot, take));
  Plan plan = MakePlan(slot, v.rollOffScale, v.heelToBallScale, rng);
  Signal out;
  if (damage) {
    out = FallSound(plan, v, rng);
  } else {
    const Model& model = kMaterials[index].model;
    if (std::holds_alternative<Water>(model)) {
      // Water is much longer than a dry step, and a jump out of it longest: the water it
      // lifts has to fall back and the water it shoved aside to settle, just inside the
      // jump's 0.8 s.
      plan.lengthS = plan.motion == Motion::kJump ? 0.78 : plan.lengthS + 0.2;
      plan.force.resize(At(plan.lengthS), 0.0);
    }
    out = std::visit(
        [&](const auto& m) -> Signal {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, Floor>) return SolidStep(m, plan, v, rng);
          if constexpr (std::is_same_v<M, Aggregate>) return AggregateStep(m, plan, v, rng);
          if constexpr (std::is_same_v<M, Water>) return WaterStep(plan, v, rng);
          if constexpr (std::is_same_v<M, Mud>) return MudStep(plan, v, rng);
        },
        model);
    // The harder and faster the foot, the brighter everything it sets off: the same tilt a
    // player hears between a stroll and a dash on any ground.
    out = Run(HighShelf(250, v.gaitTiltDb * (plan.brightness - 0.45)), out);
  }
  // Sole and ground rub at every contact: a faint hiss up to the top of hearing, under the
  // force of the foot, which no resonance of the model makes.
  double peak = 1e-12, heaviest = 1e-12;
  for (double s : out) peak = std::max(peak, std::fabs(s));
  for (double f : plan.force) heaviest = std::max(heaviest, f);
  Signal hiss = BandNoise(out.size(), 1000, 18000, rng);
  double friction = std::pow(10.0, v.frictionDb / 20) * peak / heaviest;
  for (size_t i = 0; i < out.size() && i < plan.force.size(); ++i)
    out[i] += friction * plan.force[i] * hiss[i];
  if (v.tiltDb != 0) out = Run(HighShelf(1000, v.tiltDb), out);
  if (v.lowCutHz > 0) out = Run(HighPass(v.lowCutHz), Run(HighPass(v.lowCutHz), out));
  peak = 1e-12;
  for (double s : out) peak = std::max(peak, std::fabs(s));
  std::vector<float> samples(out.size());
  for (size_t i = 0; i < out.size(); ++i) samples[i] = static_cast<float>(0.9 * out[i] / peak);
  return samples;
}

}  // namespace tessaline::soundgen
