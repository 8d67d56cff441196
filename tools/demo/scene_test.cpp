#include "demo/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "catalog/sound_categories.hpp"
#include "catalog/surface_file.hpp"

namespace tessaline::test {
namespace {

using demo::ActorState;
using demo::CameraState;
using demo::Scene;
using demo::SceneEvent;

struct Named {
  const char* name;
  Scene (*make)();
};
const Named kScenes[] = {{"full", demo::FullScene}, {"short", demo::ShortScene}};
// Every scene, the ground audition among them, for the checks that hold for all.
Scene Ground() {
  return demo::GroundScene("LAWN_SHORT", 11.0);
}
const Named kAllScenes[] = {
    {"full", demo::FullScene}, {"short", demo::ShortScene}, {"ground", Ground}};

// Where a point lies for the camera: -1 far left .. +1 far right, and how far away it is.
struct View {
  double side, distance;
};
View Seen(const CameraState& c, double x, double y, double z) {
  double dx = x - c.x, dy = y - c.y, dz = z - c.z;
  double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  return {(c.frontY * dx - c.frontX * dy) / d, d};
}

TEST(DemoScene, EachPartIsOneUnbrokenPath) {
  for (const Named& named : kAllScenes) {
    Scene scene = named.make();
    for (size_t a = 0; a < scene.actors.size(); ++a) {
      const auto& segments = scene.actors[a].segments;
      for (size_t i = 1; i < segments.size(); ++i) {
        const demo::Segment& before = segments[i - 1];
        const demo::Segment& after = segments[i];
        EXPECT_DOUBLE_EQ(before.end, after.start) << named.name << " actor " << a << " " << i;
        ActorState end = scene.StateAt(static_cast<int>(a), before.end - 1e-9);
        EXPECT_NEAR(end.x, after.x, 1e-6) << named.name << " actor " << a << " segment " << i;
        EXPECT_NEAR(end.y, after.y, 1e-6) << named.name << " actor " << a << " segment " << i;
        EXPECT_NEAR(end.z, after.z, 1e-6) << named.name << " actor " << a << " segment " << i;
      }
    }
  }
}

TEST(DemoScene, FullSceneLastsAboutHalfAMinute) {
  EXPECT_GT(demo::FullScene().Length(), 28.0);
  EXPECT_LT(demo::FullScene().Length(), 36.0);
  EXPECT_LT(demo::ShortScene().Length(), 10.0);
}

// The player's flights as the module's monitor sees them: sampled every 10 ms, the speed at
// take-off, the highest fall speed, and how long it lasted.
struct Flight {
  double takeOff = 0, peakFall = 0, seconds = 0;
};
std::vector<Flight> Flights(const Scene& scene) {
  std::vector<Flight> flights;
  bool was = false;
  for (double t = 0; t < scene.Length(); t += 0.01) {
    ActorState p = scene.StateAt(0, t);
    if (p.airborne && !was) flights.push_back(Flight{p.vz, 0, 0});
    if (p.airborne && was) flights.back().peakFall = std::max(flights.back().peakFall, -p.vz);
    if (p.airborne) flights.back().seconds += 0.01;
    was = p.airborne;
  }
  return flights;
}

TEST(DemoScene, PlayerJumpsAndLandsSoftlyAndDropsHard) {
  // The module's defaults: a jump sound above 2.0 upwards, a hard landing from 11.0 down.
  std::vector<Flight> flights = Flights(demo::FullScene());
  ASSERT_EQ(flights.size(), 3u);
  int soft = 0, hard = 0, jumps = 0;
  for (const Flight& f : flights) {
    if (f.takeOff > 2.0) ++jumps;
    if (f.peakFall >= 11.0) ++hard;
    if (f.peakFall < 11.0 && (f.takeOff > 2.0 || f.seconds > 0.35)) ++soft;
  }
  EXPECT_EQ(jumps, 2);
  EXPECT_EQ(soft, 2);
  EXPECT_EQ(hard, 1);
  // The hard one is a fall without a jump, long enough to count as a landing.
  for (const Flight& f : flights) {
    if (f.peakFall >= 11.0) {
      EXPECT_LE(f.takeOff, 2.0);
      EXPECT_GT(f.seconds, 0.35);
    }
  }
  ASSERT_EQ(Flights(demo::ShortScene()).size(), 1u);
  EXPECT_GT(Flights(demo::ShortScene())[0].takeOff, 2.0);
}

// A ground's audition, on the install's hard-fall speed (the default, a low, a high one, and
// values that make every landing hard): each step bank twice, two jumps that the module
// hears as jumps, two soft landings or more and one hard, all on the one surface, and a
// passer-by within the range.
TEST(DemoScene, GroundSceneGivesEveryBankOfItsGroundTwoTurns) {
  for (double hardFall : {11.0, 4.0, 30.0, 0.0, -1.0, 1e9}) {
    Scene scene = demo::GroundScene("LAWN_SHORT", hardFall);
    EXPECT_EQ(scene.Grounds(), std::vector<std::string>{"LAWN_SHORT"});
    EXPECT_LT(scene.Length(), 14.0);
    std::map<std::pair<int, int>, int> steps;  // (gait, foot) -> player steps
    int passerSteps = 0;
    for (const SceneEvent& e : scene.EventsBetween(-1, scene.Length())) {
      if (e.kind != SceneEvent::kStep) continue;
      ActorState s = scene.StateAt(e.actor, e.time);
      if (e.actor != 0) {
        ++passerSteps;
        CameraState c = scene.CameraAt(e.time);
        EXPECT_LT(Seen(c, s.x, s.y, s.z).distance, 25.0) << e.time;
        EXPECT_LT(std::hypot(s.vx, s.vy), 2.6);  // a walk for the module
        continue;
      }
      double speed = std::hypot(s.vx, s.vy);
      int gait = s.moveState == 7 || speed > 6.2 ? 2 : s.moveState >= 5 || speed > 2.6 ? 1 : 0;
      // Sprint steps come from the animation, whose half cycles fall on the same beat.
      EXPECT_EQ(gait == 2, s.sprintAnimation) << e.time;
      ++steps[{gait, e.foot}];
    }
    for (int gait = 0; gait < 3; ++gait)
      for (int foot = 0; foot < 2; ++foot)
        EXPECT_GE((steps[{gait, foot}]), 2) << hardFall << " gait " << gait << " foot " << foot;
    EXPECT_GE(passerSteps, 4);
    int jumps = 0, landings = 0, hard = 0;
    double threshold = std::isfinite(hardFall) && hardFall > 0 ? std::min(hardFall, 25.0) : 0;
    for (const Flight& f : Flights(scene)) {
      jumps += f.takeOff > 2.0;
      landings += f.takeOff > 2.0 || f.seconds > 0.35;
      hard += f.peakFall >= threshold * 1.1 && f.seconds > 0.35;
    }
    EXPECT_EQ(jumps, 2) << hardFall;
    EXPECT_EQ(landings, 3) << hardFall;
    EXPECT_GE(hard, 1) << hardFall;
  }
}

TEST(DemoScene, StepsAlternateFeetAndNeverComeInTheAir) {
  for (const Named& named : kAllScenes) {
    Scene scene = named.make();
    std::map<int, int> lastFoot;
    for (const SceneEvent& e : scene.EventsBetween(-1, scene.Length())) {
      ActorState s = scene.StateAt(e.actor, e.time);
      if (e.kind == SceneEvent::kStep) {
        EXPECT_TRUE(s.present) << named.name << " " << e.time;
        EXPECT_FALSE(s.airborne) << named.name << " " << e.time;
        EXPECT_EQ(s.ground, e.ground);
        if (lastFoot.count(e.actor)) {
          EXPECT_NE(lastFoot[e.actor], e.foot) << e.time;
        }
        lastFoot[e.actor] = e.foot;
      } else {
        EXPECT_TRUE(scene.StateAt(e.actor, e.time - 0.005).airborne) << named.name << e.time;
        EXPECT_FALSE(scene.StateAt(e.actor, e.time + 0.005).airborne) << named.name << e.time;
      }
    }
  }
}

TEST(DemoScene, PlayerWalksRunsAndSprints) {
  Scene scene = demo::FullScene();
  std::set<int> gaits;
  for (const SceneEvent& e : scene.EventsBetween(-1, scene.Length())) {
    if (e.actor != 0 || e.kind != SceneEvent::kStep) continue;
    ActorState s = scene.StateAt(0, e.time);
    double speed = std::hypot(s.vx, s.vy);
    // The module's gait: sprint above 6.2 or move state 7, run above 2.6 or from 5.
    gaits.insert(s.moveState == 7 || speed > 6.2 ? 2 : s.moveState >= 5 || speed > 2.6 ? 1 : 0);
  }
  EXPECT_EQ(gaits, (std::set<int>{0, 1, 2}));
}

// Walkers cross in front of the camera from its left to its right and go on until they are
// out of the module's default range of 30, fading on the way.
TEST(DemoScene, WalkersPassFromLeftToRightAndFadeOut) {
  for (const Named& named : kScenes) {
    Scene scene = named.make();
    for (int a = 1; a < static_cast<int>(scene.actors.size()); ++a) {
      std::vector<View> views;
      for (const SceneEvent& e : scene.EventsBetween(-1, scene.Length())) {
        if (e.actor != a) continue;
        ActorState s = scene.StateAt(a, e.time);
        views.push_back(Seen(scene.CameraAt(e.time), s.x, s.y, s.z));
      }
      ASSERT_GT(views.size(), 8u) << named.name << " " << a;
      EXPECT_LT(views.front().side, -0.5) << named.name << " " << a;
      EXPECT_GT(views.back().side, 0.3) << named.name << " " << a;
      for (size_t i = 1; i < views.size(); ++i) {
        EXPECT_GE(views[i].side, views[i - 1].side - 1e-9) << named.name << " " << a << " " << i;
      }
      if (std::string(named.name) == "full") {
        EXPECT_GT(views.back().distance, 30.0) << a;
        int fading = 0;
        for (const View& v : views) fading += v.distance > 22.5 && v.distance < 30.0;
        EXPECT_GE(fading, 3) << a;
      }
    }
  }
}

TEST(DemoScene, CameraTurnsOnceAQuarterToTheRight) {
  Scene scene = demo::FullScene();
  double turned = 0;
  int turns = 0;
  bool turning = false;
  CameraState before = scene.CameraAt(0);
  for (double t = 0.01; t < scene.Length(); t += 0.01) {
    CameraState c = scene.CameraAt(t);
    double step = std::atan2(before.frontX * c.frontY - before.frontY * c.frontX,
                             before.frontX * c.frontX + before.frontY * c.frontY);
    bool now = std::fabs(step) > 1e-9;
    if (now && !turning) ++turns;
    turning = now;
    turned += step;
    EXPECT_NEAR(std::hypot(c.frontX, c.frontY), 1.0, 1e-9);
    before = c;
  }
  EXPECT_EQ(turns, 1);
  EXPECT_NEAR(turned, -3.14159265358979 / 2, 1e-6);  // clockwise seen from above: to the right
}

std::string DemoSurfaceFile() {
  std::ifstream file(TESSALINE_DEMO_SURFACE_FILE, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The demo's surface file gives every category at least one surface, uses every flag
// column and some built-in names, has a surface with nothing to go on, and names every
// ground of the scenes.
TEST(DemoSurfaceFile, ReachesEveryCategoryAndNamesEveryGround) {
  std::string text = DemoSurfaceFile();
  ASSERT_FALSE(text.empty()) << TESSALINE_DEMO_SURFACE_FILE;
  SurfaceMap map{};
  std::set<int> categories, columns;
  std::set<std::string> names;
  int builtIn = 0, byDefault = 0, malformed = 0;
  ParseSurfaceText(map, text.data(), text.size(), [&](const SurfaceLineReport& line) {
    if (line.outcome != SurfaceLineOutcome::kStored) {
      malformed += line.outcome != SurfaceLineOutcome::kComment &&
                   line.outcome != SurfaceLineOutcome::kBlank;
      return;
    }
    categories.insert(line.category);
    names.insert(std::string(line.name));
    if (line.reason == SurfaceCategoryReason::kBuiltInName) ++builtIn;
    if (line.reason == SurfaceCategoryReason::kFlagColumn) columns.insert(line.flagColumn);
    if (line.reason == SurfaceCategoryReason::kDefault && line.surfaceId > 0) ++byDefault;
  });
  EXPECT_EQ(malformed, 0);
  EXPECT_EQ(categories.size(), static_cast<size_t>(kCategoryCount));
  EXPECT_EQ(columns, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_GE(builtIn, 4);
  EXPECT_GE(byDefault, 1);
  for (const Named& named : kScenes) {
    for (const std::string& ground : named.make().Grounds()) {
      EXPECT_EQ(names.count(ground), 1u) << named.name << " walks on " << ground;
    }
  }
}

}  // namespace
}  // namespace tessaline::test
