/*
 * Renders one take of a footstep, or of the hard landing called "damage", as mono samples peaking
 * at 0.9. A constant table gives each sound category a physical model and a voicing that adjusts
 * it; the slot and the voicing shape a plan of the foot's movement, and the model turns that plan
 * into sound. Brightness, friction noise, tilt and low cut are then laid over the result in that
 * order, before it is scaled. One random generator, seeded from category, slot and take, runs
 * through all of it, and the tables are never written to, so a take comes out the same whichever
 * thread makes it and whatever was made before it.
 */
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

using Model = std::variant<Floor, Pane, Aggregate, Water, Mud>;

// Joins a category to what it is made of. The model holds the parameters of the ground itself, and
// the voicing holds the scales, levels and filter settings laid over them, so a ground can be
// retuned through its voicing with its model left as it stands.
struct Material {
  // Lookups go by the row's position and never read this name. Only
  // MaterialsFollowTheCategoryTable compares it, so a row put in the wrong place would play under
  // another category's name until that check is run.
  const char* category;  // the row of the module's category table it is
  // The type held here picks the step function in Synthesize. Floor, Pane and Aggregate also hand
  // their parameters to it; for Water and Mud the type is all that is used, and what sets those
  // two rows apart is in the function and the voicing.
  Model model;
  // Used when the caller of Synthesize passes no voicing. A row names just the fields it sets and
  // the rest keep the defaults of Voicing: glass sets gaitTiltDb alone.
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
                             .clickTopHz = 2200,
                             .hardClick = 0.4},
                    .grit = {.gain = 0.3, .lowHz = 900, .highHz = 5500},
                    .looseGrit = GrainSet{.ratePerS = 320,
                                          .lowHz = 1800,
                                          .highHz = 5000,
                                          .tauLowS = 0.001,
                                          .tauHighS = 0.003,
                                          .gain = 0.35,
                                          .skew = 2.5}},
     .voicing = {.contactScale = 0.25,
                 .dampingScale = 1.07,
                 .pitchScale = 0.792,
                 .grainRateScale = 0.7,
                 .modeCountScale = 4,
                 .bodyGainScale = 2,
                 .gritGainScale = 0.3,
                 .frictionDb = -38.2,
                 .rollOffScale = 0.3,
                 .heelToBallScale = 0.75,
                 .tiltDb = -4,
                 .lowCutHz = 210,
                 .gaitTiltDb = 9,
                 .gaitBodyDrop = 0.4,
                 .clickScale = 3.52}},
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
     .voicing = {.contactScale = 0.25,
                 .dampingScale = 0.15,
                 .pitchScale = 1.15,
                 .grainRateScale = 2.78,
                 .modeCountScale = 4,
                 .bodyGainScale = 0.25,
                 .gritGainScale = 8,
                 .frictionDb = -23.8,
                 .rollOffScale = 0.3,
                 .heelToBallScale = 1.2,
                 .tiltDb = -24,
                 .lowCutHz = 330,
                 .gaitTiltDb = 13,
                 .gaitBodyDrop = 1.4,
                 .clickScale = 0.146,
                 .slipRatePerS = 4500}},
    {.category = "glass",
     // A pane's bending modes (about 1, 1.5, 2.3, 3.2, 4.5 times the lowest, as a stiff plate
     // has them), over 1.6-7.4 kHz with a high Q (Q = pi f tau, 280-420): each rings 60-190
     // ms to 30 dB down, the highest shortest.
     .model = Pane{.modes = {{.hz = 1650, .tauS = 0.055, .gain = 0.55},
                             {.hz = 2480, .tauS = 0.045, .gain = 0.7},
                             {.hz = 3800, .tauS = 0.035, .gain = 1.05},
                             {.hz = 5300, .tauS = 0.025, .gain = 2.0},
                             {.hz = 7400, .tauS = 0.018, .gain = 3.4}},
                   .thump = {.count = 3, .lowHz = 110, .highHz = 260, .tauS = 0.012, .gain = 0.3},
                   .shoe = {.contactS = 0.00025,
                            .noise = 0.3,
                            .noiseTauS = 0.004,
                            .click = 0,
                            .clickTopHz = 8000,
                            .hardClick = 0.5,
                            .hardClickS = 0.0012},
                   .grit = {.gain = 0.02, .lowHz = 2500, .highHz = 10000}},
     .voicing = {.gaitTiltDb = 6}},
    {.category = "grass",
     // Blades bending and snapping under the sole (grains 0.9-5 kHz), their leaves rubbing
     // past each other (friction noise 1-6 kHz), and hardly any body: the turf gives.
     .model =
         Aggregate{.grains = {.ratePerS = 260,
                              .lowHz = 900,
                              .highHz = 5000,
                              .tauLowS = 0.003,
                              .tauHighS = 0.009,
                              .gain = 0.4,
                              .skew = 3.0},
                   .drivePower = 0.4,
                   .bed = {.gain = 0.3, .lowHz = 1000, .highHz = 6000},
                   .bedWobble = 0.9,
                   .thump = {.count = 2, .lowHz = 70, .highHz = 140, .tauS = 0.05, .gain = 0.1},
                   .contactS = 0.009},
     .voicing = {.contactScale = 0.444,
                 .dampingScale = 0.787,
                 .pitchScale = 0.672,
                 .grainRateScale = 0.1,
                 .modeCountScale = 0.703,
                 .bodyGainScale = 0.728,
                 .gritGainScale = 0.13,
                 .frictionDb = -10,
                 .rollOffScale = 0.515,
                 .heelToBallScale = 1.45,
                 .tiltDb = -11.6,
                 .lowCutHz = 91.7,
                 .gaitTiltDb = 7.52,
                 .gaitBodyDrop = 0.843,
                 .clickScale = 0.543,
                 .slipRatePerS = 3500}},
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
     .voicing = {.contactScale = 1.46,
                 .dampingScale = 1.69,
                 .pitchScale = 0.527,
                 .grainRateScale = 1.67,
                 .modeCountScale = 1.19,
                 .bodyGainScale = 0.148,
                 .gritGainScale = 0.35,
                 .frictionDb = -10,
                 .rollOffScale = 0.51,
                 .heelToBallScale = 0.6,
                 .tiltDb = -6.25,
                 .lowCutHz = 95,
                 .gaitTiltDb = 6.83,
                 .gaitBodyDrop = 1.4,
                 .clickScale = 0.814,
                 .slipRatePerS = 1000}},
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
                             .clickTopHz = 5000,
                             .hardClick = 0.3},
                    .grit = {.gain = 0.1, .lowHz = 2000, .highHz = 8000}},
     .voicing = {.contactScale = 0.401,
                 .dampingScale = 0.15,
                 .pitchScale = 2.37,
                 .grainRateScale = 0.123,
                 .modeCountScale = 0.375,
                 .bodyGainScale = 0.05,
                 .gritGainScale = 0.149,
                 .frictionDb = -39.4,
                 .rollOffScale = 0.914,
                 .heelToBallScale = 0.829,
                 .tiltDb = -18.8,
                 .lowCutHz = 122,
                 .gaitTiltDb = 5,
                 .gaitBodyDrop = 0.2,
                 .clickScale = 2.37}},
    {.category = "metal_grate",
     .model = Floor{.modes = {.count = 22,
                              .lowHz = 600,
                              .highHz = 8000,
                              .tauS = 0.03,
                              .tauTilt = 0.35,
                              .gain = 1.2},
                    .thump = {.count = 4, .lowHz = 200, .highHz = 500, .tauS = 0.02, .gain = 0.3},
                    .shoe = {.contactS = 0.0009,
                             .noise = 0.6,
                             .noiseTauS = 0.02,
                             .click = 0.2,
                             .clickTopHz = 5500,
                             .hardClick = 0.3},
                    .grit = {.gain = 0.8, .lowHz = 2000, .highHz = 8000},
                    .rattle = Rattle{.hitsPerContact = 5,
                                     .modes = {.count = 8,
                                               .lowHz = 1200,
                                               .highHz = 6500,
                                               .tauS = 0.02,
                                               .tauTilt = 0.2,
                                               .gain = 2.0}}},
     .voicing = {.contactScale = 0.25,
                 .dampingScale = 3,
                 .pitchScale = 1.21,
                 .grainRateScale = 0.603,
                 .modeCountScale = 1.79,
                 .bodyGainScale = 0.649,
                 .gritGainScale = 0.0592,
                 .frictionDb = -34.4,
                 .rollOffScale = 1.41,
                 .heelToBallScale = 0.6,
                 .tiltDb = -6.76,
                 .lowCutHz = 40,
                 .gaitTiltDb = 16,
                 .gaitBodyDrop = 0,
                 .clickScale = 0.312}},
    {.category = "mud",
     .model = Mud{},
     .voicing = {.contactScale = 4,
                 .dampingScale = 0.21,
                 .pitchScale = 0.623,
                 .grainRateScale = 6,
                 .modeCountScale = 0.25,
                 .bodyGainScale = 0.839,
                 .gritGainScale = 0.686,
                 .frictionDb = -24.6,
                 .rollOffScale = 1.4,
                 .heelToBallScale = 0.72,
                 .tiltDb = -2.49,
                 .lowCutHz = 80,
                 .gaitTiltDb = 16,
                 .gaitBodyDrop = 1.23,
                 .clickScale = 2.29,
                 .slipRatePerS = 1500}},
    {.category = "rubber",
     .model = Floor{.modes = {.count = 6,
                              .lowHz = 150,
                              .highHz = 700,
                              .tauS = 0.012,
                              .tauTilt = 0.2,
                              .gain = 0.6},
                    .thump = {.count = 4, .lowHz = 40, .highHz = 100, .tauS = 0.03, .gain = 0.1},
                    .shoe = {.contactS = 0.004,
                             .noise = 1.5,
                             .noiseTauS = 0.015,
                             .click = 0.1,
                             .clickTopHz = 600},
                    .grit = {.gain = 0.04, .lowHz = 250, .highHz = 1200},
                    .squeak = Squeak{.hz = 1400,
                                     .endRatio = 0.75,
                                     .jitter = 0.03,
                                     .qHz = 500,
                                     .onsetS = 0.01,
                                     .lengthS = 0.08,
                                     .gain = 0.8}},
     .voicing = {.contactScale = 0.25,
                 .dampingScale = 1.44,
                 .pitchScale = 3,
                 .grainRateScale = 6,
                 .modeCountScale = 0.25,
                 .bodyGainScale = 0.3,
                 .gritGainScale = 8,
                 .frictionDb = -21.6,
                 .rollOffScale = 1.43,
                 .heelToBallScale = 0.75,
                 .tiltDb = -18.6,
                 .lowCutHz = 3.4,
                 .gaitTiltDb = 5,
                 .gaitBodyDrop = 0.6,
                 .clickScale = 0.167,
                 .slipRatePerS = 0}},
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
     .voicing = {.contactScale = 1.46,
                 .dampingScale = 0.484,
                 .pitchScale = 4,
                 .grainRateScale = 0.127,
                 .modeCountScale = 0.518,
                 .bodyGainScale = 2.84,
                 .gritGainScale = 3.08,
                 .frictionDb = -10,
                 .rollOffScale = 0.466,
                 .heelToBallScale = 0.6,
                 .tiltDb = -21,
                 .lowCutHz = 0,
                 .gaitTiltDb = 5,
                 .gaitBodyDrop = 1.4,
                 .clickScale = 0.223,
                 .slipRatePerS = 3000}},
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
                             .clickTopHz = 4500,
                             .hardClick = 0.5},
                    .grit = {.gain = 0.48, .lowHz = 1500, .highHz = 7000},
                    .looseGrit = GrainSet{.ratePerS = 960,
                                          .lowHz = 2500,
                                          .highHz = 7000,
                                          .tauLowS = 0.001,
                                          .tauHighS = 0.002,
                                          .gain = 1.6,
                                          .skew = 2.5}},
     .voicing = {.contactScale = 0.25,
                 .dampingScale = 0.15,
                 .pitchScale = 0.691,
                 .grainRateScale = 0.527,
                 .modeCountScale = 0.375,
                 .bodyGainScale = 3.55,
                 .gritGainScale = 1.18,
                 .frictionDb = -44,
                 .rollOffScale = 0.3,
                 .heelToBallScale = 1.6,
                 .tiltDb = -21.1,
                 .lowCutHz = 293,
                 .gaitTiltDb = 5,
                 .gaitBodyDrop = 1.4,
                 .clickScale = 8}},
    {.category = "water",
     .model = Water{},
     .voicing = {.contactScale = 0.941,
                 .dampingScale = 1.09,
                 .pitchScale = 1.01,
                 .grainRateScale = 1.19,
                 .modeCountScale = 4,
                 .bodyGainScale = 0.296,
                 .gritGainScale = 0.619,
                 .frictionDb = -37,
                 .rollOffScale = 1.54,
                 .heelToBallScale = 1.45,
                 .tiltDb = 6.01,
                 .lowCutHz = 92.3,
                 .gaitTiltDb = 16,
                 .gaitBodyDrop = 1.4,
                 .clickScale = 0.893}},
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
                             .clickTopHz = 1500,
                             .hardClick = 0.25},
                    .grit = {.gain = 0.06, .lowHz = 600, .highHz = 3200}},
     .voicing = {.contactScale = 1.46,
                 .dampingScale = 0.21,
                 .pitchScale = 0.49,
                 .grainRateScale = 1.36,
                 .modeCountScale = 0.375,
                 .bodyGainScale = 3.16,
                 .gritGainScale = 1.67,
                 .frictionDb = -74.5,
                 .rollOffScale = 1.22,
                 .heelToBallScale = 0.674,
                 .tiltDb = -10.8,
                 .lowCutHz = 400,
                 .gaitTiltDb = 5,
                 .gaitBodyDrop = 1.4,
                 .clickScale = 0.25}},
};

