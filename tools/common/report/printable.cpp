#include "printable.hpp"

#include "common/doubles/fault_switches.hpp"
#include "platform/printable_text.hpp"

namespace tessaline::tools {

// The module's log and the tools escape by one rule.
std::string Printable(std::string_view text) {
  if (FaultOn(Fault::kRawNames)) return std::string(text);
  return PrintableText(text);
}

}  // namespace tessaline::tools
