// A platform for tests: a clock the test sets, sleeps that advance it, optional failure
// injection for file reads; everything else is the build's real platform.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os.hpp"

namespace tessaline::test {

class TestPlatform : public Platform {
 public:
  uint64_t TickMs() override { return now.load(); }
  void SleepMs(uint32_t milliseconds) override { now += milliseconds; }
  FileRead ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                          std::vector<uint8_t>& out) override;

  std::atomic<uint64_t> now{1000};  // the tick the logic sees
  size_t readLimit = SIZE_MAX;      // files larger than this fail as an allocation would
};

}  // namespace tessaline::test
