/*
 * Builds scripted scenes and works out what is happening in them at a given time. A local builder
 * chains segments for one actor, carrying clock, position, heading and foot along, and writes
 * steps and landings into the scene's event list. The scene functions write the player's path
 * first, fix the camera from it, then add the walkers, which the full and short scenes place
 * relative to that camera. The queries compute from the segments' start values, so times can be
 * asked for in any order.
 */
#include "demo/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaline::demo {

namespace {

// Writes one character's part segment after segment, each beginning where the last ended,
// and works out its footsteps and landings on the way.
class Part {
 public:
  // index_ is taken before the push, so it names the new actor. The player's part must be made
  // first, because CameraAt follows actor 0.
  Part(Scene& scene, const std::string& name, bool withMatrix = false)
      : scene_(scene), index_(static_cast<int>(scene.actors.size())) {
    scene.actors.push_back(Actor{name, withMatrix, {}});
  }

  Part& From(double x, double y, double z, double headingX, double headingY) {
    x_ = x, y_ = y, z_ = z;
    Heading(headingX, headingY);
    return *this;
  }
  // Normalised so that Move's speed holds for a rough direction such as (0.7, 0.714). The two
  // values must not both be 0.
  Part& Heading(double hx, double hy) {
    double length = std::hypot(hx, hy);
    hx_ = hx / length, hy_ = hy / length;
    return *this;
  }
  // Not in the scene until t.
  Part& Enter(double t) {
    t_ = t;
    return *this;
  }

  Part& Stand(double seconds, const std::string& ground) {
    Add(Segment{t_, t_ + seconds, Motion::kStand, x_, y_, z_, 0, 0, 0, ground, 0, 0, false});
    return *this;
  }

  Part& Move(double seconds, double speed, const std::string& ground, int moveState,
             double stepInterval, bool sprintAnimation = false) {
    Segment s{t_,        t_ + seconds, Motion::kMove,  x_, y_,
              z_,        hx_ * speed,  hy_ * speed,    0,  ground,
              moveState, stepInterval, sprintAnimation};
    // Feet keep their rhythm from one stretch to the next; after a stand or a landing the
    // first step comes one interval on.
    double step = std::max(s.start, lastStep_ + stepInterval);
    // The end is exclusive, so a step due on the boundary goes to the next Move and its ground: 2
    // s from 0 at 0.5 give steps at 0, 0.5, 1.0 and 1.5. stepInterval must be above 0 or the loop
    // would not end.
    for (; step < s.end; step += stepInterval) {
      scene_.events.push_back(SceneEvent{step, index_, SceneEvent::kStep, foot_, ground});
      foot_ ^= 1;
      lastStep_ = step;
    }
    Add(s);
    return *this;
  }

  // Leaves the ground with upward speed takeOff and lands drop units lower.
  Part& Jump(double takeOff, double speed, double drop, const std::string& landOn) {
    // Positive root of drop + takeOff * t - kGravity * t * t / 2 = 0. Take-off 4.8 without a drop
    // lasts 9.6 / 16 = 0.6 s; take-off 0 with a drop of 5 lasts about 0.79 s.
    double seconds = (takeOff + std::sqrt(takeOff * takeOff + 2 * kGravity * drop)) / kGravity;
    Segment s{t_,          t_ + seconds, Motion::kAirborne, x_,     y_, z_,
              hx_ * speed, hy_ * speed,  takeOff,           landOn, 0,  0,
              false};
    Add(s);
    // Add leaves z_ alone, and the segment above needed the take-off height. t_ is already the
    // landing time here.
    z_ -= drop;
    scene_.events.push_back(SceneEvent{t_, index_, SceneEvent::kLanding, 0, landOn});
    lastStep_ = t_;
    return *this;
  }

  double Time() const { return t_; }

 private:
  void Add(const Segment& s) {
    scene_.actors[index_].segments.push_back(s);
    double seconds = s.end - s.start;
    x_ += s.vx * seconds;
    y_ += s.vy * seconds;
    t_ = s.end;
  }

