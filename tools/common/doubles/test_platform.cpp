/*
 * Turns a successful read of more than readLimit bytes into an out-of-memory result, releasing the
 * buffer's storage as well.
 */
#include "test_platform.hpp"

namespace tessaline::test {

FileRead TestPlatform::ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                                      std::vector<uint8_t>& out) {
  FileRead read = Platform::ReadFileAtMost(path, maxBytes, out);
  if (read == FileRead::ok && out.size() > readLimit) {
    std::vector<uint8_t>().swap(out);
    return FileRead::noMemory;
  }
  return read;
}

}  // namespace tessaline::test
