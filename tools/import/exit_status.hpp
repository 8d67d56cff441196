// What import's exit status says, for the program and for the parts that end a run.
#pragma once

namespace tessaline::tools {

// Exit statuses: every input made takes; some input was skipped (named, with its reason);
// the command line or the folders were wrong, and nothing was written; a file could not be
// written, moved or locked (the cause is printed), and the folder is as it was; the run was
// interrupted, and everything was put back.
constexpr int kImportDone = 0;
constexpr int kImportSkippedSome = 1;
constexpr int kImportBadArguments = 2;
constexpr int kImportCouldNotWrite = 3;
constexpr int kImportInterrupted = 4;

}  // namespace tessaline::tools
