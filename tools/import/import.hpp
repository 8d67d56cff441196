// import: raw recordings in, a finished bank out. Each file is decoded, cut at each step's
// onset, and every take written as the next <pattern>_NN.wav of sounds\<ground>\, at the
// pack's level and format. It never overwrites or deletes a file and never writes to its
// inputs; --replace writes the new takes, then moves the bank's old takes into
// sounds\_replaced\<date-time>\<ground>\, and --restore puts such a set back.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "exit_status.hpp"
#include "platform/os.hpp"

namespace tessaline::tools {

struct ImportStart {
  std::string defaultSounds;  // the sounds folder beside the program; "" when it has none
  std::string stamp;          // the date and time that names a _replaced folder
  int lockWaitMs = 5000;      // how long another import into the same folder is waited for
  // Tests only: called after each step that changes the disk; false fails that step.
  std::function<bool(const std::string& step)> onStep;
};

int ImportMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Platform& platform, const ImportStart& start);

// The sounds folder beside the running program, and the local date and time as
// "2026-12-21_08-05-33".
ImportStart SystemImportStart();

}  // namespace tessaline::tools
