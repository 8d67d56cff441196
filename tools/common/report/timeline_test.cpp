/*
 * Checks the timeline's CSV, page and counts against one small set of events, built afresh by
 * SampleEvents for each test that needs it. Its names hold quotes, commas and markup, so the same
 * data that tests the round trip through CSV also tests the escaping in the page. Expected strings
 * are spelled out in full, so a change to a column, a number format or the caption's wording has
 * to be made here as well.
 */
#include "timeline.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaline::test {
namespace {

using tools::TimelineEvent;

// Three sounds and one host step. The counts expected below depend on which fields the events
// share.
std::vector<TimelineEvent> SampleEvents() {
  TimelineEvent step;
  step.start = 1.25;
  step.duration = 0.18;
  step.character = "walker A";
  step.ground = "LAWN_SHORT";
  step.category = "grass";
  step.slot = "walk_l";
  step.file = "grass/walk_l_02.wav";
  step.volume = 0.125f;
  step.pan = -0.5f;
  step.frequency = 43210.5f;
  // Copied once step is filled in, so it keeps the same duration, volume, pan and frequency; only
  // the names, start and cut differ.
  TimelineEvent odd = step;
  odd.start = 2.5;
  odd.character = "the \"other\", one";
  odd.ground = "</script><b>";
  odd.category = "metal_grate";
  odd.slot = "sprint_r";
  odd.file = "metal_grate/sprint_r_10, \"take\".wav";
  odd.cut = true;
  // Starts from the defaults, so category, slot and file are empty. The CSV blanks them for a host
  // step, and values set here would not read back equal.
  TimelineEvent host;
  host.start = 3.0;
  host.character = "player";
  host.ground = "POND_SHALLOW";
  host.kind = "host";
  // Keeps step's character and ground, which gives that walker two sounds and that ground two
  // categories.
  TimelineEvent damage = step;
  damage.start = 4.0;
  damage.category = "damage";
  damage.slot = "land";
  damage.file = "damage/land_01.wav";
  return {step, odd, host, damage};
}

TEST(DemoTimeline, CsvReadsBackWhatItWrote) {
  std::vector<TimelineEvent> events = SampleEvents(), back;
  std::string csv = tools::TimelineCsv(events);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "start_s,duration_s,character,ground,category,slot,file,volume,pan,frequency_hz,cut,"
            "kind");
  std::string error;
  ASSERT_TRUE(tools::ParseTimelineCsv(csv, back, &error)) << error;
  ASSERT_EQ(back.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    // Times are written with six decimals, so they are compared within that precision; frequency,
    // with two decimals, gets 0.01.
    EXPECT_NEAR(back[i].start, events[i].start, 1e-6);
    EXPECT_NEAR(back[i].duration, events[i].duration, 1e-6);
    EXPECT_EQ(back[i].character, events[i].character);
    EXPECT_EQ(back[i].ground, events[i].ground);
    EXPECT_EQ(back[i].category, events[i].category);
    EXPECT_EQ(back[i].slot, events[i].slot);
    EXPECT_EQ(back[i].file, events[i].file);
    EXPECT_FLOAT_EQ(back[i].volume, events[i].volume);
    EXPECT_FLOAT_EQ(back[i].pan, events[i].pan);
    EXPECT_NEAR(back[i].frequency, events[i].frequency, 0.01);
    EXPECT_EQ(back[i].cut, events[i].cut);
    EXPECT_EQ(back[i].kind, events[i].kind);
  }
  // The category and slot columns are filled for sounds only.
  EXPECT_NE(csv.find(",metal_grate,sprint_r,\"metal_grate/sprint_r_10, \"\"take\"\".wav\","),
            std::string::npos);
  // Three empty columns after the ground make four commas in a row.
  EXPECT_NE(csv.find(",player,POND_SHALLOW,,,,"), std::string::npos);
}

