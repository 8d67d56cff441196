// import's options for where it cuts and for showing the cuts, apart from where it writes:
// how to slice, the label track and the page to write, and the label track to cut at.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/os.hpp"
#include "slicer.hpp"
#include "take.hpp"

namespace tessaline::tools {

struct CutOptions {
  SliceSettings slice;
  std::string labelsOut;          // --labels FILE
  std::string labelsIn;           // --from-labels FILE
  std::string pageOut;            // --page FILE
  std::vector<LabelSpan> labels;  // read from labelsIn
};

// The usage lines of these options.
extern const char* const kCutUsage;

// Takes args[i] (and its value) when it is one of these options: true, with i at the last
// argument taken, or with wrong set when its value is wrong.
bool ParseCutOption(const std::vector<std::string>& args, size_t& i, CutOptions& options,
                    std::string& wrong);

// Why the options cannot go with files recordings, or "".
std::string CheckCutOptions(const CutOptions& options, size_t files);

// Reads --from-labels into options.labels; false with the reason printed.
bool ReadCutLabels(Platform& platform, CutOptions& options, std::ostream& err);

// The takes of mono, as the options ask; the takes left out and a recording with too many
// steps are named on out.
Slicing CutTakes(const std::vector<float>& mono, int rateHz, const CutOptions& options,
                 const std::string& path, std::ostream& out);

// Why a recording gave no take: it is silent, its sounds were left out (named before), or
// nothing in it rises far enough above its noise floor.
std::string NoTakeReason(const Slicing& slicing, const CutOptions& options);

// The label track and the page asked for, of the takes as finished; false with the reason
// printed.
bool WriteCutFiles(const CutOptions& options, const std::string& path,
                   const std::vector<float>& mono, int rateHz, const Slicing& slicing,
                   const std::vector<FinishedTake>& finished, std::ostream& err);

}  // namespace tessaline::tools
