// The cuts of a recording as a label track, as audio editors read and write one: a line per
// take, "start<TAB>end<TAB>name", in seconds. An author sees the cuts beside the waveform,
// moves them, and imports again with the cuts as they now stand.
#pragma once

#include <string>
#include <vector>

#include "slicer.hpp"

namespace tessaline::tools {

// Labels named so are the takes import left out: reading them back leaves them out again.
constexpr const char* kNotAStepLabel = "not a step";

std::string FormatLabels(const Slicing& slicing, int rateHz);

// The labels of text in order of their start; false with the reason (and its line) when a
// line is neither a label nor one an editor adds (its frequency range, "\\t...").
bool ParseLabels(const std::string& text, std::vector<LabelSpan>& labels, std::string& why);

// The whole of bytes as path, written beside it first and renamed when complete; false
// with the system's reason.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& why);

}  // namespace tessaline::tools
