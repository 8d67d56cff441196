/*
 * Turns a slicing into label text, reads such text back as spans, and writes bytes to disk through
 * a temporary name. FormatLabels merges kept and quiet takes by where they begin and turns sample
 * positions into seconds. ParseLabels drops the quiet ones again by their name and sorts the rest
 * by start, an order SliceAtLabels relies on when a point label has to end at the next one.
 */
#include "labels.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tessaline::tools {

namespace {

// A number as editors write it, with a point or, in some locales, a comma.
bool Seconds(std::string field, double& value) {
  std::replace(field.begin(), field.end(), ',', '.');
  std::istringstream in(field);
  in.imbue(std::locale::classic());
  in >> value;
  // The order matters: a number that fills the field leaves the stream at its end, where peek()
  // itself sets the fail bit, so fail() is asked first. Text after the number, as in "0.5 s", is
  // refused.
  return !in.fail() && in.peek() == std::char_traits<char>::eof() && value >= 0.0 && value < 1e7;
}

void Line(std::string& text, double start, double end, const std::string& name) {
  char figures[64];
  // Six decimals keep a cut within half a microsecond. At 48000 Hz a sample lasts about 20.8, so
  // the rounding in SliceAtLabels lands on the same sample.
  std::snprintf(figures, sizeof figures, "%.6f\t%.6f\t", start, end);
  text += figures + name + "\n";
}

}  // namespace

std::string FormatLabels(const Slicing& slicing, int rateHz) {
  // Both lists in the recording's order, each take numbered as import reports it.
  std::vector<std::pair<const SlicedTake*, bool>> all;
  for (const SlicedTake& take : slicing.takes) all.push_back({&take, true});
  for (const SlicedTake& take : slicing.quiet) all.push_back({&take, false});
  std::sort(all.begin(), all.end(),
            [](const auto& a, const auto& b) { return a.first->span.begin < b.first->span.begin; });
  std::string text;
  int number = 0;
  for (const auto& [take, kept] : all) {
    // Only a kept take without a name uses up a number; quiet and named takes leave no gap in the
    // count.
    std::string name = !kept                ? std::string(kNotAStepLabel)
                       : take->name.empty() ? "take " + std::to_string(++number)
                                            : take->name;
    Line(text, static_cast<double>(take->span.begin) / rateHz,
         static_cast<double>(take->span.end) / rateHz, name);
  }
  return text;
}

bool ParseLabels(const std::string& text, std::vector<LabelSpan>& labels, std::string& why) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '\\') continue;
    size_t tab1 = line.find('\t');
    size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    LabelSpan label;
    if (tab1 == std::string::npos || !Seconds(line.substr(0, tab1), label.start) ||
        !Seconds(line.substr(tab1 + 1, tab2 == std::string::npos ? tab2 : tab2 - tab1 - 1),
                 label.end)) {
      why = "line " + std::to_string(number) + " is no label (start, tab, end, tab, name)";
      return false;
    }
    if (tab2 != std::string::npos) label.name = line.substr(tab2 + 1);
    // Matched as a prefix, so "not a step 2" is left out too.
    if (label.name.rfind(kNotAStepLabel, 0) == 0) continue;
    labels.push_back(label);
  }
  std::stable_sort(labels.begin(), labels.end(),
                   [](const LabelSpan& a, const LabelSpan& b) { return a.start < b.start; });
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& why) {
  namespace fs = std::filesystem;
  const fs::path target = fs::u8path(path);
  fs::path part = target;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a write error may show only now; the test comes
    // after it and before the rename replaces the target.
    out.close();
    if (!out) {
      why = std::strerror(errno);
      std::error_code ignored;
      fs::remove(part, ignored);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(part, target, ec);
  if (ec) {
    why = ec.message();
    fs::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace tessaline::tools
