/*
 * Builds the page as one string, from top to bottom: heading and counts, the waveform as SVG with
 * a rectangle per take, a table with the players, and last the script. Helpers supply the parts
 * that need encoding: Escaped for the title, Base64 for the sound files and Waveform for the
 * drawing. The drawing and the rectangles share one scale, the fixed width divided by the
 * recording's length. The takes are walked twice, and both walks must number them alike.
 */
#include "cut_page.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The page's script (cut_page.js).
#include "embedded/cut_page_js.hpp"

namespace tessaline::tools {

namespace {

// The drawing's size in pixels, whatever the recording's length; kWidth is also the number of
// columns Waveform draws.
constexpr int kWidth = 1200, kHeight = 160;

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters, line breaks and tabs included, become "?". The cast keeps UTF-8
        // bytes from 0x80 up out of that test where char is signed.
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return out;
}

// Three bytes become four digits, and "=" fills the places of missing bytes. The single byte 77
// gives the digits 19 and 16 and then padding: "TQ==".
std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[v & 63] : '=';
  }
  return out;
}

// The waveform as an SVG path: the smallest and largest sample of each column.
std::string Waveform(const std::vector<float>& mono) {
  std::string path;
  char point[48];
  const double mid = kHeight / 2.0;
  for (int x = 0; x < kWidth; ++x) {
    size_t from = mono.size() * static_cast<size_t>(x) / kWidth;
    // With fewer samples than columns a range could be empty, so it is widened to one sample: 600
    // samples show each one in two columns. The loop's own limit covers an empty recording.
    size_t to = std::max(from + 1, mono.size() * static_cast<size_t>(x + 1) / kWidth);
    // Starting both at zero ties every column to the middle line: samples from 0.2 to 0.5 draw a
    // line from 0 up to 0.5.
    float lo = 0.0f, hi = 0.0f;
    for (size_t i = from; i < std::min(to, mono.size()); ++i) {
      lo = std::min(lo, mono[i]);
      hi = std::max(hi, mono[i]);
    }
    // SVG's y grows downwards, so a peak of 0.5 lands at 80 - 40 = 40. Clamping keeps louder
    // samples inside the drawing.
    std::snprintf(point, sizeof point, "M%d %.1fV%.1f", x, mid - std::clamp(hi, -1.0f, 1.0f) * mid,
                  mid - std::clamp(lo, -1.0f, 1.0f) * mid);
    path += point;
  }
  return path;
}

}  // namespace

std::string CutPage(const std::string& title, const std::vector<float>& mono, int rateHz,
                    const std::vector<CutPageTake>& takes) {
  const double seconds = rateHz > 0 ? static_cast<double>(mono.size()) / rateHz : 0.0;
  // A recording of 3 s gets 400 pixels per second. An empty one gets 0 instead of a division by
  // zero.
  const double pxPerSecond = seconds > 0 ? kWidth / seconds : 0.0;
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>import: " + Escaped(title) +
      "</title>\n<style>body{font-family:sans-serif;margin:1em}svg{background:#f4f4f4}"
      "rect.cut{fill:#2a7;fill-opacity:.25;stroke:#2a7;cursor:pointer}"
      "rect.quiet{fill:#999;fill-opacity:.2;stroke:#999;stroke-dasharray:3}"
      "td,th{padding:2px 10px;text-align:right}tr.quiet{color:#888}</style></head><body>\n";
  char text[256];
  int kept = 0;
  for (const CutPageTake& take : takes) kept += take.kept ? 1 : 0;
  // text only ever receives numbers and fixed words; the title and the sound data, which can be
  // any length, are appended to page directly.
  std::snprintf(text, sizeof text, "<p>%.2f s at %d Hz: %d take%s", seconds, rateHz, kept,
                kept == 1 ? "" : "s");
  page += "<h1>" + Escaped(title) + "</h1>\n" + text;
  if (static_cast<size_t>(kept) < takes.size()) {
    page += ", " + std::to_string(takes.size() - kept) + " left out (not a step)";
  }
  page += "</p>\n<p id=\"check\"></p>\n";
  std::snprintf(text, sizeof text,
                "<svg id=\"waveform\" width=\"%d\" height=\"%d\" data-seconds=\"%.6f\" "
                "data-px-per-second=\"%.6f\">\n",
                kWidth, kHeight, seconds, pxPerSecond);
  page += text;
  page += "<path d=\"" + Waveform(mono) + "\" stroke=\"#357\" stroke-width=\"1\"/>\n";
  int number = 0;
  for (const CutPageTake& take : takes) {
    double start = static_cast<double>(take.span.begin) / rateHz;
    double end = static_cast<double>(take.span.end) / rateHz;
    // Only kept takes advance the number; those left out carry 0. The width is at least one pixel,
    // so a very short take can still be seen and clicked: 1 ms at 400 pixels per second would be
    // 0.4.
    std::snprintf(text, sizeof text,
                  "<rect class=\"%s\" data-take=\"%d\" data-start=\"%.6f\" data-end=\"%.6f\" "
                  "x=\"%.2f\" y=\"0\" width=\"%.2f\" height=\"%d\"/>\n",
                  take.kept ? "cut" : "quiet", take.kept ? ++number : 0, start, end,
                  start * pxPerSecond, std::max(1.0, (end - start) * pxPerSecond), kHeight);
    page += text;
  }
  page +=
      "</svg>\n<table>\n<tr><th>take</th><th>onset</th><th>length</th><th>gain</th>"
      "<th>loudness</th><th></th></tr>\n";
  // Counting restarts and follows the same order and the same kept test as the rectangles, so
  // data-take 2 and the player take-2 are the same take.
  number = 0;
  for (const CutPageTake& take : takes) {
    double onset = static_cast<double>(take.span.onset) / rateHz;
    // The length runs from the start of the span, not from the onset shown beside it.
    double length = static_cast<double>(take.span.end - take.span.begin) / rateHz;
    if (take.kept) {
      ++number;
      std::snprintf(text, sizeof text,
                    "<tr class=\"take\"><td>%d</td><td>%.3f s</td><td>%.3f s</td><td>%+.1f dB</td>"
                    "<td>%.1f LUFS</td><td><audio id=\"take-%d\" controls preload=\"none\" src=\"",
                    number, onset, length, take.gainDb, take.loudnessLufs, number);
      page += text;
      // The file sits in the page as a data URI, so the player needs no file next to the page.
      page += "data:audio/wav;base64," + Base64(take.wav) + "\"></audio></td></tr>\n";
    } else {
      std::snprintf(text, sizeof text,
                    "<tr class=\"quiet\"><td>-</td><td>%.3f s</td><td>%.3f s</td><td>%+.1f dB</td>"
                    "<td>%.1f LUFS</td><td>not a step: left out</td></tr>\n",
                    onset, length, take.gainDb, take.loudnessLufs);
      page += text;
    }
  }
  page += "</table>\n<script>";
  page += '\n';
  // The script comes after the elements, so they exist by the time it runs. It goes in unescaped,
  // as escaping would break its code.
  page += kCutPageScript;
  page += "</script>\n</body></html>\n";
  return page;
}

}  // namespace tessaline::tools