  Scene& scene_;
  int index_;
  double t_ = 0, x_ = 0, y_ = 0, z_ = 0, hx_ = 0, hy_ = 1;
  double lastStep_ = -std::numeric_limits<double>::infinity();
  int foot_ = 0;
};

double Smooth(double u) {
  u = std::clamp(u, 0.0, 1.0);
  return u * u * (3 - 2 * u);
}

constexpr double kFollowDistance = 3.5;
constexpr double kFollowHeight = 1.2;

// The camera behind the player, looking the way the scene starts, up to followUntil; then
// where it stood, so the keys that follow can turn it.
void FollowThenStay(Scene& scene, double followUntil) {
  // Set first because CameraAt reads it. With no keys yet, CameraAt returns the follow position,
  // which becomes the first key, so the camera does not jump at the switch. The player's path up
  // to followUntil must already be written.
  scene.followUntil = followUntil;
  CameraState at = scene.CameraAt(followUntil);
  scene.camera.push_back(CameraKey{followUntil, at.x, at.y, at.z, at.frontX, at.frontY});
}

}  // namespace

double Scene::Length() const {
  double end = 0;
  for (const Actor& a : actors)
    for (const Segment& s : a.segments) end = std::max(end, s.end);
  for (const CameraKey& k : camera) end = std::max(end, k.time);
  return end + 0.5;  // the last sounds ring out
}

ActorState Scene::StateAt(int actor, double t) const {
  ActorState state;
  for (const Segment& s : actors[actor].segments) {
    // Half-open: a time on a boundary belongs to the later segment, so a landing's own time
    // already reads as on the ground when a stand or move follows it.
    if (t < s.start || t >= s.end) continue;
    double u = t - s.start;
    state.present = true;
    state.moveState = s.moveState;
    state.x = s.x + s.vx * u;
    state.y = s.y + s.vy * u;
    state.z = s.z;
    if (s.motion != Motion::kStand) state.vx = s.vx, state.vy = s.vy;
    if (s.motion == Motion::kAirborne) {
      state.airborne = true;
      state.z = s.z + s.vz * u - 0.5 * kGravity * u * u;
      state.vz = s.vz - kGravity * u;
    } else {
      state.ground = s.ground;
    }
    state.sprintAnimation = s.sprintAnimation;
    state.sprintTime = u;
    break;
  }
  return state;
}

CameraState Scene::CameraAt(double t) const {
  CameraState c;
  if (t < followUntil || camera.empty()) {
    ActorState player = StateAt(0, std::min(t, followUntil));
    if (!player.present) {
      // Between two stretches: where the last one ended.
      for (const Segment& s : actors[0].segments) {
        // Each ended segment overwrites the one before, so the last to end by t wins. GroundScene
        // relies on this: its followUntil is the very end of the player's path, which no segment
        // contains.
        if (s.end > t) break;
        player = StateAt(0, s.start);
        double u = s.end - s.start;
        player.x = s.x + s.vx * u;
        player.y = s.y + s.vy * u;
        if (s.motion == Motion::kAirborne) player.z = s.z + s.vz * u - 0.5 * kGravity * u * u;
      }
    }
    c.frontX = startFrontX;
    c.frontY = startFrontY;
    c.x = player.x - kFollowDistance * c.frontX;
    c.y = player.y - kFollowDistance * c.frontY;
    c.z = player.z + kFollowHeight;
    return c;
  }
  // next becomes the first key later than t. Before the first key or after the last, a and b are
  // the same key, so u is 0 and the camera rests there.
  size_t next = 0;
  while (next < camera.size() && camera[next].time <= t) ++next;
  const CameraKey& a = camera[next == 0 ? 0 : next - 1];
  const CameraKey& b = camera[std::min(next, camera.size() - 1)];
  double u = b.time > a.time ? Smooth((t - a.time) / (b.time - a.time)) : 0.0;
  c.x = a.x + (b.x - a.x) * u;
  c.y = a.y + (b.y - a.y) * u;
  c.z = a.z + (b.z - a.z) * u;
  // Turning goes by angle, so the view direction keeps its length.
  double from = std::atan2(a.frontY, a.frontX), to = std::atan2(b.frontY, b.frontX);
  // remainder brings the difference into -pi to pi, so the camera turns the shorter way: from 170
  // to -170 degrees is +20, not -340.
  double turn = std::remainder(to - from, 2 * 3.14159265358979323846);
  c.frontX = std::cos(from + turn * u);
  c.frontY = std::sin(from + turn * u);
  return c;
}

