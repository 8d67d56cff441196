// The demo's event timeline: every sound the rendering audio library started, as a CSV table
// and as a self-contained HTML page that draws the sounds on a time axis by character.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tessaline::demo {

struct TimelineEvent {
  double start = 0;       // seconds from the scene's start
  double duration = 0;    // seconds heard (shorter than the sound when a later playback took over)
  std::string character;  // who made it, as the scene tagged the call
  std::string ground;     // the surface the scene had under that character
  std::string title;      // what the sound file says it is, "grass/walk_l_02"; empty if nothing
  float volume = 1, pan = 0, frequency = 0;
  bool cut = false;  // ended early by the per-sample channel limit
  // "sound", or "host" for a step the module left to the host's own routine (no sound here).
  std::string kind = "sound";
};

// "grass/walk_l_02" gives category "grass" and slot "walk_l"; "damage/land_01" gives "damage"
// and "land". A title without a '/' gives "?" for both.
std::string CategoryOf(const std::string& title);
std::string SlotOf(const std::string& title);

std::string TimelineCsv(const std::vector<TimelineEvent>& events);
// Parses what TimelineCsv wrote. False (with the line number in error) on a malformed row.
bool ParseTimelineCsv(const std::string& text, std::vector<TimelineEvent>& events,
                      std::string* error);

// The page: one element of class "sound" per event (events in order), with the event's data
// in data-* attributes and in a hover text.
std::string TimelineHtml(const std::vector<TimelineEvent>& events, const std::string& title);

struct TimelineSummary {
  int sounds = 0;
  int hostSteps = 0;  // steps handed back to the host
  int cut = 0;
  std::map<std::string, int> perCategory;   // category -> sounds
  std::map<std::string, int> perCharacter;  // character -> sounds
  // ground -> category -> sounds: what each surface of the scene sounded like.
  std::map<std::string, std::map<std::string, int>> perGround;
  double lastEnd = 0;
};
TimelineSummary Summarize(const std::vector<TimelineEvent>& events);

}  // namespace tessaline::demo
