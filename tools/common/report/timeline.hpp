// The preview's event timeline: every sound the rendering audio library started, as a CSV table
// and as a self-contained HTML page that draws the sounds on a time axis by character.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tessaline::tools {

struct TimelineEvent {
  double start = 0;       // seconds from the scene's start
  double duration = 0;    // seconds heard (shorter than the sound when a later playback took over)
  std::string character;  // who made it, as the scene tagged the call
  std::string ground;     // the surface the scene had under that character
  // Where the module loaded the sound from: its folder under sounds\, the pattern it matched
  // ("walk_l", ..., "land"; damage's is "land") and the file's path from sounds\,
  // "grass/walk_l_02.wav". Empty when the library could not tell which file it was given.
  std::string category, slot, file;
  float volume = 1, pan = 0, frequency = 0;
  bool cut = false;  // ended early by the per-sample channel limit
  // "sound", or "host" for a step the module left to the host's own routine (no sound here).
  std::string kind = "sound";
};

std::string TimelineCsv(const std::vector<TimelineEvent>& events);
// Parses what TimelineCsv wrote. False (with the line number in error) on a malformed row.
bool ParseTimelineCsv(const std::string& text, std::vector<TimelineEvent>& events,
                      std::string* error);

// The page: one element of class "sound" per event (events in order), with the event's data
// in data-* attributes and in a hover text; an audio player of the recording (audio, a path
// relative to the page) with a playhead over the lanes, and a click on a mark seeks there.
// The caption carries the gain the recording was written with (data-listening-gain-db), and
// summary, when given, follows the timeline as preformatted text (id "summary").
std::string TimelineHtml(const std::vector<TimelineEvent>& events, const std::string& title,
                         const std::string& audio, const std::string& summary = "",
                         double listeningGainDb = 0);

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

}  // namespace tessaline::tools
