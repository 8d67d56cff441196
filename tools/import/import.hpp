// import: raw recordings in, a finished bank out. Each file is decoded, cut at each step's
// onset, and every take written as the next <pattern>_NN.wav of sounds\<ground>\, at the
// pack's level and format. It never overwrites or deletes a file and never writes to its
// inputs; --replace first moves the bank's old takes into sounds\_replaced\<date-time>\.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/os.hpp"

namespace tessaline::tools {

// Exit statuses: every input made takes; some input was skipped (named, with its reason);
// the command line or the folders were wrong, and nothing was written.
constexpr int kImportDone = 0;
constexpr int kImportSkippedSome = 1;
constexpr int kImportBadArguments = 2;

struct ImportStart {
  std::string defaultSounds;  // the sounds folder beside the program; "" when it has none
  std::string stamp;          // the date and time that names a _replaced folder
};

int ImportMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Platform& platform, const ImportStart& start);

// The sounds folder beside the running program, and the local date and time as
// "2026-12-21_08-05-33".
ImportStart SystemImportStart();

}  // namespace tessaline::tools
