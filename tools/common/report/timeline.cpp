/*
 * Turns a list of playback events into a CSV table, reads such a table back, counts what it holds
 * and builds an HTML page around the same list. Text goes through the escaper of the place it
 * lands in: CsvField for a column, HtmlText for markup, JsString for the script's data. The page
 * writes its events and colours as script constants first and the drawing code after them. Each
 * call works from its arguments alone and keeps nothing for the next.
 */
#include "timeline.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "catalog/sound_categories.hpp"
// The page's drawing code: it reads EVENTS and builds the SVG on load, so the same data
// that the CSV holds is what the page shows.
#include "embedded/timeline_page_js.hpp"

namespace tessaline::tools {

namespace {

// Written as the header and compared whole on reading. The order must match both the fields
// TimelineCsv writes and the indexes ParseTimelineCsv reads.
const char* const kColumns =
    "start_s,duration_s,character,ground,category,slot,file,volume,pan,frequency_hz,cut,kind";
// The number of names in kColumns. A row with more or fewer fields is refused, so the two must
// change together.
constexpr int kColumnCount = 12;

std::string Number(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a "b", c becomes "a ""b"", c".
std::string CsvField(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Splits one CSV record starting at pos (quotes may span lines); pos moves past its end.
bool CsvRecord(const std::string& text, size_t& pos, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  // any tells an empty record from the end of the text: a lone line break gives one empty field
  // and true, while no characters left gives false.
  bool quoted = false, any = false;
  while (pos < text.size()) {
    char c = text[pos++];
    any = true;
    if (quoted) {
      // Must come before the closing-quote case: two quotes in a row inside a quoted field are one
      // literal quote, and a single one ends the quoting.
      if (c == '"' && pos < text.size() && text[pos] == '"') {
        field += '"';
        ++pos;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else if (c == '\n') {
      break;
    } else if (c != '\r') {
      // Outside quotes a carriage return is dropped, so CRLF files split like LF ones; inside
      // quotes it is kept.
      field += c;
    }
  }
  if (!any) return false;
  // No comma follows the last field, so it is added here; a record that ends in a comma gets an
  // empty one.
  fields.push_back(field);
  return true;
}

// The whole text must be a number: strtod stops at the first character it cannot use, so "1x"
// fails because the end is not reached. out may be overwritten even when this returns false.
bool ToDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0';
}

// A complete JavaScript literal, quotes included, so callers add none of their own.
std::string JsString(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that the bytes of a UTF-8 character are not taken for negative values below 0x20
  // and escaped one by one.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      // Kept out of the page's markup: the data sits inside a script element.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// For element text and for attributes in double quotes; a single quote passes unchanged, so an
// attribute filled from here must not be delimited by one.
std::string HtmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// Each ground's colour on the page, in SoundCategoryTable order, then the hard landing's.
constexpr const char* kGroundColours[] = {"#8a8f98", "#8b5a2b", "#7fd3e6", "#4caf50", "#b0a18a",
                                          "#5c6bc0", "#283593", "#5d4037", "#e91e63", "#e6c86e",
                                          "#26a69a", "#1e88e5", "#c77d3a"};
// ColourTable reads both tables with one index, so a missing colour has to stop the build rather
// than be read past the end.
static_assert(std::size(kGroundColours) == kCategoryCount, "a colour for every ground");
constexpr const char* kDamageColour = "#d32f2f";

// The page's COLORS, keyed by the grounds' names, four to a line.
std::string ColourTable() {
  std::string out = "\nconst COLORS = {\n  ";
  // Runs one step past the last category for the damage entry; the damage flag keeps that step
  // from indexing either table.
  for (int i = 0; i <= kCategoryCount; ++i) {
    bool damage = i == kCategoryCount;
    out += std::string(damage ? "damage" : SoundCategoryTable[i].name) + ": \"" +
           (damage ? kDamageColour : kGroundColours[i]) + "\"";
    // Entries 0 to 3 share the first line, 4 to 7 the next; damage comes last and takes no comma.
    if (!damage) out += i % 4 == 3 ? ",\n  " : ", ";
  }
  return out + "\n};";
}

}  // namespace

std::string TimelineCsv(const std::vector<TimelineEvent>& events) {
  std::string out = kColumns;
  out += "\n";
  for (const TimelineEvent& e : events) {
    // A host step's category, slot and file are written empty whatever the event holds, but their
    // commas stay, so the column count does not change.
    bool sound = e.kind == "sound";
    // Times keep a microsecond and volume and pan six significant digits, so values read back are
    // close, not bit for bit the same.
    out += Number(e.start, "%.6f") + "," + Number(e.duration, "%.6f") + "," +
           CsvField(e.character) + "," + CsvField(e.ground) + "," +
           CsvField(sound ? e.category : "") + "," + CsvField(sound ? e.slot : "") + "," +
           CsvField(sound ? e.file : "") + "," + Number(e.volume, "%.6g") + "," +
           Number(e.pan, "%.6g") + "," + Number(e.frequency, "%.2f") + "," + (e.cut ? "1" : "0") +
           "," + CsvField(e.kind) + "\n";
  }
  return out;
}

bool ParseTimelineCsv(const std::string& text, std::vector<TimelineEvent>& events,
                      std::string* error) {
  events.clear();
  size_t pos = 0;
  std::vector<std::string> fields;
  // Every failure goes through here, so a false return leaves events empty, never half filled.
  // error may be null.
  auto fail = [&](int line, const char* why) {
    if (error) *error = "line " + std::to_string(line) + ": " + why;
    events.clear();
    return false;
  };
  if (!CsvRecord(text, pos, fields)) return fail(1, "no header");
  // Joined again from the split fields, so a header ending in CRLF still matches.
  std::string header;
  for (size_t i = 0; i < fields.size(); ++i) header += (i ? "," : "") + fields[i];
  if (header != kColumns) return fail(1, "unexpected header");
  int line = 1;
  while (CsvRecord(text, pos, fields)) {
    // The header is 1, so the first row is 2. Counted before the blank check, so that skipped
    // blank lines still move the number on.
    ++line;
    if (fields.size() == 1 && fields[0].empty()) continue;  // a blank last line
    if (fields.size() != kColumnCount) return fail(line, "wrong number of fields");
    TimelineEvent e;
    double volume, pan, frequency;
    if (!ToDouble(fields[0], e.start) || !ToDouble(fields[1], e.duration) ||
        !ToDouble(fields[7], volume) || !ToDouble(fields[8], pan) ||
        !ToDouble(fields[9], frequency)) {
      return fail(line, "not a number");
    }
    e.character = fields[2];
    e.ground = fields[3];
    e.category = fields[4];
    e.slot = fields[5];
    e.file = fields[6];
    e.volume = static_cast<float>(volume);
    e.pan = static_cast<float>(pan);
    e.frequency = static_cast<float>(frequency);
    e.cut = fields[10] == "1";
    e.kind = fields[11];
    // The writers and Summarize treat whatever is not "sound" as a host step, so another kind must
    // not get in.
    if (e.kind != "sound" && e.kind != "host") return fail(line, "unknown kind");
    events.push_back(e);
  }
  return true;
}

std::string TimelineHtml(const std::vector<TimelineEvent>& events, const std::string& title,
                         const std::string& audio, const std::string& summary,
                         double listeningGainDb) {
  TimelineSummary counts = Summarize(events);
  std::ostringstream page;
  page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
       << HtmlText(title) << "</title>\n<style>\n"
       << "body{font:14px system-ui,sans-serif;margin:16px;color:#222;background:#fafafa}\n"
       << "#timeline{overflow-x:auto;border:1px solid #ccc;background:#fff}\n"
       << ".lane-bg{fill:#f3f3f3}.lane-name{font-weight:600;dominant-baseline:middle}\n"
       << ".pan-label{font-size:10px;fill:#888}.axis{font-size:11px;fill:#555}\n"
       << ".tick{stroke:#eee}.tick.major{stroke:#ccc}\n"
       << ".sound{stroke:#0006;stroke-width:.5}.sound:hover{stroke:#000;stroke-width:2}\n"
       << ".host-step{fill:none;stroke:#444;stroke-dasharray:2 2}\n"
       << ".tip{position:absolute;white-space:pre;background:#222;color:#fff;padding:6px 8px;"
          "border-radius:4px;font-size:12px;pointer-events:none}\n"
       << "#playhead{stroke:#d00;stroke-width:1.5;pointer-events:none}\n"
       << "#player{width:100%;margin:8px 0}.sound{cursor:pointer}\n"
       << "#summary{font:13px ui-monospace,monospace;white-space:pre-wrap}\n"
       << ".legend-item{margin-right:14px;white-space:nowrap}"
          ".legend-item i{display:inline-block;width:12px;height:12px;margin-right:4px;"
          "vertical-align:-1px}\n"
       << "</style>\n</head>\n<body>\n<h1>" << HtmlText(title) << "</h1>\n"
       << "<p id=\"caption\" data-listening-gain-db=\"" << Number(listeningGainDb, "%.6f") << "\">"
       << counts.sounds << " sounds";
  // Left out when there are no host steps, and singular for exactly one.
  if (counts.hostSteps > 0) {
    page << " and " << counts.hostSteps << (counts.hostSteps == 1 ? " step" : " steps")
         << " left to the host's own routine";
  }
  page << " over " << Number(counts.lastEnd, "%.1f")
       << " s. Each mark is one sound: its lane is the character, its left edge the moment it"
          " started, its length what was heard, its height in the lane the pan (left at the"
          " top), its strength the volume. Hover for the details; click a mark to hear it.</p>\n"
       << "<audio id=\"player\" controls preload=\"auto\" src=\"" << HtmlText(audio)
       << "\"></audio>\n"
       << "<div id=\"legend\"></div>\n<div id=\"timeline\"></div>\n"
       << "<div id=\"tip\" class=\"tip\" hidden></div>\n";
  if (!summary.empty()) page << "<pre id=\"summary\">" << HtmlText(summary) << "</pre>\n";
  page << "<noscript>The timeline is drawn by the page's script; demo.csv holds the same "
          "data.</noscript>\n<script>\nconst EVENTS = [\n";
  // One object literal per event, in list order. The comma after the last is allowed in a
  // JavaScript array.
  for (const TimelineEvent& e : events) {
    bool sound = e.kind == "sound";
    page << "{start:" << Number(e.start, "%.6f") << ",duration:" << Number(e.duration, "%.6f")
         << ",character:" << JsString(e.character) << ",ground:" << JsString(e.ground)
         << ",category:" << JsString(sound ? e.category : "")
         << ",slot:" << JsString(sound ? e.slot : "") << ",file:" << JsString(sound ? e.file : "")
         << ",volume:" << Number(e.volume, "%.6g") << ",pan:" << Number(e.pan, "%.6g")
         << ",frequency:" << Number(e.frequency, "%.2f") << ",cut:" << (e.cut ? "true" : "false")
         << ",kind:" << JsString(e.kind) << "},\n";
  }
  // The constants must precede the script, which uses them as it loads. The script goes in
  // unescaped, being code.
  page << "];\n" << ColourTable() << "\n" << kTimelinePageScript << "</script>\n</body>\n</html>\n";
  return page.str();
}

TimelineSummary Summarize(const std::vector<TimelineEvent>& events) {
  TimelineSummary s;
  for (const TimelineEvent& e : events) {
    // The latest end, not the last event's: a sound from 1.0 lasting 2.0 ends at 3.0, after one
    // from 2.5 lasting 0.2. Host steps count here too, as they are skipped only afterwards.
    s.lastEnd = std::max(s.lastEnd, e.start + e.duration);
    if (e.kind != "sound") {
      ++s.hostSteps;
      continue;
    }
    ++s.sounds;
    if (e.cut) ++s.cut;
    // Sounds without a category are counted under "?", so the category counts still add up to
    // sounds.
    std::string category = e.category.empty() ? "?" : e.category;
    ++s.perCategory[category];
    ++s.perCharacter[e.character];
    // Creates the ground's entry on its first sound, so a ground with only host steps has none.
    ++s.perGround[e.ground][category];
  }
  return s;
}

}  // namespace tessaline::tools
