// The demo's scripted scene, as plain data over time: where each character is, how it moves,
// what it stands on, when its feet strike, and where the camera looks. The host program
// plays it into the simulated host frame by frame; nothing here touches the host.
//
// Units are the host's world units and seconds; speeds are the module's speed units (world
// units per second, 50 x the host's per-frame velocity), z points up.
#pragma once

#include <string>
#include <vector>

namespace tessaline::demo {

enum class Motion {
  kStand,     // on the ground, not moving
  kMove,      // on the ground, moving in a straight line with steps every stepInterval
  kAirborne,  // in the air on a ballistic path (gravity kGravity); lands at the segment's end
};

constexpr double kGravity = 16.0;  // world units per second squared

// One stretch of a character's part. Time runs from start to end; a character without a
// segment at some time is not in the scene then (it makes no steps).
struct Segment {
  double start = 0, end = 0;
  Motion motion = Motion::kStand;
  double x = 0, y = 0, z = 0;     // where it begins
  double vx = 0, vy = 0, vz = 0;  // velocity at its beginning (vz only in the air)
  std::string ground;             // surface name underfoot (kAirborne: the one landed on)
  int moveState = 0;              // the host's move state: 4 walk, 6 run, 7 sprint
  double stepInterval = 0;        // seconds between footsteps; 0 for none
  bool sprintAnimation = false;   // the host plays its sprint animation meanwhile
};

struct Actor {
  std::string name;
  bool withMatrix = false;  // the host keeps its position in a matrix
  std::vector<Segment> segments;
};

struct CameraKey {
  double time;
  double x, y, z;
  double frontX, frontY;  // horizontal view direction, unit length
};

// A character's state at one moment.
struct ActorState {
  bool present = false;
  double x = 0, y = 0, z = 0;
  double vx = 0, vy = 0, vz = 0;  // speed units
  bool airborne = false;
  std::string ground;  // empty while airborne
  int moveState = 0;
  bool sprintAnimation = false;
  double sprintTime = 0;  // seconds into the sprint animation
};

struct CameraState {
  double x = 0, y = 0, z = 0, frontX = 0, frontY = 1;
};

// Things that happen at an instant: a foot strikes, or a character lands.
struct SceneEvent {
  double time;
  int actor;
  enum Kind { kStep, kLanding } kind;
  int foot;  // kStep: 0 left, 1 right (alternating per character)
  std::string ground;
};

class Scene {
 public:
  std::vector<Actor> actors;  // actor 0 is the player
  std::vector<SceneEvent> events;
  // Up to followUntil the camera stays behind the player, looking along startFront; from
  // then on it goes by the keys (in time order, eased between them).
  double followUntil = 0;
  double startFrontX = 0, startFrontY = 1;
  std::vector<CameraKey> camera;
  std::string description;

  double Length() const;
  ActorState StateAt(int actor, double t) const;
  CameraState CameraAt(double t) const;
  // Every step and landing with from < time <= to, in time order.
  std::vector<SceneEvent> EventsBetween(double from, double to) const;
  // Every surface name the scene puts under a foot.
  std::vector<std::string> Grounds() const;
};

// The scene of the demo: about half a minute.
Scene FullScene();
// A few seconds with the same kinds of moment, for the demo's own tests.
Scene ShortScene();
// About ten seconds on the one surface: the player walks, runs and sprints (with the sprint
// animation), jumps twice and drops from a ledge fast enough to land hard
// (hardFallSpeedUnits, the install's HardFallSpeed), while a passer-by walks past.
Scene GroundScene(const std::string& surface, double hardFallSpeedUnits);

}  // namespace tessaline::demo
