/*
 * Answers whether the environment names the asked fault, or false for every fault when built
 * without the switches.
 */
#include "fault_switches.hpp"

#include <cstdlib>
#include <cstring>

namespace tessaline::tools {

bool FaultOn(Fault fault) {
#if defined(TESSALINE_FAULT_SWITCHES)
  // Looked up once, at the first call, and kept for the process.
  static const char* const chosen = std::getenv("TESSALINE_TEST_FAULT");
  if (chosen == nullptr) return false;
  const char* name = fault == Fault::kRawNames      ? "raw-names"
                     : fault == Fault::kNoSizeLimit ? "no-size-limit"
                                                    : "blocking-open";
  return std::strcmp(chosen, name) == 0;
#else
  (void)fault;
  return false;
#endif
}

}  // namespace tessaline::tools
