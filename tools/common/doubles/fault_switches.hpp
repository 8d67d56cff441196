// Faults the install mutator guards against, put back on demand so that its own check can
// show it catches each: only in native builds with the tests, through the environment
// (TESSALINE_TEST_FAULT=<name>). Release and Windows builds have no switch at all.
#pragma once

namespace tessaline::tools {

enum class Fault {
  kRawNames,      // "raw-names": names reach the terminal unescaped
  kNoSizeLimit,   // "no-size-limit": a file is read whole whatever the reader's limit
  kBlockingOpen,  // "blocking-open": a file is opened before its type is asked (a FIFO blocks)
};

// Whether this fault is switched on for this process.
bool FaultOn(Fault fault);

}  // namespace tessaline::tools