TEST(DemoTimeline, MalformedCsvIsRefused) {
  std::string header =
      "start_s,duration_s,character,ground,category,slot,file,volume,pan,frequency_hz,cut,kind\n";
  // Each row breaks one rule and is otherwise well formed, so a refusal can only come from that
  // rule.
  const char* rows[] = {
      "1,0.1,p,g,grass,walk_l,grass/walk_l_01.wav,0.5,0,44100,0\n",        // a field short
      "x,0.1,p,g,grass,walk_l,grass/walk_l_01.wav,0.5,0,44100,0,sound\n",  // not a number
      "1,0.1,p,g,grass,walk_l,grass/walk_l_01.wav,0.5,0,44100,0,noise\n",  // unknown kind
  };
  std::vector<TimelineEvent> events;
  std::string error;
  for (const char* row : rows) {
    EXPECT_FALSE(tools::ParseTimelineCsv(header + row, events, &error)) << row;
    // Searching backwards from position 0 matches only at the start, so the message must begin
    // with the number of the row after the header.
    EXPECT_EQ(error.rfind("line 2", 0), 0u) << error;
    EXPECT_TRUE(events.empty());
  }
  EXPECT_FALSE(tools::ParseTimelineCsv("start,end\n", events, &error));
  // A header alone is a valid table with no events.
  EXPECT_TRUE(tools::ParseTimelineCsv(header, events, &error));
  EXPECT_TRUE(events.empty());
}

TEST(DemoTimeline, PageCarriesEveryEventAndNoMarkupFromTheData) {
  std::vector<TimelineEvent> events = SampleEvents();
  std::string page = tools::TimelineHtml(events, "Demo <1>", "my \"demo\".wav");
  // Counts the entries by the text each one opens with.
  size_t entries = 0;
  for (size_t at = page.find("{start:"); at != std::string::npos; at = page.find("{start:", at + 1))
    ++entries;
  EXPECT_EQ(entries, events.size());
  EXPECT_NE(page.find("<title>Demo &lt;1&gt;</title>"), std::string::npos);
  // A name that looks like markup stays data: the script element is not closed early.
  EXPECT_EQ(page.find("</script><b>"), std::string::npos);
  // The same ground name as the script must hold it: the angle brackets escaped, the slash left as
  // it is.
  EXPECT_NE(page.find("\\u003c/script\\u003e\\u003cb\\u003e"), std::string::npos);
  EXPECT_NE(page.find("character:\"the \\\"other\\\", one\""), std::string::npos);
  // The damage landing counts as a sound, and one host step takes the singular.
  EXPECT_NE(page.find("3 sounds and 1 step left to the host's own routine"), std::string::npos);
  // The player plays the recording named, its name kept out of the markup.
  EXPECT_NE(
      page.find("<audio id=\"player\" controls preload=\"auto\" src=\"my &quot;demo&quot;.wav\">"),
      std::string::npos);
}

// What the preview printed goes into the page whole, as text, with the recording's gain.
TEST(DemoTimeline, PageCarriesTheSummaryAndTheListeningGain) {
  // The summary has both angle brackets and an ampersand, and the gain has four decimals, to show
  // it padded to six.
  std::string page =
      tools::TimelineHtml(SampleEvents(), "Demo", "demo.wav",
                          "  refused: grass/walk_l_01.wav: <truncated> & more\n", 21.4567);
  EXPECT_NE(page.find("<pre id=\"summary\">  refused: grass/walk_l_01.wav: &lt;truncated&gt; "
                      "&amp; more\n</pre>"),
            std::string::npos);
  EXPECT_NE(page.find("<p id=\"caption\" data-listening-gain-db=\"21.456700\">"),
            std::string::npos);
  // Looks for the id attribute, since the style rule for #summary is in the page either way.
  EXPECT_EQ(tools::TimelineHtml(SampleEvents(), "Demo", "demo.wav").find("id=\"summary\""),
            std::string::npos);
}

TEST(DemoTimeline, SummaryCountsSoundsByCategoryCharacterAndGround) {
  tools::TimelineSummary s = tools::Summarize(SampleEvents());
  EXPECT_EQ(s.sounds, 3);
  EXPECT_EQ(s.hostSteps, 1);
  EXPECT_EQ(s.cut, 1);
  EXPECT_EQ(s.perCategory.at("grass"), 1);
  EXPECT_EQ(s.perCategory.at("damage"), 1);
  EXPECT_EQ(s.perCategory.at("metal_grate"), 1);
  // The plain step and the damage landing.
  EXPECT_EQ(s.perCharacter.at("walker A"), 2);
  EXPECT_EQ(s.perGround.at("LAWN_SHORT").at("grass"), 1);
  EXPECT_EQ(s.perGround.at("LAWN_SHORT").at("damage"), 1);
  // Asked with count because at would throw: a host step adds no ground entry.
  EXPECT_EQ(s.perGround.count("POND_SHALLOW"), 0u);
  // The damage landing ends last: 4.0 + 0.18.
  EXPECT_NEAR(s.lastEnd, 4.18, 1e-9);
}

}  // namespace
}  // namespace tessaline::test