// Open at from, so back-to-back calls give an event once, and an event at time 0 needs a from
// below 0.
std::vector<SceneEvent> Scene::EventsBetween(double from, double to) const {
  std::vector<SceneEvent> due;
  for (const SceneEvent& e : events)
    if (e.time > from && e.time <= to) due.push_back(e);
  // Events are stored part by part, not by time. A stable sort keeps simultaneous ones in stored
  // order.
  std::stable_sort(due.begin(), due.end(),
                   [](const SceneEvent& a, const SceneEvent& b) { return a.time < b.time; });
  return due;
}

std::vector<std::string> Scene::Grounds() const {
  std::vector<std::string> names;
  for (const Actor& a : actors)
    for (const Segment& s : a.segments)
      if (!s.ground.empty() && std::find(names.begin(), names.end(), s.ground) == names.end())
        names.push_back(s.ground);
  return names;
}

Scene FullScene() {
  Scene scene;
  scene.description =
      "the player walks over pavement and lawn, runs on gravel, sprints across a metal floor, "
      "runs on the boardwalk and jumps, crosses a felt roof and drops off it hard onto a dirt "
      "track, walks over sand into the pond and jumps out onto the lawn; two passers-by walk "
      "past the camera from left to right and away until they fade out; then the player "
      "walks on tiles and a ship's hull while the camera turns to the right";
  Part player(scene, "player");
  player.From(0, 0, 0, 0, 1)
      .Move(2.0, 1.4, "PAVEMENT_SLABS", 4, 0.5)
      .Move(2.0, 1.5, "LAWN_SHORT", 4, 0.5)
      .Move(1.5, 4.5, "QUARRY_GRAVEL", 6, 0.33)
      .Move(1.5, 7.5, "FLOORMETAL", 7, 0.25, true)
      .Move(1.0, 4.5, "BOARDWALK", 6, 0.33)
      .Jump(4.8, 3.0, 0.0, "BOARDWALK")
      .Move(0.5, 1.4, "BOARDWALK", 4, 0.5)
      .Move(1.6, 1.4, "FELT_ROOF", 4, 0.5)
      .Jump(0.0, 1.4, 5.0, "DIRTTRACK")
      .Stand(0.5, "DIRTTRACK")
      .Move(1.0, 1.4, "DIRTTRACK", 4, 0.5)
      .Move(1.5, 1.4, "BEACH_SAND", 4, 0.5);
  double stay = player.Time();
  player.Move(2.0, 1.2, "POND_SHALLOW", 4, 0.55).Jump(4.8, 1.5, 0.0, "LAWN_SHORT");
  // The stand fills the time up to 28.5, here about 11.4 s, so the tiles start then even if the
  // path before changes, as long as that ends sooner.
  player.Stand(28.5 - player.Time(), "LAWN_SHORT")
      .Move(2.0, 1.4, "BATHHOUSE_TILE", 4, 0.5)
      .Move(2.0, 1.4, "SHIP_HULL", 4, 0.5);

  FollowThenStay(scene, stay);
  const CameraKey c = scene.camera.back();
  // Repeats the resting view, so the turn eases over 29.5 to 31.0 instead of starting at
  // followUntil. Walker B's last segment ends at 29.5 too.
  scene.camera.push_back(CameraKey{29.5, c.x, c.y, c.z, 0, 1});
  scene.camera.push_back(CameraKey{31.0, c.x, c.y, c.z, 1, 0});

  double ground = c.z - kFollowHeight;
  Part a(scene, "walker A");
  a.From(c.x - 5, c.y + 2.5, ground, 0.8, 0.6)
      .Enter(15.0)
      .Move(6.5, 2.55, "P_DOCKLANDS", 4, 0.45)
      .Move(6.5, 2.55, "MUD_WET", 4, 0.45);
  Part b(scene, "walker B", true);
  b.From(c.x - 8, c.y + 2, ground, 0.7, 0.714)
      .Enter(16.0)
      .Move(6.75, 2.55, "CARPET", 4, 0.45)
      .Move(6.75, 2.55, "GLASS", 4, 0.45);
  return scene;
}

