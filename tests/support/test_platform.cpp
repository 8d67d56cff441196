/*
 * Reads through the real Platform, but fails any file larger than readLimit and frees its bytes.
 */
#include "support/test_platform.hpp"

namespace tessaline::test {

bool TestPlatform::ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  if (!Platform::ReadWholeFile(path, out)) return false;
  if (out.size() > readLimit) {
    std::vector<uint8_t>().swap(out);
    return false;
  }
  return true;
}

}  // namespace tessaline::test