// The hard landing's, which is no category's.
const Voicing kFallVoicing{.contactScale = 0.352,
                           .dampingScale = 1.06,
                           .pitchScale = 0.623,
                           .grainRateScale = 0.43,
                           .modeCountScale = 0.25,
                           .bodyGainScale = 0.28,
                           .gritGainScale = 0.0588,
                           .frictionDb = -90,
                           .rollOffScale = 0.415,
                           .heelToBallScale = 1.18,
                           .tiltDb = -21,
                           .lowCutHz = 114,
                           .gaitTiltDb = 13.7,
                           .gaitBodyDrop = 1.4,
                           .clickScale = 0.97};

// The sound category index of name, or -1 when the module has none of that name.
int CategoryIndex(std::string_view name) {
  // The index found here is a row of SoundCategoryTable and is used unchanged on kMaterials, which
  // is why the two tables must keep the same order.
  std::optional<uint8_t> ground = FindGround(name);
  // The two arms meet as int, so the small unsigned index is widened and -1 stays negative.
  // Callers test for a value below 0 before they index the table with it.
  return ground ? *ground : -1;
}

}  // namespace

// Holds the rule the whole lookup rests on: row i here and row i of SoundCategoryTable carry the
// same name. Nothing in Synthesize checks it, so the unit test calls this; run it after adding,
// removing or moving a category.
bool MaterialsFollowTheCategoryTable() {
  // The names are compared as text through string_view. Comparing the bare pointers would ask
  // whether both tables share one literal, not whether the names agree.
  for (int i = 0; i < kCategoryCount; ++i)
    if (std::string_view(kMaterials[i].category) != SoundCategoryTable[i].name) return false;
  return true;
}