Scene ShortScene() {
  Scene scene;
  scene.description =
      "the player walks over pavement and lawn, jumps, walks into the pond; a passer-by walks "
      "past the camera from left to right";
  Part player(scene, "player");
  player.From(0, 0, 0, 0, 1)
      .Move(1.0, 1.4, "PAVEMENT_SLABS", 4, 0.45)
      .Move(1.0, 1.5, "LAWN_SHORT", 4, 0.45)
      .Jump(4.8, 1.5, 0.0, "LAWN_SHORT")
      .Stand(0.3, "LAWN_SHORT");
  double stay = player.Time();
  // From 2.9 on, 0.9 + 3.9 s take the player to 7.7, where the walker's 4.7 s from 3.0 end as
  // well.
  player.Move(0.9, 1.2, "POND_SHALLOW", 4, 0.45).Stand(3.9, "POND_SHALLOW");
  FollowThenStay(scene, stay);
  const CameraKey c = scene.camera.back();
  Part a(scene, "walker A");
  a.From(c.x - 6, c.y + 4, c.z - kFollowHeight, 1, 0)
      .Enter(3.0)
      .Move(4.7, 2.55, "BOARDWALK", 4, 0.4);
  return scene;
}

Scene GroundScene(const std::string& surface, double hardFallSpeedUnits) {
  Scene scene;
  scene.description = "the player walks, runs and sprints on " + surface +
                      ", jumps twice and drops hard from a ledge; a passer-by walks past";
  // The drop lands a quarter above the hard-fall speed (the last airborne frame reads a
  // little less than the landing speed; above 25 the fall would take seconds, so no
  // higher), and lasts longer than the 350 ms that make a fall without a jump a landing.
  double landing = std::isfinite(hardFallSpeedUnits) && hardFallSpeedUnits > 0
                       ? std::min(hardFallSpeedUnits, 25.0) * 1.25 + 1
                       : 1.0;
  // Height from speed, v * v / (2 * g): a hard-fall speed of 11 gives a landing at 14.75 and a
  // drop of about 6.8. The minimum of 1.5 covers small or unusable speeds and still falls for
  // about 0.43 s.
  double drop = std::max(landing * landing / (2 * kGravity), 1.5);
  Part player(scene, "player");
  // Starts at height drop, so the last fall ends at 0.
  player.From(0, 0, drop, 0, 1)
      .Move(2.0, 1.4, surface, 4, 0.5)
      .Move(1.5, 4.5, surface, 6, 0.33)
      .Move(1.5, 7.5, surface, 7, 0.25, true)
      .Move(0.5, 1.4, surface, 4, 0.5)
      .Jump(4.8, 1.5, 0.0, surface)
      .Stand(0.4, surface)
      .Jump(4.8, 1.5, 0.0, surface)
      .Stand(0.4, surface)
      .Move(1.0, 1.4, surface, 4, 0.5)
      .Jump(0.0, 1.4, drop, surface)
      .Stand(0.6, surface);
  FollowThenStay(scene, player.Time());
  // Across the player's path a little ahead of the sprint, well inside the range.
  Part passer(scene, "walker A");
  passer.From(-7, 14, drop, 1, 0).Enter(1.0).Move(5.5, 2.55, surface, 4, 0.45);
  return scene;
}

}  // namespace tessaline::demo