// Gives the caller a copy of the voicing that Synthesize would use by default. The copy can be
// changed and passed back to Synthesize to hear the same take voiced differently, as a tuning run
// or a test does; the table keeps its own values.
std::optional<Voicing> MaterialVoicing(const std::string& category) {
  // Answered ahead of the lookup because the hard landing has no row in kMaterials.
  if (category == "damage") return kFallVoicing;
  int index = CategoryIndex(category);
  // An unknown name such as "stone" ends here with no value. Without this return, -1 would be used
  // as an index into the table.
  if (index < 0) return std::nullopt;
  return kMaterials[index].voicing;
}

// Builds the take in stages: check the request, choose the voicing, plan the foot's movement, run
// the model, add friction, filter, scale. The result is empty when category and slot do not go
// together or the category is unknown, so callers must allow for that. The voicing is read only
// during the call, and null means the category's own.
std::vector<float> Synthesize(const std::string& category, int slot, int take,
                              const Voicing* voicing) {
  bool damage = category == "damage";
  // Looked up for "damage" as well, but the index is not used on that path.
  int index = CategoryIndex(category);
  // "damage" and kDamageSlot are accepted only together. "damage" with slot 0 gives true != false
  // and is refused, and so is "grass" with kDamageSlot, false != true. "grass" with slot -1 passes
  // that first comparison, false != false, and needs the range test after it.
  if (damage != (slot == kDamageSlot) || slot < 0 || slot > kDamageSlot) return {};
  // From here on, index is a valid row whenever damage is false; the two uses of kMaterials[index]
  // below depend on it.
  if (!damage && index < 0) return {};
  // The caller's voicing goes before either default. The row is read only when there is neither a
  // voicing nor a hard landing, so an index of -1 is never used.
  const Voicing v = voicing ? *voicing : damage ? kFallVoicing : kMaterials[index].voicing;
  // The voicing is left out of the seed on purpose of comparison: two voicings of one take start
  // from the same random numbers, so what differs between them comes from the voicing. A different
  // take number is what gives another variation of the same step.
  Rng rng(Seed(category, slot, take));
  // The plan draws from the generator first, then the model, then the friction noise. Adding or
  // moving a draw anywhere along that way shifts the numbers of all that follows and so changes
  // the finished takes. The plan's force, length and motion are used below, and its brightness
  // sets the gait tilt.
  Plan plan = MakePlan(slot, v.rollOffScale, v.heelToBallScale, rng);
  Signal out;
  if (damage) {
    // The hard landing does not pass through the gait tilt at the end of the other branch, but the
    // friction, tilt, low cut and scaling further down apply to it as to any step.
    out = FallSound(plan, v, rng);
  } else {
    // A reference into the constant table, so nothing is copied. Changes for a single take go into
    // the plan, never into the model.
    const Model& model = kMaterials[index].model;
    // This has to come before the model runs, since WaterStep is given the plan with its new
    // length. A jump gets a fixed 0.78 s, while any other motion gets 0.2 s on top of what was
    // planned: 0.35 s would become 0.55 s.
    if (std::holds_alternative<Water>(model)) {
      // Water is much longer than a dry step, and a jump out of it longest: the water it
      // lifts has to fall back and the water it shoved aside to settle, just inside the
      // jump's 0.8 s.
      plan.lengthS = plan.motion == Motion::kJump ? 0.78 : plan.lengthS + 0.2;
      // Keeps the force curve as long as the plan says. The added stretch is filled with zeros
      // because the foot no longer presses there, and as friction is multiplied by the force, the
      // rubbing stops with the foot while the water goes on settling.
      plan.force.resize(At(plan.lengthS), 0.0);
    }
    // Calls the step function that belongs to the type the row holds. A type added to Model needs
    // a branch of its own here, because a lambda that falls past the last test returns no Signal.
    out = std::visit(
        [&](const auto& m) -> Signal {
          using M = std::decay_t<decltype(m)>;
          // The tests are made at compile time for each type in turn, with its const and reference
          // stripped. A plain if would have to compile SolidStep for a Pane or a Mud too. Six rows
          // come this way, from concrete to wood; what sets them apart is their numbers and
          // optional parts such as looseGrit, rattle or squeak.
          if constexpr (std::is_same_v<M, Floor>) return SolidStep(m, plan, v, rng);
          // A pane lists each mode with its own pitch, decay and gain, where a Floor gives a count
          // and a range of frequencies, so it needs a step function of its own.
          if constexpr (std::is_same_v<M, Pane>) return PaneStep(m, plan, v, rng);
          // The loose grounds dirt, grass, gravel and sand come here. Mud is loose as well but has
          // its own model.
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
  // Measured before any friction is added, so the friction level is relative to the model's sound
  // alone. The starting value of 1e-12 keeps the peak above zero even for silence.
  for (double s : out) peak = std::max(peak, std::fabs(s));
  // The heaviest moment of the step becomes the reference for the friction level. Its small
  // starting value keeps the division below defined when the force is zero throughout.
  for (double f : plan.force) heaviest = std::max(heaviest, f);
  // Drawn for the full length of the sound and at every friction level, even the hard landing's
  // -90 dB, so changing frictionDb alone changes how loud the noise is and not which noise it is.
  Signal hiss = BandNoise(out.size(), 1000, 18000, rng);
  // Shapes the hiss over time: at a slip rate above zero the rubbing breaks into micro-slips,
  // which is the crackle of the loose grounds. It is drawn after the hiss, so the draws made here
  // cannot shift the hiss's own numbers.
  Signal slips = SlipEnvelope(out.size(), v, rng);
  // Relies on both signals having been asked for with the same length, out.size().
  for (size_t i = 0; i < hiss.size(); ++i) hiss[i] *= slips[i];
  // frictionDb is the level of the hiss against the model's peak at the moment of greatest force.
  // Grass has -10 dB, a factor of 0.316: with a peak of 2 and a greatest force of 4, friction is
  // 0.316 * 2 / 4 = 0.158, and at force 4 the hiss is scaled by 0.632, which is 0.316 of the peak.
  // Dividing by the heaviest force makes the level independent of the units of the force.
  double friction = std::pow(10.0, v.frictionDb / 20) * peak / heaviest;
  // Sound and force curve may differ in length, so this stops at the shorter one. A ring that
  // outlasts the force gets no hiss.
  for (size_t i = 0; i < out.size() && i < plan.force.size(); ++i)
    out[i] += friction * plan.force[i] * hiss[i];
  // Comes after the friction so that model and hiss are coloured together; a tilt before it would
  // leave the hiss as bright as ever. Negative values darken the sound above about 1 kHz, as
  // dirt's -24 dB does, and positive ones brighten it, as water's 6.01 dB does. At 0 the shelf
  // would change nothing and is skipped.
  if (v.tiltDb != 0) out = Run(HighShelf(1000, v.tiltDb), out);
  // Two passes of the same filter double its cut in decibels: where one takes off 6 dB, both take
  // off 12. Sand has a cut of 0, which means no filter.
  if (v.lowCutHz > 0) out = Run(HighPass(v.lowCutHz), Run(HighPass(v.lowCutHz), out));
  // The earlier peak no longer holds, since friction and filters have changed the level, so it is
  // measured afresh.
  peak = 1e-12;
  for (double s : out) peak = std::max(peak, std::fabs(s));
  std::vector<float> samples(out.size());
  // Brings the loudest sample to 0.9 in either direction: with a peak of 3, a sample of 3 becomes
  // 0.9 and one of -1 becomes -0.3. Gains in the tables therefore set the balance inside a take
  // and not its final loudness, and a soft walk peaks as high as a landing; Master sets the
  // loudness afterwards. Silence stays silence, as 0 divided by 1e-12 is 0.
  for (size_t i = 0; i < out.size(); ++i) samples[i] = static_cast<float>(0.9 * out[i] / peak);
  return samples;
}

}  // namespace tessaline::soundgen
